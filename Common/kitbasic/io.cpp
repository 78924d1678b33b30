/*
 * Holds the interpreter's numbered streams and its output buffer, and runs the commands that open,
 * close, position, test and redirect streams. Commands take operands from the interpreter's stack;
 * open and seek push a number that is 0 on failure and leave a code and text for a later check
 * command to report. A table of modes and files backs the stream numbers, and select_stream turns
 * the current number into the current_input and current_output pointers. reset_io must be followed
 * by init_io before the standard streams can be used, and io_end_run closes what the script left
 * open.
 */
#include "Common/kitbasic/io.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "Common/kitbasic/kithost.h"
#include "Common/kitbasic/main1.h"
#include "Common/kitbasic/symbol.h"
#include "Common/kitbasic/tracker.h"

int graphics_printing_to_file = 0;
int read_controls = 0;
FILE *current_input = nullptr;
FILE *current_output = nullptr;
int printed_since_input = 0;

namespace {

char *output_buffer = nullptr;
size_t output_capacity = 0;
// Bytes collected so far, without the terminator that follows them at
// output_buffer[output_length].
size_t output_length = 0;
// A buffer of our own that grows as output comes (set_growing_output), up to
// output_limit bytes; 0 while the host's fixed buffer (or none) is installed.
size_t output_limit = 0;

// A non-zero output_limit marks the buffer as our own, so a host's buffer is never freed here. The
// pointer and capacity are left stale, and the caller has to set both straight afterwards.
void release_growing_output() {
  if (!output_limit) return;
  std::free(output_buffer);
  tracked_charge(-static_cast<long long>(output_capacity));
  output_limit = 0;
}

// Makes room for `needed` bytes (terminator included) in the growing buffer.
bool grow_output(size_t needed) {
  if (needed > output_limit) return false;
  // Capacity doubles until it suffices, but jumps to the limit once doubling would pass it, which
  // also keeps the multiplication from overflowing. With a limit of 250000 and 200000 bytes
  // needed, 65536 becomes 131072, and since that is above 125000 the next step is 250000.
  size_t capacity = output_capacity;
  while (capacity < needed) capacity = capacity > output_limit / 2 ? output_limit : capacity * 2;
  // Only the increase is checked and charged, because the present capacity is already on the
  // tracker's account. On either failure below, the old buffer and its contents stay valid.
  if (!tracked_room_for(capacity - output_capacity)) return false;
  char *grown = static_cast<char *>(std::realloc(output_buffer, capacity));
  if (!grown) return false;
  tracked_charge(static_cast<long long>(capacity - output_capacity));
  output_buffer = grown;
  output_capacity = capacity;
  return true;
}

// Slot 0 is the standard input; 1..16 the script's streams.
int modes[STREAM_COUNT + 1];
// Null for a closed slot and also for the line printer's slot, so whether a slot is in use is told
// by modes, not by this pointer.
FILE *files[STREAM_COUNT + 1];
int current_stream = STANDARD_STREAMS;
// Slot that the line printer occupies, or -1. A single variable is enough because close_slot and
// the reset both look here to find the open document.
int printer_stream = -1;
int stream_error = 0;

// Null means that stdin or stdout is used instead; see standard_input_file and
// standard_output_file.
FILE *installed_input = nullptr;
FILE *installed_output = nullptr;

// Names are compared exactly, so "R" or "r+" finds no entry and open rejects it. Appending counts
// as writing.
const struct { const char *name; int mode; } file_modes[] = {
    {"r", STREAM_READ}, {"w", STREAM_WRITE}, {"a", STREAM_WRITE},
    {"rb", STREAM_READ}, {"wb", STREAM_WRITE}, {"ab", STREAM_WRITE}};

// The last stream error's text lives in the interpreter's error text.
void set_stream_error(int code, const char *text) {
  // The code is recorded even when there is no error text buffer. The text is cut to SCRATCH_SIZE
  // - 1 bytes, and memmove allows it to overlap the destination.
  stream_error = code;
  if (error_text) {
    size_t n = strnlen(text, SCRATCH_SIZE - 1);
    std::memmove(error_text, text, n);
    error_text[n] = '\0';
  }
}

// Accepts 0, the standard input's slot, which check_stream_number refuses to scripts.
bool valid_slot(int number) { return number >= 0 && number <= STREAM_COUNT; }

// Closes one open slot: the printer's document is finished, a file flushed.
void close_slot(int n) {
  if (n == printer_stream) {
    const line_printer_ops *printer = active_line_printer();
    static const char end_of_page[2] = {'\f', '\0'};
    printer->write(end_of_page, sizeof end_of_page);
    if (!printer->close()) report_error(LEVEL_WARNING, "line printer did not accept the text");
    printer_stream = -1;
  } else if (files[n]) {
    // The current pointers are cleared before fclose, so that a script closing the stream it is
    // redirected to does not leave them pointing at a closed file.
    if (current_input == files[n]) current_input = nullptr;
    if (current_output == files[n]) current_output = nullptr;
    std::fclose(files[n]);
  }
  modes[n] = STREAM_CLOSED;
  files[n] = nullptr;
}

void close_all_streams() {
  // Starts at 1 so that the standard input in slot 0 is never closed.
  for (int n = 1; n <= STREAM_COUNT; ++n)
    if (modes[n] != STREAM_CLOSED) close_slot(n);
}

// ---- Commands -----------------------------------------------------------------

void do_open(command *cmd) {
  // Operands come off the stack in reverse order of pushing: mode, then name (none for the
  // printer), then stream number. The bits of the tag tell which are present; a missing mode means
  // "r", or "w" for the printer.
  const int flags = cmd->tag;
  const bool printer = flags & 8;
  const char *mode = printer ? "w" : "r";
  const char *name = "";
  if (flags & 2) mode = pop_string_operand();
  // Popped entries stay readable until the next push: copy before pushing.
  char *mode_copy = copy_text(mode);
  if (!printer) name = pop_string_operand();
  char *name_copy = copy_text(name);
  int n = 0;
  bool have_number = flags & 1;
  if (have_number) {
    n = double_to_int(stack_pop(STACK_NUMBER)->number);
  } else {
    // The lowest free stream; 16 is only opened by number.
    for (int i = 1; i < STREAM_COUNT && !have_number; ++i)
      if (modes[i] == STREAM_CLOSED) {
        n = i;
        have_number = true;
      }
  }
  // The result is pushed as 0 before any check, so each path below leaves exactly one number on
  // the stack. Success overwrites it with the stream number, which is never 0 and so also serves
  // as true.
  stack_entry *result = stack_push();
  result->type = STACK_NUMBER;
  result->number = 0;
  // Stays 0 when the mode is not in the table, which the chain below tests as an invalid file
  // mode.
  int mode_word = 0;
  for (const auto &m : file_modes)
    if (std::strcmp(m.name, mode_copy) == 0) mode_word = m.mode;

  if (!have_number) {
    set_stream_error(5, "reached maximum number of open files");
  } else if (printer && graphics_printing_to_file) {
    set_stream_error(6, "cannot open printer: already printing grafics");
  } else if (check_stream_number(n, 9)) {
    // the text is set by the check
  } else if (!valid_slot(n) || modes[n] != STREAM_CLOSED) {
    // The standard streams are always in use.
    set_stream_error(2, "stream already in use");
  } else if (!mode_word) {
    set_stream_error(3, format_scratch("'%s' is not a valid filemode", mode_copy));
  } else if (printer && kithost::SandboxActive()) {
    // Downloaded content never reaches the system's print command.
    set_stream_error(7, "could not open line printer: not allowed for this script");
  } else if (printer) {
    if (active_line_printer()->open("kitbasic text")) {
      printer_stream = n;
      modes[n] = mode_word;
      stream_error = 0;
      result->number = n;
    } else {
      set_stream_error(7, "could not open line printer");
    }
  } else {
    // Scripts that come with downloaded content stay inside their folders.
    errno = 0;
    FILE *f = kithost::SandboxOpen(name_copy, mode_copy);
    if (!f && kithost::SandboxActive() && (errno == EACCES || errno == EXDEV || errno == ELOOP)) {
      set_stream_error(4, format_scratch("could not open '%s': outside the folders this script may use",
                                         name_copy));
    } else if (!f) {
      set_stream_error(4, format_scratch("could not open '%s': %s", name_copy,
                                         system_error_text(errno)));
    } else {
      files[n] = f;
      modes[n] = mode_word;
      stream_error = 0;
      result->number = n;
    }
  }
  tracked_free(mode_copy);
  tracked_free(name_copy);
}

// Serves both open and seek: it consumes their result and, if that is not positive, raises the
// text stored by set_stream_error as an Error.
void do_check_result(command *) {
  if (stack_pop(STACK_NUMBER)->number <= 0)
    report_error(LEVEL_ERROR, error_text ? error_text : "");
}

void do_close(command *) {
  const int n = double_to_int(stack_pop(STACK_NUMBER)->number);
  if (n == STANDARD_STREAMS || n == -STANDARD_STREAMS) return;
  if (check_stream_number(n, 0)) return;
  if (modes[n] == STREAM_CLOSED) {
    report_errorf(LEVEL_WARNING, "stream %d already closed", n);
    return;
  }
  close_slot(n);
}

void do_seek(command *cmd) {
  char *mode = copy_text(cmd->type == SEEK2 ? pop_string_operand() : "begin");
  // The position was pushed after the stream number, so it is popped first.
  const double position = stack_pop(STACK_NUMBER)->number;
  const int n = double_to_int(stack_pop(STACK_NUMBER)->number);
  stack_entry *result = stack_push();
  result->type = STACK_NUMBER;
  result->number = 0;
  int whence = -1;
  if (strcasecmp(mode, "begin") == 0) whence = SEEK_SET;
  else if (strcasecmp(mode, "end") == 0) whence = SEEK_END;
  else if (strcasecmp(mode, "here") == 0) whence = SEEK_CUR;
  if (whence < 0) {
    set_stream_error(12, format_scratch("seek mode '%s' is none of begin,end,here", mode));
  } else if (n == STANDARD_STREAMS) {
    // nothing to position
  } else if (check_stream_number(n, 0)) {
    // reported
  } else if (modes[n] != STREAM_CLOSED) {
    // Saturated: a position beyond the file's range simply fails.
    double p = std::isnan(position) ? 0.0 : std::trunc(position);
    // Converting a double outside the range of off_t is undefined, hence the clamp: 1e300 becomes
    // 9.0e18. Fractions were already cut toward zero, so 3.7 gives 3 and -3.7 gives -3.
    if (p > 9.0e18) p = 9.0e18;
    if (p < -9.0e18) p = -9.0e18;
    // The line printer has no file to position.
    if (files[n] && fseeko(files[n], static_cast<off_t>(p), whence) == 0) {
      result->number = 1;
    } else {
      set_stream_error(10, format_scratch("could not position stream %d to byte %d", n,
                                          double_to_int(position)));
    }
  } else {
    set_stream_error(11, format_scratch("stream %d not open", n));
  }
  tracked_free(mode);
}

// The standard streams answer 0 without being read, so the test cannot block on them. A bad
// number, a closed stream, one open only for writing and the line printer all answer 1.
void do_testeof(command *) {
  const int n = double_to_int(stack_pop(STACK_NUMBER)->number);
  int at_end = 0;
  if (n != STANDARD_STREAMS) {
    if (check_stream_number(n, 0) || !(modes[n] & STREAM_READ) || !files[n]) {
      at_end = 1;
    } else {
      // The end of a file shows only when a read is tried, so one character is read and put back
      // for the next input.
      int c = std::getc(files[n]);
      if (c == EOF)
        at_end = 1;
      else
        std::ungetc(c, files[n]);
    }
  }
  stack_push_number(at_end);
}

// Redirects input, or output when args is 0, and leaves the previous stream number on the stack
// for do_popstream. For output to stream 3 from the standard streams, 1234 is pushed and -3
// selected. Whether the stream is open is not tested here but by check_current_stream.
void do_pushstream(command *cmd) {
  int n = double_to_int(stack_pop(STACK_NUMBER)->number);
  if (check_stream_number(n, 0)) return;
  if (cmd->args == 0) n = -n;
  const int previous = current_stream;
  stack_push_number(previous);
  select_stream(n);
  if (info_level > LEVEL_NOTE)
    report_errorf(LEVEL_DEBUG, "pushing %d on stack, switching to %d", previous, n);
}

// Expects the number left by do_pushstream on top of the stack, so whatever the commands in
// between push must be consumed by then. Redirections can nest for the same reason.
void do_popstream(command *) {
  const int n = double_to_int(stack_pop(STACK_NUMBER)->number);
  select_stream(n);
  if (info_level > LEVEL_NOTE)
    report_errorf(LEVEL_DEBUG, "popping %d from stack, switching to it", n);
}

}  // namespace

