#include "common/redact.h"

#include <algorithm>
#include <cctype>

namespace korvex::redact {

bool is_credential_tag(std::string_view tag) {
  std::size_t slash = tag.rfind('/');
  std::string leaf(slash == std::string_view::npos ? tag : tag.substr(slash + 1));
  std::transform(leaf.begin(), leaf.end(), leaf.begin(), [](unsigned char c) { return std::tolower(c); });
  return leaf.find("pass") != std::string::npos || leaf.find("secret") != std::string::npos ||
         (leaf.size() >= 3 && leaf.compare(leaf.size() - 3, 3, "pin") == 0);
}

const char* shown_value(std::string_view tag, const char* value) {
  return is_credential_tag(tag) ? kHidden : value;
}

std::string url(std::string_view u) {
  std::size_t scheme = u.find("://");
  if (scheme == std::string_view::npos) return std::string(u);
  std::size_t user = scheme + 3;
  // The user part ends at the first '@' before the path.
  std::size_t path = u.find_first_of("/?#", user);
  std::size_t at = u.rfind('@', path == std::string_view::npos ? std::string_view::npos : path);
  if (at == std::string_view::npos || at < user) return std::string(u);
  std::size_t colon = u.find(':', user);
  if (colon == std::string_view::npos || colon > at) return std::string(u);
  return std::string(u.substr(0, colon + 1)) + kHidden + std::string(u.substr(at));
}

}  // namespace korvex::redact
