#pragma once
// Alerts: a logical sensor watched against a constant; ten consecutive true
// passes fire the alert once (mail, SMS, actor request, script).
#include <array>
#include <cstdint>

namespace tessad {

struct State;

inline constexpr int kMaxAlerts = 128;
// Consecutive evaluations an alert needs before it fires; the counters stop there.
inline constexpr std::int16_t kAlertHold = 10;

struct AlertRule {
  std::int8_t enabled = 0;
  char name[40] = "";
  std::int16_t sensor = -1;
  double constant = 0.0;
  std::int8_t operator_type = 0;
  std::int16_t recipient = -1;
  char subject[161] = "";
  std::int16_t smsrecipient = -1;
  char smssubject[161] = "";
  std::int16_t actor = -1;
  std::int16_t actor_onoff = 0;
  char script[80] = "";
  std::int8_t include_values = 0;
  std::int16_t true_count = 0;
  std::int16_t false_count = 0;
};

using AlertTable = std::array<AlertRule, kMaxAlerts>;

// Counts one evaluation into the rule's counters; true when this evaluation
// makes the alert fire.
bool count_alert(AlertRule& rule, bool wahr);

// Runs everything one firing of alert i does (standard output line, log,
// mail, SMS, actor request, script).
void fire_alert(State& st, int i);

void load_alerts(State& st);
void run_alerts(State& st);

}  // namespace tessad
