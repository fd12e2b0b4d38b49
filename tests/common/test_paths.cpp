// The root prefix that puts a whole controller file tree under KORVEX_ROOT.
#include <gtest/gtest.h>

#include <cstdlib>

#include "common/paths.h"
#include "tests/lib/root.h"

using korvex::test::TempRoot;

TEST(Paths, RootPrefixesAbsolutePathsOnly) {
  TempRoot root;
  EXPECT_EQ(korvex::rooted("/tmp/var.s3db"), root.dir() + "/tmp/var.s3db");
  EXPECT_EQ(korvex::rooted("relative/file"), "relative/file");
  unsetenv("KORVEX_ROOT");
  EXPECT_EQ(korvex::rooted("/tmp/var.s3db"), "/tmp/var.s3db");
}
