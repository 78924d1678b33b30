// Console operations: clear screen, print at, colour, putscreen, inkey$ and
// getscreen$.
//
// This process has no console: clear screen switches to console mode with a
// console of 0 by 0 cells, so every cell lies outside it. The commands keep their
// operand checks and messages; nothing is drawn and no key ever arrives, so no
// operation waits.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include <utility>

#include "Common/kitbasic/graphic.h"
#include "Common/kitbasic/io.h"
#include "Common/kitbasic/main1.h"
#include "Common/kitbasic/symbol.h"
#include "Common/kitbasic/tracker.h"

int console_mode = 0;
int console_width = 0;
int console_height = 0;

namespace {

// A getscreen$ text of more cells than this is refused (a script's corners could
// otherwise ask for gigabytes).
constexpr long long MAX_SCREEN_CELLS = 1000000;

const char *const need_clear_screen = "need to call 'clear screen' first";

void do_clearscr(command *) {
  // The size query finds no console: 0 by 0.
  console_mode = 1;
}

void do_move(command *) {
  stack_pop(STACK_NUMBER);  // y
  stack_pop(STACK_NUMBER);  // x
  if (!console_mode) report_error(LEVEL_ERROR, need_clear_screen);
}

void do_colour(command *cmd) {
  const char *background = nullptr;
  const char *foreground = nullptr;
  if (cmd->args == 3) background = pop_string_operand();
  if (cmd->args >= 2) foreground = pop_string_operand();
  if (cmd->args == 0) return;
  if (!console_mode) {
    report_error(LEVEL_ERROR, need_clear_screen);
    return;
  }
  if (foreground && colour_index(foreground) < 0) {
    report_errorf(LEVEL_ERROR, "unknown foreground colour: '%s'", foreground);
    return;
  }
  if (background && colour_index(background) < 0)
    report_errorf(LEVEL_ERROR, "unknown background colour: '%s'", background);
}

// "%d,%d:" at the start of a screen text: width and height.
bool parse_screen_size(const char *text, long *width, long *height) {
  char *end = nullptr;
  *width = std::strtol(text, &end, 10);
  if (end == text || *end != ',') return false;
  const char *p = end + 1;
  *height = std::strtol(p, &end, 10);
  return end != p && *end == ':';
}

void do_putchar(command *) {
  stack_pop(STACK_NUMBER);  // y
  stack_pop(STACK_NUMBER);  // x
  long width = 0, height = 0;
  if (!parse_screen_size(pop_string_operand(), &width, &height))
    report_error(LEVEL_ERROR, "illegal screen string");
  // Every cell lies outside the console and is passed over.
}

}  // namespace

int colour_index(const char *name) {
  static const struct { const char *name; int index; } names[] = {
      {"black", 0}, {"bla", 0}, {"white", 1}, {"whi", 1}, {"red", 2},
      {"blue", 3}, {"blu", 3}, {"green", 4}, {"gre", 4}, {"yellow", 5},
      {"yel", 5}, {"cyan", 6}, {"cya", 6}, {"magenta", 7}, {"mag", 7}};
  if (!name) return -1;
  for (const auto &n : names)
    if (strcasecmp(n.name, name) == 0) return n.index;
  return -1;
}

const char *console_inkey(double seconds) {
  if (!console_mode) {
    report_error(LEVEL_ERROR, need_clear_screen);
    return "";
  }
  if (seconds >= 0 && seconds < 0.01) seconds = 0.01;
  // Only the graphics window delivers keys; without it none ever comes.
  const char *key = graphic_inkey(seconds);
  return key ? key : "";
}

char *console_getscreen(int x1, int y1, int x2, int y2) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  const long long width = static_cast<long long>(x2) - x1 + 1;
  const long long height = static_cast<long long>(y2) - y1 + 1;
  if (width * height > MAX_SCREEN_CELLS) {
    report_error(LEVEL_ERROR, "illegal screen area");
    return nullptr;
  }
  char head[48];
  const int head_length = std::snprintf(head, sizeof head, "%lld,%lld:", width, height);
  static const char outside[] = " blbl";
  const size_t cell = sizeof outside - 1;
  const size_t size = static_cast<size_t>(head_length) + static_cast<size_t>(width * height) * cell;
  char *text = static_cast<char *>(tracked_alloc(size + 1));
  std::memcpy(text, head, static_cast<size_t>(head_length));
  char *p = text + head_length;
  for (long long i = 0; i < width * height; ++i, p += cell) std::memcpy(p, outside, cell);
  // The last byte (the separator after the last cell) goes.
  text[size > 0 ? size - 1 : 0] = '\0';
  return text;
}

command *emit_colour(int args) {
  command *cmd = append_command(COLOUR);
  if (cmd) cmd->args = args;
  return cmd;
}

void install_console_commands(void) {
  install_command_handler(CLEARSCR, do_clearscr);
  install_command_handler(MOVE, do_move);
  install_command_handler(COLOUR, do_colour);
  install_command_handler(PUTCHAR, do_putchar);
}
