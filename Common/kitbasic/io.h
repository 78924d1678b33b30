// Input and output of the BASIC interpreter: the output buffer, print items and
// their formats, the numbered streams (open, close, seek, eof, redirection), input
// and line input, the line printer, escapes of string literals and the console
// operations.
//
// Everything a script prints goes into the output buffer when the host has
// installed one (template pages are collected in memory this way), whichever
// stream it names; only the line printer bypasses it.
//
// Streams: 1..16 are file or printer streams, 1234 names the standard streams and
// 0 the standard input. The current stream is positive while input is redirected
// (input #n), negative while output is (print #n), 1234 otherwise.
//
// This process owns no console: the console operations keep their checks and
// messages but draw nothing, and inkey$ never has a key to wait for.
#pragma once

#include <cstddef>
#include <cstdio>

struct command;

// ---- Output buffer ----------------------------------------------------------

void set_output_buffer(char *buffer, size_t capacity);
// Installs a buffer of the interpreter's own that grows as output arrives, up to
// `limit` bytes (terminator included), counted against the tracker's limit; it is
// released when another buffer (or none) is installed. False when no memory.
bool set_growing_output(size_t limit);
void clear_output_buffer(void);
char *get_output_buffer(void);  // null when none is installed
size_t output_buffer_length(void);
// Appends when the collected length plus the text plus its terminator fits;
// otherwise the Error "Not enough space for output buffer" and nothing is added.
void append_output(const char *text);

// ---- Streams ----------------------------------------------------------------

constexpr int STREAM_COUNT = 16;       // streams 1..16
constexpr int STANDARD_STREAMS = 1234;
constexpr size_t INPUT_LINE_SIZE = 10000;

// Modes of a stream slot.
enum stream_modes : int { STREAM_CLOSED = 0, STREAM_READ = 1, STREAM_WRITE = 2,
                          STREAM_BOTH = 3 };

// Makes `number` the current stream and selects its files (see above).
void select_stream(int number);
int current_stream_number(void);
// Whether the current stream can be used in its direction; otherwise an Error
// ("stream %d not open for writing or printing" / "stream %d not open for
// reading") and false.
bool check_current_stream(void);
// True when `number` is bad (not 1..16 or 1234). With a non-zero code the text
// goes into the last stream error with that code, else it is reported as an Error.
bool check_stream_number(int number, int code);
// Mode word and file of a stream (0 / null for a number outside 0..16). The line
// printer stream is open for writing but has no file.
int stream_mode(int number);
FILE *stream_file(int number);
int line_printer_stream(void);  // -1 when none is open

// Last stream error: its code (0 none); its text is kept in error_text.
int last_stream_error_code(void);

// Set by graphics printing while it prints into a file: the line printer cannot
// be opened meanwhile.
extern int graphics_printing_to_file;

// Set by poke "read_controls": input keeps control characters.
extern int read_controls;

// The interpreter's standard input and output (stdin and stdout unless a host or
// a test installs others; null restores the default).
void set_standard_files(FILE *input, FILE *output);

// ---- Printing -----------------------------------------------------------------

// The output path of every print: line printer, output buffer, or the current file.
void print_text(const char *text);

// Formats `value` by a picture ("#,###.##") or a single % conversion ("%8.3f")
// into `out` (at most `capacity` bytes with the terminator). `separators` (may be
// null) replaces "," and "." of a picture by its first and second byte. False when
// the format is not valid (or its result would not fit).
bool format_number_using(double value, const char *format, const char *separators,
                         char *out, size_t capacity);

// ---- Line printer ---------------------------------------------------------------

// Where the line printer's raw bytes go. The default sends them, when the stream
// closes, to the system's default printer through `lp`.
struct line_printer_ops {
  bool (*open)(const char *document_name);  // false when there is no printer
  bool (*write)(const char *bytes, size_t length);
  bool (*close)(void);  // ends the document; false when the printer refused it
};
// Null restores the default.
void set_line_printer(const line_printer_ops *ops);
const line_printer_ops *default_line_printer(void);

// ---- Escapes ----------------------------------------------------------------------

// Turns the backslash escapes of a string literal into bytes, in place.
void process_escapes(char *text);

// ---- Console ------------------------------------------------------------------------

extern int console_mode;                   // set by the first clear screen
extern int console_width, console_height;  // in character cells; 0 without a console

// inkey$(t): the next key; "" when none arrives (there is no console to read).
// Outside console mode the Error "need to call 'clear screen' first".
const char *console_inkey(double seconds);
// getscreen$(x1, y1 to x2, y2): a tracked text, or null after an Error.
char *console_getscreen(int x1, int y1, int x2, int y2);
// Index of a colour name (any case), -1 when it is none.
int colour_index(const char *name);

// ---- Creators ---------------------------------------------------------------------

// PRINT: 'd' number, 's' string, 'n' line end, 't' tab, 'u' using, 'U' using with
// separators.
command *emit_print(int tag);
// OPEN: flags 1 stream number given, 2 mode given, 8 line printer.
command *emit_open(int flags);
// READ: tag 'd' or 's'; args 0 token input, 1 line input.
command *emit_input(int tag, int args);
// COLOUR: 0 normal, 1 reverse, 2 foreground, 3 foreground and background.
command *emit_colour(int args);

// ---- Life cycle -------------------------------------------------------------------

void reset_io(void);
void init_io(void);  // standard streams and the input and output defaults
// End of a run: the standard streams become current again and every stream the
// script left open is flushed and closed (the line printer's document is ended).
void io_end_run(void);
void install_io_commands(void);

// ---- Shared by the io source files --------------------------------------------------

extern FILE *current_input;   // null while output is redirected
extern FILE *current_output;  // null while input is redirected
extern int printed_since_input;
FILE *standard_input_file(void);
FILE *standard_output_file(void);
const line_printer_ops *active_line_printer(void);
// Pops a string operand; its text stays readable until the next push.
const char *pop_string_operand(void);
void reset_input_buffer(void);
void install_print_commands(void);
void install_input_commands(void);
void install_console_commands(void);
