#pragma once
// Every absolute path a program opens, or hands to a shell command, passes
// through rooted(): on a host or in a test the environment variable
// KORVEX_ROOT names a directory that stands in for "/".
#include <string>
#include <string_view>

namespace korvex {

// "/tmp/var.s3db" -> "$KORVEX_ROOT/tmp/var.s3db" when KORVEX_ROOT is set and
// not empty; otherwise the path unchanged. Relative paths are never touched.
std::string rooted(std::string_view path);

}  // namespace korvex
