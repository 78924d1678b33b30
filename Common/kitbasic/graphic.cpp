/*
 * Carries out a script's drawing commands. A handler takes its arguments off the interpreter's
 * stack, moves coordinates by the window origin into window pixels, and passes them to the device
 * functions, which paint the window's picture and, while a document is open, the paper. The flags
 * and the current curve kept here last across commands, so font, geometry and printer are prepared
 * on first need. install_graphic_commands has to run before a script can reach the handlers, and
 * graphic_end_run releases the devices when the run is over.
 */
#include "Common/kitbasic/graphic.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <utility>

#include "Common/kitbasic/function.h"
#include "Common/kitbasic/graphic_device.h"
#include "Common/kitbasic/io.h"
#include "Common/kitbasic/kithost.h"
#include "Common/kitbasic/main1.h"
#include "Common/kitbasic/symbol.h"
#include "Common/kitbasic/tracker.h"

namespace {

constexpr char DEFAULT_FONT[] = "swiss13";
constexpr size_t SETTING_SIZE = 81;  // registry texts of at most 80 bytes
// getbit$ and putbit refuse bitmaps of more pixels than this (a script's corners or
// header could otherwise ask for gigabytes).
constexpr long long MAX_BITMAP_PIXELS = 16LL * 1024 * 1024;
constexpr size_t KEY_TEXT_SIZE = 64;

const char *const no_window = "Got no window to draw";

// Once-flags and state of a run.
bool screen_font_made = false;
bool printer_set_up = false;
// Set by read_font_name and used again by do_openprn, so the paper gets the same family as the
// window.
int font_family = FAMILY_SWISS;
bool geometry_read = false;
int window_x = 30, window_y = 30;
// The current point of line and curve, and the start of the current curve.
bool have_point = false, have_start = false;
// Kept in window pixels, after the origin was applied; a later change of origin does not move a
// curve already begun.
int point_x = 0, point_y = 0, start_x = 0, start_y = 0;
// Handed out by graphic_inkey without a copy; the next call overwrites it.
char key_text[KEY_TEXT_SIZE];
void (*end_hook)(void *) = nullptr;
void *end_hook_context = nullptr;

// The handlers ask this before they pop or draw anything. It has already reported the error when
// it returns true, so they just return.
bool refused(void) {
  if (!kithost::SandboxActive()) return false;
  report_error(LEVEL_ERROR, "graphics are not available in templates");
  return true;
}

// Takes a script's x to a window column. In a window 400 wide, x = 10 becomes 210 with 'c' and 390
// with 'r'; any other letter leaves it alone.
double transform_x(double x) {
  switch (window_origin[0]) {
    case 'c': return x + window_width / 2;
    case 'r': return window_width - x;
    default: return x;
  }
}

// The same for rows. In a window 300 high with 'b', y = 1 becomes 299, the last visible row, and
// larger values climb from there.
double transform_y(double y) {
  switch (window_origin[1]) {
    case 'c': return y + window_height / 2;
    case 'b': return window_height - y;
    default: return y;
  }
}

// Arguments come off the stack in reverse, so callers pop y before x. Rounding to int follows the
// shift, which lets the origin work on the unrounded value.
int pop_x(void) { return double_to_int(transform_x(stack_pop(STACK_NUMBER)->number)); }
int pop_y(void) { return double_to_int(transform_y(stack_pop(STACK_NUMBER)->number)); }

// Every drawing command needs the window; a printer that cannot be prepared is an Error.
bool need_window(void) {
  if (graphic_window_open()) return true;
  report_error(LEVEL_ERROR, no_window);
  return false;
}

// The device functions return false when the printer refused its pen, brush or font. The window's
// picture has been drawn by then, so this adds only the error.
void printer_check(bool prepared) {
  if (!prepared) report_error(LEVEL_ERROR, "could not prepare printer");
}

// Accepts null. The cast to unsigned char is needed because tolower is undefined for negative char
// values.
void lower(char *text) {
  for (char *p = text; p && *p; ++p) *p = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
}

// Reads the font name into the family and the height ("swiss13"); the height is 13
// without digits.
void read_font_name(const char *name) {
  font_height = 13;
  char letters[SETTING_SIZE];
  size_t n = 0;
  // Stops at the first digit and keeps one byte for the terminator: "swiss13" leaves "swiss" in
  // letters and n at 5, where the height is read from.
  while (name[n] && !std::isdigit(static_cast<unsigned char>(name[n])) && n + 1 < sizeof letters) {
    letters[n] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[n])));
    ++n;
  }
  letters[n] = '\0';
  static const struct { const char *name; int family; } families[] = {
      {"decorative", FAMILY_DECORATIVE}, {"dontcare", FAMILY_DONTCARE}, {"modern", FAMILY_MODERN},
      {"roman", FAMILY_ROMAN}, {"script", FAMILY_SCRIPT}, {"swiss", FAMILY_SWISS}};
  // -1 marks a name not found in the table, so no FAMILY_ constant may be negative.
  font_family = -1;
  for (const auto &f : families)
    if (std::strcmp(letters, f.name) == 0) font_family = f.family;
  if (font_family < 0) {
    report_errorf(LEVEL_WARNING, "Don't know font '%s' using 'swiss' instead", letters);
    font_family = FAMILY_SWISS;
  }
  int height = 0;
  if (std::sscanf(name + n, "%d", &height) == 1) font_height = height;
}