const char *pop_string_operand(void) {
  stack_entry *e = stack_pop(STACK_STRING);
  // A null text is read as an empty string, so callers need no null check.
  return e->text ? static_cast<const char *>(e->text) : "";
}

// ---- Output buffer -------------------------------------------------------------

void set_output_buffer(char *buffer, size_t capacity) {
  // Must come first: it frees the buffer through the old pointer, which the next lines replace.
  release_growing_output();
  output_buffer = capacity ? buffer : nullptr;
  output_capacity = output_buffer ? capacity : 0;
  clear_output_buffer();
}

void clear_output_buffer(void) {
  output_length = 0;
  if (output_buffer) output_buffer[0] = '\0';
}

char *get_output_buffer(void) { return output_buffer; }

size_t output_buffer_length(void) { return output_length; }

bool set_growing_output(size_t limit) {
  // The former buffer is dropped before the new one is allocated, so after a failure no buffer is
  // installed at all.
  set_output_buffer(nullptr, 0);
  constexpr size_t FIRST_CAPACITY = 64 * 1024;
  const size_t capacity = limit < FIRST_CAPACITY ? limit : FIRST_CAPACITY;
  // A limit of 0 or 1 is refused, since it leaves no room for text beside the terminator.
  char *buffer = capacity > 1 ? static_cast<char *>(std::malloc(capacity)) : nullptr;
  if (!buffer) return false;
  tracked_charge(static_cast<long long>(capacity));
  output_buffer = buffer;
  output_capacity = capacity;
  output_limit = limit;
  clear_output_buffer();
  return true;
}

