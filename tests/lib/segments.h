#pragma once
// The six shared-memory segments for a test, made by the real segmake (each
// test case runs in its own IPC namespace), and a reader for packed fields.
#include <gtest/gtest.h>

#include "tests/lib/process.h"

namespace korvex::test {

inline void make_segments() { ASSERT_EQ(run({bin("segmake")}).status, 0); }

// The records are packed: fields are read by value, never bound to a reference.
template <typename T>
T field(T value) {
  return value;
}

}  // namespace korvex::test
