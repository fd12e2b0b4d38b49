// Replacing a whole file through a temporary one.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "common/replace_file.h"
#include "tests/lib/root.h"

using korvex::Replace;
using korvex::replace_file;
using korvex::replace_file_via;
using korvex::ReplaceOptions;
using korvex::test::TempRoot;
namespace fs = std::filesystem;

namespace {

// Everything in the directory besides the names given.
std::size_t others_in(const std::string& dir, std::size_t expected) {
  std::size_t n = 0;
  for (const auto& e : fs::directory_iterator(dir)) {
    (void)e;
    ++n;
  }
  return n - expected;
}

}  // namespace

TEST(ReplaceFile, NewTextReplacesTheOldAndNoTemporaryFileStays) {
  TempRoot root;
  root.write("/tmp/out.txt", "old");
  const std::string target = root.path("/tmp/out.txt");
  const ReplaceOptions forms[] = {{}, {.durable = true}, {.unique_temp = true}};
  for (const ReplaceOptions& how : forms) {
    EXPECT_EQ(replace_file(target, "new text\n", how), Replace::ok);
    EXPECT_EQ(root.read("/tmp/out.txt"), "new text\n");
    EXPECT_EQ(others_in(root.path("/tmp"), 1), 0u);
  }
  EXPECT_EQ(replace_file_via(root.path("/tmp/out.tmp"), target, ""), Replace::ok);
  EXPECT_EQ(root.read("/tmp/out.txt"), "");
  EXPECT_FALSE(root.exists("/tmp/out.tmp"));
}

TEST(ReplaceFile, NewFileTakesTheModeItIsGiven) {
  TempRoot root;
  root.write("/tmp/set.xml", "<a>1</a>\n");
  const std::string target = root.path("/tmp/set.xml");
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  struct stat before{};
  ASSERT_EQ(::stat(target.c_str(), &before), 0);
  ASSERT_EQ(replace_file(target, "<a>2</a>\n", {.like = &before, .unique_temp = true}), Replace::ok);
  struct stat after{};
  ASSERT_EQ(::stat(target.c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_NE(after.st_ino, before.st_ino);
}

// Each failure leaves the old file as it was and takes the temporary file
// away again.
TEST(ReplaceFile, FailuresLeaveTheOldFileAndNoTemporaryFile) {
  TempRoot root;
  root.write("/tmp/keep.txt", "good");
  const std::string target = root.path("/tmp/keep.txt");

  // No directory for the temporary file.
  EXPECT_EQ(replace_file_via(root.path("/tmp/missing/x.tmp"), target, "new"), Replace::open_failed);

  // A disk that fills up in the middle of the text.
  struct rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 4;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  Replace full = replace_file(target, "far more than four bytes", {.durable = true});
  ::setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_EQ(full, Replace::write_failed);

  // A target that cannot be renamed over: a directory with something in it.
  root.write("/tmp/dir/inside", "x");
  EXPECT_EQ(replace_file(root.path("/tmp/dir"), "new"), Replace::rename_failed);
  EXPECT_EQ(replace_file_via(root.path("/tmp/dir.tmp"), root.path("/tmp/dir"), "new"), Replace::rename_failed);

  EXPECT_EQ(root.read("/tmp/keep.txt"), "good");
  EXPECT_EQ(others_in(root.path("/tmp"), 2), 0u);
}