void append_output(const char *text) {
  if (!output_buffer || !text) return;
  size_t n = std::strlen(text);
  // Testing n against the limit first keeps the sum from overflowing. The result of growing is
  // ignored because the check below catches a buffer that is still too small.
  if (output_limit && n < output_limit && output_length + n + 1 >= output_capacity)
    grow_output(output_length + n + 2);
  // The sum must stay strictly below the capacity, which is why growing asks for n + 2. With
  // capacity 10 and 4 bytes collected, a text of 4 is added (9 < 10) and one of 5 is refused.
  if (n >= output_capacity || output_length + n + 1 >= output_capacity) {
    report_error(LEVEL_ERROR, "Not enough space for output buffer");
    return;
  }
  std::memcpy(output_buffer + output_length, text, n + 1);
  output_length += n;
}

// ---- Streams ---------------------------------------------------------------------

FILE *standard_input_file(void) { return installed_input ? installed_input : stdin; }
FILE *standard_output_file(void) { return installed_output ? installed_output : stdout; }

void set_standard_files(FILE *input, FILE *output) {
  installed_input = input;
  installed_output = output;
  files[0] = standard_input_file();
  // The current pointers are copies, so they are selected again to pick up the new files when the
  // current stream is 1234.
  if (current_stream == STANDARD_STREAMS) select_stream(STANDARD_STREAMS);
}

