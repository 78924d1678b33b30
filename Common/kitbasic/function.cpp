/*
 * Computes the interpreter's built-in functions on the value stack. A FUNCTION command carries the
 * function's id; do_function turns the id into an operand count, pops that many entries, computes
 * either a number or a tracked text, and pushes one result. The string helpers use 1-based
 * positions with 0 for "not found", while substring_copy uses 0-based inclusive ranges, so the
 * switch converts between the two. Operand texts are borrowed from popped entries, so each result
 * must be complete before the push. Failures report an error and mostly still yield 0 or "", which
 * keeps the stack balanced.
 */
#include "Common/kitbasic/function.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <strings.h>

#include "Common/kitbasic/io.h"
#include "Common/kitbasic/kithost.h"
#include "Common/kitbasic/main1.h"
#include "Common/kitbasic/symbol.h"
#include "Common/kitbasic/tracker.h"
#include "platform/crt/numtext.h"
#include "platform/kernel/crand.h"

namespace {

// Sizes the operand array in do_function and must not be smaller than the largest count
// function_operand_count returns.
constexpr int MAX_FUNCTION_OPERANDS = 4;
constexpr char WHITE_SPACE[] = " \t\n\v\f\r";

// One popped operand: strings stay readable in their stack entries until the
// result is pushed.
struct operand {
  bool is_string;
  const char *text;
  double number;
};

// An operand of the other type, or a slot that was never filled, reads as "" here and as 0 in
// number_of. This lets do_function fetch x, y, s and t before it knows which of them the id uses.
const char *text_of(const operand &o) { return o.is_string && o.text ? o.text : ""; }
double number_of(const operand &o) { return o.is_string ? 0.0 : o.number; }

char *number_text(double value) {
  return copy_text(gk::crt::FormatFloat(value, 'g').c_str());
}

// Tracked copy of text[0..length).
char *copy_view(std::string_view text) { return copy_text_n(text.data(), text.size()); }

// The integer part of abs(value) in base 16 or 2, "-" first for a negative value.
// Saturates at the largest 64-bit value; NaN counts as 0.
char *base_text(double value, unsigned base) {
  static const char digits[] = "0123456789abcdef";
  // The fraction is dropped before any digit is made: -10.7 in base 2 has magnitude 10 and gives
  // "-1010".
  double magnitude = std::isnan(value) ? 0.0 : std::trunc(std::fabs(value));
  // Converting a double of 2^64 or more to uint64_t is undefined, so the limit is tested first.
  uint64_t n = magnitude >= 18446744073709551615.0 ? UINT64_MAX : static_cast<uint64_t>(magnitude);
  // Room for the longest result: 64 binary digits, a sign and the terminator.
  char buffer[72];
  char *p = buffer + sizeof buffer;
  *--p = '\0';
  // Digits come out lowest first, so the buffer is filled from its end. The loop runs at least
  // once, which makes zero "0" and not an empty text.
  do {
    *--p = digits[n % base];
    n /= base;
  } while (n);
  // The magnitude test keeps -0.5 from becoming "-0".
  if (value < 0 && magnitude > 0) *--p = '-';
  return copy_text(p);
}

// dec(s$, base): 0 after an error and for "".
double parse_base(const char *text, int base) {
  if (base != 2 && base != 16) {
    report_errorf(LEVEL_ERROR, "Cannot convert base-%d numbers", base);
    return 0;
  }
  // Summing in a double means a long text cannot overflow an integer; past 2^53 low digits are
  // rounded away instead. "1f" in base 16 goes 1, then 1 * 16 + 15 = 31.
  double result = 0;
  for (const char *p = text; *p; ++p) {
    int digit = -1;
    const char c = *p;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    // Stops at the first character that is no digit of this base, which includes signs, blanks and
    // a '2' in base 2. Digits already read are discarded.
    if (digit < 0 || digit >= base) {
      report_errorf(LEVEL_ERROR, "Not a base-%d number: '%s'", base, text);
      return 0;
    }
    result = result * base + digit;
  }
  return result;
}

// Bytes through toupper/tolower of the "C" locale: ASCII letters only, so UTF-8
// sequences pass unchanged whatever the process's locale is.
char *case_copy(const char *text, bool upper) {
  char *copy = copy_text(text);
  for (char *p = copy; *p; ++p) {
    if (upper && *p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
    if (!upper && *p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p - 'A' + 'a');
  }
  return copy;
}

// When the text is nothing but white space, both searches return npos, and the view must then
// become empty; last + 1 is a length, not an index.
char *trim_copy(const char *text, bool left, bool right) {
  std::string_view s(text);
  if (left) {
    const size_t first = s.find_first_not_of(WHITE_SPACE);
    s.remove_prefix(first == std::string_view::npos ? s.size() : first);
  }
  if (right) {
    const size_t last = s.find_last_not_of(WHITE_SPACE);
    s = s.substr(0, last == std::string_view::npos ? 0 : last + 1);
  }
  return copy_view(s);
}

// The empty pattern is handled first because find would match it at index 0 and report position 1.
double instr(const char *text, const char *pattern) {
  if (!*pattern) return 0;
  const size_t at = std::string_view(text).find(pattern);
  return at == std::string_view::npos ? 0 : static_cast<double>(at + 1);
}

// The position is 1-based and 0 counts as 1; a negative one or one past the end finds nothing. In
// "banana", "an" from position 3 searches from index 2, matches at index 3 and returns 4.
double instr_from(const char *text, const char *pattern, double position) {
  const long long length = static_cast<long long>(std::strlen(text));
  long long start = double_to_int(position);
  if (start < 0 || start > length) return 0;
  if (start < 1) start = 1;
  if (!*pattern) return static_cast<double>(start);
  const size_t at = std::string_view(text).find(pattern, static_cast<size_t>(start - 1));
  return at == std::string_view::npos ? 0 : static_cast<double>(at + 1);
}

double rinstr(const char *text, const char *pattern) {
  if (!*text) return 0;
  if (!*pattern) return static_cast<double>(std::strlen(text));
  const size_t at = std::string_view(text).rfind(pattern);
  return at == std::string_view::npos ? 0 : static_cast<double>(at + 1);
}

// The position limits where a match may begin, not where it ends: "an" in "banana" from position 3
// gives 2, from position 4 gives 4. A position past the end is pulled back to the length.
double rinstr_from(const char *text, const char *pattern, double position) {
  const long long length = static_cast<long long>(std::strlen(text));
  long long start = double_to_int(position);
  if (start < 1 || !*text) return 0;
  if (start > length) start = length;
  if (!*pattern) return static_cast<double>(length);
  const size_t at = std::string_view(text).rfind(pattern, static_cast<size_t>(start - 1));
  return at == std::string_view::npos ? 0 : static_cast<double>(at + 1);
}

// "MB%d%c+%d:%04d,%04d": button, 'd'/'u', modifiers, x, y. Fields that do not read
// stay 0; with an empty text the last mouse event of the graphics window.
double mouse_value(const char *text, int id) {
  int button = mouse_button, modifiers = mouse_modifiers, x = mouse_x, y = mouse_y;
  if (*text) {
    char direction = 'd';
    button = modifiers = x = y = 0;
    std::sscanf(text, "MB%d%c+%d:%d,%d", &button, &direction, &modifiers, &x, &y);
    // A release is told from a press by the sign: "MB1u+0:0010,0020" gives button -1, x 10 and y
    // 20.
    if (direction == 'u') button = -button;
  }
  switch (id) {
    case FN_MOUSEX: return x;
    case FN_MOUSEY: return y;
    case FN_MOUSEB: return button;
    default: return modifiers;
  }
}

// Formats into a large scratch buffer and returns a copy of the used part. A bad format is
// reported and yields "", so the caller still has a string to push.
char *format_using(double value, const char *format, const char *separators) {
  char *out = static_cast<char *>(tracked_alloc(SCRATCH_SIZE));
  if (!format_number_using(value, format, separators, out, SCRATCH_SIZE)) {
    report_errorf(LEVEL_ERROR, "'%s' is not a valid format", format);
    out[0] = '\0';
  }
  // Give back what the text does not use.
  char *result = copy_text(out);
  tracked_free(out);
  return result;
}

char *character(double value, bool *ok) {
  // Flooring comes before the range check, so 65.9 gives "A" and 255.5 is accepted, while -0.5
  // becomes -1 and is refused. NaN fails both comparisons and is refused too.
  const double code = std::floor(value);
  *ok = code >= 0 && code <= 255;
  if (!*ok) {
    report_errorf(LEVEL_ERROR, "can\xC2\xB4t convert %s to character",
                  gk::crt::FormatFloat(value, 'g').c_str());
    return nullptr;
  }
  const char byte = static_cast<char>(static_cast<int>(code));
  // Texts end at a zero byte, so code 0 gives the empty string.
  return copy_text_n(&byte, code == 0 ? 0 : 1);
}

void do_function(command *cmd) {
  const int id = cmd->args;
  const int count = function_operand_count(id);
  // Unused ids have a valid operand count, so they are named here one by one. Rejecting them
  // before the pops leaves the stack as it was.
  if (count < 0 || id == 3 || id == 43 || id == 60 || id == 65) {
    report_error(LEVEL_ERROR, "function called but not implemented");
    return;
  }
  operand a[MAX_FUNCTION_OPERANDS] = {};
  // The last operand is on top, so filling from the highest index down puts the first operand in
  // a[0].
  for (int i = count - 1; i >= 0; --i) {
    stack_entry *e = stack_pop(STACK_STRING_OR_NUMBER);
    a[i].is_string = e->type == STACK_STRING;
    a[i].text = static_cast<const char *>(e->text);
    a[i].number = e->number;
  }
  const double x = number_of(a[0]), y = number_of(a[1]);
  const char *s = text_of(a[0]);
  const char *t = text_of(a[1]);
  double number = 0;
  // A non-null text is what makes the result a string at the end. A string case must therefore set
  // it even on failure, or the number 0 would be pushed instead.
  char *text = nullptr;  // a string result, tracked
  switch (id) {
    case FN_RAN: number = gk_rand() / static_cast<double>(GK_RAND_MAX); break;
    case FN_RAN2: number = gk_rand() / static_cast<double>(GK_RAND_MAX) * x; break;
    case FN_DATE: case FN_TIME: {
      char buffer[128];
      (id == FN_DATE ? format_date_text : format_time_text)(std::time(nullptr), buffer, sizeof buffer);
      text = copy_text(buffer);
      break;
    }
    case FN_INKEY: text = copy_text(console_inkey(x)); break;
    case FN_MOUSEX: case FN_MOUSEY: case FN_MOUSEB: case FN_MOUSEMOD:
      number = mouse_value(s, id);
      break;
    case FN_SIN: number = std::sin(x); break;
    case FN_ASIN: number = std::asin(x); break;
    case FN_COS: number = std::cos(x); break;
    case FN_ACOS: number = std::acos(x); break;
    case FN_TAN: number = std::tan(x); break;
    case FN_ATAN: number = std::atan(x); break;
    case FN_ATAN2: number = std::atan2(x, y); break;
    case FN_SYSTEM2: text = run_system_output(s); break;
    case FN_SYSTEM: number = run_system(s); break;
    case FN_PEEK: number = peek_number(const_cast<char *>(s)); break;
    case FN_PEEK2: text = peek_string(const_cast<char *>(s)); break;
    case FN_PEEKFILE: number = peek_stream_byte(double_to_int(x)); break;
    case FN_TELL: number = tell_stream(double_to_int(x)); break;
    case FN_PEEK4:
      if (strcasecmp(s, "env") == 0 || strcasecmp(s, "environment") == 0) {
        // Environment values (tokens, passwords) never reach a published page.
        const char *value = kithost::SandboxActive() ? nullptr : std::getenv(t);
        // An unset variable and a withheld one look the same to the script.
        text = copy_text(value ? value : "");
      } else {
        report_error(LEVEL_ERROR, "invalid peek");
        text = copy_text("");
      }
      break;
    case FN_EXP: number = std::exp(x); break;
    case FN_LOG: number = std::log(x); break;
    case FN_LOG2: number = std::log(x) / std::log(y); break;
    case FN_LEN: number = static_cast<double>(std::strlen(s)); break;
    case FN_STR: text = number_text(x); break;
    case FN_STR2: text = format_using(x, t, nullptr); break;
    case FN_STR3: text = format_using(x, t, text_of(a[2])); break;
    case FN_SQRT: number = std::sqrt(x); break;
    case FN_SQR: number = x * x; break;
    // Truncation goes toward zero, so the fraction keeps the sign: -2.75 gives -0.75 here and -2
    // from FN_INT.
    case FN_FRAC: number = x - std::trunc(x); break;
    case FN_ABS: number = std::fabs(x); break;
    case FN_SIG: number = x > 0 ? 1 : x < 0 ? -1 : 0; break;
    case FN_INT: number = std::trunc(x); break;
    case FN_VAL: gk::crt::ParseDecimalPrefix(s, std::strlen(s), &number); break;
    // The unsigned cast makes bytes above 127 positive; an empty text gives 0 from its terminator.
    case FN_ASC: number = static_cast<unsigned char>(s[0]); break;
    case FN_HEX: text = base_text(x, 16); break;
    case FN_BIN: text = base_text(x, 2); break;
    case FN_DEC: number = parse_base(s, 16); break;
    case FN_DEC2: number = parse_base(s, double_to_int(y)); break;
    case FN_UPPER: text = case_copy(s, true); break;
    case FN_LOWER: text = case_copy(s, false); break;
    case FN_LTRIM: text = trim_copy(s, true, false); break;
    case FN_RTRIM: text = trim_copy(s, false, true); break;
    case FN_TRIM: text = trim_copy(s, true, true); break;
    case FN_CHR: {
      bool ok = false;
      text = character(x, &ok);
      if (!ok) return;  // no result: the Error stops the program after this command
      break;
    }
    // The count becomes an inclusive end index: 2 characters of "hello" are bytes 0..1, "he". A
    // count of 0 gives end -1, which substring_copy answers with "".
    case FN_LEFT: text = substring_copy(s, 0, static_cast<long long>(double_to_int(y)) - 1); break;
    case FN_RIGHT: {
      const long long length = static_cast<long long>(std::strlen(s));
      // For "hello" and 2 the range is 3..4, "lo". A count above the length gives a negative
      // start, which is clipped to the whole text.
      text = substring_copy(s, length - double_to_int(y), length - 1);
      break;
    }
    case FN_MID2: {
      const long long start = static_cast<long long>(double_to_int(y)) - 1;
      text = substring_copy(s, start, static_cast<long long>(std::strlen(s)) - 1);
      break;
    }
    case FN_MID: {
      const long long start = static_cast<long long>(double_to_int(y)) - 1;
      // The end is counted from the unclipped start: "hello", 2, 3 is 1..3, "ell", but position 0
      // with length 3 is -1..1, which clips to "he".
      text = substring_copy(s, start, start + double_to_int(number_of(a[2])) - 1);
      break;
    }
    // These three work on the bits of the converted integers: for 6 and 3 they give 2, 7 and 5.
    case FN_AND: number = double_to_int(x) & double_to_int(y); break;
    case FN_OR: number = double_to_int(x) | double_to_int(y); break;
    case FN_EOR: number = double_to_int(x) ^ double_to_int(y); break;
    case FN_INSTR: number = instr(s, t); break;
    case FN_INSTR2: number = instr_from(s, t, number_of(a[2])); break;
    case FN_RINSTR: number = rinstr(s, t); break;
    case FN_RINSTR2: number = rinstr_from(s, t, number_of(a[2])); break;
    // The result takes the sign of x: -7 and 3 give -7 + 6 = -1. A zero divisor gives NaN.
    case FN_MOD: number = x - y * std::trunc(x / y); break;
    case FN_MIN: number = x > y ? y : x; break;
    case FN_MAX: number = x > y ? x : y; break;
    case FN_GETBIT:
      text = read_window_bitmap(double_to_int(x), double_to_int(y),
                                double_to_int(number_of(a[2])), double_to_int(number_of(a[3])));
      break;
    case FN_GETSCREEN:
      text = console_getscreen(double_to_int(x), double_to_int(y),
                               double_to_int(number_of(a[2])), double_to_int(number_of(a[3])));
      if (!text) text = copy_text("");
      break;
    default:
      report_error(LEVEL_ERROR, "function called but not implemented");
      return;
  }
  const bool string_result = text != nullptr;
  // From this push on the operand texts may no longer be read. The entry receives the tracked text
  // itself, not another copy.
  stack_entry *e = stack_push();
  if (string_result) {
    e->type = STACK_STRING;
    e->text = text;
  } else {
    e->type = STACK_NUMBER;
    e->number = number;
  }
}

}  // namespace

// The ranges depend on ids being grouped by operand count, so a new id has to lie in the group
// that matches its operands.
int function_operand_count(int id) {
  if (id < 0 || id > FN_GETSCREEN) return -1;
  if (id <= 3) return 0;
  if (id <= 43) return 1;
  if (id <= 60) return 2;
  if (id <= 65) return 3;
  return 4;
}

// The id is not checked until the command runs. Null is passed on when no command was appended.
command *emit_function(int id) {
  command *cmd = append_command(FUNCTION);
  if (cmd) cmd->args = id;
  return cmd;
}

char *substring_copy(const char *text, long long start, long long end) {
  if (!text) text = "";
  const long long length = static_cast<long long>(std::strlen(text));
  // Disjoint ranges must be refused before the clipping below, which then guarantees 0 <= start <=
  // end < length. An empty text has last index -1, so a start of 0 is already past it.
  if (end < start || end < 0 || start > length - 1) return copy_text("");
  if (start < 0) start = 0;
  if (end > length - 1) end = length - 1;
  return copy_text_n(text + start, static_cast<size_t>(end - start + 1));
}

// Restores the state kept by the setting, data and system parts; the random generator is left
// running and is seeded in init_functions alone.
void reset_functions(void) {
  reset_settings();
  reset_data();
  reset_system_output();
}

void init_functions(void) {
  gk_srand(static_cast<unsigned int>(std::time(nullptr)));
}

// Only FUNCTION is handled in this source; the three calls after it register the commands of the
// other function sources.
void install_function_commands(void) {
  install_command_handler(FUNCTION, do_function);
  install_text_commands();
  install_setting_commands();
  install_data_commands();
}