void read_geometry(void) {
  // Set before the lookup, so a missing setting is not searched for again until reset_graphic.
  geometry_read = true;
  window_x = window_y = 30;
  char text[SETTING_SIZE];
  if (!read_graphic_setting("geometry", text, sizeof text)) return;
  int w = 0, h = 0, x = 0, y = 0;
  char end = 0;
  // Accepts "400x300+50+60", "+50+60" and "50+60", each giving 50 and 60; the size in the first
  // form is dropped. The %c in the shorter forms catches trailing text: it raises the count to 3
  // and the match fails. Values from a failed attempt never reach window_x and window_y.
  if (std::sscanf(text, "%ix%i+%i+%i", &w, &h, &x, &y) == 4 || std::sscanf(text, "+%i+%i%c", &x, &y, &end) == 2 ||
      std::sscanf(text, "%i+%i%c", &x, &y, &end) == 2) {
    window_x = x;
    window_y = y;
  }
}

// ---- Commands ------------------------------------------------------------------

void do_openwin(command *cmd) {
  if (refused()) return;
  if (graphic_window_open()) {
    report_error(LEVEL_WARNING, "Window already open");
    return;
  }
  if (cmd->args == 1) {
    // Copied before the old name is freed, so window_font_name never points at released memory.
    // The copy belongs to that variable until the next name replaces it.
    char *name = copy_text(static_cast<const char *>(stack_pop(STACK_STRING)->text));
    tracked_free(window_font_name);
    window_font_name = name;
  }
  // Width was pushed before height, so height comes off first.
  window_height = double_to_int(stack_pop(STACK_NUMBER)->number);
  window_width = double_to_int(stack_pop(STACK_NUMBER)->number);
  if (window_height < 1) {
    report_error(LEVEL_ERROR, "winheight less than 1 pixel");
    return;
  }
  if (window_width < 1) {
    report_error(LEVEL_ERROR, "winwidth less than 1 pixel");
    return;
  }
  // One font serves all windows of a run. The flag is set only on success, so a failed attempt is
  // repeated by the next open window.
  if (!screen_font_made) {
    char setting[SETTING_SIZE];
    const char *name = window_font_name;
    // The command's own name wins, then the registry's, then the default. The buffer is declared
    // outside this line because name may point into it.
    if (!name) name = read_graphic_setting("font", setting, sizeof setting) ? setting : DEFAULT_FONT;
    char *copy = copy_text(name);
    read_font_name(copy);
    if (!create_screen_font(font_family, font_height)) {
      report_errorf(LEVEL_ERROR, "Could not create font '%s' for screen", copy);
      tracked_free(copy);
      return;
    }
    tracked_free(copy);
    screen_font_made = true;
  }
  if (!geometry_read) read_geometry();
  const char *program = library_list && library_list->name ? library_list->name : "kitbasic";
  char title[NAME_BUFFER_SIZE];
  std::snprintf(title, sizeof title, "%s - Grafic Window", program);
  have_point = have_start = false;
  // The screen font has to exist by now, since open_graphic_window selects it into the new
  // picture. The call returns once the window's thread has reported success or failure.
  switch (open_graphic_window(window_width, window_height, window_x, window_y, title)) {
    case WINDOW_OPENED: break;
    case WINDOW_NO_THREAD: report_error(LEVEL_ERROR, "can't create thread for window"); break;
    default: report_error(LEVEL_ERROR, "can't create window"); break;
  }
}

