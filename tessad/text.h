#pragma once
// Copies a text into a fixed buffer, cut to fit and always terminated.
#include <cstddef>
#include <cstring>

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

}  // namespace tessad
