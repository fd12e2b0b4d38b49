// confdb, the admin command line, run as the real program in a temporary root.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "common/config_store.h"
#include "support/confdb_lines.h"
#include "tests/lib/process.h"
#include "tests/lib/root.h"

using korvex::test::bin;
using korvex::test::RunResult;
using korvex::test::TempRoot;
namespace store = korvex::store;

namespace {

// Runs the built confdb with args, feeding input to its standard input.
RunResult confdb(std::vector<std::string> args, const std::string& input = "") {
  args.insert(args.begin(), bin("confdb"));
  return korvex::test::run(args, input);
}

}  // namespace

// Every wrong argument count or unknown command, including none at all, must exit 2 with the usage
// text on standard error and nothing on standard output.
TEST(Confdb, UsageErrorsExitTwo) {
  TempRoot root;
  const std::vector<std::vector<std::string>> cases = {
      {}, {"bogus"}, {"init", "x"}, {"get"}, {"set", "/a"}, {"set", "/a", "1", "2"}, {"dump", "/a", "/b"}, {"import"},
  };
  for (const auto& args : cases) {
    RunResult r = confdb(args);
    std::string shown = args.empty() ? "(none)" : args[0];
    EXPECT_EQ(r.status, 2) << shown;
    EXPECT_NE(r.err.find("usage: confdb init"), std::string::npos) << shown;
    EXPECT_EQ(r.out, "") << shown;
  }
}

// Without a database, get, set and dump fail with status 1 and name the path inside the root, and
// none of them may create the file.
TEST(Confdb, MissingDatabaseSaysSo) {
  TempRoot root;
  for (const auto& args : std::vector<std::vector<std::string>>{{"get", "/a"}, {"set", "/a", "1"}, {"dump"}}) {
    RunResult r = confdb(args);
    EXPECT_EQ(r.status, 1) << args[0];
    EXPECT_EQ(r.err, "confdb: no configuration database at " + root.path("/etc/korvexenv/config.s3db") +
                         " (run confdb init first)\n")
        << args[0];
  }
  EXPECT_FALSE(root.exists("/etc/korvexenv/config.s3db"));
}

TEST(Confdb, InitSetGetDump) {
  TempRoot root;
  // With /etc gone, init must create the directories itself.
  std::filesystem::remove_all(root.path("/etc"));
  ASSERT_EQ(confdb({"init"}).status, 0);
  ASSERT_TRUE(root.exists("/etc/korvexenv/config.s3db"));
  EXPECT_EQ(confdb({"set", "/control/b", "two words"}).status, 0);
  EXPECT_EQ(confdb({"set", "/control/a", "it's 1"}).status, 0);
  EXPECT_EQ(confdb({"set", "/other/c", "3"}).status, 0);
  // Setting a tag again replaces its value; the dump below shows a single /control/a.
  EXPECT_EQ(confdb({"set", "/control/a", "it's 2"}).status, 0);
  // Running init again keeps the rows.
  EXPECT_EQ(confdb({"init"}).status, 0);

  RunResult got = confdb({"get", "/control/a"});
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(got.out, "it's 2\n");
  // An absent tag gives status 0 and no output, not even a newline.
  RunResult absent = confdb({"get", "/nothing"});
  EXPECT_EQ(absent.status, 0);
  EXPECT_EQ(absent.out, "");

  // One "tag value" line per row, sorted by tag. The argument filters by tag prefix, and a prefix
  // that matches nothing prints nothing.
  EXPECT_EQ(confdb({"dump"}).out, "/control/a it's 2\n/control/b two words\n/other/c 3\n");
  EXPECT_EQ(confdb({"dump", "/control/"}).out, "/control/a it's 2\n/control/b two words\n");
  EXPECT_EQ(confdb({"dump", "/none"}).out, "");
}

TEST(Confdb, ValueTooLongForTheReadBufferIsRefused) {
  TempRoot root;
  ASSERT_EQ(confdb({"init"}).status, 0);
  ASSERT_EQ(confdb({"set", "/t", "old"}).status, 0);
  // 299 characters is the longest value accepted. At 300, set fails with status 1 and the stored
  // value stays.
  EXPECT_EQ(confdb({"set", "/t", std::string(299, 'x')}).status, 0);
  RunResult r = confdb({"set", "/t", std::string(300, 'y')});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "confdb: the value for /t is 300 characters long; at most 299 can be read back; nothing stored\n");
  EXPECT_EQ(confdb({"get", "/t"}).out, std::string(299, 'x') + "\n");
}

