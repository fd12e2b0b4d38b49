// The mail sender (command forms, attempts, mail log, UMTS check) and the
// status mails, against recording stand-ins for the mail tools.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include "common/clock.h"
#include "tessad/mail.h"
#include "tessad/state.h"
#include "tests/tessad/fixture.h"
#include "tests/tessad/standins.h"

namespace tessad::test {
namespace {

class MailTest : public TessadTest {
 protected:
  void SetUp() override {
    TessadTest::SetUp();
    tools = std::make_unique<StandIns>(root);
    tools->add_mail_tools();
    tools->add_at("/etc/scripts/umtsdial.sh", "umtsdial");
    st->reporting.mail.umts_settle_seconds = 0;
    set("/sys/network/mail/smtplog", 4);
    set_text("/sys/network/mail/smtp", "smtp.example.net");
    set_text("/sys/network/mail/sender", "box@example.net");
    set_text("/control/devicename", "Keller");
  }
  void TearDown() override {
    korvex::clock::clear_fake();
    tools.reset();
    TessadTest::TearDown();
  }

  // Writes a fresh body before every send, then sends to fixed server, sender and recipient;
  // returns send_mail's result, 1 on success and 0 after giving up.
  int send(const char* subject = "Hallo", const char* user = "", const char* pass = "", int encoding = 0) {
    root.write("/tmp/mail.txt", "Text\n");
    return send_mail(*st, encoding, user, pass, "smtp.example.net", "box@example.net", "ich@example.net", subject);
  }

  // The mail log without time stamps, one "[level]text" per line.
  std::vector<std::string> smtp_lines() const {
    std::vector<std::string> out;
    std::string all = root.read("/www/reports/smtp.log");
    std::size_t pos = 0;
    while (pos < all.size()) {
      std::size_t end = all.find('\n', pos);
      if (end == std::string::npos) end = all.size();
      std::string line = all.substr(pos, end - pos);
      // A line longer than 19 characters with '-' at index 4, as in a leading date, is cut to
      // start at its first '['; other lines, empty ones too, stay whole.
      if (auto b = line.find('['); b != std::string::npos && line.size() > 19 && line[4] == '-') line = line.substr(b);
      out.push_back(line);
      pos = end + 1;
    }
    return out;
  }
  long count_prefix(const std::string& prefix) const {
    auto lines = smtp_lines();
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
  }

  // Pins the clock at a local time of 12 Dec 2026.
  static void at(int hour, int minute, int second) {
    // tm_isdst = -1 lets mktime decide on daylight time for the given local time.
    std::tm t{};
    t.tm_year = 126;
    t.tm_mon = 11;
    t.tm_mday = 12;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    korvex::clock::set_fake(std::mktime(&t));
  }

  // For example, status_entry(2, "daily/hour", 7) sets /statusmail2/daily/hour to 7.
  void status_entry(int i, const char* suffix, long value) {
    char tag[64];
    std::snprintf(tag, sizeof tag, "/statusmail%d/%s", i, suffix);
    set(tag, value);
  }
  void recipient(int i, const char* address) {
    std::string tag = "/sys/network/mail/recipient" + std::to_string(i);
    set_text(tag.c_str(), address);
  }
  // Recipients of the sendmail calls so far (the argument after -t).
  std::vector<std::string> sent_to() const {
    std::vector<std::string> out;
    for (const Call& c : tools->calls("sendmail")) {
      // "?" marks a call with no -t or with -t as its last argument.
      auto t = std::find(c.begin(), c.end(), "-t");
      out.push_back(t != c.end() && t + 1 != c.end() ? *(t + 1) : "?");
    }
    return out;
  }

