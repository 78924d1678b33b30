// peek and poke: the interpreter's settings, the graphics window settings, program
// arguments, the environment and single bytes of streams.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Common/kitbasic/function.h"
#include "Common/kitbasic/io.h"
#include "Common/kitbasic/kithost.h"
#include "Common/kitbasic/main1.h"
#include "Common/kitbasic/symbol.h"
#include "Common/kitbasic/tracker.h"

// Keeps the values that a script reads and changes by name through peek and poke, and reads and
// writes single bytes of streams. Pokes run as commands that pop their operands from the stack,
// while peeks are plain functions that return a number or a copied text. Keys are lowered before
// they are compared, so they match in any case. An unknown key is reported as an error, and a peek
// still returns a value then. reset_settings repeats the starting values given here, so both
// places must change together.
int window_width = 100, window_height = 100;
int font_height = 10;
// Horizontal letter first, then the vertical one. The third byte stays the terminator, because
// peek_string copies the array as a text.
char text_alignment[3] = "lb";
char window_origin[3] = "lt";
// Null stands for DEFAULT_FONT; otherwise this is a tracked copy that poke_string replaces.
char *window_font_name = nullptr;
int mouse_x = 0, mouse_y = 0, mouse_button = 0, mouse_modifiers = 0;

namespace {

constexpr char DEFAULT_FONT[] = "swiss13";
constexpr double VERSION = 2.751;

bitmap_reader installed_reader = nullptr;
std::vector<std::string> program_arguments;  // kept across runs
// Index of the argument that peek_string hands out next. It never passes the size of the list,
// which keeps the unsigned subtraction in peek_number from wrapping.
size_t next_argument = 0;

// Changes the caller's buffer and touches ASCII letters only, whatever the locale. Null is
// accepted.
void lower_in_place(char *text) {
  for (char *p = text; p && *p; ++p)
    if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p - 'A' + 'a');
}

// Compares exactly, so the key must have gone through lower_in_place before. The second name is an
// optional alias.
bool is_key(const char *key, const char *a, const char *b = nullptr) {
  return std::strcmp(key, a) == 0 || (b && std::strcmp(key, b) == 0);
}

const char *info_level_name(int level) {
  switch (level) {
    case LEVEL_FATAL: return "fatal";
    case LEVEL_ERROR: return "error";
    case LEVEL_WARNING: return "warning";
    case LEVEL_NOTE: return "note";
    case LEVEL_DEBUG: return "debug";
    default: return "unkown";
  }
}

// Only the first letter counts, so "w" and "warning" choose the same level.
bool poke_info_level(const char *value) {
  switch (*value) {
    case 'd': case 'D':
      info_level = LEVEL_DEBUG;
      // Reported after the assignment, so that the debug level is already in force for this
      // message.
      report_errorf(LEVEL_DEBUG, "switching infolevel to '%c'", *value);
      return true;
    case 'e': case 'E': info_level = LEVEL_ERROR; return true;
    case 'f': case 'F': info_level = LEVEL_FATAL; return true;
    case 'n': case 'N': info_level = LEVEL_NOTE; return true;
    case 'w': case 'W': info_level = LEVEL_WARNING; return true;
    default:
      report_error(LEVEL_ERROR, "invalid infolevel");
      return true;  // reported; the key itself was right
  }
}

// A string poke; false when the key takes no string.
bool poke_string(const char *key, char *value) {
  if (is_key(key, "font")) {
    // The copy is made before the old name is released, so the value may even point into the old
    // block.
    char *copy = copy_text(value);
    tracked_free(window_font_name);
    window_font_name = copy;
  } else if (is_key(key, "dump")) {
    if (std::strcmp(value, "symbols") == 0)
      dump_symbols();
    else if (std::strcmp(value, "sub") == 0 || std::strcmp(value, "subs") == 0 ||
             std::strcmp(value, "subroutine") == 0 || std::strcmp(value, "subroutines") == 0)
      dump_call_chain(1);
    else
      return false;
  } else if (is_key(key, "textalign")) {
    // The check also lowers the value in place, so the letters stored below are lower case: "LB"
    // is kept as "lb".
    if (check_text_alignment(value)) {
      text_alignment[0] = value[0];
      text_alignment[1] = value[1];
    }
  } else if (is_key(key, "windoworigin")) {
    set_window_origin(value);
  } else if (is_key(key, "infolevel")) {
    poke_info_level(value);
  } else if (is_key(key, "stdout") && kithost::SandboxActive()) {
    // The key counts as handled, so the function returns true and do_poke adds no second error.
    report_error(LEVEL_ERROR, "poke \"stdout\" is not allowed for this script");
  } else if (is_key(key, "stdout")) {
    FILE *out = standard_output_file();
    std::fputs(value, out);
    std::fflush(out);
  } else {
    // Nothing is reported here; do_poke turns false into its "invalid poke" message.
    return false;
  }
  return true;
}

