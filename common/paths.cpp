#include "common/paths.h"

#include <cstdlib>

namespace korvex {

std::string rooted(std::string_view path) {
  const char* root = std::getenv("KORVEX_ROOT");
  if (root == nullptr || *root == '\0' || path.empty() || path.front() != '/') {
    return std::string(path);
  }
  std::string out(root);
  while (!out.empty() && out.back() == '/') out.pop_back();
  out.append(path);
  return out;
}

}  // namespace korvex
