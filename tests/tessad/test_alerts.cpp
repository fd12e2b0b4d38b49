// Alerts: counting to the firing, comparisons against missing values, and
// what a firing does, with stand-ins for sendmail and zentel.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <string>

#include "tessad/actors.h"
#include "tessad/alerts.h"
#include "tessad/state.h"
#include "tests/tessad/fixture.h"
#include "tests/tessad/standins.h"

namespace tessad::test {
namespace {

class AlertTest : public TessadTest {
 protected:
  void SetUp() override {
    TessadTest::SetUp();
    tools = std::make_unique<StandIns>(root);
    tools->add_mail_tools();
    tools->add("zentel");
    set("/sys/network/mail/smtplog", 4);
  }
  void TearDown() override {
    // Released before the base TearDown, the reverse of the order in which SetUp built them.
    tools.reset();
    TessadTest::TearDown();
  }

  void alert(int i, const char* suffix, long value) { set(tag(i, suffix).c_str(), value); }
  void alert_text(int i, const char* suffix, const char* value) { set_text(tag(i, suffix).c_str(), value); }
  // Builds an alert's config tag. For example, tag(3, "enabled") gives "/alerts/alert3/enabled".
  // alert() and alert_text() write through it.
  static std::string tag(int i, const char* suffix) { return "/alerts/alert" + std::to_string(i) + "/" + suffix; }

  // Alert 0 on sensor 1: sensor > 20.0, nothing to do when it fires.
  void plain_alert(long sensor = 1, long op = 4, double constant = 20.0) {
    set("/alerts/max_alert", 1);
    // Only alert 0 is configured. Setting recipient, SMS recipient and actor to -1 makes a firing
    // do nothing beyond printing and logging. Operator 4 is the '>' comparison, as the logged
    // "lvalue:25.00 > rvalue:20.00" shows.
    alert(0, "enabled", 1);
    alert(0, "sensor", sensor);
    set_float(tag(0, "constant").c_str(), constant);
    alert(0, "operator", op);
    alert(0, "recipient", -1);
    alert(0, "smsrecipient", -1);
    alert(0, "actor", -1);
    // The tags take effect only once they are loaded into the state, so a test that changes tags
    // afterwards must call load_alerts again.
    load_alerts(*st);
  }

  // Runs one evaluation per character ('T' true, 'F' false) and returns the
  // 1-based passes in which alert 0 fired.
  std::vector<int> evaluate(const std::string& pattern) {
    std::vector<int> fired;
    for (std::size_t p = 0; p < pattern.size(); ++p) {
      // Against the default constant 20.0 with '>', the value 25.0 makes the comparison true and
      // 15.0 makes it false. This writes logical sensor 1 whatever sensor the alert reads.
      st->logical[1].value_float = pattern[p] == 'T' ? 25.0 : 15.0;
      // A firing is detected by the count of firing lines growing across one run_alerts call, so
      // earlier log content does not affect the result.
      long before = firings();
      run_alerts(*st);
      if (firings() > before) fired.push_back(static_cast<int>(p) + 1);
    }
    return fired;
  }
  long firings() const {
    auto lines = log_lines();
    return std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
      // Counts the level-3 lines of alert 0 that lack "Wahr". This keeps the firing line and
      // leaves out any line that carries the comparison's truth value.
      return l.rfind("[3]Alert 0: lvalue:", 0) == 0 && l.find("Wahr") == std::string::npos;
    });
  }

  std::unique_ptr<StandIns> tools;
};

// Worked patterns. Nine trues, a false, then ten trues fire at pass 20, because the false restarts
// the count. Thirty trues fire only once, at pass 10. After a firing, a false rearms the alert, so
// ten more trues fire again at pass 21. Runs of nine never fire.
TEST_F(AlertTest, FiresOnceAtTheTenthConsecutiveTrue) {
  struct Case {
    std::string pattern;
    std::vector<int> fired;
  } cases[] = {
      {std::string(9, 'T') + "F" + std::string(10, 'T'), {20}},
      {std::string(30, 'T'), {10}},
      {std::string(10, 'T') + "F" + std::string(10, 'T'), {10, 21}},
      {std::string(9, 'T') + std::string(15, 'F') + std::string(9, 'T'), {}},
  };
  for (const Case& c : cases) {
    plain_alert();  // the load resets both counters
    // Each case starts from an empty log.
    root.write("/www/reports/tessad.log", "");
    EXPECT_EQ(evaluate(c.pattern), c.fired) << c.pattern;
  }
}