// The sign gives the direction: 3 reads from files[3] with no output, -3 writes to files[3] with
// no input. A closed or out-of-range slot is accepted and gives null pointers, so
// check_current_stream has to be asked before use.
void select_stream(int number) {
  current_stream = number;
  if (number == STANDARD_STREAMS || number == -STANDARD_STREAMS) {
    current_input = standard_input_file();
    current_output = standard_output_file();
  } else if (number >= 0) {
    current_input = valid_slot(number) ? files[number] : nullptr;
    current_output = nullptr;
  } else {
    current_input = nullptr;
    current_output = valid_slot(-number) ? files[-number] : nullptr;
  }
}

int current_stream_number(void) { return current_stream; }

bool check_current_stream(void) {
  const int n = current_stream;
  if (n == STANDARD_STREAMS || n == -STANDARD_STREAMS) return true;
  if (n < 0) {
    // Modes are bit sets, so STREAM_BOTH passes in either direction. The line printer passes here
    // too, although its file is null.
    if (valid_slot(-n) && (modes[-n] & STREAM_WRITE)) return true;
    report_errorf(LEVEL_ERROR, "stream %d not open for writing or printing", -n);
    return false;
  }
  if (valid_slot(n) && (modes[n] & STREAM_READ)) return true;
  report_errorf(LEVEL_ERROR, "stream %d not open for reading", n);
  return false;
}

