// Built-in functions of the BASIC interpreter: the FUNCTION command that computes
// every numeric and string function by its id, and the commands that behave like
// functions or change strings in place: token and split, glob, assignment into part
// of a string, peek and poke, read/data/restore, wait and bell, system commands.
//
// Operands come from the value stack (the last one on top) and results go back to
// it. Every index, length and position a script passes is clamped or checked, and
// every number that becomes an integer is converted with double_to_int.
#pragma once

#include <cstddef>
#include <ctime>

struct command;

// ---- Function ids -------------------------------------------------------------
//
// The id fixes the number of operands: 0..3 none, 4..43 one, 44..60 two, 61..65
// three, 66 and 67 four. Ids 3, 43, 60 and 65 are unused.
enum function_ids : int {
  FN_RAN = 0, FN_DATE = 1, FN_TIME = 2,
  FN_INKEY = 4, FN_MOUSEX = 5, FN_MOUSEY = 6, FN_MOUSEB = 7, FN_MOUSEMOD = 8,
  FN_SIN = 9, FN_ASIN = 10, FN_COS = 11, FN_ACOS = 12, FN_TAN = 13, FN_ATAN = 14,
  FN_SYSTEM2 = 15, FN_SYSTEM = 16, FN_PEEK = 17, FN_PEEK2 = 18, FN_PEEKFILE = 19,
  FN_TELL = 20, FN_EXP = 21, FN_LOG = 22, FN_LEN = 23, FN_STR = 24, FN_SQRT = 25,
  FN_SQR = 26, FN_FRAC = 27, FN_ABS = 28, FN_SIG = 29, FN_RAN2 = 30, FN_INT = 31,
  FN_VAL = 32, FN_ASC = 33, FN_HEX = 34, FN_BIN = 35, FN_DEC = 36, FN_UPPER = 37,
  FN_LOWER = 38, FN_LTRIM = 39, FN_RTRIM = 40, FN_TRIM = 41, FN_CHR = 42,
  FN_DEC2 = 44, FN_ATAN2 = 45, FN_LEFT = 46, FN_AND = 47, FN_OR = 48, FN_EOR = 49,
  FN_LOG2 = 50, FN_RIGHT = 51, FN_INSTR = 52, FN_RINSTR = 53, FN_STR2 = 54,
  FN_MOD = 55, FN_MIN = 56, FN_MAX = 57, FN_PEEK4 = 58, FN_MID2 = 59,
  FN_MID = 61, FN_INSTR2 = 62, FN_RINSTR2 = 63, FN_STR3 = 64,
  FN_GETBIT = 66, FN_GETSCREEN = 67
};

// Number of operands of a function id; -1 for an id outside 0..67.
int function_operand_count(int id);

// ---- Creators for the grammar ----------------------------------------------------
//
// TOKEN, TOKEN2, SPLIT, SPLIT2, TOKENALT, TOKENALT2, SPLITALT, SPLITALT2 and GLOB are
// appended with append_command(type).
command *emit_function(int id);
// id: 46 left$, 51 right$, 59 mid$ with a position, 61 mid$ with position and length.
command *emit_changestring(int id);
// tag 's'/'d' (poke key, string / number value), 'S'/'D' (poke #stream, ...).
command *emit_poke(int tag);
command *emit_restore(const char *label);  // null or "" for none
command *emit_data_number(double number);
command *emit_data_string(const char *text);
command *emit_readdata(int tag);  // 'd' number, 's' string

// ---- Text helpers shared with the tests ---------------------------------------------

// Bytes start..end (0-based, inclusive) of `text` by the substring rule, as a tracked
// copy: the range is clipped to the text; an empty or disjoint range gives "".
char *substring_copy(const char *text, long long start, long long end);
// Whether the whole of `text` matches `pattern` ("?" one byte, "*" any run).
bool glob_match(const char *text, const char *pattern);
// date$ and time$ of the moment `t` in local time, with English names whatever the
// process's locale. `out` gets at most `size` bytes with the terminator.
void format_date_text(time_t t, char *out, size_t size);
void format_time_text(time_t t, char *out, size_t size);

// ---- Graphics window settings ------------------------------------------------------
//
// Kept between commands and reached by peek and poke as well as by the graphics
// window: sizes, font, text alignment and origin, and the last mouse event.
extern int window_width, window_height;  // default 100 each
extern int font_height;                  // default 10
extern char text_alignment[3];           // default "lb"
extern char window_origin[3];            // default "lt"
extern char *window_font_name;           // tracked; default "swiss13"
extern int mouse_x, mouse_y, mouse_button, mouse_modifiers;  // 0 before any event

// Lowers `text` in place; true when it is two letters, the first of "clr" and the
// second of "ctb". Otherwise the Error "invalid text-alignement" and false.
bool check_text_alignment(char *text);
// Lowers `text` in place; when it is two letters, the first of "lcr" and the second
// of "tbc", it becomes the origin. Otherwise the Error "invalid window origin".
bool set_window_origin(char *text);

// getbit$: the bitmap text of a window area, a tracked text. The graphics window
// installs its reader; without one (no window) the Error "Got no window to draw"
// and "".
typedef char *(*bitmap_reader)(int x1, int y1, int x2, int y2);
void set_bitmap_reader(bitmap_reader reader);  // null: no window

// ---- Program arguments ------------------------------------------------------------------

// The command-line arguments peek("arguments") counts and peek$("argument") hands
// out one by one. Copied; kept across runs; every initialisation starts over at the
// first one.
void set_program_arguments(int count, const char *const *arguments);

// ---- Life cycle ------------------------------------------------------------------------

void reset_functions(void);
void init_functions(void);  // seeds the random generator from the current time
void install_function_commands(void);

// ---- Shared by the function source files ---------------------------------------------------

void install_text_commands(void);
void install_setting_commands(void);
void install_data_commands(void);
void reset_settings(void);
void reset_data(void);
void reset_system_output(void);
// system$ (capture 1) and system (capture 0); see function_system.cpp.
char *run_system_output(const char *command_text);  // tracked text
int run_system(const char *command_text);
// peek and peek$ by key; the key is lowered in place.
double peek_number(char *key);
char *peek_string(char *key);  // tracked text
double peek_stream_byte(int stream);
double tell_stream(int stream);
char *read_window_bitmap(int x1, int y1, int x2, int y2);  // tracked text
// wait: thread timers and the thread's timer messages for them, in pieces, so that
// a stop request (stop_check) ends the wait early; the thread's other messages stay
// in its queue.
void wait_milliseconds(unsigned ms);
// Declared with the executor (main1.h), which this file's users need not include.
bool stop_check(void);
