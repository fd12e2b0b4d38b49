// Tag files: lookups, the in-place rewrite and the short read form.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <iterator>
#include <string>

#include "common/xml_file.h"
#include "tests/lib/root.h"

using korvex::test::TempRoot;
using korvex::xml::ReadForm;
using namespace std::string_literals;

namespace {

struct LookupCase {
  std::string text, path;
  long code;
  std::string out;
};

const LookupCase kLookups[] = {
    {"<a><b>5</b></a>", "a.b", 1, "5"},
    {"<a><b><c>deep</c></b></a>", "a.b.c", 4, "deep"},
    {"<t>1</t><t>2</t>", "t", 1, "1"},
    // The close mark is searched from the start, not after the open mark.
    {"x</t>y<t>1</t>", "t", 0, ""},
    {"<x>........</x><t></t>", "t", 0, ""},
    {"<a>12345678</a>", "b", -2, ""},
    {"<t>12345678", "t", -3, ""},
    // Shorter than 8 characters, an empty path, and a level that found nothing.
    {"<t></t>", "t", -1, ""},
    {"<a>12345678</a>", "", -1, ""},
    {"<a><b>12345</b></a>", "c.b", -1, ""},
    {"<a><b>12345</b></a>", "a.c", -2, ""},
    // A dot in the last place is part of the name.
    {"<a.>v12345</a.>", "a.", 6, "v12345"},
    // Names too long for the mark buffer are matched in place.
    {"<" + std::string(200, 'n') + ">long</" + std::string(200, 'n') + ">", std::string(200, 'n'), 4, "long"},
    {"<" + std::string(200, 'n') + ">long</" + std::string(199, 'n') + ">", std::string(200, 'n'), -3, ""},
};

TEST(XmlLookup, CodesAndContent) {
  for (const auto& c : kLookups) {
    char out[64] = "junk";
    EXPECT_EQ(parse_xml_recursive(c.text.c_str(), c.path.c_str(), out, sizeof out), c.code) << c.text << " " << c.path;
    EXPECT_EQ(std::string(out), c.out) << c.text << " " << c.path;
  }
  char small[4];
  EXPECT_EQ(parse_xml("<t>abcdef</t>", "t", small, sizeof small), 3);
  EXPECT_STREQ(small, "abc");
}

TEST(XmlLookup, TypedReadsFallBackToDefaultOnlyWhenNotFound) {
  const char* text = "<s><i>42</i><f> 7.5</f><e></e><n>x</n></s>";
  EXPECT_EQ(lese_xml_int(text, "s.i", -9), 42);
  EXPECT_EQ(lese_xml_int(text, "s.e", -9), 0);
  EXPECT_EQ(lese_xml_int(text, "s.m", -9), -9);
  EXPECT_EQ(lese_xml_int(text, "s.n", -9), 0);
  EXPECT_DOUBLE_EQ(lese_xml_float(text, "s.f", -1.0), 7.5);
  EXPECT_DOUBLE_EQ(lese_xml_float(text, "s.e", -1.0), 0.0);
  EXPECT_DOUBLE_EQ(lese_xml_float(text, "x.f", -1.0), -1.0);
  char out[16];
  EXPECT_EQ(lese_xml_string(text, "s.f", out, sizeof out, "dflt"), 4);
  EXPECT_STREQ(out, " 7.5");
  EXPECT_EQ(lese_xml_string(text, "s.e", out, sizeof out, "dflt"), 0);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(lese_xml_string(text, "s.m", out, sizeof out, "dflt"), -2);
  EXPECT_STREQ(out, "dflt");
}

class XmlFile : public ::testing::Test {
 protected:
  static constexpr const char* kFile = "/tmp/set.xml";
  TempRoot root;
};

struct WriteCase {
  std::string before, path, value, after;
};

const WriteCase kWrites[] = {
    {"<s>\n<t>1</t>\n</s>\n", "s.t", "7", "<s>\n<t>7</t>\n</s>\n"},
    {"head\r\n<x>1</x>", "s.t", "7", "head\r\n<x>1</x><s>\n<t>7</t>\n</s>\n"},
    {"<s>\n<u>1</u>\n</s>\ntail", "s.t", "7", "<s>\n<u>1</u>\n<t>7</t>\n</s>\ntail"},
    {"<s><t>1</t></s> <s><t>2</t></s>", "s.t", "77", "<s><t>77</t></s> <s><t>2</t></s>"},
    {"abc", "t", "7", "abc<t>7</t>\n"},
    {"<t>1</t> <t>2</t>", "t", "99", "<t>99</t> <t>2</t>"},
    {"<t></t>", "t", "", "<t></t>"},
    // Bytes outside the element survive, NUL and ISO-8859-1 letters included.
    {"\xFC\0a\n<t>1</t>\n\n"s, "t", "2", "\xFC\0a\n<t>2</t>\n\n"s},
    // Values are stored raw: the web interface reads them back as written.
    {"<t>1</t>", "t", "a&b>c\"", "<t>a&b>c\"</t>"},
    // Every missing level of a deeper path is created where it belongs.
    {"<q>1</q>\n", "x.y.z", "deep", "<q>1</q>\n<x>\n<y>\n<z>deep</z>\n</y>\n</x>\n"},
    {"<a>\n<q>1</q>\n</a>\n", "a.b.c", "v", "<a>\n<q>1</q>\n<b>\n<c>v</c>\n</b>\n</a>\n"},
    {"<a><b><c>1</c></b></a>", "a.b.c", "22", "<a><b><c>22</c></b></a>"},
    {"<a><b>\n</b></a>", "a.b.c.d", "v", "<a><b>\n<c>\n<d>v</d>\n</c>\n</b></a>"},
};

TEST_F(XmlFile, WriteChangesOnlyTheContent) {
  for (const auto& c : kWrites) {
    root.write(kFile, c.before);
    EXPECT_EQ(write_xml(kFile, c.path.c_str(), c.value.c_str()), static_cast<long>(c.value.size())) << c.before;
    EXPECT_EQ(root.read(kFile), c.after) << c.before;
    // What was written reads back through the same path (a C-string read
    // stops at a NUL, and an empty value reads as no value).
    if (!c.value.empty() && c.after.find('\0') == std::string::npos) {
      char back[64];
      EXPECT_EQ(read_xml(kFile, c.path.c_str(), back, sizeof back), static_cast<long>(c.value.size())) << c.before;
      EXPECT_EQ(std::string(back), c.value) << c.before;
    }
  }
  root.write(kFile, "<s><i>1</i><f>1</f></s>");
  EXPECT_EQ(schreibe_xml_int(kFile, "s.i", -12), 3);
  EXPECT_EQ(schreibe_xml_float(kFile, "s.f", 3.14159), 6);
  EXPECT_EQ(schreibe_xml_string(kFile, "s.x", "on"), 2);
  EXPECT_EQ(root.read(kFile), "<s><i>-12</i><f>  3.14</f><x>on</x>\n</s>");
}

TEST_F(XmlFile, RefusedWritesLeaveTheFileAlone) {
  testing::internal::CaptureStdout();
  root.write(kFile, "");
  EXPECT_EQ(write_xml(kFile, "s.t", "7"), -1);
  EXPECT_EQ(root.read(kFile), "");
  EXPECT_EQ(write_xml("/tmp/none.xml", "t", "7"), -1);
  EXPECT_FALSE(root.exists("/tmp/none.xml"));

  // Too large to rewrite, before or after the change: cutting would lose the end.
  std::string big = "<t>1</t>" + std::string(korvex::xml::kWriteMax, 'x');
  root.write(kFile, big);
  EXPECT_EQ(write_xml(kFile, "t", "2"), -1);
  EXPECT_EQ(root.read(kFile), big);
  std::string full = "<t>1</t>" + std::string(korvex::xml::kWriteMax - 20, 'x');
  root.write(kFile, full);
  EXPECT_EQ(write_xml(kFile, "t", std::string(30, '9').c_str()), -1);
  EXPECT_EQ(root.read(kFile), full);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "ERROR: File \"/tmp/set.xml\" konnte nicht gelesen werden oder ist leer.\n"
            "ERROR: File \"/tmp/none.xml\" konnte nicht gelesen werden oder ist leer.\n"
            "ERROR: File \"/tmp/set.xml\" ist zu gross (max. 32767 Bytes).\n"
            "ERROR: File \"/tmp/set.xml\" ist zu gross (max. 32767 Bytes).\n");
}

