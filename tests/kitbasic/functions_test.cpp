// Built-in functions: (function, operands) to results and error texts, the string
// commands, peek and poke, data, and the system commands.
#include <unistd.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "Common/kitbasic/arrays.h"
#include "Common/kitbasic/function.h"
#include "Common/kitbasic/io.h"
#include "script_fixture.h"

namespace kitbasic_test {
namespace {

struct Arg {
  Arg(double n) : number(n) {}
  Arg(int n) : number(n) {}
  Arg(const char *t) : is_text(true), text(t) {}
  bool is_text = false;
  double number = 0;
  const char *text = "";
};

struct Case {
  int id;
  std::vector<Arg> args;
  const char *printed;  // what PRINT recorded ("%g" for numbers)
  const char *message;  // the first message, "" for none
};

class Functions : public Script {
 protected:
  static void push(const Arg &a) {
    if (a.is_text)
      str(a.text);
    else
      num(a.number);
  }

  // Runs the function on the operands and prints the result; returns the printed
  // text and the first message. The run's blocks are swept afterwards.
  static std::pair<std::string, std::string> call(int id, const std::vector<Arg> &args) {
    fresh();
    for (const Arg &a : args) push(a);
    emit_function(id);
    print();
    op(END);
    run();
    auto result = std::make_pair(joined(), first_message());
    release_all_tracked();
    return result;
  }

  static void check(const std::vector<Case> &cases) {
    for (const Case &c : cases) {
      auto [printed, message] = call(c.id, c.args);
      EXPECT_EQ(printed, c.printed) << "function " << c.id;
      EXPECT_EQ(message, c.message) << "function " << c.id;
    }
  }

  // open #n, path$, mode$ with the check the grammar puts after it.
  static void open_stream(int n, const std::string &path, const char *mode) {
    num(n);
    str(path.c_str());
    str(mode);
    emit_open(3);
    op(CHECKOPEN);
  }

