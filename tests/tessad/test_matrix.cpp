// The switch matrix: comparisons, operands beyond the tables, the order of
// requests, the rule command, the load and its bounds.
#include <gtest/gtest.h>

#include <string>

#include "common/shm.h"
#include "tessad/actors.h"
#include "tessad/cycle.h"
#include "tessad/matrix.h"
#include "tessad/state.h"
#include "tests/tessad/fixture.h"

namespace tessad::test {
namespace {

// Helpers that build rules straight into the state, run one matrix pass and write per-rule
// configuration keys; every test works on st, which the base fixture provides.
class MatrixTest : public TessadTest {
 protected:
  // Resets the slot to a default MatrixRule before setting fields, so actions or a script left by
  // an earlier case in the same loop cannot fire again. The rule is enabled with an empty script,
  // so no command runs. The reference is returned so callers can set the action numbers; the int16
  // casts truncate out-of-range arguments.
  MatrixRule& rule(int i, int left, int op, int right, double param = 0.0) {
    MatrixRule& r = st->rules[i];
    r = MatrixRule{};
    r.enabled = 1;
    r.left_number = static_cast<std::int16_t>(left);
    r.operator_type = static_cast<std::int16_t>(op);
    r.right_number = static_cast<std::int16_t>(right);
    r.right_parameter = param;
    r.action_script[0] = '\0';
    return r;
  }
  // Runs the matrix and applies its requests; the wanted value of an actor.
  std::int32_t switched(int actor) {
    // run_matrix only records requests; matrix_actor_copy applies them to actor_w_data. Without
    // the copy the actor value read below would not change.
    run_matrix(*st);
    matrix_actor_copy(*st);
    return st->shm.actor_w_data.records()[actor].value_int;
  }
  // Builds the key /control/matrix/rule<i>/<suffix>, e.g. key(0, "left_number", "2") stores the
  // text "2" under /control/matrix/rule0/left_number.
  void key(int i, const char* suffix, const char* v) {
    set_text(("/control/matrix/rule" + std::to_string(i) + "/" + suffix).c_str(), v);
  }
};

TEST_F(MatrixTest, ComparisonsByCode) {
  struct Case {
    int code;
    double l, r;
    bool wahr;
    const char* text;
  } cases[] = {
      {4, 21.6, 21.5, true, ">"}, {4, 21.5, 21.5, false, ">"}, {0, 1, 2, true, "<"},   {0, 2, 2, false, "<"},
      {1, 2, 2, true, "<="},      {2, 2, 2, true, "="},        {2, 2, 3, false, "="},  {3, 1, 2, false, ">="},
      {5, 1, 2, true, "<>"},      {5, 2, 2, false, "<>"},      {6, 1, 2, false, "??"}, {-1, 1, 2, false, "??"},
  };
  for (const Case& c : cases) {
    // The log is emptied per case, so the find below can only match this case's line.
    root.write("/www/reports/tessad.log", "");
    st->logical[0].value_float = c.l;
    MatrixRule& r = rule(0, 0, c.code, kRightConstant, c.r);
    r.action_number_on = 3;
    st->shm.actor_w_data.records()[3].value_int = 0;
    // Code 4 with 21.6 against 21.5 is true, so actor 3 goes from 0 to 1; with 21.5 against 21.5
    // it stays 0.
    EXPECT_EQ(switched(3), c.wahr ? 1 : 0) << c.code << " " << c.l << " " << c.r;
    char line[128];
    // Both operands are printed with %4.2f and the result as 0 or 1, e.g. "[4]Matrix Rule 0:
    // lvalue:21.60 > rvalue:21.50, Wahr:1".
    std::snprintf(line, sizeof line, "[4]Matrix Rule 0: lvalue:%4.2f %s rvalue:%4.2f, Wahr:%d", c.l, c.text, c.r,
                  c.wahr ? 1 : 0);
    EXPECT_NE(log().find(line), std::string::npos) << line;
  }
}

// Left and right numbers index the logical table, with 5.0 at 0 and 3.0 at 1. An index past the
// table makes the rule false whatever the operator. -1 reads as -2048000.0, and only -2 takes
// right_parameter.
TEST_F(MatrixTest, OperandsBeyondTheTablesAndUnsetOnes) {
  st->logical[0].value_float = 5.0;
  st->logical[1].value_float = 3.0;
  struct Case {
    int left, right;
    double param;
    int code;
    bool wahr;
  } cases[] = {
      {0, 1, 0, 4, true},        // 5 > 3
      {128, 1, 0, 5, false},     // left beyond the table: never true
      {0, 300, 0, 5, false},     // right beyond the table
      {-1, 1, 0, 0, true},       // unset left compares as -2048000.0
      {0, -1, 0, 4, true},       // right -1: -2048000.0, not the constant
      {0, -2, 7.0, 0, true},     // right -2: the constant
  };
  for (const Case& c : cases) {
    // Slot 0 is reused for every case; rule() clears what the previous case set.
    MatrixRule& r = rule(0, c.left, c.code, c.right, c.param);
    r.action_number_on = 2;
    // The actor is reset so a true result is seen as a change to 1.
    st->shm.actor_w_data.records()[2].value_int = 0;
    EXPECT_EQ(switched(2), c.wahr ? 1 : 0) << c.left << " " << c.right;
  }
  // Actor numbers beyond the table are dropped, the other action stands.
  MatrixRule& r = rule(0, 0, 4, 1);
  r.action_number_on = 200;
  r.action_number_off = 4;
  st->shm.actor_w_data.records()[4].value_int = 1;
  EXPECT_EQ(switched(4), 0);
  EXPECT_EQ(log().find("mActor 200"), std::string::npos);
}

// Requests are applied in rule order, and within one rule OFF after ON, so the last request for an
// actor decides its value.
TEST_F(MatrixTest, LaterRequestsWin) {
  st->logical[0].value_float = 1.0;
  // One rule naming one actor for both: OFF follows ON.
  MatrixRule& both = rule(0, 0, 2, kRightConstant, 1.0);
  both.action_number_on = 4;
  both.action_number_off = 4;
  // Rule 3 on, rule 9 off for actor 7; a disabled rule between them.
  rule(3, 0, 2, kRightConstant, 1.0).action_number_on = 7;
  MatrixRule& off = rule(5, 0, 2, kRightConstant, 1.0);
  off.enabled = 0;
  off.action_number_on = 7;
  rule(9, 0, 2, kRightConstant, 1.0).action_number_off = 7;
  root.write("/www/reports/tessad.log", "");
  EXPECT_EQ(switched(4), 0);
  EXPECT_EQ(st->shm.actor_w_data.records()[7].value_int, 0);
  std::string log_text = log();
  EXPECT_NE(log_text.find("[4]mActor 4 ON"), std::string::npos);
  EXPECT_NE(log_text.find("[4]mActor 4 OFF"), std::string::npos);
  EXPECT_EQ(log_text.find("Matrix Rule 5:"), std::string::npos);
  EXPECT_EQ(log_text.find("mExec"), std::string::npos);  // no command configured
}

// Code 3 is ">=", and 1.0 >= 0.0 is true. A true rule runs its command on each pass, not only when
// the result changes, so two passes append two lines.
TEST_F(MatrixTest, TheCommandOfATrueRuleRunsEveryPass) {
  st->logical[0].value_float = 1.0;
  MatrixRule& r = rule(0, 0, 3, kRightConstant, 0.0);
  // The path is single-quoted so the shell takes the temporary path as one word.
  std::string cmd = "echo x >> '" + root.path("/tmp/ran") + "'";
  std::snprintf(r.action_script, sizeof r.action_script, "%s", cmd.c_str());
  run_matrix(*st);
  run_matrix(*st);
  EXPECT_EQ(root.read("/tmp/ran"), "x\nx\n");  // level-triggered, waited for
  EXPECT_NE(log().find("[4]mExec \"" + cmd + "\""), std::string::npos);
}

// max_rules 200 is cut to 128 with a level-2 log line, so rule 128 is not read. reload_counter is
// copied to snapshots.matrix. Enabled rules read their keys, while disabled rule 1 gets defaults
// despite its stored left_number. Loading also cancels pending actor requests.
TEST_F(MatrixTest, LoadBoundsTheRulesAndCancelsPendingRequests) {
  set("/control/matrix/max_rules", 200);
  set("/control/matrix/reload_counter", 4);
  set("/control/matrix/rule0/enabled", 1);
  key(0, "left_number", "2");
  key(0, "operator_type", "4");
  key(0, "right_number", "-2");
  key(0, "right_parameter", "21.5");
  key(0, "action_number_on", "3");
  key(0, "action_number_off", "-1");
  key(0, "action_script", "logger hi");
  set("/control/matrix/rule1/enabled", 0);
  key(1, "left_number", "5");
  set("/control/matrix/rule127/enabled", 1);
  set("/control/matrix/rule128/enabled", 1);
  // A request pending before the load must read -1 afterwards.
  request_actor(*st, 6, 1);
  load_matrix(*st);
  EXPECT_EQ(st->requests[6].pending, -1);
  EXPECT_EQ(st->snapshots.matrix, 4);
  const MatrixRule& r = st->rules[0];
  EXPECT_EQ(r.left_number, 2);
  EXPECT_EQ(r.operator_type, 4);
  EXPECT_EQ(r.right_number, -2);
  EXPECT_DOUBLE_EQ(r.right_parameter, 21.5);
  EXPECT_EQ(r.action_number_on, 3);
  EXPECT_STREQ(r.action_script, "logger hi");
  EXPECT_EQ(st->rules[1].left_number, -1);  // disabled: defaults
  EXPECT_STREQ(st->rules[1].action_script, "0");
  EXPECT_EQ(st->rules[127].enabled, 1);
  EXPECT_EQ(st->rules[127].action_script[0], '\0');  // missing tag: empty
  std::string log_text = log();
  EXPECT_NE(log_text.find("[2]Configured value /control/matrix/max_rules is 200; larger than MAX_MATRIX_RULES, "
                          "using MAX_MATRIX_RULES=128 instead."),
            std::string::npos);
  // The right operand is logged as sensor[-2] even though -2 selects the constant 21.5.
  EXPECT_NE(log_text.find("[4]Read Matrix Rule#0: IF sensor[2] <=> sensor[-2] THEN ON[3], OFF[-1], "
                          "Script:\"logger hi\""),
            std::string::npos);
  // Only rules 0 and 127 are enabled within the bound, hence the count of 2.
  EXPECT_EQ(log_lines().back(), "[3]Configuration data for 2 Switch Matrix Rules read.");

  set("/control/matrix/max_rules", 0);
  load_matrix(*st);
  EXPECT_EQ(st->rules[0].enabled, 0);
  EXPECT_EQ(log_lines().back(), "[3]Configuration data for 0 Switch Matrix Rules read.");
}

// measuring_part holds back switching until all_sensors_polled is set. The rule is already true on
// the first pass, yet it leaves no pending request and actor 3 unchanged.
TEST_F(MatrixTest, NoSwitchingUntilEverySensorWasPolled) {
  // A slow sensor at place 5: the first pass reads it without having gone
  // round all places, the second completes the round.
  PhysicalSensor& slow = st->sensors[5];
  slow.enabled = 1;
  slow.priority = -1;
  slow.chipid = 4000;
  slow.channels = 1;
  // Left -1 reads as -2048000.0, below 0, so the rule is true from the first pass and only the
  // polled flag delays it.
  rule(0, -1, 0, kRightConstant, 0.0).action_number_on = 3;  // unset < 0: true
  korvex::shm::SensorValueRecord* w = st->shm.actor_w_data.records();
  w[3].value_int = 0;
  measuring_part(*st, now_ms());
  EXPECT_EQ(st->all_sensors_polled, 0);
  EXPECT_EQ(w[3].value_int, 0);
  EXPECT_EQ(st->requests[3].pending, -1);
  measuring_part(*st, now_ms());
  EXPECT_EQ(st->all_sensors_polled, 1);
  EXPECT_EQ(w[3].value_int, 1);
}

}  // namespace
}  // namespace tessad::test