// No sensor value is written here, because the loop calls run_alerts directly. A sensor without a
// value compares -2048000.00, as the trace shows. With operator 0 ('<') against 30.0 the alert
// fires at pass 10, while '>' never fires.
TEST_F(AlertTest, SensorWithoutValueComparesTheSentinel) {
  struct Case {
    long sensor;
    long op;
    std::vector<int> fired;
  } cases[] = {
      {-1, 4, {}},     // -2048000.0 > 30.0 never holds
      {-1, 0, {10}},   // -2048000.0 < 30.0 holds from the start
      {1, 9, {}},      // an unknown operator is never true
      {200, 4, {}},    // beyond the table: no value either
      {200, 0, {10}},  // (last: its trace is checked below)
  };
  for (const Case& c : cases) {
    plain_alert(c.sensor, c.op, 30.0);
    root.write("/www/reports/tessad.log", "");
    std::vector<int> fired;
    for (int p = 1; p <= 12; ++p) {
      long before = firings();
      run_alerts(*st);
      if (firings() > before) fired.push_back(p);
    }
    EXPECT_EQ(fired, c.fired) << "sensor " << c.sensor << " op " << c.op;
  }
  // Only the last case's log is still present, so this checks the level-4 trace of sensor 200 with
  // operator 0.
  EXPECT_NE(log().find("[4]Alert 0: lvalue:-2048000.00 < rvalue:30.00, Wahr:1"), std::string::npos);
}

// actor_onoff 0 and 5 both request ON (value 1), and -1 requests OFF (value 0). Each request lands
// in slot 3 with pending 1. Actor 128 is past the table and requests nothing.
TEST_F(AlertTest, ActorRequestByOnOff) {
  struct Case {
    long actor, onoff;
    int requested;  // -1: no request
    const char* line;
  } cases[] = {
      {3, 0, 1, "[3]aActor 3 ON"},
      {3, 5, 1, "[3]aActor 3 ON"},
      {3, -1, 0, "[3]aActor 3 OFF"},
      {128, 0, -1, nullptr},  // beyond the table: nothing requested
  };
  for (const Case& c : cases) {
    plain_alert();
    alert(0, "actor", c.actor);
    alert(0, "actor_onoff", c.onoff);
    // Reloaded because the actor tags were set after plain_alert had already loaded.
    load_alerts(*st);
    // Clears requests left over from the previous case, so the any_of check sees only this case's
    // firing.
    reset_actor_requests(*st);
    root.write("/www/reports/tessad.log", "");
    evaluate(std::string(10, 'T'));
    bool any =
        std::any_of(st->requests.begin(), st->requests.end(), [](const ActorRequest& r) { return r.pending > 0; });
    if (c.requested < 0) {
      EXPECT_FALSE(any);
      EXPECT_EQ(log().find("aActor"), std::string::npos);
    } else {
      EXPECT_EQ(st->requests[3].pending, 1);
      EXPECT_EQ(st->requests[3].value, c.requested);
      auto lines = log_lines();
      EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end()) << c.line;
    }
  }
}

// With every target at -1, a firing prints only "ALERT 0 !!!" and writes the firing line. No tool
// is called and no mail text file is created.
TEST_F(AlertTest, NothingConfiguredOnlyPrintsAndLogs) {
  plain_alert();
  testing::internal::CaptureStdout();
  evaluate(std::string(10, 'T'));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "ALERT 0 !!!\n");
  std::vector<std::string> level3;
  for (const std::string& l : log_lines()) {
    if (l.rfind("[3]", 0) == 0) level3.push_back(l);
  }
  EXPECT_EQ(level3, (std::vector<std::string>{"[3]Configuration data for 1 Alerts read.",
                                              "[3]Alert 0: lvalue:25.00 > rvalue:20.00"}));
  EXPECT_TRUE(tools->calls("sendmail").empty());
  EXPECT_TRUE(tools->calls("zentel").empty());
  EXPECT_FALSE(root.exists("/tmp/mail.txt"));
}

