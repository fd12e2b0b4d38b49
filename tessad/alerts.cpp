// Alerts: load, evaluation with the true and false counters, and what a
// firing does (mail, SMS through zentel, actor request, script).
#include "tessad/alerts.h"

#include <cstdio>
#include <string>

#include "common/config_store.h"
#include "common/log.h"
#include "common/tag.h"
#include "common/shell.h"
#include "tessad/actors.h"
#include "tessad/mail.h"
#include "tessad/matrix.h"
#include "tessad/state.h"
#include "tessad/text.h"

namespace tessad {
namespace {

using korvex::shell::quote;

// "/alerts/alert<i>/..."
constexpr const char* kAlert = "/alerts/alert";

// Only an enabled rule has its other fields read. A disabled one keeps the slot's defaults, which
// load_alerts has just reset.
void load_alert(sqlite3* db, long i, AlertRule& a) {
  a.enabled = static_cast<std::int8_t>(lese_config_int(db, korvex::tag(kAlert, i, "enabled")));
  if (a.enabled <= 0) return;
  read_text(db, korvex::tag(kAlert, i, "name"), a.name, sizeof a.name);
  a.sensor = static_cast<std::int16_t>(lese_config_int(db, korvex::tag(kAlert, i, "sensor")));
  a.constant = lese_config_float(db, korvex::tag(kAlert, i, "constant"));
  a.operator_type = static_cast<std::int8_t>(lese_config_int(db, korvex::tag(kAlert, i, "operator")));
  a.recipient = static_cast<std::int16_t>(lese_config_int(db, korvex::tag(kAlert, i, "recipient")));
  read_text(db, korvex::tag(kAlert, i, "subject"), a.subject, sizeof a.subject);
  a.smsrecipient = static_cast<std::int16_t>(lese_config_int(db, korvex::tag(kAlert, i, "smsrecipient")));
  read_text(db, korvex::tag(kAlert, i, "smssubject"), a.smssubject, sizeof a.smssubject);
  a.actor = static_cast<std::int16_t>(lese_config_int(db, korvex::tag(kAlert, i, "actor")));
  a.actor_onoff = static_cast<std::int16_t>(lese_config_int(db, korvex::tag(kAlert, i, "actor_onoff")));
  read_text(db, korvex::tag(kAlert, i, "script"), a.script, sizeof a.script);
  a.include_values = static_cast<std::int8_t>(lese_config_int(db, korvex::tag(kAlert, i, "include_values")));
}

// The watched value; a sensor number outside the table has none.
double alert_lvalue(const State& st, const AlertRule& a) {
  // The default sensor -1 also yields NO_READING, and that value still goes through
  // compare_values.
  if (a.sensor < 0 || a.sensor >= korvex::MAX_LOGICAL_SENSORS) return korvex::NO_READING;
  return st.logical[static_cast<std::size_t>(a.sensor)].value_float;
}

void alert_mail(State& st, int i, const AlertRule& a) {
  sqlite3* db = st.config.get();
  char body[korvex::store::kValueSize];
  // The body is read from the store on each firing; AlertRule does not hold it.
  lese_config_string(db, korvex::tag(kAlert, i, "body"), body);
  MailAccount account;
  read_mail_account(db, account);
  // a.recipient selects one of the numbered recipient tags, not an address.
  korvex::TagPath tag = korvex::tag("/sys/network/mail/recipient", a.recipient);
  char recipient[80];
  read_text(db, tag, recipient, sizeof recipient);
  {
    // Without the text file there is nothing to send; the rest of the
    // firing still runs.
    korvex::UniqueFile f = open_rooted(kMailText, "w");
    if (!f) {
      schreibe_logf(3, "Alert %d: %s kann nicht angelegt werden, keine Email.", i, kMailText);
      return;
    }
    // The block limits the file handle to these writes, and it ends before send_mail runs.
    std::fprintf(f.get(), "%s\n", body);
    if (a.include_values > 0) write_value_list(st, f.get());
    // The mail text closes with a dash and the account's device name.
    std::fprintf(f.get(), "\n-%s\n", account.devicename);
  }
  send_mail(st, account, recipient, a.subject);
}

void alert_sms(State& st, const AlertRule& a) {
  sqlite3* db = st.config.get();
  char device[80];
  read_text(db, "/control/umts/sms_device", device, sizeof device);
  korvex::TagPath tag = korvex::tag("/sys/network/mail/smsrecipient", a.smsrecipient);
  char number[80];
  read_text(db, tag, number, sizeof number);
  // Every field goes through quote() before being joined into the shell command. An empty number
  // or device is still passed on.
  std::string cmd = "zentel  -s -t " + quote(number) + " -b " + quote(a.smssubject) + " -i " + quote(device);
  std::printf("%s\n", cmd.c_str());
  std::fflush(stdout);
  korvex::shell::run(cmd);
}

}  // namespace

// Example with kAlertHold 10: nine true passes return false, the tenth returns true, and later
// true passes return false because true_count stays at 10. A single false pass zeroes true_count,
// so the next run of ten true passes fires again.
bool count_alert(AlertRule& a, bool wahr) {
  if (!wahr) {
    if (a.false_count < kAlertHold) {
      ++a.false_count;
      a.true_count = 0;
    }
    return false;
  }
  if (a.true_count >= kAlertHold) return false;
  ++a.true_count;
  a.false_count = 0;
  return a.true_count == kAlertHold;
}

void fire_alert(State& st, int i) {
  const AlertRule& a = st.reporting.alerts[static_cast<std::size_t>(i)];
  double l = alert_lvalue(st, a);
  std::printf("ALERT %d !!!\n", i);
  std::fflush(stdout);
  schreibe_logf(3, "Alert %d: lvalue:%4.2f %s rvalue:%4.2f", i, l, operator_text(a.operator_type), a.constant);
  // A negative recipient or smsrecipient turns that channel off; both default to -1.
  if (a.recipient >= 0) alert_mail(st, i, a);
  if (a.smsrecipient >= 0) alert_sms(st, a);
  // An actor number beyond the table requests nothing.
  if (a.actor >= 0 && valid_actor(a.actor)) {
    // actor_onoff below 0 asks for off; 0 or above asks for on.
    int value = a.actor_onoff < 0 ? 0 : 1;
    request_actor(st, a.actor, value);
    schreibe_logf(3, value != 0 ? "aActor %d ON" : "aActor %d OFF", a.actor);
  }
  if (a.script[0] != '\0') {
    // The script is a command by intent and runs as configured.
    schreibe_logf(3, "aScript %d: \"%s\"", a.actor, a.script);
    korvex::shell::run(a.script);
  }
}

void load_alerts(State& st) {
  sqlite3* db = st.config.get();
  // A negative max_alert makes the loop run zero times, so every rule stays disabled.
  long n = lese_config_int(db, "/alerts/max_alert");
  if (n > kMaxAlerts) {
    schreibe_logf(2, "Configured value /alerts/max_alert is %ld; larger than MAX_ALERTS, using MAX_ALERTS=%d instead.",
                  n, kMaxAlerts);
    n = kMaxAlerts;
  }
  AlertTable& alerts = st.reporting.alerts;
  // The whole table is reset, counters included, so a reload restarts every true and false run.
  alerts.fill(AlertRule{});
  // The snapshot lets the reload check tell when reload_alert has changed again.
  st.snapshots.alerts = lese_config_int(db, "/alerts/reload_alert");
  long count = 0;
  for (long i = 0; i < n; ++i) {
    load_alert(db, i, alerts[static_cast<std::size_t>(i)]);
    if (alerts[static_cast<std::size_t>(i)].enabled > 0) ++count;
  }
  schreibe_logf(3, "Configuration data for %ld Alerts read.", count);
}

void run_alerts(State& st) {
  // All 128 slots are visited; those beyond the loaded count are disabled by the reset in
  // load_alerts.
  for (int i = 0; i < kMaxAlerts; ++i) {
    AlertRule& a = st.reporting.alerts[static_cast<std::size_t>(i)];
    if (a.enabled <= 0) continue;
    double l = alert_lvalue(st, a);
    bool wahr = compare_values(a.operator_type, l, a.constant);
    schreibe_logf(4, "Alert %d: lvalue:%4.2f %s rvalue:%4.2f, Wahr:%d", i, l, operator_text(a.operator_type),
                  a.constant, wahr ? 1 : 0);
    // Firing happens inside the pass, so its actor request joins the requests of the same pass.
    if (count_alert(a, wahr)) fire_alert(st, i);
  }
}

}  // namespace tessad
