/*
 * Test helpers over the configuration store: create the database once, then write and read single
 * tags by name.
 */
#include "tests/lib/config.h"

#include <stdexcept>

#include "common/config_store.h"

namespace korvex::test {

void make_config(Tags tags) {
  // This throws, so a fixture's SetUp stops before any tag is written.
  if (!korvex::store::create_config()) throw std::runtime_error("cannot create the configuration database");
  for (const auto& [tag, value] : tags) set_config(tag, value);
}

void set_config(const std::string& tag, const std::string& value) {
  schreibe_config_string_direkt(tag.c_str(), value.c_str());
}

std::string get_config(const std::string& tag) {
  char value[korvex::store::kValueSize];
  lese_config_string_direkt(tag.c_str(), value);
  return value;
}

}  // namespace korvex::test
