#pragma once
// The switch matrix: up to 128 rules "if sensor A compares so to sensor B
// (or a constant), switch one actor on, another off and run a command".
#include <cstdint>

namespace tessad {

struct State;

inline constexpr int kMaxMatrixRules = 128;
// right_number of a rule that compares with its constant.
inline constexpr std::int16_t kRightConstant = -2;

struct MatrixRule {
  std::int16_t enabled = 0;
  std::int16_t left_number = -1;
  std::int16_t operator_type = -1;
  std::int16_t right_number = -1;
  double right_parameter = 0.0;
  std::int16_t action_number_on = -1;
  std::int16_t action_number_off = -1;
  char action_script[150] = "0";
};

// The comparison by code (0 "<", 1 "<=", 2 "=", 3 ">=", 4 ">", 5 "<>");
// any other code is never true. Shared with the alerts.
bool compare_values(int code, double l, double r);
// The text the traces print for a code; "??" outside 0..5.
const char* operator_text(int code);

void load_matrix(State& st);
void run_matrix(State& st);

}  // namespace tessad
