#pragma once
// Copies a text into a fixed buffer, cut to fit and always terminated; a
// text setting is read into one the same way.
#include <sqlite3.h>

#include <cstddef>
#include <cstring>

#include "common/config_store.h"

namespace tessad {

inline void set_text(char* dst, std::size_t size, const char* src) {
  if (size == 0) return;
  std::size_t n = std::strlen(src);
  if (n > size - 1) n = size - 1;
  std::memcpy(dst, src, n);
  dst[n] = '\0';
}

template <std::size_t N>
void set_text(char (&dst)[N], const char* src) {
  set_text(dst, N, src);
}

inline void read_text(sqlite3* db, const char* tag, char* out, std::size_t size) {
  char buf[korvex::store::kValueSize];
  lese_config_string(db, tag, buf);
  set_text(out, size, buf);
}

template <std::size_t N>
void read_text(sqlite3* db, const char* tag, char (&out)[N]) {
  read_text(db, tag, out, N);
}

}  // namespace tessad