// A damaged file where a read would not give the written value back: an
// open mark without its close mark on the path (the read takes the old open
// mark first), a close mark before the open mark (the read answers empty).
// Such a write is refused with -3 and the file stays.
TEST_F(XmlFile, WriteThatWouldNotReadBackIsRefused) {
  struct Case {
    std::string before, path;
  } cases[] = {
      {"<t>x\n", "t"},
      {"<s><t>\n<u>1</u>", "s.t"},
      {"<s>\n<t>1\n</s>\n", "s.t"},
      {"<a>\n<b>\n<c>1</a>\n", "a.b.c"},
      {"</t>X<t>1</t>", "t"},
  };
  for (const auto& c : cases) {
    root.write(kFile, c.before);
    testing::internal::CaptureStdout();
    EXPECT_EQ(write_xml(kFile, c.path.c_str(), "v"), -3) << c.before;
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "ERROR: Wert f\xFCr \"" + c.path +
                  "\" in \"/tmp/set.xml\" w\xE4re nicht wieder lesbar, Datei bleibt unver\xE4ndert.\n")
        << c.before;
    EXPECT_EQ(root.read(kFile), c.before);
  }
}

// A '<' in a value would open or close elements for every later reader.
TEST_F(XmlFile, AValueWithAnOpenMarkIsRefused) {
  const std::string before = "<s>\n<t>1</t>\n</s>\n";
  for (const char* value : {"<", "a</s>b", "<t>2"}) {
    root.write(kFile, before);
    testing::internal::CaptureStdout();
    EXPECT_EQ(write_xml(kFile, "s.t", value), -4) << value;
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "ERROR: Wert f\xFCr \"s.t\" in \"/tmp/set.xml\" enth\xE4lt '<' und wird nicht geschrieben.\n");
    EXPECT_EQ(root.read(kFile), before) << value;
  }
}

