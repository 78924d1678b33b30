/*
 * Builds short command programs by hand and runs them to check arithmetic, comparisons, logic,
 * shortcuts and stack commands without going through the parser. Operands are pushed in source
 * order with num() or str(), the operator command follows them, and print() outputs the top of the
 * stack once run() executes the program. Printed values collect in printed, and joined() returns
 * them separated by spaces, so one string can hold several results. Table tests start a case with
 * fresh(), because the expectations compare the complete output and the level that the run left
 * behind.
 */
#include <cmath>
#include <limits>

#include "tests/kitbasic/script_fixture.h"

namespace kitbasic_test {
namespace {

using Operators = Script;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A zero or denormal divisor yields the largest finite double, positive even for -1 / 0. The
// smallest normal divisor still divides as usual: 1 / 2^-1022 is 2^1022, about 4.49423e+307. A
// case with a message but no result is a power that must stop the program.
TEST_F(Operators, ArithmeticResultsAndMessages) {
  struct Case { double a; char op; double b; const char *result; const char *message; };
  const Case cases[] = {
      {7, '+', 2.5, "9.5", ""},
      {7, '-', 9, "-2", ""},
      {-3, '*', 4, "-12", ""},
      {7, '/', 2, "3.5", ""},
      {1, '/', 0, "1.79769e+308", "Division by zero, set to 1.79769e+308"},
      {-1, '/', 0, "1.79769e+308", "Division by zero, set to 1.79769e+308"},
      {-1, '/', -0.0, "1.79769e+308", "Division by zero, set to 1.79769e+308"},
      {1, '/', 1e-310, "1.79769e+308", "Division by zero, set to 1.79769e+308"},  // denormal
      {1, '/', 2.2250738585072014e-308, "4.49423e+307", ""},                       // smallest normal
      {2, '^', 10, "1024", ""},
      {-8, '^', 3, "-512", ""},
      {4, '^', 0.5, "2", ""},
      {0, '^', 2, "0", ""},
      {-2, '^', 1e20, "inf", ""},  // a whole exponent far beyond the int range
      {0, '^', 0, "", "result is not a real number"},
      {0, '^', -1, "", "result is not a real number"},
      {-8, '^', 1.0 / 3, "", "result is not a real number"},
      {-8, '^', kNaN, "", "result is not a real number"},
  };
  for (const Case &c : cases) {
    fresh();
    info_level = LEVEL_NOTE;  // notes are written too
    num(c.a);
    num(c.b);
    ASSERT_NE(emit_arith(c.op), nullptr);
    print();
    // Tells a note from an error: after a note the output ends in "after", after an error it stays
    // empty.
    print("after");
    run();
    const std::string where = std::string(1, c.op) + " " + number_text(c.a) + " " + number_text(c.b);
    if (*c.message) {
      EXPECT_EQ(first_message(), c.message) << where;
      // A note lets the program go on; an error stops it after the command.
      const bool is_error = c.op == '^';
      EXPECT_EQ(joined(), is_error ? "" : std::string(c.result) + " after") << where;
      EXPECT_EQ(error_level, is_error ? LEVEL_ERROR : LEVEL_NOTE) << where;
    } else {
      EXPECT_EQ(joined(), std::string(c.result) + " after") << where;
      // With notes enabled the closing note is the one line expected, so comparing the whole list
      // also catches an unwanted extra message.
      EXPECT_EQ(lines, std::vector<std::string>{"---Note: Program ended normally.\n"}) << where;
    }
  }
}

TEST_F(Operators, CreatorsIgnoreUnknownCharacters) {
  for (char c : {'%', 'x', '\0'}) {
    EXPECT_EQ(emit_arith(c), nullptr);
    EXPECT_EQ(emit_compare(c), nullptr);
    EXPECT_EQ(emit_string_compare(c), nullptr);
    EXPECT_EQ(emit_logic(c), nullptr);
  }
  // Has to be checked before the valid characters below, which do create commands.
  EXPECT_EQ(command_count, 0);
  EXPECT_EQ(emit_string_compare('<')->type, STRLT);
  EXPECT_EQ(emit_string_compare('}')->type, STRGE);
  EXPECT_EQ(emit_compare('{')->type, LE);
  EXPECT_EQ(emit_logic('!')->type, NOT);
}

TEST_F(Operators, NumberComparisons) {
  // The expected string lists the six results in the order of the operator loop. For 1 and 2 that
  // is < 1, > 0, <= 1, >= 0, = 0 and != 1. NaN fails all but the last, even against itself.
  struct Case { double a, b; const char *lt_gt_le_ge_eq_ne; };
  const Case cases[] = {
      {1, 2, "1 0 1 0 0 1"},
      {2, 1, "0 1 0 1 0 1"},
      {3, 3, "0 0 1 1 1 0"},
      {-0.0, 0, "0 0 1 1 1 0"},
      {kNaN, kNaN, "0 0 0 0 0 1"},
      {-kInf, kInf, "1 0 1 0 0 1"},
  };
  for (const Case &c : cases) {
    fresh();
    for (char op : {'<', '>', '{', '}', '=', '!'}) {
      num(c.a);
      num(c.b);
      emit_compare(op);
      print();
    }
    run();
    EXPECT_EQ(joined(), c.lt_gt_le_ge_eq_ne) << c.a << " " << c.b;
  }
}

// The byte 0xC3 is 195 and sorts after 'z', which is 122; compared as a signed char it would be
// -61 and sort first.
TEST_F(Operators, StringComparisonsUseByteOrder) {
  struct Case { const char *a, *b; const char *lt_gt_le_ge_eq_ne; };
  const Case cases[] = {
      {"abc", "abd", "1 0 1 0 0 1"},
      {"B", "a", "1 0 1 0 0 1"},  // upper case sorts first
      {"abc", "abc", "0 0 1 1 1 0"},
      {"", "a", "1 0 1 0 0 1"},
      {"ab", "a", "0 1 0 1 0 1"},
      {"\xC3\xA9", "z", "0 1 0 1 0 1"},  // bytes compare unsigned
  };
  for (const Case &c : cases) {
    fresh();
    for (char op : {'<', '>', '{', '}', '=', '!'}) {
      str(c.a);
      str(c.b);
      emit_string_compare(op);
      print();
    }
    run();
    EXPECT_EQ(joined(), c.lt_gt_le_ge_eq_ne) << c.a << " " << c.b;
  }
}

// Operands are cut to whole numbers before they are tested, so 1 & 0.9 becomes 1 & 0 and gives 0,
// while 0 | -1.5 becomes 0 | -1 and gives 1.
TEST_F(Operators, LogicTruncatesTowardZero) {
  struct Case { double a; char op; double b; const char *result; };
  const Case cases[] = {
      {0.5, '!', 0, "1"},   // not 0.5: 0.5 counts as false
      {0, '!', 0, "1"},
      {-2, '!', 0, "0"},
      {kNaN, '!', 0, "1"},  // NaN converts to 0
      {1e300, '!', 0, "0"},  // saturates instead of wrapping to 0
      {1, '&', 2, "1"},
      {1, '&', 0.9, "0"},
      {0.5, '|', 0, "0"},
      {0, '|', -1.5, "1"},
      {kInf, '|', 0, "1"},
  };
  for (const Case &c : cases) {
    fresh();
    num(c.a);
    // Negation takes a single operand; the b in its table rows is a filler.
    if (c.op != '!') num(c.b);
    emit_logic(c.op);
    print();
    run();
    EXPECT_EQ(joined(), c.result) << c.a << c.op << c.b;
    EXPECT_EQ(error_level, LEVEL_DEBUG);
  }
}

// a OR b as the grammar compiles it: ORSHORT, a jump past b, b, the jump's label, OR.
// The right operand prints a marker when it is evaluated.
TEST_F(Operators, ShortCircuitSkipsTheRightOperand) {
  struct Case { double a; char op; const char *printed; };
  const Case cases[] = {
      {0.5, '|', "0"},          // the shortcut sees 0.5 as true, OR truncates it
      {2, '|', "1"},
      {0, '|', "right 1"},      // right operand evaluated: 0 or 1
      {0, '&', "0"},
      {0.5, '&', "right 0"},    // the shortcut sees 0.5 as true, AND truncates it
      {3, '&', "right 1"},
  };
  for (const Case &c : cases) {
    fresh();
    num(c.a);
    // The shortcut lets the jump run when the left operand already decides the result. On that
    // path num(1) is skipped, so the OR or AND behind the label works with what the shortcut left
    // on the stack.
    op(c.op == '|' ? ORSHORT : ANDSHORT);
    emit_goto("done");
    print("right");
    num(1);
    label("done");
    emit_logic(c.op);
    print();
    run();
    EXPECT_EQ(joined(), c.printed) << c.a << c.op;
    EXPECT_EQ(error_level, LEVEL_DEBUG);
  }
}

// Each print shows which entry is on top. NEGATE changes just the duplicate, so -5 is printed
// before the untouched 5. SWAP brings the 1 above "two", and POP removes the free entry that
// covered the 9.
TEST_F(Operators, StackCommands) {
  str("ab");
  str("");
  op(CONCAT);
  str("cd");
  op(CONCAT);
  print();  // abcd
  num(5);
  op(DUPLICATE);
  op(NEGATE);
  print();  // -5
  print();  // 5
  num(1);
  str("two");
  op(SWAP);
  print();  // 1
  print();  // two
  num(9);
  op(PUSHFREE);
  op(POP);
  print();  // 9
  run();
  EXPECT_EQ(joined(), "abcd -5 5 1 two 9");
  EXPECT_EQ(error_level, LEVEL_DEBUG);
}

TEST_F(Operators, TypedPopMessages) {
  enum Push { STRING, NUMBER, FREE };
  struct Case { Push push; int consumer; const char *message; int level; };
  const Case cases[] = {
      {STRING, DBLADD, "expected a number but found a string", LEVEL_ERROR},
      {NUMBER, CONCAT, "expected a string but found a number", LEVEL_ERROR},
      {FREE, NEGATE, "expected a number but found nothing", LEVEL_ERROR},
      {NUMBER, SWAP, "Nothing to swap on stack !", LEVEL_ERROR},  // one value is not two
  };
  for (const Case &c : cases) {
    fresh();
    if (c.push == STRING) str("x");
    if (c.push == NUMBER) num(1);
    if (c.push == FREE) op(PUSHFREE);
    // Puts a valid number above the string, so DBLADD meets the wrong type at its other operand.
    if (c.consumer == DBLADD) num(1);
    op(c.consumer);
    print("not reached");
    run();
    EXPECT_EQ(first_message(), c.message);
    EXPECT_EQ(error_level, c.level);
    // The error has to stop the program before the print behind the failing command.
    EXPECT_TRUE(printed.empty());
  }

  // A return address where a label name is wanted cannot be substituted: Fatal.
  fresh();
  op(GOSUB, nullptr)->pointer = copy_text("there");
  label("there");
  // GOSUB has left its return address on top when the handler runs, and the handler asks for a
  // label instead.
  install_command_handler(BELL, [](command *) { stack_pop(STACK_LABEL); });
  op(BELL);
  print("not reached");
  run();
  EXPECT_EQ(first_message(), "expected a label but found a return address for gosub");
  EXPECT_EQ(error_level, LEVEL_FATAL);
}

// Counting runs down to the free marker. With 1, "s" and 2 above it the result is -3, or -2 when
// the top entry is skipped. These counts include a string and come out negative; with the 1 alone
// the result is 1. Once the marker itself is popped, the result is -1.
TEST_F(Operators, CountArgumentsAndPeek) {
  op(PUSHFREE);
  num(1);
  str("s");
  num(2);
  install_command_handler(BELL, [](command *) {
    printed.push_back(std::to_string(count_arguments(0)));
    printed.push_back(std::to_string(count_arguments(1)));
    stack_peek(STACK_NUMBER);  // leaves the 2 on top
    // Succeeds only if the peek removed nothing, since the next entry down is a string.
    stack_pop(STACK_NUMBER);
    stack_pop(STACK_STRING);
    printed.push_back(std::to_string(count_arguments(0)));
    stack_pop(STACK_NUMBER);
    stack_pop(STACK_FREE);
    printed.push_back(std::to_string(count_arguments(0)));
  });
  op(BELL);
  run();
  EXPECT_EQ(joined(), "-3 -2 1 -1");
}

}  // namespace
}  // namespace kitbasic_test
