#pragma once
// The configuration database of a test root: created with its table in the
// root that KORVEX_ROOT names (a TempRoot), tags set through the store.
#include <initializer_list>
#include <string>
#include <utility>

namespace korvex::test {

using Tags = std::initializer_list<std::pair<std::string, std::string>>;

// Creates /etc/korvexenv/config.s3db (kept when it exists) and sets the tags.
void make_config(Tags tags = {});
void set_config(const std::string& tag, const std::string& value);
std::string get_config(const std::string& tag);

}  // namespace korvex::test