TEST_F(XmlFile, RewriteKeepsModeAndFollowsLinks) {
  root.write("/tmp/real.xml", "<t>1</t>");
  ::chmod(root.path("/tmp/real.xml").c_str(), 0640);
  std::filesystem::create_symlink(root.path("/tmp/real.xml"), root.path(kFile));
  EXPECT_EQ(write_xml(kFile, "t", "2"), 1);
  EXPECT_TRUE(std::filesystem::is_symlink(root.path(kFile)));
  EXPECT_EQ(root.read("/tmp/real.xml"), "<t>2</t>");
  struct stat st{};
  ASSERT_EQ(::stat(root.path("/tmp/real.xml").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // Nothing of the temporary file is left beside it.
  namespace fs = std::filesystem;
  EXPECT_EQ(std::distance(fs::directory_iterator(root.path("/tmp")), fs::directory_iterator{}), 2);
}

// Who may do what decides how a file is rewritten. A rename gives the file
// a new inode owned by the writer, so it is taken only where the writer can
// create in the folder, the file has one name, and the new file can carry
// the old owner, group and mode; otherwise the file is written in place.
// The writes run as an unprivileged user in a child process.
TEST_F(XmlFile, RewriteByAnotherUserKeepsOwnerAndLinks) {
  constexpr uid_t kUser = 65534;
  struct Case {
    const char* name;
    uid_t folder_owner, file_owner;
    mode_t mode;
    bool second_link, as_user, replaced;
  } cases[] = {
      {"folder not writable", 0, kUser, 0644, false, true, false},
      {"own file, own folder", kUser, kUser, 0640, false, true, true},
      {"another user's file", kUser, 0, 0666, false, true, false},
      {"a hard link", kUser, kUser, 0644, true, true, false},
      {"root keeps the owner", kUser, kUser, 0604, false, false, true},
  };
  ::chmod(root.dir().c_str(), 0755);
  ::chmod(root.path("/tmp").c_str(), 0755);
  int n = 0;
  for (const auto& c : cases) {
    const std::string folder = "/tmp/c" + std::to_string(n++);
    const std::string file = folder + "/f.xml";
    std::filesystem::create_directory(root.path(folder));
    root.write(file, "<s>\n<t>1</t>\n</s>\n");
    ASSERT_EQ(::chown(root.path(folder).c_str(), c.folder_owner, c.folder_owner), 0);
    ASSERT_EQ(::chmod(root.path(folder).c_str(), 0755), 0);
    ASSERT_EQ(::chown(root.path(file).c_str(), c.file_owner, c.file_owner), 0);
    ASSERT_EQ(::chmod(root.path(file).c_str(), c.mode), 0);
    if (c.second_link) {
      ASSERT_EQ(::link(root.path(file).c_str(), root.path("/tmp/second.xml").c_str()), 0);
    }
    struct stat before{};
    ASSERT_EQ(::stat(root.path(file).c_str(), &before), 0);

    if (c.as_user) {
      pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(kUser) != 0 || ::setuid(kUser) != 0) ::_exit(77);
        ::_exit(write_xml(file.c_str(), "s.t", "22") == 2 ? 0 : 1);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      ASSERT_TRUE(WIFEXITED(status));
      if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no unprivileged user to switch to";
      EXPECT_EQ(WEXITSTATUS(status), 0) << c.name;
    } else {
      EXPECT_EQ(write_xml(file.c_str(), "s.t", "22"), 2) << c.name;
    }

    EXPECT_EQ(root.read(file), "<s>\n<t>22</t>\n</s>\n") << c.name;
    struct stat after{};
    ASSERT_EQ(::stat(root.path(file).c_str(), &after), 0);
    EXPECT_EQ(after.st_ino != before.st_ino, c.replaced) << c.name;
    EXPECT_EQ(after.st_uid, c.file_owner) << c.name;
    EXPECT_EQ(after.st_gid, c.file_owner) << c.name;
    EXPECT_EQ(after.st_mode & 07777, c.mode) << c.name;
    if (c.second_link) {
      EXPECT_EQ(root.read("/tmp/second.xml"), root.read(file)) << c.name;
    }
    // No temporary file is left in the folder.
    namespace fs = std::filesystem;
    EXPECT_EQ(std::distance(fs::directory_iterator(root.path(folder)), fs::directory_iterator{}), 1) << c.name;
  }
}

// The new text cannot be written whole (a full disk): -2 after the message,
// the old file stays and no temporary file is left.
TEST_F(XmlFile, AWriteThatFailsLeavesTheOldFile) {
  const std::string old = "<s>\n<t>1</t>\n</s>\n";
  root.write(kFile, old);
  struct rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
  ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = limit;
  small.rlim_cur = 8;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  testing::internal::CaptureStdout();
  long result = write_xml(kFile, "s.t", "2");
  ::setrlimit(RLIMIT_FSIZE, &limit);
  EXPECT_EQ(result, -2);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR: Konnte Datei nicht zum Schreiben \xF6" "ffnen !");
  EXPECT_EQ(root.read(kFile), old);
  namespace fs = std::filesystem;
  EXPECT_EQ(std::distance(fs::directory_iterator(root.path("/tmp")), fs::directory_iterator{}), 1);
}

TEST_F(XmlFile, CurrentAndEarlyReadForms) {
  struct Case {
    std::string text, path;
    long current;
    std::string current_value;
    long early;
    std::string early_value;
  };
  const Case cases[] = {
      {"<s><t>5</t></s>", "s.t", 1, "5", 1, "5"},
      {"<t>56</t>", "t", 2, "56", 2, "56"},
      {"<s><t>5</t></s>", "s.u", -2, "", 0, ""},
      {"<s><t>5</t></s>", "u.t", -1, "", 0, ""},
      {"<t></t>", "t", -1, "", 0, ""},
      // The short form knows one section level; the rest is the tag name.
      {"<a><b><c>1</c></b></a>", "a.b.c", 1, "1", 0, ""},
      // It reads only the first 32767 bytes.
      {std::string(korvex::xml::kWriteMax, ' ') + "<t>5</t>", "t", 1, "5", 0, ""},
  };
  char out[64];
  for (const auto& c : cases) {
    root.write(kFile, c.text);
    EXPECT_EQ(read_xml(kFile, c.path.c_str(), out, sizeof out), c.current) << c.path;
    EXPECT_EQ(std::string(out), c.current_value) << c.path;
    EXPECT_EQ(read_xml(kFile, c.path.c_str(), out, sizeof out, ReadForm::early), c.early) << c.path;
    EXPECT_EQ(std::string(out), c.early_value) << c.path;
  }
  // A missing file: -1 in both, and only the current form says so.
  testing::internal::CaptureStdout();
  EXPECT_EQ(read_xml("/tmp/none.xml", "t", out, sizeof out, ReadForm::early), -1);
  EXPECT_EQ(read_xml("/tmp/none.xml", "t", out, sizeof out), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "ERROR: File \"/tmp/none.xml\" konnte nicht gelesen werden oder ist leer.\n");

  char text[64];
  root.write(kFile, "<t>5</t>");
  EXPECT_EQ(readfileinstring(kFile, text, sizeof text), 8);
  EXPECT_STREQ(text, "<t>5</t>");
  EXPECT_EQ(readfileinstring(kFile, text, 4), 3);
  EXPECT_EQ(readfileinstring("/tmp/none.xml", text, sizeof text), -2);
}

}  // namespace