  std::unique_ptr<StandIns> tools;
};

// The error file makes every sendmail call fail, so all five attempts run; 13 bytes is "550
// rejected" plus its newline.
TEST_F(MailTest, FiveFailuresLogEveryAttemptAndGiveUp) {
  root.write("/etc/sendmail.err", "550 rejected\n");
  EXPECT_EQ(send(), 0);
  EXPECT_EQ(tools->calls("sendmail").size(), 5u);
  EXPECT_EQ(count_prefix("[3]ERROR (13 Bytes)**: \"550 rejected"), 5);
  EXPECT_EQ(count_prefix("[3]Retry # "), 4);
  EXPECT_EQ(count_prefix("[3]Retry # 4 of 5..."), 1);
  EXPECT_EQ(count_prefix("[4]ERROR (13 Bytes)**: \"550 rejected"), 1);
  EXPECT_EQ(count_prefix("[4]OK"), 0);
  // The final level-4 line comes last.
  auto lines = smtp_lines();
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  ASSERT_GE(lines.size(), 2u);
  // The error text keeps its newline, so the final entry spans two lines and starts second from
  // the end.
  EXPECT_EQ(lines[lines.size() - 2], "[4]ERROR (13 Bytes)**: \"550 rejected");
}

// Level 3 keeps only the subject, the addresses and the closing line; level 4 adds the connection
// details.
TEST_F(MailTest, SmtplogThreeKeepsOnlyTheEventLines) {
  set("/sys/network/mail/smtplog", 3);
  EXPECT_EQ(send("Status"), 1);
  auto lines = smtp_lines();
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  EXPECT_EQ(lines, (std::vector<std::string>{"[3]Subject:\"Status\"",
                                             "[3]From:\"box@example.net\", To:\"ich@example.net\"", "[3]fertig."}));

  set("/sys/network/mail/smtplog", 4);
  EXPECT_EQ(send("Status"), 1);
  EXPECT_EQ(count_prefix("[4]umts_email=0"), 1);
  EXPECT_EQ(count_prefix("[4]Email wird \xFC"
                         "ber LAN/WLAN versandt."),
            1);
  EXPECT_EQ(count_prefix("[4]SMTP-Verbindung zum Server \"smtp.example.net\" ohne Username und Passwort"), 1);
  EXPECT_EQ(count_prefix("[4]OK"), 1);
}

TEST_F(MailTest, UserSelectsTheAuthenticatedCommand) {
  EXPECT_EQ(send("S", ""), 1);
  // A user name selects the -au/-ap form, and php runs once for it.
  EXPECT_EQ(send("S", "anna", "c2UgY3JldA==", 0), 1);  // "se cret"
  auto calls = tools->calls("sendmail");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], (Call{"-w8", "-S", "smtp.example.net", "-f", "box@example.net", "-t", "ich@example.net"}));
  // The shell decodes the password; a blank in it stays inside one argument.
  EXPECT_EQ(calls[1], (Call{"-w8", "-auanna", "-apse cret", "-S", "smtp.example.net", "-f", "box@example.net", "-t",
                            "ich@example.net"}));
  EXPECT_EQ(tools->calls("php").size(), 1u);
  // The password never reaches the log (it lies in the web server's tree):
  // "***" stands in its place and the rest of the line stays.
  EXPECT_EQ(count_prefix("[4]SMTP-Verbindung zum Server \"smtp.example.net\" mit Username \"anna\" und Passwort "
                         "\"***\""),
            1);
  // Searches every file under /www/reports for both the encoded and the decoded password.
  for (const auto& e : std::filesystem::recursive_directory_iterator(root.path("/www/reports"))) {
    if (!e.is_regular_file()) continue;
    std::string text = korvex::test::slurp(e.path().string());
    EXPECT_EQ(text.find("c2UgY3JldA"), std::string::npos) << e.path();
    EXPECT_EQ(text.find("se cret"), std::string::npos) << e.path();
  }
}

