// input and line input, the input prompt, and the escapes of string literals.
#include <cstring>

#include "Common/kitbasic/io.h"
#include "Common/kitbasic/kithost.h"
#include "Common/kitbasic/main1.h"
#include "Common/kitbasic/symbol.h"
#include "platform/crt/numtext.h"

namespace {

constexpr size_t MAX_ITEM = INPUT_LINE_SIZE - 1;  // bytes one input item takes

// The current line of the standard input and the read position in it.
char line_buffer[INPUT_LINE_SIZE];
size_t line_length = 0;
size_t line_position = 0;
char item_buffer[INPUT_LINE_SIZE];

bool reading_standard_input() {
  return current_input && current_input == standard_input_file();
}

bool line_used_up() { return line_position >= line_length; }

// Reads the next line of the standard input; a line ending in CR LF ends in LF.
// At the end of the input (or when there is none) the line is empty.
void read_line() {
  line_position = line_length = 0;
  FILE *in = standard_input_file();
  if (!in || !std::fgets(line_buffer, sizeof line_buffer, in)) {
    line_buffer[0] = '\0';
    return;
  }
  line_length = std::strlen(line_buffer);
  if (line_length >= 2 && line_buffer[line_length - 2] == '\r' &&
      line_buffer[line_length - 1] == '\n') {
    line_buffer[line_length - 2] = '\n';
    line_buffer[--line_length] = '\0';
  }
  printed_since_input = 0;
}

// The next byte of the current input, or EOF. A line read for this byte that is
// empty ends the input there (nothing is read again in the same call).
int raw_byte() {
  if (reading_standard_input()) {
    if (line_used_up()) read_line();
    if (line_used_up()) return EOF;
    return static_cast<unsigned char>(line_buffer[line_position++]);
  }
  if (!current_input) return EOF;
  return std::getc(current_input);
}

void put_back(int c) {
  if (reading_standard_input()) {
    if (line_position > 0) --line_position;
  } else if (current_input) {
    std::ungetc(c, current_input);
  }
}

// The next byte of the item: 0 at a line feed or at the end of the input. Control
// characters other than tab are passed over unless the script asked for them.
int next_byte() {
  while (true) {
    const int c = raw_byte();
    if (c == EOF || c == '\n') return 0;
    const bool control = c < 32 || c == 127;
    if (control && c != '\t' && !read_controls) continue;
    return c;
  }
}

bool is_blank(int c) { return c == ' ' || c == '\t'; }

size_t read_token() {
  size_t n = 0;
  int c = next_byte();
  while (is_blank(c)) c = next_byte();
  while (c && !is_blank(c) && n < MAX_ITEM) {
    item_buffer[n++] = static_cast<char>(c);
    c = next_byte();
  }
  // Blanks after the item are passed over, so the next item starts at its text.
  while (is_blank(c)) c = next_byte();
  if (c) put_back(c);
  return n;
}

size_t read_whole_line() {
  size_t n = 0;
  int c = next_byte();
  while (c && n < MAX_ITEM) {
    item_buffer[n++] = static_cast<char>(c);
    c = next_byte();
  }
  if (c) put_back(c);
  return n;
}

void do_read(command *cmd) {
  size_t n = 0;
  if (reading_standard_input() && kithost::SandboxActive()) {
    // It would wait for the program's own input, which nobody types.
    report_error(LEVEL_ERROR, "input from the standard input is not allowed for this script");
  } else if (check_current_stream()) {
    n = cmd->args ? read_whole_line() : read_token();
  }
  item_buffer[n] = '\0';
  if (cmd->tag == 's') {
    stack_push_string(item_buffer);
  } else {
    double value = 0;
    gk::crt::ParseDecimalPrefix(item_buffer, n, &value);
    stack_push_number(value);
  }
}

void do_prompt(command *) {
  if (kithost::SandboxActive()) return;
  if (reading_standard_input() && line_used_up() && !printed_since_input) print_text("?");
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

void reset_input_buffer(void) {
  line_length = line_position = 0;
  line_buffer[0] = item_buffer[0] = '\0';
}

void process_escapes(char *text) {
  if (!text) return;
  char *out = text;
  const char *in = text;
  while (*in) {
    if (in[0] != '\\' || in[1] == '\0') {
      *out++ = *in++;
      continue;
    }
    const char c = in[1];
    in += 2;
    switch (c) {
      case '"': case '\'': case '?': case '\\': *out++ = c; break;
      case 'a': *out++ = '\a'; break;
      case 'b': *out++ = '\b'; break;
      case 'f': *out++ = '\f'; break;
      case 'n': *out++ = '\n'; break;
      case 'r': *out++ = '\r'; break;
      case 't': *out++ = '\t'; break;
      case 'v': *out++ = '\v'; break;
      case 'x': {
        int value = 0;
        for (int digits = 0; digits < 2 && hex_value(*in) >= 0; ++digits)
          value = value * 16 + hex_value(*in++);
        // A zero byte ends the text.
        if (value == 0) {
          *out = '\0';
          return;
        }
        *out++ = static_cast<char>(value);
        break;
      }
      default:
        *out++ = '\\';
        *out++ = c;
        break;
    }
  }
  *out = '\0';
}

command *emit_input(int tag, int args) {
  command *cmd = append_command(READ);
  if (cmd) {
    cmd->tag = tag;
    cmd->args = args;
  }
  return cmd;
}

void install_input_commands(void) {
  install_command_handler(READ, do_read);
  install_command_handler(PROMPT, do_prompt);
}