// Closing or clearing without a window is just a warning, while drawing without one is an error.
// The font survives closing and serves the next window.
void do_closewin(command *) {
  if (refused()) return;
  if (!graphic_window_open()) {
    report_error(LEVEL_WARNING, "Got no window to close");
    return;
  }
  close_graphic_window();
}

void do_clearwin(command *) {
  if (refused()) return;
  if (!graphic_window_open()) {
    report_error(LEVEL_WARNING, "Got no window to clear");
    return;
  }
  // While a document is open this also ends the printed page and starts a new one.
  device_clear_window();
}

void do_moveorigin(command *) {
  if (refused()) return;
  set_window_origin(static_cast<char *>(stack_pop(STACK_STRING)->text));
}

// Bit 0 of the tag means drawing in the background colour. The coordinates are popped before the
// window is checked, so a failing command leaves none of them on the stack.
void do_dot(command *cmd) {
  if (refused()) return;
  const int y = pop_y();
  const int x = pop_x();
  if (need_window()) printer_check(device_dot(x, y, cmd->tag & 1));
}

// A line from the current point (or the given start) to (x, y).
void line_to(int x1, int y1, int x2, int y2, bool clear) {
  printer_check(device_line(x1, y1, x2, y2, clear));
  // The start is taken from the first segment and then kept, so that close curve finds its way
  // back however many segments follow.
  if (!have_start) {
    start_x = x1;
    start_y = y1;
    have_start = true;
  }
  point_x = x2;
  point_y = y2;
  have_point = true;
}

// The number of arguments picks the form: -1 begins a new curve, 0 closes the current one, 1 goes
// on to a point, anything else gives both ends. Points (10,10), (50,10), (50,40) and then a close
// draw two segments and a third from (50,40) back to (10,10).
void do_line(command *cmd) {
  if (refused()) return;
  const bool clear = cmd->tag & 1;
  switch (cmd->args) {
    case -1:
      have_point = have_start = false;
      return;
    case 0:
      if (!need_window()) return;
      if (have_point && have_start) {
        printer_check(device_line(point_x, point_y, start_x, start_y, clear));
        have_point = have_start = false;
      }
      return;
    case 1: {
      const int y = pop_y();
      const int x = pop_x();
      if (!need_window()) return;
      // The first point of a curve draws nothing; it becomes both the start and the current point.
      if (!have_point) {
        point_x = start_x = x;
        point_y = start_y = y;
        have_point = have_start = true;
        return;
      }
      line_to(point_x, point_y, x, y, clear);
      return;
    }
    default: {
      const int y2 = pop_y();
      const int x2 = pop_x();
      const int y1 = pop_y();
      const int x1 = pop_x();
      if (need_window()) line_to(x1, y1, x2, y2, clear);
      return;
    }
  }
}

// Bit 1 of the tag asks for a filled shape, here and in do_rectangle; bit 0 again means clearing.
void do_circle(command *cmd) {
  if (refused()) return;
  const int r = double_to_int(stack_pop(STACK_NUMBER)->number);
  const int y = pop_y();
  const int x = pop_x();
  if (need_window()) printer_check(device_circle(x, y, r, cmd->tag & 1, cmd->tag & 2));
}

