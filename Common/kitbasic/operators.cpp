#include "Common/kitbasic/operators.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>

#include "Common/kitbasic/flow.h"
#include "Common/kitbasic/symbol.h"
#include "platform/crt/numtext.h"

namespace {

// Pops b, then a.
void pop_two_numbers(double *a, double *b) {
  *b = stack_pop(STACK_NUMBER)->number;
  *a = stack_pop(STACK_NUMBER)->number;
}

double divide(double a, double b) {
  // Anything below the smallest normal double counts as zero: the quotient would
  // overflow or lose all precision anyway.
  if (std::fabs(b) < DBL_MIN) {
    report_errorf(LEVEL_NOTE, "Division by zero, set to %s",
                  gk::crt::FormatFloat(DBL_MAX, 'g').c_str());
    return DBL_MAX;
  }
  return a / b;
}

double power(double a, double b) {
  if ((a == 0.0 && b <= 0.0) || (a < 0.0 && b != std::trunc(b))) {
    report_error(LEVEL_ERROR, "result is not a real number");
    return 0.0;
  }
  return std::pow(a, b);
}

void do_arith(command *cmd) {
  double a, b;
  pop_two_numbers(&a, &b);
  double result = 0.0;
  switch (cmd->type) {
    case DBLADD: result = a + b; break;
    case DBLMIN: result = a - b; break;
    case DBLMUL: result = a * b; break;
    case DBLDIV: result = divide(a, b); break;
    case DBLPOW: result = power(a, b); break;
    default: break;
  }
  stack_push_number(result);
}

void do_negate(command *) {
  stack_entry *e = stack_peek(STACK_NUMBER);
  e->number = -e->number;
}

void do_compare(command *cmd) {
  double a, b;
  pop_two_numbers(&a, &b);
  bool result = false;
  switch (cmd->type) {
    case LT: result = a < b; break;
    case GT: result = a > b; break;
    case LE: result = a <= b; break;
    case GE: result = a >= b; break;
    case EQ: result = a == b; break;
    case NE: result = a != b; break;
    default: break;
  }
  stack_push_number(result ? 1.0 : 0.0);
}

void do_string_compare(command *cmd) {
  stack_entry *eb = stack_pop(STACK_STRING);
  stack_entry *ea = stack_pop(STACK_STRING);
  // strcmp compares as unsigned characters: byte order, so "B" < "a".
  const int order = std::strcmp(ea->text ? static_cast<const char *>(ea->text) : "",
                                eb->text ? static_cast<const char *>(eb->text) : "");
  bool result = false;
  switch (cmd->type) {
    case STREQ: result = order == 0; break;
    case STRNE: result = order != 0; break;
    case STRLT: result = order < 0; break;
    case STRLE: result = order <= 0; break;
    case STRGT: result = order > 0; break;
    case STRGE: result = order >= 0; break;
    default: break;
  }
  stack_push_number(result ? 1.0 : 0.0);
}

// Logic works on the values converted toward zero, so 0.5 counts as false.
void do_not(command *) {
  const int a = double_to_int(stack_pop(STACK_NUMBER)->number);
  stack_push_number(a == 0 ? 1.0 : 0.0);
}

void do_and_or(command *cmd) {
  double a, b;
  pop_two_numbers(&a, &b);
  const bool left = double_to_int(a) != 0;
  const bool right = double_to_int(b) != 0;
  stack_push_number((cmd->type == AND ? left && right : left || right) ? 1.0 : 0.0);
}

// The short-circuit forms stand before the grammar's jump past the right operand.
// When the left operand decides the result, a copy of it goes on top for the AND
// or OR after the jump target, and the jump runs; otherwise the jump is skipped and
// the right operand is evaluated. Here any value other than exactly 0 is true.
void do_shortcut(command *cmd) {
  const double value = stack_peek(STACK_NUMBER)->number;
  const bool decided = cmd->type == ORSHORT ? value != 0.0 : value == 0.0;
  if (decided) {
    stack_push_number(value);
    report_error(LEVEL_DEBUG, "logical shortcut taken");
  } else {
    skip_next_command();
  }
}

command *emit_by_table(char op, const char *chars, const int *types) {
  if (op == '\0') return nullptr;
  const char *at = std::strchr(chars, op);
  if (!at) return nullptr;
  return append_command(types[at - chars]);
}

}  // namespace

command *emit_arith(char op) {
  static const int types[] = {DBLADD, DBLMIN, DBLMUL, DBLDIV, DBLPOW};
  return emit_by_table(op, "+-*/^", types);
}

command *emit_compare(char op) {
  static const int types[] = {LT, GT, LE, GE, EQ, NE};
  return emit_by_table(op, "<>{}=!", types);
}

command *emit_string_compare(char op) {
  static const int types[] = {STRLT, STRGT, STRLE, STRGE, STREQ, STRNE};
  return emit_by_table(op, "<>{}=!", types);
}

command *emit_logic(char op) {
  static const int types[] = {AND, OR, NOT};
  return emit_by_table(op, "&|!", types);
}

void install_operator_commands(void) {
  for (int type : {DBLADD, DBLMIN, DBLMUL, DBLDIV, DBLPOW}) install_command_handler(type, do_arith);
  install_command_handler(NEGATE, do_negate);
  for (int type : {LT, GT, LE, GE, EQ, NE}) install_command_handler(type, do_compare);
  for (int type : {STREQ, STRNE, STRLT, STRLE, STRGT, STRGE})
    install_command_handler(type, do_string_compare);
  install_command_handler(NOT, do_not);
  install_command_handler(AND, do_and_or);
  install_command_handler(OR, do_and_or);
  install_command_handler(ANDSHORT, do_shortcut);
  install_command_handler(ORSHORT, do_shortcut);
}