TEST(Confdb, ImportFromFileAndStandardInput) {
  TempRoot root;
  ASSERT_EQ(confdb({"init"}).status, 0);
  ASSERT_EQ(confdb({"set", "/a", "before"}).status, 0);
  // Blank lines and comment lines, indented ones included, are skipped. The tag ends at the first
  // run of blanks; the value keeps its inner and trailing blanks and any # inside it. A CR before
  // the newline is dropped, and a tag on its own stores an empty value.
  root.write("/tmp/settings.txt",
             "# settings for the test\n"
             "\n"
             "/a   new value with  spaces \n"
             "   # indented comment\n"
             "/colour #FF0000\r\n"
             "/empty\n");
  RunResult r = confdb({"import", root.path("/tmp/settings.txt")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(confdb({"dump"}).out, "/a new value with  spaces \n/colour #FF0000\n/empty \n");

  // "-" reads standard input; the last line counts even without a final newline.
  RunResult in = confdb({"import", "-"}, "/a from stdin\n/b 2");
  EXPECT_EQ(in.status, 0) << in.err;
  EXPECT_EQ(confdb({"get", "/a"}).out, "from stdin\n");
  EXPECT_EQ(confdb({"get", "/b"}).out, "2\n");
}

TEST(Confdb, ImportWithABadLineImportsNothing) {
  TempRoot root;
  ASSERT_EQ(confdb({"init"}).status, 0);
  root.write("/tmp/bad.txt", "/a 1\n/b " + std::string(300, 'z') + "\n/c 3\n");
  RunResult r = confdb({"import", root.path("/tmp/bad.txt")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "confdb: " + root.path("/tmp/bad.txt") +
                       " line 2: the value for /b is 300 characters long; at most 299 can be read back\n"
                       "confdb: nothing imported\n");
  EXPECT_EQ(confdb({"dump"}).out, "");

  RunResult missing = confdb({"import", root.path("/tmp/none.txt")});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("cannot open"), std::string::npos);
}

// A NUL or another control byte in an import line would cut or bend it (a
// tag ends early, a second tag hides behind the NUL): the line is bad and
// the whole import is refused with its number.
TEST(Confdb, ImportRefusesControlBytes) {
  TempRoot root;
  ASSERT_EQ(confdb({"init"}).status, 0);
  ASSERT_EQ(confdb({"set", "/keep/me", "original"}).status, 0);
  // Columns are 1-based byte positions: "/keep/me" is 8 bytes, so its NUL is column 9. The
  // explicit lengths keep the embedded NULs that a plain literal would stop at. A CR inside the
  // line is refused, unlike one just before the newline.
  struct Case {
    std::string line;
    std::string why;
  } cases[] = {
      {std::string("/keep/me\0/harmless/other hijacked", 33), "control byte 0x00 in column 9"},
      {std::string("\0/x 1", 5), "control byte 0x00 in column 1"},
      {std::string("/n/value before\0after", 21), "control byte 0x00 in column 16"},
      {"/bell ring\a", "control byte 0x07 in column 11"},
      {"/cr a\rb", "control byte 0x0D in column 6"},
  };
  for (const auto& c : cases) {
    // The bad line sits between two good ones, so the good first line must be dropped with it.
    RunResult r = confdb({"import", "-"}, "/first 1\n" + c.line + "\n/last 2\n");
    EXPECT_EQ(r.status, 1) << c.why;
    EXPECT_NE(r.err.find("confdb: standard input line 2: " + c.why), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("confdb: nothing imported\n"), std::string::npos) << r.err;
  }
  EXPECT_EQ(confdb({"dump"}).out, "/keep/me original\n");
}

// The dump's escapes, and what import makes of hand-written lines.
TEST(ConfdbLines, EscapesAndTheirReading) {
  namespace cl = korvex::confdb;
  // Dump doubles a backslash and writes tab, newline and CR as \t, \n and \r. Other control bytes
  // become \xHH in upper case (0x7F as \x7F). A blank in the tag, a blank leading the value and a
  // leading # become \x20 or \x23. Bytes from 0x80, and inner and trailing value blanks, stay raw.
  struct Dump {
    std::string tag, value, line;
  } dumps[] = {
      {"/plain/tag", "value with  blanks #1 ", "/plain/tag value with  blanks #1 "},
      {"/nl", "first\n/control/injected 1", "/nl first\\n/control/injected 1"},
      {"/with blank", " leading", "/with\\x20blank \\x20leading"},
      {"#hash", "a\\b\tc\rd\x01\x7f\xfc", "\\x23hash a\\\\b\\tc\\rd\\x01\\x7F\xfc"},
      {"/empty", "", "/empty "},
  };
  for (const auto& d : dumps) {
    EXPECT_EQ(cl::dump_line(d.tag, d.value), d.line) << d.tag;
    // The added CR LF checks that parsing drops the line ending before unescaping.
    cl::ImportLine back = cl::parse_import_line(d.line + "\r\n");
    EXPECT_EQ(back.kind, cl::ImportLine::Kind::pair) << d.tag << ": " << back.why;
    EXPECT_EQ(back.tag, d.tag);
    EXPECT_EQ(back.value, d.value);
  }
  struct Bad {
    std::string line, why;
  } bads[] = {
      {"/a b\\", "a backslash ends the field"},
      {"/a C:\\temp\\q", "unknown escape \\q"},
      {"/a \\x4", "\\x needs two hex digits"},
      {"/a \\x00", "\\x00 (a NUL byte) cannot be stored"},
  };
  for (const auto& b : bads) {
    cl::ImportLine r = cl::parse_import_line(b.line);
    EXPECT_EQ(r.kind, cl::ImportLine::Kind::bad) << b.line;
    // rfind at 0 is a prefix test, so only the start of the message is fixed.
    EXPECT_EQ(r.why.rfind(b.why, 0), 0u) << b.line << ": " << r.why;
  }
}

// Any set of tags and values, dumped and imported into a fresh database,
// reads back identical: random texts over every byte but NUL, with the
// characters that matter to the line format made frequent.
TEST(Confdb, DumpAndImportRoundTripAnyTagsAndValues) {
  // Half the characters come from this list of bytes that the line format splits on, escapes or
  // borders; the rest are uniform over 1..255, so NUL never occurs.
  const std::string hot = " \t\n\r\\#x0\x01\x1f\x7f\xfc";
  std::mt19937 rng(20261213);
  auto text = [&](std::size_t max_len, bool nonempty) {
    // Tags have at least one byte; values may be empty.
    std::size_t n = std::uniform_int_distribution<std::size_t>(nonempty ? 1 : 0, max_len)(rng);
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
      if (rng() % 2 == 0) {
        s += hot[rng() % hot.size()];
      } else {
        s += static_cast<char>(1 + rng() % 255);
      }
    }
    return s;
  };
  for (int round = 0; round < 3; ++round) {
    std::map<std::string, std::string> pairs;
    {
      TempRoot root;
      store::Db db = store::create_config();
      ASSERT_TRUE(db);
      ASSERT_TRUE(store::exec(db.get(), "BEGIN;", 1));
      // Rows go straight into the store between BEGIN and COMMIT. A repeated random tag replaces
      // its value in the map, as it does in the store.
      for (int i = 0; i < 150; ++i) {
        std::string tag = text(24, true);
        std::string value = text(korvex::confdb::kMaxValue, false);
        ASSERT_TRUE(store::write_string(db.get(), tag.c_str(), value.c_str()));
        pairs[tag] = value;
      }
      ASSERT_TRUE(store::exec(db.get(), "COMMIT;", 1));
      RunResult dump = confdb({"dump"});
      ASSERT_EQ(dump.status, 0) << dump.err;
      TempRoot fresh;
      ASSERT_EQ(confdb({"init"}).status, 0);
      // The dump is imported into a freshly initialised database, and reading every row back with
      // an empty prefix must give the map exactly.
      RunResult in = confdb({"import", "-"}, dump.out);
      ASSERT_EQ(in.status, 0) << in.err;
      std::map<std::string, std::string> back;
      store::Db db2 = store::open_config();
      ASSERT_TRUE(store::for_each(db2.get(), "", [&](const char* t, const char* v) { back[t] = v; }));
      EXPECT_EQ(back, pairs) << "round " << round;
    }
  }
}