bool poke_number(const char *key, double value) {
  if (is_key(key, "fontheight")) {
    font_height = double_to_int(value);
  } else if (is_key(key, "winwidth")) {
    window_width = double_to_int(value);
    if (window_width < 1) report_error(LEVEL_ERROR, "winwidth less than 1 pixel");
  } else if (is_key(key, "winheight")) {
    window_height = double_to_int(value);
    if (window_height < 1) report_error(LEVEL_ERROR, "winheight less than 1 pixel");
  } else if (is_key(key, "read_controls")) {
    // Any nonzero value is stored as 1, so a later peek returns 0 or 1 and not the number poked.
    read_controls = value != 0 ? 1 : 0;
  } else {
    return false;
  }
  return true;
}

void do_poke(command *cmd) {
  const bool string_value = cmd->tag == 's';
  // The value lies above the key on the stack, so it is popped first, and the tag tells which type
  // to expect there.
  stack_entry *v = stack_pop(string_value ? STACK_STRING : STACK_NUMBER);
  char *text = string_value ? static_cast<char *>(v->text) : nullptr;
  // Read out before the next pop, so the number does not depend on what that does with the entry.
  const double number = v->number;
  stack_entry *k = stack_pop(STACK_STRING);
  char *key = k->text ? static_cast<char *>(k->text) : nullptr;
  if (!key) return;
  lower_in_place(key);
  const bool done = string_value ? poke_string(key, text ? text : const_cast<char *>(""))
                                 : poke_number(key, number);
  if (!done)
    report_error(LEVEL_ERROR, key[0] == '#' ? "don't use quotes when poking into file"
                                            : "invalid poke");
}

void do_pokefile(command *cmd) {
  // Upper case tags belong to the stream form, lower case ones to do_poke; emit_poke chooses the
  // command by the same letters.
  const bool string_value = cmd->tag == 'S';
  stack_entry *v = stack_pop(string_value ? STACK_STRING : STACK_NUMBER);
  const char *text = v->text ? static_cast<const char *>(v->text) : "";
  const double number = v->number;
  const int stream = double_to_int(stack_pop(STACK_NUMBER)->number);
  if (check_stream_number(stream, 0)) return;
  const bool printer = stream == line_printer_stream();
  FILE *file = stream_file(stream);
  // The line printer is written through its own object and so may have no FILE, but it still needs
  // the write mode.
  if (!(stream_mode(stream) & STREAM_WRITE) || (!file && !printer)) {
    report_errorf(LEVEL_ERROR, "Stream %d not open for writing", stream);
    return;
  }
  char byte = 0;
  size_t length = 0;
  if (string_value) {
    length = std::strlen(text);
  } else {
    const int value = double_to_int(number);
    if (value < 0 || value > 255) {
      report_error(LEVEL_ERROR, "stream poke out of byte range (0..255)");
      return;
    }
    byte = static_cast<char>(value);
    // A single byte is written with an explicit length of 1, because strlen would give 0 for the
    // value 0 and nothing would be written.
    text = &byte;
    length = 1;
  }
  if (printer)
    active_line_printer()->write(text, length);
  else
    std::fwrite(text, 1, length, file);
}

}  // namespace

double peek_number(char *key) {
  if (!key) key = const_cast<char *>("");
  lower_in_place(key);
  if (is_key(key, "winwidth")) return window_width;
  if (is_key(key, "winheight")) return window_height;
  if (is_key(key, "fontheight")) return font_height;
  if (is_key(key, "screenwidth")) return console_width;
  if (is_key(key, "screenheight")) return console_height;
  if (is_key(key, "argument", "arguments"))
    return static_cast<double>(program_arguments.size() - next_argument);
  if (is_key(key, "version")) return VERSION;
  if (is_key(key, "error")) return last_stream_error_code();
  if (is_key(key, "read_controls")) return read_controls;
  // Programs are never bound to the interpreter here.
  if (is_key(key, "isbound")) return 0;
  report_error(LEVEL_ERROR, key[0] == '#' ? "don't use quotes when peeking into a file"
                                          : "invalid peek");
  return 0;
}