bool check_stream_number(int number, int code) {
  // Zero and negative numbers are bad here, although select_stream accepts them internally.
  if ((number >= 1 && number <= STREAM_COUNT) || number == STANDARD_STREAMS) return false;
  const char *text = format_scratch("invalid stream: %d (can handle only streams from 1 to %d)",
                                    number, STREAM_COUNT);
  if (code)
    set_stream_error(code, text);
  else
    report_error(LEVEL_ERROR, text);
  return true;
}

int stream_mode(int number) { return valid_slot(number) ? modes[number] : STREAM_CLOSED; }
FILE *stream_file(int number) { return valid_slot(number) ? files[number] : nullptr; }
int line_printer_stream(void) { return printer_stream; }
int last_stream_error_code(void) { return stream_error; }

// ---- Creators ----------------------------------------------------------------------

command *emit_open(int flags) {
  command *cmd = append_command(OPEN);
  if (cmd) cmd->tag = flags;
  return cmd;
}

// ---- Life cycle --------------------------------------------------------------------

// The output buffer belongs to the host and outlives resets. Files a previous run
// could not close (it ended through exit) are closed here rather than leaked.
void reset_io(void) {
  for (int n = 1; n <= STREAM_COUNT; ++n) {
    if (files[n]) std::fclose(files[n]);
    files[n] = nullptr;
    modes[n] = STREAM_CLOSED;
  }
  // Ends a document left over from an earlier run without the form feed that close_slot would
  // write, and ignores the printer's answer.
  if (printer_stream > 0) active_line_printer()->close();
  modes[0] = STREAM_CLOSED;
  files[0] = nullptr;
  printer_stream = -1;
  current_stream = STANDARD_STREAMS;
  // The pointers stay null until init_io selects the standard streams, although current_stream
  // already names them.
  current_input = current_output = nullptr;
  stream_error = 0;
  graphics_printing_to_file = 0;
  read_controls = 0;
  printed_since_input = 0;
  console_mode = 0;
  console_width = console_height = 0;
  reset_input_buffer();
}

void init_io(void) {
  // Slot 0 gets a mode so that stream 0 passes the reading check in check_current_stream.
  modes[0] = STREAM_BOTH;
  files[0] = standard_input_file();
  select_stream(STANDARD_STREAMS);
}

void io_end_run(void) {
  // Selecting the standard streams first means neither the current number nor the pointers refer
  // to a slot that is about to be closed.
  select_stream(STANDARD_STREAMS);
  close_all_streams();
}

void install_io_commands(void) {
  install_command_handler(OPEN, do_open);
  install_command_handler(CHECKOPEN, do_check_result);
  install_command_handler(CHECKSEEK, do_check_result);
  install_command_handler(CLOSE, do_close);
  install_command_handler(SEEK, do_seek);
  // Both seeks share one handler, which looks at the command's type: SEEK2 has a mode string on
  // the stack, while SEEK has none and counts from the beginning.
  install_command_handler(SEEK2, do_seek);
  install_command_handler(TESTEOF, do_testeof);
  install_command_handler(cPUSHSTREAM, do_pushstream);
  install_command_handler(cPOPSTREAM, do_popstream);
  install_print_commands();
  install_input_commands();
  install_console_commands();
}