// The mail text is the body, a "name: value" line, a blank line, then "-" and the device name. An
// SMS number and text that contain shell characters reach zentel unchanged, each as a single
// argument, and the file they name never appears. The stdout echo shows the number in single
// quotes. The script runs, and its log line names actor -1.
TEST_F(AlertTest, FiringMailsTextsAndRunsTheScript) {
  plain_alert();
  set_text("/control/devicename", "Keller");
  set_text("/sys/network/mail/smtp", "smtp.example.net");
  set_text("/sys/network/mail/sender", "box@example.net");
  set_text("/sys/network/mail/recipient2", "ich@example.net");
  set_text("/sys/network/mail/smsrecipient1", "+49176 1; touch /tmp/pwned");
  set_text("/control/umts/sms_device", "/dev/ttyUSB2");
  alert(0, "recipient", 2);
  alert_text(0, "subject", "Zu warm");
  alert_text(0, "body", "Es ist zu warm.");
  alert(0, "include_values", 1);
  alert(0, "smsrecipient", 1);
  alert_text(0, "smssubject", "Zu \"warm\"; touch /tmp/pwned");
  std::string marker = root.path("/tmp/script.ran");
  alert_text(0, "script", ("touch " + marker).c_str());
  load_alerts(*st);
  // Written into the state after loading. The mail's value line is built from these two fields.
  std::snprintf(st->logical[1].name, sizeof st->logical[1].name, "Wohnzimmer");
  std::snprintf(st->logical[1].value_text, sizeof st->logical[1].value_text, "25.00");

  testing::internal::CaptureStdout();
  evaluate(std::string(10, 'T'));
  std::string out = testing::internal::GetCapturedStdout();

  EXPECT_EQ(root.read("/tmp/mail.txt"), "Es ist zu warm.\nWohnzimmer: 25.00\n\n-Keller\n");
  auto mail = tools->calls("sendmail");
  ASSERT_EQ(mail.size(), 1u);
  EXPECT_EQ(mail[0].back(), "ich@example.net");
  EXPECT_EQ(tools->calls("makemime")[0][1], "Subject: Zu warm");

  auto sms = tools->calls("zentel");
  ASSERT_EQ(sms.size(), 1u);
  EXPECT_EQ(sms[0], (Call{"-s", "-t", "+49176 1; touch /tmp/pwned", "-b", "Zu \"warm\"; touch /tmp/pwned", "-i",
                          "/dev/ttyUSB2"}));
  EXPECT_FALSE(root.exists("/tmp/pwned"));
  EXPECT_NE(out.find("ALERT 0 !!!\nzentel  -s -t '+49176 1; touch /tmp/pwned' -b"), std::string::npos) << out;

  EXPECT_TRUE(root.exists("/tmp/script.ran"));
  EXPECT_NE(log().find("[3]aScript -1: \"touch "), std::string::npos);
}

// A directory at /tmp/mail.txt makes opening the mail text for writing fail. Only sendmail is
// skipped: zentel, the actor 7 request and the script still happen.
TEST_F(AlertTest, MailTextThatCannotBeCreatedSkipsOnlyTheMail) {
  plain_alert();
  alert(0, "recipient", 0);
  alert(0, "smsrecipient", 0);
  alert(0, "actor", 7);
  std::string marker = root.path("/tmp/script.ran");
  alert_text(0, "script", ("touch " + marker).c_str());
  load_alerts(*st);
  ASSERT_EQ(::mkdir(root.path("/tmp/mail.txt").c_str(), 0755), 0);  // fopen for writing fails

  testing::internal::CaptureStdout();
  evaluate(std::string(10, 'T'));
  testing::internal::GetCapturedStdout();

  EXPECT_TRUE(tools->calls("sendmail").empty());
  EXPECT_EQ(tools->calls("zentel").size(), 1u);
  EXPECT_EQ(st->requests[7].pending, 1);
  EXPECT_TRUE(root.exists("/tmp/script.ran"));
}

// A max_alert of 129 is cut to 128, with a level-2 line. Alerts 0 and 127 are counted (2), while
// alert 128 lies past the table. The reload_alert value ends up in snapshots.alerts.
TEST_F(AlertTest, LoadCutsMaxAlertAndCountsEnabled) {
  set("/alerts/max_alert", 129);
  set("/alerts/reload_alert", 17);
  alert(0, "enabled", 1);
  alert(127, "enabled", 1);
  alert(128, "enabled", 1);  // beyond the table, never read
  load_alerts(*st);
  auto lines = log_lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "[2]Configured value /alerts/max_alert is 129; larger than MAX_ALERTS, using MAX_ALERTS=128 "
                      "instead."),
            lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "[3]Configuration data for 2 Alerts read."), lines.end());
  EXPECT_EQ(st->snapshots.alerts, 17);
  // An enabled alert with its tags missing reads 0 everywhere, as stored.
  EXPECT_EQ(st->reporting.alerts[127].recipient, 0);
  // Alert 5 is not enabled and keeps -1, unlike enabled alert 127, whose missing tags read 0.
  EXPECT_EQ(st->reporting.alerts[5].recipient, -1);
}

}  // namespace
}  // namespace tessad::test