void do_rectangle(command *cmd) {
  if (refused()) return;
  int y2 = pop_y();
  int x2 = pop_x();
  int y1 = pop_y();
  int x1 = pop_x();
  // An origin at the right or bottom reverses the order of the corners, and device_rectangle
  // extends the second corner by one pixel, so it must be the larger.
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  if (need_window()) printer_check(device_rectangle(x1, y1, x2, y2, cmd->tag & 1, cmd->tag & 2));
}

void do_text(command *cmd) {
  if (refused()) return;
  // Starts from the alignment in force; a given one replaces it for this command alone.
  char align[3] = {text_alignment[0], text_alignment[1], 0};
  if (cmd->args == 1) {
    char *given = static_cast<char *>(stack_pop(STACK_STRING)->text);
    if (!given || !check_text_alignment(given)) return;
    align[0] = given[0];
    align[1] = given[1];
  }
  const char *text = static_cast<const char *>(stack_pop(STACK_STRING)->text);
  const int y = pop_y();
  const int x = pop_x();
  if (need_window()) printer_check(device_text(x, y, text ? text : "", align[0], align[1], font_height));
}

// The bit of a putbit mode for bitmap bit b over screen bit s.
int combine(const char *mode, int b, int s) {
  // Both bits are 0 or 1, and so is the result. With b = 1 and s = 1, "xor", "nand" and "clear"
  // give 0; with b = 0, "clear" keeps s. An unknown mode would act as replace, which is why
  // do_putbit checks the name first.
  if (!std::strcmp(mode, "and")) return b & s;
  if (!std::strcmp(mode, "or")) return b | s;
  if (!std::strcmp(mode, "xor")) return b ^ s;
  if (!std::strcmp(mode, "nand")) return !(b & s);
  if (!std::strcmp(mode, "1")) return 1;
  if (!std::strcmp(mode, "0")) return 0;
  if (!std::strcmp(mode, "clear")) return s & !b;
  return b;  // replace
}

// Correct only for the lower-case hexadecimal digits that parse_bitmap has let through: 'c' gives
// 12.
int hex_value(char c) { return c <= '9' ? c - '0' : c - 'a' + 10; }

// "%d,%d:" and hexadecimal digits, enough of them for every pixel; lowered in place.
bool parse_bitmap(char *text, long long *width, long long *height, const char **digits) {
  if (!text) return false;
  char *end = nullptr;
  const long long w = std::strtoll(text, &end, 10);
  if (end == text || *end != ',') return false;
  char *p = end + 1;
  const long long h = std::strtoll(p, &end, 10);
  if (end == p || *end != ':' || w < 0 || h < 0) return false;
  // The sides are tested singly first, so their product stays far below the range of long long. A
  // number too long for strtoll comes back as its largest value and fails here as well.
  if (w > MAX_BITMAP_PIXELS || h > MAX_BITMAP_PIXELS || w * h > MAX_BITMAP_PIXELS) return false;
  // The digits stay inside the given text, so they are valid only as long as that text is.
  char *d = end + 1;
  size_t count = 0;
  for (char *q = d; *q; ++q, ++count) {
    *q = static_cast<char>(std::tolower(static_cast<unsigned char>(*q)));
    if (!std::isxdigit(static_cast<unsigned char>(*q))) return false;
  }
  // One digit holds four pixels, rounded up: 5 by 3 is 15 pixels and needs 4 digits. Surplus
  // digits are accepted and ignored.
  if (static_cast<long long>(count) < (w * h + 3) / 4) return false;
  *width = w;
  *height = h;
  *digits = d;
  return true;
}

