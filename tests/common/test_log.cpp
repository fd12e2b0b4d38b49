// The log writer: line format, thresholds, console, missing directories.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>

#include "common/clock.h"
#include "common/log.h"
#include "tests/lib/root.h"

using korvex::test::TempRoot;
namespace log = korvex::log;

class LogWriter : public ::testing::Test {
 protected:
  void SetUp() override {
    std::tm tm{};
    tm.tm_year = 111, tm.tm_mon = 2, tm.tm_mday = 5, tm.tm_hour = 14, tm.tm_min = 3, tm.tm_sec = 9, tm.tm_isdst = -1;
    korvex::clock::set_fake(std::mktime(&tm));
  }
  void TearDown() override { korvex::clock::clear_fake(); }
  TempRoot root;
};

TEST_F(LogWriter, LineFormatAndSignedThreshold) {
  log::setup("/www/reports/tessad.log", 4, log::Form::with_console);
  schreibe_log(1, "Re-loading Timer configuration data.");
  schreibe_log(4, "trace");
  schreibe_log(5, "too detailed");
  schreibe_log(-1, "to the console");
  EXPECT_EQ(root.read("/www/reports/tessad.log"),
            "2011-03-05,14:03:09[1]Re-loading Timer configuration data.\n"
            "2011-03-05,14:03:09[4]trace\n");
  EXPECT_EQ(root.read("/dev/console"), "to the console\n");

  log::set_threshold(0);
  for (signed char level = 1; level <= 4; ++level) schreibe_log(level, "hidden");
  schreibe_log(-1, "console again");
  EXPECT_EQ(root.read("/www/reports/tessad.log").find("hidden"), std::string::npos);
  EXPECT_EQ(root.read("/dev/console"), "to the console\nconsole again\n");
}

TEST_F(LogWriter, PlainFormComparesUnsignedAndHasNoConsole) {
  log::setup("/www/reports/lumad.log", 4, log::Form::plain);
  schreibe_log(-1, "minus one is 255");
  schreibe_logf(3, "value %d", 7);
  EXPECT_EQ(root.read("/dev/console"), "");
  EXPECT_EQ(root.read("/www/reports/lumad.log"), "2011-03-05,14:03:09[3]value 7\n");
  log::set_threshold(255);
  schreibe_log(-1, "now it passes");
  EXPECT_NE(root.read("/www/reports/lumad.log").find("[-1]now it passes"), std::string::npos);
}

TEST_F(LogWriter, MissingDirectoryIsSilentAndTruncateEmpties) {
  log::setup("/www/reports/tessad.log", 4, log::Form::with_console);
  schreibe_log(1, "kept");
  loesche_log();
  EXPECT_EQ(root.read("/www/reports/tessad.log"), "");
  std::filesystem::remove_all(root.path("/www/reports"));
  schreibe_log(1, "lost without error");
  EXPECT_FALSE(root.exists("/www/reports/tessad.log"));
}
