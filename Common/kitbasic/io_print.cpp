// Print items, the output path and the number formats of `print using` and str$.
#include <climits>
#include <cmath>
#include <cstring>
#include <string>

#include "Common/kitbasic/io.h"
#include "Common/kitbasic/main1.h"
#include "Common/kitbasic/symbol.h"
#include "platform/crt/numtext.h"

namespace {

int last_item = 0;  // tag of the previous print item

bool item_is_number(int tag) { return tag == 'd' || tag == 'u' || tag == 'U'; }

bool at_line_printer() {
  const int lp = line_printer_stream();
  return lp > 0 && current_stream_number() == -lp;
}

// A single conversion: "%" flags, then width.precision, width., .precision or
// width, then one of f e E g G.
bool format_percent(double value, const char *format, char *out, size_t capacity) {
  gk::crt::FloatFormat f;
  if (!gk::crt::ParseFloatFormat(format, &f)) return false;
  if (!f.hasWidth && !f.hasPrecision) return false;  // "%g", "%.f"
  const std::string text = gk::crt::FormatFloat(value, f);
  if (text.size() + 1 > capacity) return false;
  std::memcpy(out, text.c_str(), text.size() + 1);
  return true;
}

bool format_picture(double value, const char *picture, const char *separators, char *out,
                    size_t capacity) {
  const size_t len = std::strlen(picture);
  if (len + 1 > capacity) return false;
  size_t dot = len;
  for (size_t i = 0; i < len; ++i) {
    const char c = picture[i];
    if (c != '#' && c != ',' && c != '.') return false;
    if (c == '.') {
      if (dot != len) return false;  // a second point
      dot = i;
    } else if (c == ',' && dot != len) {
      return false;  // a separator among the decimals
    }
  }
  int decimals = 0;
  for (size_t i = dot + 1; i < len; ++i) decimals += picture[i] == '#';

  const double half = 0.5 * std::pow(10.0, -decimals);
  double magnitude = std::fabs(value);
  const bool negative = value < 0 && magnitude >= half;
  std::memcpy(out, picture, len + 1);
  magnitude += half;
  // A whole part beyond the 32-bit range cannot be laid out; like digits that do
  // not fit, the picture then stands as it is.
  if (!(magnitude < 2147483648.0)) return true;
  long whole = static_cast<long>(std::floor(magnitude));
  double fraction = magnitude - static_cast<double>(whole);

  char digits[16];
  int count = 0;
  for (long w = whole; w > 0; w /= 10) digits[count++] = static_cast<char>('0' + w % 10);
  int used = 0;
  long pos = static_cast<long>(dot) - 1;
  long last_digit_at = -1;
  for (; pos >= 0 && used < count; --pos) {
    if (out[pos] == '#') {
      out[pos] = digits[used++];
      last_digit_at = pos;
    }  // a ',' between digits stays
  }
  if (used < count) {
    std::memcpy(out, picture, len + 1);
    return true;
  }
  if (whole == 0 && dot > 0) {
    out[dot - 1] = '0';
    last_digit_at = static_cast<long>(dot) - 1;
  }
  long fill_from = last_digit_at < 0 ? static_cast<long>(dot) - 1 : last_digit_at - 1;
  if (negative) {
    if (fill_from < 0) {
      std::memcpy(out, picture, len + 1);
      return true;
    }
    out[fill_from--] = '-';
  }
  for (long i = fill_from; i >= 0; --i) out[i] = ' ';
  for (size_t i = dot + 1; i < len; ++i) {
    fraction *= 10.0;
    int digit = static_cast<int>(fraction);
    if (digit > 9) digit = 9;
    fraction -= digit;
    out[i] = static_cast<char>('0' + digit);
  }
  if (separators && separators[0] && separators[1]) {
    size_t i = 0;
    while (i < len) {
      if (out[i] == ',') {
        out[i++] = separators[0];
        if (i < len && out[i] == '.') {
          out[i] = separators[1];
          i += 2;
        } else {
          ++i;
        }
      } else if (out[i] == '.') {
        out[i] = separators[1];
        i += 2;
      } else {
        ++i;
      }
    }
  }
  return true;
}

// A number right after a number is set apart by one space.
void print_with_space(const char *text) {
  if (!item_is_number(last_item)) {
    print_text(text);
    return;
  }
  std::string spaced = " ";
  spaced += text;
  print_text(spaced.c_str());
}

char using_text[SCRATCH_SIZE];

void do_print(command *cmd) {
  const int tag = cmd->tag;
  switch (tag) {
    case 'd': {
      const double value = stack_pop(STACK_NUMBER)->number;
      if (value == std::floor(value) && value > -2147483648.0 && value < 2147483647.0)
        print_with_space(format_scratch("%ld", static_cast<long>(value)));
      else
        print_with_space(gk::crt::FormatFloat(value, 'g').c_str());
      break;
    }
    case 's':
      print_text(pop_string_operand());
      break;
    case 't':
      print_text("\t");
      break;
    case 'n':
      print_text(at_line_printer() ? "\n\r" : "\n");
      break;
    case 'u': case 'U': {
      // Popped entries stay readable until the next push.
      const char *separators = tag == 'U' ? pop_string_operand() : nullptr;
      const char *format = pop_string_operand();
      const double value = stack_pop(STACK_NUMBER)->number;
      if (format_number_using(value, format, separators, using_text, sizeof using_text))
        print_with_space(using_text);
      else
        report_errorf(LEVEL_ERROR, "'%s' is not a valid format", format);
      break;
    }
    default:
      break;
  }
  last_item = tag;
}

}  // namespace

bool format_number_using(double value, const char *format, const char *separators,
                         char *out, size_t capacity) {
  if (!format || !out || capacity == 0) return false;
  if (format[0] == '%') return format_percent(value, format, out, capacity);
  return format_picture(value, format, separators, out, capacity);
}

void print_text(const char *text) {
  if (!text || !check_current_stream()) return;
  if (at_line_printer()) {
    active_line_printer()->write(text, std::strlen(text));
  } else if (get_output_buffer()) {
    append_output(text);
  } else if (current_output) {
    // Without a console, console mode writes to the standard output as well.
    std::fputs(text, current_output);
    std::fflush(current_output);
  }
  printed_since_input = 1;
}

command *emit_print(int tag) {
  command *cmd = append_command(PRINT);
  if (cmd) cmd->tag = tag;
  return cmd;
}

void install_print_commands(void) {
  last_item = 0;
  install_command_handler(PRINT, do_print);
}