void do_putbit(command *) {
  if (refused()) return;
  char *mode = static_cast<char *>(stack_pop(STACK_STRING)->text);
  if (graphics_printing_to_file) {
    report_error(LEVEL_ERROR, "Cannot bitblit to printer");
    return;
  }
  if (!need_window()) return;
  lower(mode);
  static const char *const modes[] = {"replace", "rep", "and", "or", "xor", "nand", "1", "0", "clear"};
  bool known = false;
  for (const char *m : modes) known = known || (mode && std::strcmp(mode, m) == 0);
  if (!known) {
    report_errorf(LEVEL_ERROR, "Invalid mode for bitblit: '%s'", mode ? mode : "");
    return;
  }
  const int y = pop_y();
  const int x = pop_x();
  char *text = static_cast<char *>(stack_pop(STACK_STRING)->text);
  long long w = 0, h = 0;
  const char *digits = nullptr;
  if (!parse_bitmap(text, &w, &h, &digits)) {
    report_error(LEVEL_ERROR, "Invalid bitmap");
    return;
  }
  // Wholly outside the window: nothing to do.
  if (x >= window_width || y >= window_height || x + w <= 0 || y + h <= 0) return;
  // Clips the bitmap to the window, with exclusive ends. For x = -3 and a width of 8 in a window
  // 100 wide, x0 is 3 and x1 is 8, so columns 3 to 7 land on pixels 0 to 4.
  const long long x0 = x < 0 ? -x : 0, y0 = y < 0 ? -y : 0;
  const long long x1 = std::min<long long>(w, static_cast<long long>(window_width) - x);
  const long long y1 = std::min<long long>(h, static_cast<long long>(window_height) - y);
  // Held over the whole bitmap so that painting never shows half of it. The pixel functions lock
  // again, which works because the lock is recursive.
  device_lock();
  for (long long row = y0; row < y1; ++row)
    for (long long column = x0; column < x1; ++column) {
      // Pixels are numbered row after row without padding, and the lowest bit of a digit comes
      // first. At width 5, row 1 and column 1 give i = 6, which is bit 2 of digits[1].
      const long long i = row * w + column;
      const int b = (hex_value(digits[i / 4]) >> (i % 4)) & 1;
      const int px = static_cast<int>(x + column), py = static_cast<int>(y + row);
      device_set_pixel(px, py, combine(mode, b, device_pixel(px, py)));
    }
  device_unlock();
  device_show(static_cast<int>(x + x0), static_cast<int>(y + y0), static_cast<int>(x + x1 - 1),
              static_cast<int>(y + y1 - 1));
}

// Writes the rectangle between two corners in the form parse_bitmap reads: eight pixels in a row
// with the first and sixth black give "8,1:12". Failures return an empty text, never null.
char *read_bitmap(int x1, int y1, int x2, int y2) {
  if (refused()) return copy_text("");
  if (!graphic_window_open()) {
    report_error(LEVEL_ERROR, no_window);
    return copy_text("");
  }
  x1 = double_to_int(transform_x(x1));
  x2 = double_to_int(transform_x(x2));
  y1 = double_to_int(transform_y(y1));
  y2 = double_to_int(transform_y(y2));
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  // Both corners belong to the area, so columns 3 to 7 make a width of 5.
  const long long w = static_cast<long long>(x2) - x1 + 1, h = static_cast<long long>(y2) - y1 + 1;
  if (w * h > MAX_BITMAP_PIXELS) {
    report_error(LEVEL_ERROR, "Invalid bitmap");
    return copy_text("");
  }
  char head[48];
  const int head_length = std::snprintf(head, sizeof head, "%lld,%lld:", w, h);
  const size_t digits = static_cast<size_t>((w * h + 3) / 4);
  char *text = static_cast<char *>(tracked_alloc(static_cast<size_t>(head_length) + digits + 1));
  std::memcpy(text, head, static_cast<size_t>(head_length));
  char *out = text + head_length;
  // The places first collect raw values from 0 to 15, so they must start at zero; the digits
  // replace them after the lock is released. Pixels outside the window read as 0.
  std::memset(out, 0, digits);
  device_lock();
  for (long long row = 0; row < h; ++row)
    for (long long column = 0; column < w; ++column) {
      const long long i = row * w + column;
      if (device_pixel(static_cast<int>(x1 + column), static_cast<int>(y1 + row)))
        out[i / 4] = static_cast<char>(out[i / 4] | (1 << (i % 4)));
    }
  device_unlock();
  for (size_t i = 0; i < digits; ++i) out[i] = "0123456789abcdef"[static_cast<int>(out[i])];
  out[digits] = '\0';
  return text;
}