// Texts with quotes, semicolons and command substitutions reach each tool unchanged as single
// arguments; the file named in them is never created.
TEST_F(MailTest, TextsFromSettingsArriveAsOneArgumentEach) {
  const char* subject = "Alarm \"Keller\"; touch /tmp/pwned; echo 'x' `id` $(id)";
  const std::string pwned = root.path("/tmp/pwned");
  EXPECT_EQ(send_mail(*st, 0, "", "", "smtp;touch /tmp/pwned", "a b@example.net", "ich@example.net; touch /tmp/pwned",
                      subject),
            1);
  auto mime = tools->calls("makemime");
  ASSERT_EQ(mime.size(), 1u);
  EXPECT_EQ(mime[0], (Call{"-a", std::string("Subject: ") + subject, root.path("/tmp/mail.txt")}));
  auto sm = tools->calls("sendmail");
  ASSERT_EQ(sm.size(), 1u);
  EXPECT_EQ(sm[0], (Call{"-w8", "-S", "smtp;touch /tmp/pwned", "-f", "a b@example.net", "-t",
                         "ich@example.net; touch /tmp/pwned"}));
  EXPECT_FALSE(root.exists("/tmp/pwned"));
  EXPECT_NE(root.read("/calls/sendmail.in").find(std::string("Subject: ") + subject), std::string::npos);

  // Plain-header form: the subject goes into the header file, on one line.
  root.write("/tmp/mail.txt", "Text\n");
  // Encoding 1 writes the subject to the header file; its newline becomes a space, and a blank
  // line separates header and body.
  EXPECT_EQ(send_mail(*st, 1, "", "", "s", "f", "t", "Zeile1\nBcc: x@y"), 1);
  EXPECT_EQ(root.read("/tmp/mail.hdr"), "subject: Zeile1 Bcc: x@y\n\n");
  EXPECT_EQ(root.read("/tmp/mailtmp.tyt"), "subject: Zeile1 Bcc: x@y\n\nText\n");
}

TEST_F(MailTest, PasswordOutsideBase64IsNotSent) {
  // A password with characters outside base64 stops the send before any tool runs and returns 0.
  EXPECT_EQ(send("S", "anna", "abc\");system(\"touch /tmp/pwned"), 0);
  EXPECT_TRUE(tools->calls("sendmail").empty());
  EXPECT_TRUE(tools->calls("php").empty());
}

// With UMTS on and no address on ppp0, the link is dialled; once ifconfig shows an address,
// nothing is dialled again.
TEST_F(MailTest, UmtsLinkIsDialledOnlyWhenDown) {
  set("/sys/network/umts/lan", 1);
  EXPECT_EQ(send(), 1);
  EXPECT_EQ(count_prefix("[4]UMTS-Verbindung wird aufgebaut..."), 1);
  ASSERT_EQ(tools->calls("umtsdial").size(), 1u);
  EXPECT_EQ(tools->calls("umtsdial")[0], Call{"start"});
  EXPECT_EQ(tools->calls("ifconfig")[0], Call{"ppp0"});

  root.write("/etc/ifconfig.out", "ppp0      Link encap:Point-to-Point Protocol\n  inet addr:10.1.2.3\n");
  EXPECT_EQ(send(), 1);
  EXPECT_EQ(count_prefix("[4]** UMTS-Verbindung bereits vorhanden **"), 1);
  EXPECT_EQ(tools->calls("umtsdial").size(), 1u);
}

// Sensor 3 has function 2, so unit[2] follows its text, with its own leading space; "%%" stores a
// single percent sign.
TEST_F(MailTest, ValueListHoldsSensorsWithValues) {
  std::snprintf(st->settings.unit[2], sizeof st->settings.unit[2], " %% RH");
  st->logical[0].value_float = 21.5;
  std::snprintf(st->logical[0].name, sizeof st->logical[0].name, "Keller");
  std::snprintf(st->logical[0].value_text, sizeof st->logical[0].value_text, "21.50");
  st->logical[3].value_float = 45;
  st->logical[3].function = 2;
  std::snprintf(st->logical[3].name, sizeof st->logical[3].name, "Feuchte");
  std::snprintf(st->logical[3].value_text, sizeof st->logical[3].value_text, "45.00");
  st->logical[4].value_float = korvex::NO_READING;  // failed reading: not listed
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  write_value_list(*st, f);
  std::rewind(f);
  char buf[256] = {};
  std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  EXPECT_EQ(std::string(buf, n), "Keller: 21.50\nFeuchte: 45.00 % RH\n");
}

