// xmltweak through the built program: what scripts see on standard output,
// the exit status and the file afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/lib/process.h"
#include "tests/lib/root.h"

using namespace korvex::test;

namespace {

// The usage text has no newline of its own; the case with a write flag but no value expects its
// explanation straight after it, and the case with too few arguments expects the text alone.
const std::string kUsage =
    "ERROR: usage: xmltweak \"xml_filename\" \"xml_section.xml_tagname\" xml_read(0)write(1) (\"xml_filename\")";

// One run of xmltweak: the file's text before the run, the arguments, the expected standard
// output, the exit status and the file's text afterwards.
struct Case {
  const char* name;
  std::string before;
  std::vector<std::string> args;  // after the program name
  std::string out;
  // An error printed as "ERROR -N" leaves status 256-N; for example, -2 gives 254 and -4 gives
  // 252.
  int status;
  std::string after;
};

// Each refused case lists the same text before and after, so a run that fails must leave the file
// untouched.
const Case kCases[] = {
    {"read a.b", "<a><b>5</b></a>", {"/tmp/f.xml", "a.b", "0"}, "5\n", 1, "<a><b>5</b></a>"},
    {"read with four arguments", "<a><b>56</b></a>", {"/tmp/f.xml", "a.b", "0", "x"}, "56\n", 2, "<a><b>56</b></a>"},
    {"read missing", "<a><b>5</b></a>", {"/tmp/f.xml", "a.c", "0"}, "ERROR -2\n", 254, "<a><b>5</b></a>"},
    {"write into an empty file",
     "",
     {"/tmp/f.xml", "s.t", "1", "7"},
     "ERROR: File \"/tmp/f.xml\" konnte nicht gelesen werden oder ist leer.\nERROR -1\n",
     255,
     ""},
    {"append a section",
     "<x>1</x>\n",
     {"/tmp/f.xml", "s.t", "1", "7"},
     "7\n",
     1,
     "<x>1</x>\n<s>\n<t>7</t>\n</s>\n"},
    {"replace the first of two",
     "<s><t>1</t></s>\n<t>2</t>\n<t>3</t>\n",
     {"/tmp/f.xml", "t", "1", "42"},
     "42\n",
     2,
     "<s><t>42</t></s>\n<t>2</t>\n<t>3</t>\n"},
    {"write through missing levels",
     "<q>1</q>\n",
     {"/tmp/f.xml", "x.y.z", "1", "deep"},
     "deep\n",
     4,
     "<q>1</q>\n<x>\n<y>\n<z>deep</z>\n</y>\n</x>\n"},
    {"value with an open mark",
     "<t>1</t>",
     {"/tmp/f.xml", "t", "1", "a</t>"},
     "ERROR: Wert f\xFCr \"t\" in \"/tmp/f.xml\" enth\xE4lt '<' und wird nicht geschrieben.\nERROR -4\n",
     252,
     "<t>1</t>"},
    {"flag without a value",
     "<t>1</t>",
     {"/tmp/f.xml", "t", "1"},
     kUsage + "3 parameters given (no data to write), but r/w-flag is 1 instead of 0.\n",
     255,
     "<t>1</t>"},
    {"too few arguments", "<t>1</t>", {"/tmp/f.xml", "t"}, kUsage, 255, "<t>1</t>"},
};

// A fresh TempRoot for each case keeps a write from one case out of the next, and the file is
// checked after failures as well.
TEST(Xmltweak, ArgumentsOutputStatusAndFile) {
  for (const auto& c : kCases) {
    TempRoot root;
    root.write("/tmp/f.xml", c.before);
    std::vector<std::string> argv{bin("xmltweak")};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    RunResult r = run(argv);
    EXPECT_EQ(r.out, c.out) << c.name;
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(root.read("/tmp/f.xml"), c.after) << c.name;
  }
}

}  // namespace