  // Runs what the test appended, then END.
  static void finish() {
    op(END);
    run();
  }
};

TEST_F(Functions, StringFunctions) {
  check({
      {FN_LEFT, {"abc", 0}, "", ""},
      {FN_LEFT, {"abc", -2}, "", ""},
      {FN_LEFT, {"abc", 2}, "ab", ""},
      {FN_LEFT, {"abc", 5}, "abc", ""},
      {FN_LEFT, {"abc", 1e30}, "abc", ""},
      {FN_RIGHT, {"abc", 2}, "bc", ""},
      {FN_RIGHT, {"abc", 9}, "abc", ""},
      {FN_RIGHT, {"abc", -1}, "", ""},
      {FN_MID2, {"abc", 2}, "bc", ""},
      {FN_MID2, {"abc", -5}, "abc", ""},
      {FN_MID2, {"abc", 4}, "", ""},
      {FN_MID, {"abc", 5, 1}, "", ""},
      {FN_MID, {"abc", 2, 1}, "b", ""},
      {FN_MID, {"abc", 2, 0}, "", ""},
      {FN_MID, {"abcdef", -1, 4}, "ab", ""},
      {FN_MID, {"abcdef", 3, 1e12}, "cdef", ""},
      {FN_MID, {"abcdef", -5, 1e12}, "abcdef", ""},
      {FN_MID, {"abcdef", -1e12, 1e12}, "", ""},
      {FN_UPPER, {"aBc\xC3\xA4"}, "ABC\xC3\xA4", ""},
      {FN_LOWER, {"AbC"}, "abc", ""},
      {FN_LTRIM, {" \t\n x y \r"}, "x y \r", ""},
      {FN_RTRIM, {" x y \v\f"}, " x y", ""},
      {FN_TRIM, {"\t x \n"}, "x", ""},
      {FN_TRIM, {"  "}, "", ""},
      {FN_CHR, {65.7}, "A", ""},
      {FN_CHR, {0}, "", ""},
      {FN_HEX, {-255.9}, "-ff", ""},
      {FN_HEX, {0}, "0", ""},
      {FN_HEX, {-0.5}, "0", ""},
      {FN_HEX, {1e30}, "ffffffffffffffff", ""},
      {FN_BIN, {10}, "1010", ""},
      {FN_BIN, {-5}, "-101", ""},
      {FN_STR, {1234.5}, "1234.5", ""},
      {FN_STR, {1e20}, "1e+020", ""},
      {FN_STR, {-1e-300}, "-1e-300", ""},
      {FN_STR2, {1234.5, "#,###.#"}, "1,234.5", ""},
      {FN_STR3, {1234.5, "#,###.#", ".,"}, "1.234,5", ""},
      {FN_STR2, {-0.04, "#.#"}, "0.0", ""},
      {FN_STR2, {12345, "##"}, "##", ""},
      {FN_STR2, {3, "%5.2f"}, " 3.00", ""},
      {FN_STR2, {1.5, "%.3e"}, "1.500e+000", ""},
  });
}

TEST_F(Functions, SearchAndNumberFunctions) {
  check({
      {FN_INSTR, {"abcabc", "bc"}, "2", ""},
      {FN_INSTR, {"abc", ""}, "0", ""},
      {FN_INSTR, {"abc", "x"}, "0", ""},
      {FN_INSTR2, {"abc", "", 2}, "2", ""},
      {FN_INSTR2, {"abcabc", "bc", 3}, "5", ""},
      {FN_INSTR2, {"abc", "a", 0}, "1", ""},
      {FN_INSTR2, {"abc", "a", -1}, "0", ""},
      {FN_INSTR2, {"abc", "a", 4}, "0", ""},
      {FN_INSTR2, {"abc", "a", 1e300}, "0", ""},
      {FN_RINSTR, {"abcabc", "bc"}, "5", ""},
      {FN_RINSTR, {"", "bc"}, "0", ""},
      {FN_RINSTR, {"abc", ""}, "3", ""},
      {FN_RINSTR2, {"abcabc", "bc", 4}, "2", ""},
      {FN_RINSTR2, {"abcabc", "bc", 99}, "5", ""},
      {FN_RINSTR2, {"abcabc", "xy", 6}, "0", ""},
      {FN_RINSTR2, {"abcabc", "a", 0}, "0", ""},
      {FN_LEN, {"h\xC3\xA9"}, "3", ""},
      {FN_ASC, {"\xFF"}, "255", ""},
      {FN_ASC, {""}, "0", ""},
      {FN_VAL, {"  12abc"}, "12", ""},
      {FN_VAL, {"-3.5e2x"}, "-350", ""},
      {FN_VAL, {"abc"}, "0", ""},
      {FN_VAL, {"0x1f"}, "0", ""},
      {FN_VAL, {"."}, "0", ""},
      {FN_DEC, {"ff"}, "255", ""},
      {FN_DEC, {"FF"}, "255", ""},
      {FN_DEC, {""}, "0", ""},
      {FN_DEC2, {"1011", 2}, "11", ""},
      {FN_MOD, {7, -2}, "1", ""},
      {FN_MOD, {-7, 2}, "-1", ""},
      {FN_INT, {-2.5}, "-2", ""},
      {FN_FRAC, {-2.5}, "-0.5", ""},
      {FN_ABS, {-3}, "3", ""},
      {FN_SIG, {-0.1}, "-1", ""},
      {FN_SIG, {0}, "0", ""},
      {FN_SQR, {-3}, "9", ""},
      {FN_SQRT, {16}, "4", ""},
      {FN_AND, {12, 10}, "8", ""},
      {FN_OR, {12, 10}, "14", ""},
      {FN_EOR, {12, 10}, "6", ""},
      {FN_AND, {-1, 1e30}, "2.14748e+09", ""},  // 0x7fffffff
      {FN_MIN, {3, 2}, "2", ""},
      {FN_MAX, {3, 2}, "3", ""},
      {FN_LOG2, {8, 2}, "3", ""},
      {FN_ATAN2, {1, -1}, "2.35619", ""},
      {FN_EXP, {0}, "1", ""},
      {FN_COS, {0}, "1", ""},
  });
}

TEST_F(Functions, ErrorTexts) {
  check({
      {FN_DEC2, {"17", 8}, "", "Cannot convert base-8 numbers"},
      {FN_DEC, {"fg"}, "", "Not a base-16 number: 'fg'"},
      {FN_DEC2, {"12", 2}, "", "Not a base-2 number: '12'"},
      {FN_CHR, {256}, "", "can\xC2\xB4t convert 256 to character"},
      {FN_CHR, {-0.5}, "", "can\xC2\xB4t convert -0.5 to character"},
      {FN_STR2, {1, "%g"}, "", "'%g' is not a valid format"},
      {FN_STR2, {1, "%5.2f%s"}, "", "'%5.2f%s' is not a valid format"},
      {FN_STR2, {1, "#.#.#"}, "", "'#.#.#' is not a valid format"},
      {FN_STR2, {1e300, "%9999.9999f"}, "", "'%9999.9999f' is not a valid format"},
      {3, {}, "", "function called but not implemented"},
      {65, {}, "", "function called but not implemented"},
      {99, {}, "", "function called but not implemented"},
      {FN_PEEK, {"nothing"}, "", "invalid peek"},
      {FN_PEEK, {"#1"}, "", "don't use quotes when peeking into a file"},
      {FN_PEEK2, {"version"}, "", "invalid peek"},
      {FN_PEEK4, {"path", "HOME"}, "", "invalid peek"},
      {FN_PEEKFILE, {3}, "", "stream 3 not open for reading"},
      {FN_TELL, {3}, "", "stream 3 not opened"},
      {FN_GETBIT, {0, 0, 1, 1}, "", "Got no window to draw"},
  });
}

TEST_F(Functions, PeekKeys) {
  setenv("GK_FUNCTION_TEST", "v1", 1);
  const char *args[] = {"one", "two"};
  set_program_arguments(2, args);
  check({
      {FN_PEEK2, {"OS"}, "windows", ""},
      {FN_PEEK, {"version"}, "2.751", ""},
      {FN_PEEK, {"winwidth"}, "100", ""},
      {FN_PEEK, {"fontheight"}, "10", ""},
      {FN_PEEK2, {"textalign"}, "lb", ""},
      {FN_PEEK2, {"windoworigin"}, "lt", ""},
      {FN_PEEK2, {"font"}, "swiss13", ""},
      {FN_PEEK2, {"infolevel"}, "warning", ""},
      {FN_PEEK, {"error"}, "0", ""},
      {FN_PEEK, {"arguments"}, "2", ""},
      {FN_PEEK2, {"argument"}, "one", ""},
      {FN_PEEK4, {"ENV", "GK_FUNCTION_TEST"}, "v1", ""},
      {FN_PEEK4, {"environment", "GK_FUNCTION_TEST_UNSET"}, "", ""},
      {FN_MOUSEX, {"MB1u+2:0010,0020"}, "10", ""},
      {FN_MOUSEY, {"MB1u+2:0010,0020"}, "20", ""},
      {FN_MOUSEB, {"MB1u+2:0010,0020"}, "-1", ""},
      {FN_MOUSEB, {"MB3d+0:0001,0002"}, "3", ""},
      {FN_MOUSEMOD, {"MB1u+2:0010,0020"}, "2", ""},
      {FN_MOUSEX, {""}, "0", ""},
  });
  // Arguments are handed out in order within one run.
  fresh();
  str("argument");
  emit_function(FN_PEEK2);
  print();
  str("argument");
  emit_function(FN_PEEK2);
  print();
  str("arguments");
  emit_function(FN_PEEK);
  print();
  finish();
  EXPECT_EQ(joined(), "one two 0");
  set_program_arguments(0, nullptr);
  unsetenv("GK_FUNCTION_TEST");
}

TEST_F(Functions, RandomNumbersStayInRange) {
  for (int i = 0; i < 50; ++i) {
    emit_function(FN_RAN);
    print();
    num(10);
    emit_function(FN_RAN2);
    print();
  }
  finish();
  ASSERT_EQ(printed.size(), 100u);
  for (size_t i = 0; i < printed.size(); ++i) {
    const double v = std::atof(printed[i].c_str());
    EXPECT_GE(v, 0);
    EXPECT_LE(v, i % 2 ? 10 : 1);
  }
}

TEST_F(Functions, DateAndTimeInEnglishAndLocalTime) {
  const char *old_tz = std::getenv("TZ");
  const std::string saved_tz = old_tz ? old_tz : "";
  setenv("TZ", "UTC", 1);
  tzset();
  // A foreign locale when one is installed; the texts must not follow it.
  const std::string saved_locale = std::setlocale(LC_ALL, nullptr);
  for (const char *name : {"de_DE.UTF-8", "fr_FR.UTF-8", "C.UTF-8"})
    if (std::setlocale(LC_ALL, name)) break;
  char text[128];
  format_date_text(0, text, sizeof text);
  EXPECT_STREQ(text, "4-01-01-1970-Thu-Jan");
  format_date_text(1000000000, text, sizeof text);  // 2001-09-09 01:46:40 UTC, Sunday
  EXPECT_STREQ(text, "0-09-09-2001-Sun-Sep");
  format_time_text(1000000000, text, sizeof text);
  EXPECT_STREQ(text, "01-46-40-1000000000");
  setenv("TZ", "EST5", 1);
  tzset();
  format_time_text(1000000000, text, sizeof text);
  EXPECT_STREQ(text, "20-46-40-1000000000");

  emit_function(FN_DATE);
  print();
  emit_function(FN_TIME);
  print();
  finish();
  ASSERT_EQ(printed.size(), 2u);
  EXPECT_TRUE(std::regex_match(printed[0], std::regex(R"([0-6]-\d\d-\d\d-\d{4}-[A-Z][a-z]{2}-[A-Z][a-z]{2})")))
      << printed[0];
  EXPECT_TRUE(std::regex_match(printed[1], std::regex(R"(\d\d-\d\d-\d\d-\d+)"))) << printed[1];

  std::setlocale(LC_ALL, saved_locale.c_str());
  if (old_tz)
    setenv("TZ", saved_tz.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

// token(s$, a$()[, d$]) and split(...): the count, and the array's elements.
TEST_F(Functions, TokenAndSplitFillArrays) {
  struct TokenCase {
    int type;
    const char *text;
    const char *separators;  // null: the default
    std::vector<std::string> pieces;
  };
  const std::vector<TokenCase> cases = {
      {TOKEN, "  a  b ", nullptr, {"a", "b"}},
      {TOKEN, "", nullptr, {}},
      {TOKEN, " \t ", nullptr, {}},
      {TOKEN2, "a,b;;c", ",;", {"a", "b", "c"}},
      {SPLIT2, ",a,,b,", ",", {"", "a", "", "b", ""}},
      {SPLIT, "a b", nullptr, {"a", "b"}},
      {SPLIT2, "", ",", {}},
      {SPLIT2, "abc", "", {"abc"}},
  };
  for (const TokenCase &c : cases) {
    fresh();
    const char *old[] = {"x", "y", "z", "w"};
    ASSERT_NE(host_set_string_array("parts$", old, 4), nullptr);
    str(c.text);
    emit_pusharrayref("main.parts$", STACK_STRINGARRAYREF);
    if (c.separators) str(c.separators);
    op(c.type);
    print();
    finish();
    EXPECT_EQ(joined(), std::to_string(c.pieces.size())) << c.text;
    const symbol *sym = find_symbol("main.parts$", SYM_ARRAY, LOOKUP_FIND);
    ASSERT_NE(sym, nullptr);
    const auto *array = static_cast<const array_info *>(sym->pointer);
    ASSERT_EQ(array->dimensions, 1);
    ASSERT_EQ(array->bounds[0], static_cast<int>(c.pieces.size() + 1)) << c.text;
    const char *const *elements = static_cast<const char *const *>(array->storage);
    EXPECT_STREQ(elements[0], "");
    for (size_t k = 0; k < c.pieces.size(); ++k)
      EXPECT_EQ(elements[k + 1], c.pieces[k]) << c.text << " piece " << k;
  }
}

TEST_F(Functions, TokenErrors) {
  // Not defined.
  str("a b");
  emit_pusharrayref("main.none$", STACK_STRINGARRAYREF);
  op(TOKEN);
  print();
  finish();
  EXPECT_EQ(first_message(), "array 'none$()' is not defined");
  EXPECT_EQ(joined(), "");

  // Two dimensions.
  fresh();
  op(PUSHFREE);
  num(2);
  num(3);
  emit_dim("main.grid$", 's');
  str("a b");
  emit_pusharrayref("main.grid$", STACK_STRINGARRAYREF);
  op(SPLIT);
  finish();
  EXPECT_EQ(first_message(), "only one dimensional arrays allowed");
}

TEST_F(Functions, TokenAndSplitInPlace) {
  struct InPlaceCase {
    int type;
    const char *text;
    const char *separators;
    const char *result;
    const char *left;
  };
  const std::vector<InPlaceCase> cases = {
      {TOKENALT, "  ab  cd ", nullptr, "ab", "cd "},
      {TOKENALT, "ab", nullptr, "ab", ""},
      {TOKENALT, "   ", nullptr, "", ""},
      {TOKENALT2, ",,x,,y", ",", "x", "y"},
      {SPLITALT2, ",,x", ",", "", ",x"},
      {SPLITALT2, "ab,cd", ",", "ab", "cd"},
      {SPLITALT, "ab", nullptr, "ab", ""},
  };
  for (const InPlaceCase &c : cases) {
    fresh();
    host_set_string("s$", c.text);
    op(PUSHSTRPTR, "main.s$");
    if (c.separators) str(c.separators);
    op(c.type);
    print();
    finish();
    EXPECT_EQ(joined(), c.result) << c.text;
    EXPECT_STREQ(symbol_text(find_symbol("main.s$", SYM_STRING, LOOKUP_FIND)), c.left) << c.text;
    EXPECT_TRUE(lines.empty()) << c.text;
  }
}

TEST_F(Functions, Glob) {
  const struct {
    const char *text, *pattern;
    int match;
  } cases[] = {
      {"abc", "a*", 1}, {"abc", "a?", 0}, {"", "*", 1}, {"", "", 1}, {"", "?", 0},
      {"abc", "*c", 1}, {"abc", "a*b*c", 1}, {"abc", "A*", 0}, {"abcbc", "*bc", 1},
      {"abc", "a**", 1}, {"abc", "?b?", 1}, {"ab", "abc", 0}, {"abc", "ab", 0},
      {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*a*a*c", 0},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(glob_match(c.text, c.pattern), c.match == 1) << c.text << " " << c.pattern;
  }
  // Through the command.
  str("file.txt");
  str("*.txt");
  op(GLOB);
  print();
  finish();
  EXPECT_EQ(joined(), "1");
}

TEST_F(Functions, AssignmentIntoPartOfAString) {
  struct ChangeCase {
    int id;
    const char *target;
    std::vector<double> numbers;  // position and/or length, in push order
    const char *replacement;
    const char *result;
  };
  const std::vector<ChangeCase> cases = {
      {FN_LEFT, "abcdef", {2}, "XYZ", "XYcdef"},
      {FN_LEFT, "abc", {9}, "XYZWV", "XYZ"},
      {FN_LEFT, "abc", {-1}, "XYZ", "abc"},
      {FN_RIGHT, "abcdef", {2}, "XYZ", "abcdXY"},
      {FN_RIGHT, "abc", {5}, "12345", "345"},
      {FN_MID2, "abcdef", {3}, "XY", "abXYef"},
      {FN_MID2, "abcdef", {5}, "XYZ", "abcdXY"},
      {FN_MID2, "abc", {0}, "XYZ", "YZc"},
      {FN_MID, "abcdef", {2, 3}, "XYZW", "aXYZef"},
      {FN_MID, "abcdef", {2, 1e12}, "XY", "aXYdef"},
      {FN_MID, "abcdef", {9, 2}, "XY", "abcdef"},
      {FN_MID, "", {1, 2}, "XY", ""},
  };
  for (const ChangeCase &c : cases) {
    fresh();
    host_set_string("s$", c.target);
    op(PUSHSTRPTR, "main.s$");
    for (double n : c.numbers) num(n);
    str(c.replacement);
    emit_changestring(c.id);
    finish();
    EXPECT_STREQ(symbol_text(find_symbol("main.s$", SYM_STRING, LOOKUP_FIND)), c.result)
        << c.id << " " << c.target;
    EXPECT_TRUE(lines.empty());
  }
}

TEST_F(Functions, PokeSettings) {
  const struct {
    const char *key;
    Arg value;
    const char *peek_key;
    bool string_peek;
    const char *peeked;
    const char *message;
  } cases[] = {
      {"WinWidth", 300, "winwidth", false, "300", ""},
      {"winheight", 0, "winheight", false, "", "winheight less than 1 pixel"},
      {"fontheight", 12.9, "fontheight", false, "12", ""},
      {"font", "roman20", "font", true, "roman20", ""},
      {"textalign", "CC", "textalign", true, "cc", ""},
      {"textalign", "xx", "textalign", true, "lb", "invalid text-alignement"},
      {"windoworigin", "rb", "windoworigin", true, "rb", ""},
      {"windoworigin", "lbx", "windoworigin", true, "lt", "invalid window origin"},
      {"infolevel", "Error", "infolevel", true, "error", ""},
      {"infolevel", "Fatal", "infolevel", true, "fatal", ""},
      {"infolevel", "d", "infolevel", true, "debug", "switching infolevel to 'd'"},
      {"infolevel", "q", "infolevel", true, "warning", "invalid infolevel"},
      {"read_controls", 5, "read_controls", false, "1", ""},
      {"winwidth", "wide", "winwidth", false, "100", "invalid poke"},
      {"nothing", 1, "winwidth", false, "100", "invalid poke"},
      {"#1", "x", "winwidth", false, "100", "don't use quotes when poking into file"},
  };
  for (const auto &c : cases) {
    fresh();
    str(c.key);
    push(c.value);
    emit_poke(c.value.is_text ? 's' : 'd');
    str(c.peek_key);
    emit_function(c.string_peek ? FN_PEEK2 : FN_PEEK);
    print();
    finish();
    EXPECT_EQ(first_message(), c.message) << c.key;
    // An Error stops the program after the poke, before the peek.
    const bool stopped = *c.message && info_level != LEVEL_DEBUG;
    EXPECT_EQ(joined(), stopped ? "" : c.peeked) << c.key;
  }
  // A size below 1 pixel is reported but stays set.
  fresh();
  str("winwidth");
  num(-4);
  emit_poke('d');
  finish();
  EXPECT_EQ(first_message(), "winwidth less than 1 pixel");
  EXPECT_EQ(window_width, -4);
}

TEST_F(Functions, PokeFileWritesBytes) {
  const std::string path = std::filesystem::temp_directory_path() /
                           ("gk_functions_" + std::to_string(getpid()) + ".bin");
  open_stream(1, path, "w");
  num(1);
  str("ab");
  emit_poke('S');
  num(1);
  num(67);
  emit_poke('D');
  num(1);
  op(CLOSE);
  finish();
  EXPECT_TRUE(lines.empty()) << (lines.empty() ? "" : lines[0]);
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  EXPECT_EQ(content.str(), "abC");
  std::filesystem::remove(path);

  const struct {
    double stream;
    Arg value;
    const char *message;
  } errors[] = {
      {2, "x", "Stream 2 not open for writing"},
      {17, 1, "invalid stream: 17 (can handle only streams from 1 to 16)"},
  };
  for (const auto &e : errors) {
    fresh();
    num(e.stream);
    push(e.value);
    emit_poke(e.value.is_text ? 'S' : 'D');
    finish();
    EXPECT_EQ(first_message(), e.message);
  }
  // A byte out of range on an open stream.
  fresh();
  open_stream(1, path, "w");
  num(1);
  num(256);
  emit_poke('D');
  finish();
  EXPECT_EQ(first_message(), "stream poke out of byte range (0..255)");
  std::filesystem::remove(path);
}

TEST_F(Functions, PeekReadsStreamBytesAndTells) {
  const std::string path = std::filesystem::temp_directory_path() /
                           ("gk_functions_peek_" + std::to_string(getpid()) + ".txt");
  std::ofstream(path, std::ios::binary) << "Hi";
  open_stream(2, path, "r");
  for (int i = 0; i < 3; ++i) {
    num(2);
    emit_function(FN_PEEKFILE);
    print();
  }
  num(2);
  emit_function(FN_TELL);
  print();
  finish();
  EXPECT_EQ(joined(), "72 105 -1 2");
  std::filesystem::remove(path);
}

TEST_F(Functions, DataReadAndRestore) {
  emit_data_number(1);
  emit_data_string("two");
  label("main.here");
  emit_data_number(3);
  for (int tag : {'d', 's', 'd'}) {
    emit_readdata(tag);
    print();
  }
  emit_restore("main.here");
  emit_readdata('d');
  print();
  emit_restore(nullptr);
  emit_readdata('d');
  print();
  emit_readdata('d');  // "two" is a string
  finish();
  EXPECT_EQ(joined(), "1 two 3 3 1");
  EXPECT_EQ(first_message(), "type of READ and DATA don't match");

  fresh();
  emit_data_number(1);
  emit_readdata('d');
  emit_readdata('d');
  finish();
  EXPECT_EQ(first_message(), "run out of data items");

  fresh();
  emit_restore("main.nowhere");
  finish();
  EXPECT_EQ(first_message(), "can't find label 'nowhere'");
}

TEST_F(Functions, SystemCommands) {
  const struct {
    int id;
    const char *command;
    const char *printed;
  } cases[] = {
      {FN_SYSTEM2, "echo hello", "hello\n"},
      {FN_SYSTEM2, "printf 'to err' >&2", "to err"},
      {FN_SYSTEM2, "true", ""},
      {FN_SYSTEM, "exit 3", "3"},
      {FN_SYSTEM, "true", "0"},
      {FN_SYSTEM2, "echo '%s %n'", "%s %n\n"},
  };
  for (const auto &c : cases) {
    auto [printed, message] = call(c.id, {c.command});
    EXPECT_EQ(printed, c.printed) << c.command;
    EXPECT_EQ(message, "") << c.command;
  }
  // More than one read's worth of output arrives whole and in order.
  auto [printed, message] = call(FN_SYSTEM2, {"i=0; while [ $i -lt 250 ]; do printf $((i % 10)); i=$((i+1)); done"});
  std::string expected;
  for (int i = 0; i < 250; ++i) expected += static_cast<char>('0' + i % 10);
  EXPECT_EQ(printed, expected);
  EXPECT_EQ(message, "");
}

TEST_F(Functions, SystemOutputDoesNotWaitForBackgroundPrograms) {
  // The background sleep keeps the pipe open long after the command has ended.
  auto [printed, message] = call(FN_SYSTEM2, {"sleep 3 & echo done"});
  EXPECT_EQ(printed, "done\n");
  EXPECT_EQ(message, "");
}

TEST_F(Functions, WaitAndBellReturn) {
  num(-5);
  op(WAIT);
  num(0.02);
  op(WAIT);
  op(BELL);
  print("after");
  finish();
  EXPECT_EQ(joined(), "after");
  EXPECT_TRUE(lines.empty());
}

}  // namespace
}  // namespace kitbasic_test