// Only 7:30:05 sends: 7:29:50 is early, 7:30:45 lies in the same minute, and 7:31 is past it.
TEST_F(MailTest, DailyMailOncePerMinute) {
  set("/sys/network/mail/max_recipient", 3);
  recipient(2, "zwei@example.net");
  status_entry(2, "daily/enabled", 1);
  status_entry(2, "daily/hour", 7);
  status_entry(2, "daily/minute", 30);
  set_text("/statusmail2/subject", "Tagesbericht");
  load_statusmails(*st);

  at(7, 29, 50);
  check_statusmail(*st);
  at(7, 30, 5);
  check_statusmail(*st);
  at(7, 30, 45);
  check_statusmail(*st);
  at(7, 31, 0);
  check_statusmail(*st);
  EXPECT_EQ(sent_to(), std::vector<std::string>{"zwei@example.net"});
  EXPECT_EQ(tools->calls("makemime")[0][1], "Subject: Tagesbericht");
  // The body names the device and the time to the minute and ends with the sender.
  EXPECT_EQ(root.read("/tmp/mail.txt"), "Sensor data from Keller at 2026-12-12 07:30:\n\n-box@example.net\n");
}

// Within a minute the entries are checked in index order, so at minutes 3 and 6 entry 0 sends
// before entry 1.
TEST_F(MailTest, ContinuousIntervalCountsCheckedMinutes) {
  set("/sys/network/mail/max_recipient", 2);
  recipient(0, "null@example.net");
  recipient(1, "eins@example.net");
  status_entry(0, "continuous/enabled", 1);
  status_entry(0, "continuous/intervall", 3);
  status_entry(1, "continuous/enabled", 1);
  status_entry(1, "continuous/intervall", 0);  // every minute
  load_statusmails(*st);

  for (int m = 1; m <= 6; ++m) {
    at(9, m, 10);
    check_statusmail(*st);
    at(9, m, 40);  // the same minute again counts nothing
    check_statusmail(*st);
  }
  auto to = sent_to();
  EXPECT_EQ(std::count(to.begin(), to.end(), "eins@example.net"), 6);
  EXPECT_EQ(std::count(to.begin(), to.end(), "null@example.net"), 2);
  // Minutes 3 and 6 for the three-minute entry.
  EXPECT_EQ(to,
            (std::vector<std::string>{"eins@example.net", "eins@example.net", "null@example.net", "eins@example.net",
                                      "eins@example.net", "eins@example.net", "null@example.net", "eins@example.net"}));
}

// Only entries 0 and 2 have boot mail enabled; the subject is the device name followed by "Boot
// notification".
TEST_F(MailTest, BootNotificationToEachEnabledEntry) {
  set("/sys/network/mail/max_recipient", 3);
  char address[32];
  for (int i = 0; i < 3; ++i) {
    std::snprintf(address, sizeof address, "r%d@example.net", i);
    recipient(i, address);
  }
  status_entry(0, "boot/enabled", 1);
  status_entry(2, "boot/enabled", 1);
  load_statusmails(*st);
  send_boot_mail(*st);
  EXPECT_EQ(sent_to(), (std::vector<std::string>{"r0@example.net", "r2@example.net"}));
  for (const Call& c : tools->calls("makemime")) EXPECT_EQ(c[1], "Subject: Keller Boot notification");
  EXPECT_EQ(root.read("/tmp/mail.txt"), "Device has been (re-)started.\n\n-box@example.net\n");
}

// A max_recipient of 70 is cut to 50, so entry 49 is read and entry 50 is not.
TEST_F(MailTest, AtMostFiftyEntriesAreRead) {
  set("/sys/network/mail/max_recipient", 70);
  recipient(49, "last@example.net");
  recipient(50, "beyond@example.net");
  load_statusmails(*st);
  EXPECT_EQ(st->reporting.mail.recipients, 50);
  EXPECT_STREQ(st->reporting.mail.entries[49].recipient, "last@example.net");
  // Every entry is read, enabled or not: an absent interval reads as 0.
  EXPECT_EQ(st->reporting.mail.entries[49].continuous_interval, 0);
}

}  // namespace
}  // namespace tessad::test