void do_openprn(command *cmd) {
  if (refused()) return;
  char *file = nullptr;
  if (cmd->args == 1) file = copy_text(static_cast<const char *>(stack_pop(STACK_STRING)->text));
  // Prepared once per run, so the scale comes from the window size at the first successful open
  // printer.
  if (!printer_set_up) {
    switch (setup_printer(window_width, window_height, font_family, font_height)) {
      case PRINTER_OK: printer_set_up = true; break;
      case PRINTER_NO_FONT: report_error(LEVEL_ERROR, "Could not create font for printer"); break;
      default: report_error(LEVEL_ERROR, "Couldn't get handle for printer"); break;
    }
    if (!printer_set_up) {
      tracked_free(file);
      return;
    }
  }
  if (start_printing(file) != PRINTER_OK) {
    report_error(LEVEL_ERROR, "Couldn't start printing");
  } else if (file) {
    // Set for output to a file alone; do_putbit refuses to work while it is set.
    graphics_printing_to_file = 1;
  }
  tracked_free(file);
}

void do_closeprn(command *) {
  if (refused()) return;
  // Asked before end_printing, which clears the state. Closing without an open document stays
  // silent.
  const bool was_printing = printing();
  const bool ok = end_printing();
  graphics_printing_to_file = 0;
  if (was_printing && !ok) report_error(LEVEL_ERROR, "Couldn't finish printing");
}

}  // namespace

const char *graphic_inkey(double seconds) {
  if (!graphic_window_open()) return nullptr;
  // The last mouse state goes in and comes back, so a key or a timeout leaves it unchanged.
  int mouse[4] = {mouse_x, mouse_y, mouse_button, mouse_modifiers};
  // Emptied first, so a wait that brings no event returns an empty text; null is kept for the
  // missing window.
  key_text[0] = '\0';
  next_window_event(key_text, sizeof key_text, seconds, [] { return stop_check(); }, mouse);
  mouse_x = mouse[0];
  mouse_y = mouse[1];
  mouse_button = mouse[2];
  mouse_modifiers = mouse[3];
  return key_text;
}

unsigned long graphic_window_id(void) { return graphic_window_handle(); }
int graphic_pixel(int x, int y) { return device_pixel(x, y); }

// Also takes away the bitmap reader, so install_graphic_commands has to be called again before
// getbit$ works. The end hook is kept.
void reset_graphic(void) {
  release_graphic_devices();
  screen_font_made = printer_set_up = geometry_read = false;
  font_family = FAMILY_SWISS;
  window_x = window_y = 30;
  have_point = have_start = false;
  key_text[0] = '\0';
  set_bitmap_reader(nullptr);
}

// The context is stored as given and passed back untouched; a null hook turns the call off.
void set_graphic_end_hook(void (*hook)(void *), void *context) {
  end_hook = hook;
  end_hook_context = context;
}

void graphic_end_run(void) {
  // Runs before the release, while the window and its picture can still be examined.
  if (end_hook) end_hook(end_hook_context);
  release_graphic_devices();
  screen_font_made = printer_set_up = false;
  graphics_printing_to_file = 0;
}

void install_graphic_commands(void) {
  install_command_handler(OPENWIN, do_openwin);
  install_command_handler(CLOSEWIN, do_closewin);
  install_command_handler(CLEARWIN, do_clearwin);
  install_command_handler(MOVEORIGIN, do_moveorigin);
  install_command_handler(DOT, do_dot);
  install_command_handler(LINE, do_line);
  install_command_handler(CIRCLE, do_circle);
  install_command_handler(RECT, do_rectangle);
  install_command_handler(TEXT, do_text);
  install_command_handler(PUTBIT, do_putbit);
  install_command_handler(OPENPRN, do_openprn);
  install_command_handler(CLOSEPRN, do_closeprn);
  set_bitmap_reader(read_bitmap);
}
