#pragma once
// Keeping credentials out of log files: a password, PIN or other secret is
// written as "***" and the rest of the line stays as it was, so a log under
// /www/reports (the web server's tree) never shows one.
#include <string>
#include <string_view>

namespace korvex::redact {

inline constexpr const char* kHidden = "***";

// True for a configuration tag whose value is a credential: its last level
// holds "pass" (password, udp_rx_password, pass) or "secret", or ends in
// "pin" (simpin).
bool is_credential_tag(std::string_view tag);

// The value as a log line may show it: "***" for a credential tag.
const char* shown_value(std::string_view tag, const char* value);

// A URL with the password of its user part ("scheme://user:password@host")
// replaced by "***"; any other URL unchanged.
std::string url(std::string_view u);

}  // namespace korvex::redact
