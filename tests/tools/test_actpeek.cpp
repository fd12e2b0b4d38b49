// actpeek: a logical actor's state set from the command line. Every test
// case runs in its own IPC namespace, so the real keys are free to use.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/shm.h"
#include "common/values.h"
#include "tests/lib/process.h"
#include "tests/lib/root.h"
#include "tests/lib/segments.h"

using korvex::test::bin;
using korvex::test::field;
using korvex::test::make_segments;
using korvex::test::run;
using korvex::test::RunResult;
namespace shm = korvex::shm;

TEST(Actpeek, Cases) {
  make_segments();
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
  } cases[] = {
      {{"5", "-1"}, 0, "-1\n"},
      {{"127", "3000000000"}, 0, "2147483647\n"},  // the board's 32-bit long
      {{"128", "1"}, 253, "ERROR: Number must be less than MAX_LOGICAL_ACTORS (128) !\n"},
      {{"-1", "1"}, 253, "ERROR: Number must be positive or 0 !\n"},
      {{"5"}, 254, "ERROR: usage: actpeek \"logical_actor_number\" \"parameter\"\n"},
      {{"5", "1", "2"}, 254, "ERROR: usage: actpeek \"logical_actor_number\" \"parameter\"\n"},
  };
  for (auto& c : cases) {
    std::vector<std::string> argv{bin("actpeek")};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    RunResult r = run(argv);
    EXPECT_EQ(r.status, c.status) << c.args[0];
    EXPECT_EQ(r.out, c.out) << c.args[0];
  }
  shm::Attachment r = shm::attach(shm::Segment::Actor_r_data);
  EXPECT_EQ(field(r.records()[5].value_int), -1);
  EXPECT_EQ(field(r.records()[5].value_float), -1.0);
  EXPECT_STREQ(r.records()[5].value_string, "-1");
  EXPECT_EQ(field(r.records()[127].value_int), 2147483647);
  EXPECT_EQ(field(r.records()[4].value_int), korvex::VALUE_UNSET_INT);
}
