#pragma once
// Command lines for /bin/sh. Every text that comes from settings or from a
// peer is quoted, so a name with a blank, a quote or a ';' arrives as one
// literal argument.
#include <string>
#include <string_view>

namespace korvex::shell {

// The argument inside single quotes, where the shell treats nothing as
// special; a single quote itself becomes '\'' (close, escaped quote, reopen).
std::string quote(std::string_view arg);

// Runs the command line through the shell and waits for it. The command's
// exit status (0..255), or -1 when the shell could not run or the command
// ended by a signal.
int run(const std::string& command);

}  // namespace korvex::shell
