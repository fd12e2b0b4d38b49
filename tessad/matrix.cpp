// The switch matrix: loading the rules and evaluating them once per pass,
// in order, into actor requests and commands.
#include "tessad/matrix.h"

#include <cstdio>
#include <cstdlib>

#include "common/config_store.h"
#include "common/log.h"
#include "common/tag.h"
#include "tessad/actors.h"
#include "tessad/state.h"
#include "tessad/text.h"

namespace tessad {
namespace {

// "/control/matrix/rule<i>/..."
constexpr const char* kRule = "/control/matrix/rule";

// The value of an operand; false when the number lies beyond the table, which
// makes the rule never true.
bool operand(const State& st, long n, double& v) {
  // A negative number names no sensor, so the operand takes the no-reading value and the rule is
  // still compared; only a number past the table stops the rule.
  if (n < 0) {
    v = korvex::NO_READING;
    return true;
  }
  if (n >= korvex::MAX_LOGICAL_SENSORS) {
    v = korvex::NO_READING;
    return false;
  }
  v = st.logical[n].value_float;
  return true;
}

// Reads every rule field except enabled, which load_matrix reads first so that disabled rules cost
// no further lookups.
void read_rule(sqlite3* db, long i, MatrixRule& r) {
  auto i16 = [&](const char* suffix) {
    return static_cast<std::int16_t>(lese_config_int(db, korvex::tag(kRule, i, suffix)));
  };
  r.left_number = i16("left_number");
  r.operator_type = i16("operator_type");
  r.right_number = i16("right_number");
  r.right_parameter = lese_config_float(db, korvex::tag(kRule, i, "right_parameter"));
  r.action_number_on = i16("action_number_on");
  r.action_number_off = i16("action_number_off");
  read_text(db, korvex::tag(kRule, i, "action_script"), r.action_script);
}

}  // namespace

bool compare_values(int code, double l, double r) {
  switch (code) {
    case 0: return l < r;
    case 1: return l <= r;
    case 2: return l == r;
    case 3: return l >= r;
    case 4: return l > r;
    case 5: return l != r;
    default: return false;
  }
}

const char* operator_text(int code) {
  static constexpr const char* kText[] = {"<", "<=", "=", ">=", ">", "<>"};
  return code >= 0 && code <= 5 ? kText[code] : "??";
}

void load_matrix(State& st) {
  sqlite3* db = st.config.get();
  long n = lese_config_int(db, "/control/matrix/max_rules");
  // Only the upper bound is clamped; a zero or negative max_rules makes the read loop below run
  // zero times, so no rule is enabled.
  if (n > kMaxMatrixRules) {
    schreibe_logf(2,
                  "Configured value /control/matrix/max_rules is %ld; larger than MAX_MATRIX_RULES, using "
                  "MAX_MATRIX_RULES=%d instead.",
                  n, kMaxMatrixRules);
    n = kMaxMatrixRules;
  }
  // Every slot is reset first, so rules past the new max_rules, or now disabled, keep enabled 0
  // and the defaults, and run_matrix skips them.
  for (MatrixRule& r : st.rules) r = MatrixRule{};
  // Requests of the old rules that were not applied yet are void.
  reset_actor_requests(st);
  // Keeps the reload counter seen at this load, so a later change of the counter can be told apart
  // from this one.
  st.snapshots.matrix = lese_config_int(db, "/control/matrix/reload_counter");
  long count = 0;
  for (long i = 0; i < n; ++i) {
    MatrixRule& r = st.rules[i];
    r.enabled = static_cast<std::int16_t>(lese_config_int(db, korvex::tag(kRule, i, "enabled")));
    // A disabled rule keeps the cleared defaults apart from its enabled value and is not counted.
    if (r.enabled <= 0) continue;
    read_rule(db, i, r);
    ++count;
    schreibe_logf(4, "Read Matrix Rule#%ld: IF sensor[%d] <=> sensor[%d] THEN ON[%d], OFF[%d], Script:\"%s\"", i,
                  r.left_number, r.right_number, r.action_number_on, r.action_number_off, r.action_script);
  }
  schreibe_logf(3, "Configuration data for %ld Switch Matrix Rules read.", count);
}

void run_matrix(State& st) {
  // All 128 slots are scanned, not just max_rules; this relies on load_matrix having left every
  // unused slot with enabled 0.
  for (long i = 0; i < kMaxMatrixRules; ++i) {
    const MatrixRule& r = st.rules[i];
    if (r.enabled <= 0) continue;
    double l = korvex::NO_READING;
    double rv = korvex::NO_READING;
    bool in_table = operand(st, r.left_number, l);
    // Only kRightConstant (-2) selects the constant; any other negative right_number goes through
    // operand and compares with the no-reading value.
    if (r.right_number == kRightConstant) {
      rv = r.right_parameter;
    } else if (!operand(st, r.right_number, rv)) {
      in_table = false;
    }
    // An operand number past the sensor table makes the rule false whatever the operator.
    bool wahr = in_table && compare_values(r.operator_type, l, rv);
    schreibe_logf(4, "Matrix Rule %ld: lvalue:%4.2f %s rvalue:%4.2f, Wahr:%d", i, l, operator_text(r.operator_type),
                  rv, wahr ? 1 : 0);
    // A true rule first requests the on-actor, then the off-actor, then runs its command, in rule
    // order 0 to 127.
    if (!wahr) continue;
    if (valid_actor(r.action_number_on)) {
      request_actor(st, r.action_number_on, 1);
      schreibe_logf(4, "mActor %d ON", r.action_number_on);
    }
    if (valid_actor(r.action_number_off)) {
      request_actor(st, r.action_number_off, 0);
      schreibe_logf(4, "mActor %d OFF", r.action_number_off);
    }
    if (r.action_script[0] != '\0') {
      // The rule's command, run as configured; the cycle waits for it.
      int rc = std::system(r.action_script);
      (void)rc;
      schreibe_logf(4, "mExec \"%s\"", r.action_script);
    }
  }
}

}  // namespace tessad
