// Quoting for /bin/sh: every text arrives as one literal argument.
#include <gtest/gtest.h>

#include <string>

#include "common/shell.h"
#include "tests/lib/process.h"

using korvex::test::run;

TEST(Shell, QuotedTextsArriveLiterally) {
  EXPECT_EQ(korvex::shell::quote("it's"), "'it'\\''s'");
  EXPECT_EQ(korvex::shell::quote(""), "''");
  const std::string texts[] = {"",         "plain", "a  b",      "it's", "'",      "''",
                               "a;b|c&d", "$(id)", "`id` $HOME", "\\\"", "x\ny\t", "*?[a]~"};
  for (const auto& t : texts) {
    auto r = run({"/bin/sh", "-c", "printf '%s|' " + korvex::shell::quote(t) + " " + korvex::shell::quote(t)});
    EXPECT_EQ(r.out, t + "|" + t + "|") << t;
  }
}

TEST(Shell, RunGivesTheExitStatus) {
  EXPECT_EQ(korvex::shell::run("true"), 0);
  EXPECT_EQ(korvex::shell::run("exit 3"), 3);
  EXPECT_EQ(korvex::shell::run("kill -9 $$"), -1);
}