char *peek_string(char *key) {
  if (!key) key = const_cast<char *>("");
  lower_in_place(key);
  // Each call uses up one argument, and peek_number counts those left: of three arguments, two
  // remain after one call. Once they are used up, the result is an empty text and no error.
  if (is_key(key, "argument", "arguments")) {
    if (next_argument < program_arguments.size())
      return copy_text(program_arguments[next_argument++].c_str());
    return copy_text("");
  }
  if (is_key(key, "error")) return copy_text(error_text ? error_text : "");
  if (is_key(key, "infolevel")) return copy_text(info_level_name(info_level));
  if (is_key(key, "textalign")) return copy_text(text_alignment);
  if (is_key(key, "windoworigin")) return copy_text(window_origin);
  if (is_key(key, "library")) {
    // The library is that of the command being executed, so the answer depends on where the peek
    // stands.
    const library *lib = current_command ? current_command->library : nullptr;
    return copy_text(lib && lib->short_name ? lib->short_name : "");
  }
  if (is_key(key, "os")) return copy_text("windows");
  if (is_key(key, "font")) return copy_text(window_font_name ? window_font_name : DEFAULT_FONT);
  report_error(LEVEL_ERROR, "invalid peek");
  return copy_text("");
}

// End of file gives -1, which cannot be mistaken for data since fgetc returns bytes as 0 to 255. A
// stream that is not open for reading gives 0 along with an error.
double peek_stream_byte(int stream) {
  if (stream == 0 && kithost::SandboxActive()) {
    report_error(LEVEL_ERROR, "reading the standard input is not allowed for this script");
    return -1;
  }
  FILE *file = stream == 0 ? standard_input_file() : stream_file(stream);
  if (stream != 0 && (!(stream_mode(stream) & STREAM_READ) || !file)) {
    report_errorf(LEVEL_ERROR, "stream %d not open for reading", stream);
    return 0;
  }
  if (!file) return -1;
  const int c = std::fgetc(file);
  return c == EOF ? -1 : c;
}

double tell_stream(int stream) {
  if (stream_mode(stream) == STREAM_CLOSED) {
    report_errorf(LEVEL_ERROR, "stream %d not opened", stream);
    return 0;
  }
  FILE *file = stream_file(stream);
  if (!file) return 0;
  const off_t position = ftello(file);
  // ftello fails on streams without a position, such as pipes; that gives 0 without an error.
  return position < 0 ? 0 : static_cast<double>(position);
}

bool check_text_alignment(char *text) {
  lower_in_place(text);
  // The length is tested before strchr, which would also find the terminator: without it, an empty
  // text would pass the first letter test.
  if (text && std::strlen(text) == 2 && std::strchr("clr", text[0]) &&
      std::strchr("ctb", text[1]))
    return true;
  report_error(LEVEL_ERROR, "invalid text-alignement");
  return false;
}

// Unlike check_text_alignment, this stores the letters itself. A bad text leaves the old origin in
// place.
bool set_window_origin(char *text) {
  lower_in_place(text);
  if (text && std::strlen(text) == 2 && std::strchr("lcr", text[0]) &&
      std::strchr("tbc", text[1])) {
    window_origin[0] = text[0];
    window_origin[1] = text[1];
    return true;
  }
  report_error(LEVEL_ERROR, "invalid window origin");
  return false;
}

void set_bitmap_reader(bitmap_reader reader) { installed_reader = reader; }

char *read_window_bitmap(int x1, int y1, int x2, int y2) {
  // The reader's text is passed on as it is. If a reader is installed but returns null, the result
  // is an empty text without an error here.
  char *text = installed_reader ? installed_reader(x1, y1, x2, y2) : nullptr;
  if (text) return text;
  if (!installed_reader) report_error(LEVEL_ERROR, "Got no window to draw");
  return copy_text("");
}

void set_program_arguments(int count, const char *const *arguments) {
  program_arguments.clear();
  // A null array counts as no arguments, while a null entry becomes an empty one, so the positions
  // of the others are kept.
  for (int i = 0; i < count && arguments; ++i)
    program_arguments.emplace_back(arguments[i] ? arguments[i] : "");
  next_argument = 0;
}

command *emit_poke(int tag) {
  command *cmd = append_command(tag == 'S' || tag == 'D' ? POKEFILE : POKE);
  if (cmd) cmd->tag = tag;
  return cmd;
}

// The blocks belong to the tracker, which the host sweeps between runs.
void reset_settings(void) {
  window_width = window_height = 100;
  font_height = 10;
  std::memcpy(text_alignment, "lb", 3);
  std::memcpy(window_origin, "lt", 3);
  window_font_name = nullptr;
  mouse_x = mouse_y = mouse_button = mouse_modifiers = 0;
  // Only the index is rewound; the arguments stay, so the next run reads them again from the
  // first. The bitmap reader is also kept.
  next_argument = 0;
}

void install_setting_commands(void) {
  install_command_handler(POKE, do_poke);
  install_command_handler(POKEFILE, do_pokefile);
}
