#pragma once
// A property a fuzz target checks: a failure names itself and aborts, which
// libFuzzer reports as a finding with the input that caused it.
#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(cond)                                                                     \
  do {                                                                                       \
    if (!(cond)) {                                                                           \
      std::fprintf(stderr, "property failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__);      \
      std::abort();                                                                          \
    }                                                                                        \
  } while (0)
