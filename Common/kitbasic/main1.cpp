/*
 * Keeps the interpreter's process-wide state, builds the doubly linked command list and executes
 * it through a table of handlers indexed by command type. init_runtime creates an empty list and
 * installs the handlers, append_command grows the list while compiling, and run_program walks it,
 * with current_command as the shared program counter. An Error only marks the run as ended through
 * program_state and end_reason and then returns to its caller, whereas a Fatal message goes on to
 * finish_run, which throws back to host_protected_call. Reset must come before initialisation,
 * because it drops the list pointers and clears the handler table.
 */
#include "Common/kitbasic/main1.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

#include "Common/kitbasic/bison.h"
#include "Common/kitbasic/flow.h"
#include "Common/kitbasic/function.h"
#include "Common/kitbasic/graphic.h"
#include "Common/kitbasic/io.h"
#include "Common/kitbasic/operators.h"
#include "Common/kitbasic/scanner.h"
#include "Common/kitbasic/symbol.h"
#include "Common/kitbasic/tracker.h"

// ---- State ----------------------------------------------------------------

int info_level = LEVEL_WARNING;
// Severity falls as the number rises, so the least severe value is the starting point and
// report_error_at only ever lowers it.
int error_level = LEVEL_DEBUG;
int error_count = 0, warning_count = 0, note_count = 0, debug_count = 0;
char last_message[LAST_MESSAGE_SIZE];
int last_message_line = -1;
char *scratch_text = nullptr;
char *error_text = nullptr;
// Remembers the line named by the latest message that showed one, so that consecutive messages for
// the same line do not repeat the location.
int last_reported_line = -1;
int new_file_started = 0;

int program_state = STATE_RESET;
int end_reason = END_NONE;
int exit_code = 0;
int host_mode = 0;
int interrupt_handling = 1;
std::atomic<int> stop_request{0};
int (*stop_poll)(void) = nullptr;
unsigned long long step_limit = 0;
unsigned long long steps_run = 0;

command *command_root = nullptr;
command *command_tail = nullptr;
command *current_command = nullptr;
command *last_command = nullptr;
command *first_named = nullptr, *last_named = nullptr;
int command_count = 0;

int compiler_line = 0;
library *current_library = nullptr;
library *library_list = nullptr;
const char *current_sub_name = nullptr;

char *literal_chunks[MAX_LITERAL_CHUNKS];
int literal_chunk_count = 0;

const char *const key_names[] = {
    "error", "up", "down", "left", "right", "del", "ins", "clear", "home", "end",
    "f0", "f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9", "f10", "f11", "f12",
    "f13", "f14", "f15", "f16", "f17", "f18", "f19", "f20", "f21", "f22", "f23", "f24",
    "backspace", "scrndown", "scrnup", "enter", "esc", "tab", ""};

namespace {

// The scratch and error texts live in static storage rather than tracked blocks:
// hosts read them after a run, and the bulk release between runs can then never
// leave them dangling.
char scratch_storage[SCRATCH_SIZE];
char error_storage[SCRATCH_SIZE];
char name_buffer[NAME_BUFFER_SIZE];
// Kept apart from name_buffer, so a qualify_name result can be passed straight to display_name.
char display_buffer[NAME_BUFFER_SIZE];
// One complete message line: prefix, location, text and line feed.
char message_line[SCRATCH_SIZE + LAST_MESSAGE_SIZE + 64];

const char *type_names[COMMAND_TYPE_COUNT];
command_handler handlers[COMMAND_TYPE_COUNT];

message_sink sink_function = nullptr;
void *sink_context = nullptr;

// Thrown by finish_run, caught only by host_protected_call.
struct run_finished {};

const char *const level_prefixes[] = {"---Fatal", "---Error", "---Info", "---Dump",
                                      "---Warning", "---Note", "---Debug"};

void emit_line(const char *text) {
  if (sink_function)
    sink_function(text, sink_context);
  else
    std::fputs(text, stderr);
}

// Length of the longest prefix of at most `limit` bytes of `text` that does not end
// inside a UTF-8 sequence.
size_t utf8_cut(const char *text, size_t limit) {
  // Example with the bytes 61 C3 A9 ("a" and a two-byte character): at limit 2 the last byte C3
  // needs two bytes from offset 1, which ends at 3, beyond 2, so the result is 1. At limit 3 the
  // character is complete and the result is 3.
  size_t n = strnlen(text, limit);
  // The last byte that is not a continuation byte, at most four bytes back.
  size_t i = n;
  while (i > 0 && n - i < 4 && (static_cast<unsigned char>(text[i - 1]) & 0xC0) == 0x80) --i;
  // Nothing but continuation bytes, or no text at all: there is no character start to cut back to,
  // so the plain length is used.
  if (i == 0) return n;
  unsigned char lead = static_cast<unsigned char>(text[i - 1]);
  size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  return (i - 1) + need > n ? i - 1 : n;
}

// Bounded vsnprintf that never leaves half a UTF-8 character at a cut.
void format_bounded(char *buffer, size_t size, const char *format, va_list ap) {
  // vsnprintf returns the length the whole text would have had, so a result equal to size already
  // means that the last byte was lost to the terminator.
  int n = std::vsnprintf(buffer, size, format, ap);
  if (n < 0) {
    // A negative result is a formatting failure that leaves the buffer contents unreliable, so
    // callers get an empty string.
    buffer[0] = '\0';
  } else if (static_cast<size_t>(n) >= size) {
    buffer[utf8_cut(buffer, size - 1)] = '\0';
  }
}

// size must be at least 1, since one byte is kept for the terminator and size - 1 would otherwise
// wrap around.
void copy_bounded(char *buffer, size_t size, const char *text) {
  size_t n = utf8_cut(text, size - 1);
  std::memcpy(buffer, text, n);
  buffer[n] = '\0';
}

// While running, the library recorded in the command counts, because current_library is compile
// state and may be a different one. The result is never null, so it can go straight into a %s.
const char *library_name_of_line() {
  if (program_state == STATE_RUNNING && current_command && current_command->library)
    return current_command->library->name;
  if (current_library) return current_library->name;
  return "";
}

void fill_type_names() {
  // Every slot gets the fallback first, so types absent from the table below, such as STRLT or
  // RECT, still have a printable name.
  for (auto &name : type_names) name = "???";
  static const struct { int type; const char *name; } named[] = {
      {FIRST_COMMAND, "FIRST_COMMAND"}, {LABEL, "LABEL"}, {cSUBLINK, "cSUBLINK"},
      {GOTO, "GOTO"}, {QGOTO, "QGOTO"}, {GOSUB, "GOSUB"}, {QGOSUB, "QGOSUB"},
      {RETURN, "RETURN"}, {END, "END"}, {EXIT, "EXIT"}, {BIND, "BIND"},
      {DECIDE, "DECIDE"}, {SKIPPER, "SKIPPER"}, {NOP, "NOP"}, {FINDNOP, "FINDNOP"},
      {EXCEPTION, "EXCEPTION"}, {ANDSHORT, "ANDSHORT"}, {ORSHORT, "ORSHORT"},
      {SKIPONCE, "SKIPONCE"}, {RESETSKIPONCE, "RESETSKIPONCE"}, {COMPILE, "COMPILE"},
      {EXECUTE, "EXECUTE"}, {EXECUTE2, "EXECUTE$"}, {COPYFILE, "COPYFILE"},
      {DIM, "DIM"}, {FUNCTION, "FUNCTION"}, {DOARRAY, "DOARRAY"},
      {ARRAYLINK, "ARRAYLINK"}, {PUSHARRAYREF, "PUSHARRAYREF"},
      {CLEARREFS, "CLEARREFS"}, {ARRAYDIMENSION, "ARRAYDIMENSION"},
      {ARRAYSIZE, "ARRAYSIZE"}, {TOKEN, "TOKEN"}, {TOKEN2, "TOKEN2"},
      {TOKENALT, "TOKENALT"}, {TOKENALT2, "TOKENALT2"}, {SPLIT, "SPLIT"},
      {SPLIT2, "SPLIT2"}, {SPLITALT, "SPLITALT"}, {SPLITALT2, "SPLITALT2"},
      {STARTFOR, "STARTFOR"}, {FORCHECK, "FORCHECK"}, {FORINCREMENT, "FORINCREMENT"},
      {SWITCH_COMPARE, "SWITCH_COMPARE"}, {NEXT_CASE, "NEXT_CASE"}, {BREAK, "BREAK"},
      {MINOR_BREAK, "MINOR_BREAK"}, {CONTINUE, "CONTINUE"}, {BREAK_HERE, "BREAK_HERE"},
      {CONTINUE_HERE, "CONTINUE_HERE"}, {CONTINUE_CORRECTION, "CONTINUE_CORRECTION"},
      {BREAK_MARK, "BREAK_MARK"}, {PUSH_SWITCH_MARK, "PUSH_SWITCH_MARK"},
      {CLEAN_SWITCH_MARK, "CLEAN_SWITCH_MARK"}, {DBLADD, "DBLADD"},
      {DBLMIN, "DBLMIN"}, {DBLMUL, "DBLMUL"}, {DBLDIV, "DBLDIV"}, {DBLPOW, "DBLPOW"},
      {NEGATE, "NEGATE"}, {PUSHDBLSYM, "PUSHDBLSYM"}, {POP, "POP"},
      {POPDBLSYM, "POPDBLSYM"}, {PUSHDBL, "PUSHDBL"}, {REQUIRE, "REQUIRE"},
      {PUSHFREE, "PUSHFREE"}, {MAKELOCAL, "MAKELOCAL"}, {MAKESTATIC, "MAKESTATIC"},
      {NUMPARAM, "NUMPARAM"}, {CALL, "CALL"}, {QCALL, "QCALL"},
      {PUSHSYMLIST, "PUSHSYMLIST"}, {POPSYMLIST, "POPSYMLIST"},
      {RET_FROM_FUN, "RET_FROM_FUN"}, {USER_FUNCTION, "USER_FUNCTION"},
      {RETVAL, "RETVAL"}, {END_FUNCTION, "END_FUNCTION"},
      {FUNCTION_OR_ARRAY, "FUNCTION_OR_ARRAY"},
      {STRINGFUNCTION_OR_ARRAY, "STRINGFUNCTION_OR_ARRAY"}, {POKE, "POKE"},
      {POKEFILE, "POKEFILE"}, {SWAP, "SWAP"}, {DUPLICATE, "DUPLICATE"}, {DOCU, "DOCU"},
      {AND, "AND"}, {OR, "OR"}, {NOT, "NOT"}, {LT, "LT"}, {GT, "GT"}, {LE, "LE"},
      {GE, "GE"}, {EQ, "EQ"}, {NE, "NE"}, {STREQ, "STREQ"}, {STRNE, "STRNE"},
      {PUSHSTRSYM, "PUSHSTRSYM"}, {POPSTRSYM, "POPSTRSYM"}, {PUSHSTR, "PUSHSTR"},
      {CONCAT, "CONCAT"}, {PUSHSTRPTR, "PUSHSTRPTR"}, {CHANGESTRING, "CHANGESTRING"},
      {GLOB, "GLOB"}, {PRINT, "PRINT"}, {READ, "READ"}, {RESTORE, "RESTORE"},
      {QRESTORE, "QRESTORE"}, {ONESTRING, "ONESTRING"}, {READDATA, "READDATA"},
      {DATA, "DATA"}, {OPEN, "OPEN"}, {CHECKOPEN, "CHECKOPEN"},
      {CHECKSEEK, "CHECKSEEK"}, {CLOSE, "CLOSE"}, {cPUSHSTREAM, "cPUSHSTREAM"},
      {cPOPSTREAM, "cPOPSTREAM"}, {SEEK, "SEEK"}, {SEEK2, "SEEK2"},
      {TESTEOF, "TESTEOF"}, {WAIT, "WAIT"}, {BELL, "BELL"}, {MOVE, "MOVE"},
      {CLEARSCR, "CLEARSCR"}, {COLOUR, "COLOUR"}, {ERROR, "ERROR"},
      {OPENWIN, "OPENWIN"}, {DOT, "DOT"}, {LINE, "LINE"}, {CIRCLE, "CIRCLE"},
      {TEXT, "TEXT"}, {CLOSEWIN, "CLOSEWIN"}, {CLEARWIN, "CLEARWIN"},
      {OPENPRN, "OPENPRN"}, {CLOSEPRN, "CLOSEPRN"}, {MOVEORIGIN, "MOVEORIGIN"},
      {PUTBIT, "PUTBIT"}, {PUTCHAR, "PUTCHAR"}};
  for (const auto &entry : named) type_names[entry.type] = entry.name;
}

// Commands that mark places in the list and do nothing when reached.
bool is_passive(int type) {
  switch (type) {
    case LABEL: case cSUBLINK: case BIND: case NOP: case BREAK_HERE:
    case CONTINUE_HERE: case CONTINUE_CORRECTION: case BREAK_MARK:
    case USER_FUNCTION: case END_FUNCTION: case DOCU: case DATA:
      return true;
    default:
      return false;
  }
}

// ---- Commands this file executes -------------------------------------------

void do_end(command *) { end_reason = END_REACHED; }

// The fraction is dropped and large values saturate, so 3.9 gives exit code 3. END_EXIT also makes
// finish_run leave out io_end_run.
void do_exit(command *) {
  exit_code = double_to_int(stack_pop(STACK_NUMBER)->number);
  end_reason = END_EXIT;
}

// Serves as the handler for COPYFILE, which is not a passive type and so needs an entry in the
// table.
void do_nothing(command *) {}

// Appends one stored literal chunk to the output, chosen by the number in the popped string.
void do_compile(command *) {
  stack_entry *entry = stack_pop(STACK_STRING);
  const char *text = entry->text ? static_cast<const char *>(entry->text) : "";
  // A decimal integer; anything that is not one counts as 0.
  errno = 0;
  char *end = nullptr;
  long long n = std::strtoll(text, &end, 10);
  // strtoll stops at the first character that does not fit, so "12abc" selects chunk 12, while
  // "abc" converts nothing and selects chunk 0.
  if (end == text) n = 0;
  if (errno == ERANGE) n = -1;  // far beyond any chunk
  // Negative and too large indexes append nothing and raise no message, as does a run without an
  // output buffer.
  if (n >= 0 && n < literal_chunk_count && get_output_buffer())
    append_output(literal_chunks[n]);
}

void do_error(command *cmd) {
  stack_entry *message = stack_pop(STACK_STRING);
  // Report at the line of the outermost active call, which is where the script's
  // author placed the call that failed.
  for (stack_entry *e = stack_root; e && e != stack_head; e = e->up) {
    if (e->type == STACK_RETADDCALL && e->text) {
      const command *call = static_cast<const command *>(e->text);
      // report_error takes its location from current_command, which is this very command while its
      // handler runs, so the call's line and library are written into it first.
      cmd->line = call->line;
      cmd->library = call->library;
      break;
    }
  }
  report_error(LEVEL_ERROR, message->text ? static_cast<const char *>(message->text) : "");
}

// Calls a subroutine whose name is computed at run time. The name lies on the stack as the first
// argument; it is checked, turned into a qualified label name, and its stack entry is reused as
// the marker for the remaining arguments.
void do_execute(command *cmd) {
  const bool want_string = cmd->type == EXECUTE2;
  // The name is the first argument above the call's own marker, the nearest one.
  stack_entry *marker = stack_head->down;
  while (marker && marker->type != STACK_FREE) marker = marker->down;
  // With the entries marker, "foo", 1, 2 from bottom to top, this picks "foo". If nothing was
  // pushed above the marker, its upper neighbour is stack_head, which the next test rejects.
  stack_entry *name_entry = marker ? marker->up : nullptr;
  if (!name_entry || name_entry == stack_head || name_entry->type != STACK_STRING) {
    report_error(LEVEL_ERROR, "need a string as a function name");
    return;
  }
  const char *name = name_entry->text ? static_cast<const char *>(name_entry->text) : "";
  size_t len = std::strlen(name);
  // A trailing '$' is what tells a string function from a numeric one, and it must agree with the
  // command type.
  bool is_string = len > 0 && name[len - 1] == '$';
  if (want_string && !is_string) {
    report_errorf(LEVEL_ERROR, "expecting the name of a string function (not '%s')", name);
    return;
  }
  if (!want_string && is_string) {
    report_errorf(LEVEL_ERROR, "expecting the name of a numeric function (not '%s')", name);
    return;
  }
  // The prefix was stored by append_execute_command and already ends in a dot, so "main." and
  // "foo" join to "main.foo".
  const char *prefix = cmd->pointer ? static_cast<const char *>(cmd->pointer) : "";
  size_t prefix_len = std::strlen(prefix);
  char *full = static_cast<char *>(tracked_alloc(prefix_len + len + 1));
  std::memcpy(full, prefix, prefix_len);
  // The extra byte copies the terminator of name along with its text.
  std::memcpy(full + prefix_len, name, len + 1);
  // The name is consumed: its entry becomes the marker of the call's arguments.
  tracked_free(name_entry->text);
  // Cleared because the block has just been freed, and a marker entry carries no text. The
  // arguments 1 and 2 from the example now sit directly above a marker, as in an ordinary call.
  name_entry->text = nullptr;
  name_entry->type = STACK_FREE;
  command *target = find_label(full, FIND_FUNCTION);
  if (!target) {
    // Reporting an Error returns here, so the name can be printed first and freed afterwards.
    report_errorf(LEVEL_ERROR, "subroutine '%s' not defined", full);
    tracked_free(full);
    return;
  }
  tracked_free(full);
  // The return point is pushed before current_command moves. run_program still advances once after
  // this handler, so execution begins at the command following the target.
  push_call_return(cmd);
  current_command = target;
}

void install_core_commands() {
  install_command_handler(END, do_end);
  install_command_handler(EXIT, do_exit);
  install_command_handler(COMPILE, do_compile);
  install_command_handler(EXECUTE, do_execute);
  install_command_handler(EXECUTE2, do_execute);
  install_command_handler(COPYFILE, do_nothing);
  install_command_handler(ERROR, do_error);
}

// Makes the empty record that closes the list. It is not yet a command: append_command later fills
// it in and puts a new one behind it.
command *new_tail() {
  command *tail = static_cast<command *>(tracked_alloc(sizeof(command)));
  tail->line = -1;
  tail->switch_id = 0;
  return tail;
}

}  // namespace

// ---- Messages -----------------------------------------------------------------

void set_message_sink(message_sink sink, void *context) {
  // reset_interpreter leaves both values alone, so an installed sink stays in place from run to
  // run.
  sink_function = sink;
  sink_context = context;
}

// The result is the shared scratch text and lasts until the next format_scratch or report_errorf
// call. No argument may point into that same buffer, since the output would overwrite its own
// source.
char *format_scratch(const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  format_bounded(scratch_text ? scratch_text : scratch_storage, SCRATCH_SIZE, format, ap);
  va_end(ap);
  return scratch_text ? scratch_text : scratch_storage;
}

void report_errorf(int level, const char *format, ...) {
  char *target = scratch_text ? scratch_text : scratch_storage;
  va_list ap;
  va_start(ap, format);
  format_bounded(target, SCRATCH_SIZE, format, ap);
  va_end(ap);
  // The finished text is passed on as plain data, so a percent sign that came from a script is not
  // interpreted again.
  report_error(level, target);
}

void report_error(int level, const char *text) {
  int line = -1;
  if (program_state == STATE_COMPILING)
    line = compiler_line;
  else if (program_state == STATE_RUNNING && current_command)
    line = current_command->line;
  report_error_at(level, text, line);
}

// Writes, counts and remembers a message if info_level admits it, then applies its effect on the
// run whether or not it was written. Callers must expect an Error to return and a Fatal message
// not to.
void report_error_at(int level, const char *text, int line) {
  if (!text) text = "";
  // The level indexes level_prefixes below, so it is forced into 0 to 6 first.
  if (level < LEVEL_FATAL) level = LEVEL_FATAL;
  if (level > LEVEL_DEBUG) level = LEVEL_DEBUG;
  // Lower numbers are more severe: with info_level at LEVEL_WARNING (4) an Error (1) is written
  // and a Note (5) is not.
  if (level <= info_level) {
    switch (level) {
      case LEVEL_FATAL: case LEVEL_ERROR: ++error_count; break;
      case LEVEL_WARNING: ++warning_count; break;
      case LEVEL_NOTE: ++note_count; break;
      case LEVEL_DEBUG: ++debug_count; break;
      default: break;
    }
    size_t used = 0;
    auto add = [&](const char *format, auto... values) {
      // snprintf returns the untruncated length, which can push used past the end. The clamp below
      // keeps it on the last byte, so the remaining size passed to the next call cannot wrap
      // around.
      int n = std::snprintf(message_line + used, sizeof message_line - used, format, values...);
      if (n > 0) used += static_cast<size_t>(n);
      if (used >= sizeof message_line) used = sizeof message_line - 1;
    };
    add("%s", level_prefixes[level]);
    if (line >= 0 && (line != last_reported_line || new_file_started)) {
      add(" in %s, line %d", library_name_of_line(), line);
      last_reported_line = line;
      new_file_started = 0;
    }
    add(": %s\n", text);
    emit_line(message_line);
    // Keeps the bare text, without prefix or location, cut to 511 bytes at a character boundary.
    copy_bounded(last_message, LAST_MESSAGE_SIZE, text);
    last_message_line = line;
    // This has to come before the state changes to STATE_FINISHED below; it also means that later
    // Errors of the same run do not dump the call chain again.
    if (program_state == STATE_RUNNING && level <= LEVEL_ERROR) dump_call_chain(0);
  }
  if (level < error_level) error_level = level;
  if (level <= LEVEL_ERROR) {
    // Nothing is unwound here. The current handler finishes, and the loop in run_program then sees
    // end_reason and stops. Messages after this point carry no line, because the state is no
    // longer running.
    program_state = STATE_FINISHED;
    end_reason = END_ERROR;
    exit_code = 1;
  }
  if (level == LEVEL_FATAL) {
    // Sent directly to the sink, so it is neither counted nor stored and last_message keeps the
    // actual cause.
    emit_line("---Immediate exit to system, due to a fatal error.\n");
    finish_run();
  }
}

// ---- Running ------------------------------------------------------------------

const char *command_type_name(int type) {
  // The null test covers calls made before fill_type_names has filled the table.
  if (type < 0 || type >= COMMAND_TYPE_COUNT || !type_names[type]) return "???";
  return type_names[type];
}

void install_command_handler(int type, command_handler handler) {
  // Types outside the range are silently ignored, and installing a type a second time replaces its
  // handler.
  if (type >= 1 && type <= LAST_COMMAND - 1) handlers[type] = handler;
}

bool stop_check(void) {
  // The run is already ending, so the answer is true without a second message.
  if (end_reason != END_NONE) return true;
  // A positive answer from the poll is latched in stop_request, so other code that watches the
  // flag sees it too.
  if (stop_poll && stop_poll()) stop_request.store(1);
  // Relaxed order is enough, because the flag stands alone and no other data is read on the
  // strength of it.
  if (stop_request.load(std::memory_order_relaxed)) {
    report_error(LEVEL_ERROR, "Program stopped by the user");
    return true;
  }
  if (step_limit && steps_run >= step_limit) {
    report_error(LEVEL_ERROR, "Program stopped: it ran too long");
    return true;
  }
  return false;
}

// Executes from command_root until the tail, an end reason or a failed check, then reports a
// closing message that matches the most severe level met.
void run_program(void) {
  current_command = command_root;
  while (current_command && current_command != command_tail && end_reason == END_NONE) {
    ++steps_run;
    // STOP_CHECK_INTERVAL being a power of two lets the mask replace a division: with 4096 the
    // check falls on steps 4096, 8192 and so on. The equality test makes a step limit of 5000 take
    // effect at step 5000 rather than at 8192.
    if (((steps_run & (STOP_CHECK_INTERVAL - 1)) == 0 || steps_run == step_limit) && stop_check()) break;
    command *cmd = current_command;
    // Kept in locals because a handler may move current_command, and the tests after the call are
    // about the command that was executed.
    const int type = cmd->type;
    // The range tests come first because the type is used as an index into handlers in the same
    // condition.
    if (type < 1 || type > LAST_COMMAND - 1 || (!is_passive(type) && !handlers[type])) {
      report_errorf(LEVEL_ERROR, "Command %s (%d, right before '%s') not implemented",
                    command_type_name(type), type, command_type_name(type + 1));
      break;
    }
    if (!is_passive(type)) handlers[type](cmd);
    if (type == END || type == EXIT) break;
    // These choose the next command themselves.
    if (type == SKIPPER || type == FUNCTION_OR_ARRAY || type == STRINGFUNCTION_OR_ARRAY)
      continue;
    // A handler that jumps sets current_command to its target, and this step then moves past it,
    // so the target itself is not executed. The null test guards against a handler that cleared
    // the pointer.
    if (current_command) current_command = current_command->next;
  }
  // The closing message sums up the run; it does not change its error level.
  const int level = error_level;
  switch (level) {
    case LEVEL_FATAL:
      report_error(LEVEL_FATAL, "Program terminated due to FATAL error");
      break;
    case LEVEL_ERROR:
      report_error(LEVEL_ERROR, "Program stopped due to an error");
      break;
    case LEVEL_WARNING:
      report_error(LEVEL_WARNING, "Program ended with a warning");
      break;
    // LEVEL_DEBUG is the untouched starting value, so a run without any message ends up here. At
    // the default info_level the Note is not written.
    case LEVEL_NOTE: case LEVEL_DEBUG:
      report_error(LEVEL_NOTE, "Program ended normally.");
      break;
    default:
      break;
  }
  // Reporting the closing Note would lower a clean run's level from 6 to 5, so the saved value is
  // put back for the host to read.
  error_level = level;
  program_state = STATE_FINISHED;
}

// Must be called somewhere below host_protected_call: run_finished is caught nowhere else, and an
// uncaught exception terminates the process.
void finish_run(void) {
  if (end_reason != END_EXIT) io_end_run();
  graphic_end_run();
  // Always back to the host: the interpreter never ends the process.
  throw run_finished{};
}

// Other exceptions are turned into a Fatal message only if they derive from std::exception; a
// different thrown type passes through to the caller.
int host_protected_call(void (*body)(void *), void *context) {
  // Whatever else ends the run comes back as its Fatal message too: the host's
  // clean-up must run and the page report its error.
  const char *failure = nullptr;
  try {
    body(context);
    return 0;
  } catch (const run_finished &) {
    return 1;
  } catch (const std::bad_alloc &) {
    failure = "Can't allocate memory";
  } catch (const std::exception &) {
    failure = "internal error, cannot proceed.";
  }
  try {
    // A Fatal report itself ends in finish_run, which throws run_finished from inside this call.
    // The second try block absorbs it, so the clean-up done there has happened before the function
    // returns 1.
    report_error(LEVEL_FATAL, failure);
  } catch (const run_finished &) {
  }
  return 1;
}

// Calling it again is harmless, because the count is then 0 and the loop does not run.
void release_literal_chunks(void) {
  for (int i = 0; i < literal_chunk_count; ++i) {
    tracked_free(literal_chunks[i]);
    literal_chunks[i] = nullptr;
  }
  literal_chunk_count = 0;
}

// Returns the state to its starting values without freeing anything: tracked blocks must be
// released beforehand, since their pointers are simply dropped here. host_mode, stop_request,
// stop_poll, step_limit and the message sink keep their values.
void reset_interpreter(void) {
  info_level = LEVEL_WARNING;
  error_level = LEVEL_DEBUG;
  error_count = warning_count = note_count = debug_count = 0;
  last_message[0] = '\0';
  last_message_line = -1;
  // Until host_init sets the pointer again, the formatting functions fall back to scratch_storage.
  scratch_text = nullptr;
  error_text = nullptr;
  scratch_storage[0] = error_storage[0] = '\0';
  name_buffer[0] = display_buffer[0] = '\0';
  last_reported_line = -1;
  new_file_started = 0;
  program_state = STATE_RESET;
  end_reason = END_NONE;
  exit_code = 0;
  interrupt_handling = 1;
  steps_run = 0;
  command_root = command_tail = current_command = last_command = nullptr;
  first_named = last_named = nullptr;
  command_count = 0;
  compiler_line = 0;
  current_library = nullptr;
  library_list = nullptr;
  current_sub_name = nullptr;
  // The interpreter cannot execute non-passive commands after this until init_runtime has
  // installed the handlers again.
  for (auto &handler : handlers) handler = nullptr;
  // The chunks belong to the tracker; the host frees them before each run.
  for (auto &chunk : literal_chunks) chunk = nullptr;
  literal_chunk_count = 0;
  reset_tracker();
  reset_parser();
  reset_io();
  reset_scanner();
  reset_symbols();
  reset_flow();
  reset_functions();
  reset_graphic();
}

void host_init(void) {
  reset_interpreter();
  // Has to follow the reset, which sets both text pointers to null.
  scratch_text = scratch_storage;
  error_text = error_storage;
  error_text[0] = '\0';
  program_state = STATE_RESET;
  info_level = LEVEL_WARNING;
  end_on_empty_line = 1;
  open_main_input(stdin, nullptr, "standard input");
  init_runtime();
  // Set last, so the interpreter counts as initialised only once its list, stack and handlers
  // exist.
  program_state = STATE_INITIALISED;
}

void init_runtime(void) {
  // No signal handlers: the program's own SIGINT, SIGTERM and SIGSEGV handling
  // stays as it is. `on interrupt` only records its choice (interrupt_handling).
  error_level = LEVEL_DEBUG;
  // Cleared again so that messages given while the input was being opened do not count towards the
  // run.
  error_count = warning_count = note_count = debug_count = 0;
  init_symbol_lists();
  init_functions();
  init_stack();
  command_root = new_tail();
  // Root and tail being the same record means an empty list, which run_program leaves at once. The
  // first append fills this record, so command_root is right without further change.
  command_tail = command_root;
  last_command = nullptr;
  command_count = 0;
  init_predefined_symbols();
  init_io();
  fill_type_names();
  install_core_commands();
  install_symbol_commands();
  install_operator_commands();
  install_flow_commands();
  install_function_commands();
  install_io_commands();
  install_graphic_commands();
}

// ---- Creators and helpers ---------------------------------------------------------

command *append_command(int type, const char *name) {
  if (!command_tail) return nullptr;  // not initialised
  // The command is written into the existing tail, not into a new record, so pointers already
  // taken to the tail become pointers to this command.
  command *cmd = command_tail;
  cmd->type = type;
  cmd->line = compiler_line;
  cmd->library = current_library;
  cmd->serial = command_count++;
  cmd->switch_id = current_switch_id();
  // An empty name is stored as null, which keeps the command out of the named chain built below.
  cmd->name = (name && *name) ? copy_text(name) : nullptr;
  // The first DATA command of a library fixes both the start of its data and its initial read
  // position; later ones change neither.
  if (type == DATA && current_library && !current_library->first_data) {
    current_library->first_data = cmd;
    current_library->current_data = cmd;
  }
  if (cmd->name) {
    if (last_named)
      last_named->next_named = cmd;
    else
      first_named = cmd;
    last_named = cmd;
  }
  command *tail = new_tail();
  // Each created command thus has a non-null successor, even the latest one.
  cmd->next = tail;
  tail->prev = cmd;
  command_tail = tail;
  last_command = cmd;
  return cmd;
}

// The library prefix is fixed at compile time, because current_library describes the code being
// compiled and not the code that later executes. It is copied because qualify_name returns a
// shared buffer.
void append_execute_command(int string_flag) {
  command *cmd = append_command(string_flag ? EXECUTE2 : EXECUTE);
  if (cmd) cmd->pointer = copy_text(qualify_name("", 0));
}

// library_list points at the first library created, so comparing with it tells the main program
// from an import. With no current library the text is kept.
void append_docu(const char *text) {
  // Documentation of an imported library is not kept.
  if (current_library && library_list && current_library != library_list) return;
  command *cmd = append_command(DOCU);
  if (cmd) cmd->pointer = copy_text(text);
}

char *copy_text(const char *text) {
  if (!text) text = "";
  return copy_text_n(text, std::strlen(text));
}

// length must not exceed the readable bytes of text. Exactly that many are copied, zero bytes
// included, and a terminator is added; null text gives an empty string.
char *copy_text_n(const char *text, size_t length) {
  if (!text) length = 0;
  char *copy = static_cast<char *>(tracked_alloc(length + 1));
  if (length) std::memcpy(copy, text, length);
  copy[length] = '\0';
  return copy;
}

// Finds or creates the library with this exact name. Null means that the name exists already and
// library_reuse_allowed is off, so callers must test for it.
library *find_library(const char *name, const char *short_name) {
  if (!name) name = "";
  library *last = nullptr;
  for (library *lib = library_list; lib; lib = lib->next) {
    if (std::strcmp(lib->name, name) == 0) return library_reuse_allowed ? lib : nullptr;
    last = lib;
  }
  library *lib = static_cast<library *>(tracked_alloc(sizeof(library)));
  lib->name = copy_text(name);
  lib->name_length = static_cast<int>(std::strlen(lib->name));
  if (short_name) {
    lib->short_name = copy_text(short_name);
  } else {
    // The file name without folder, cut at its first dot.
    const char *base = name;
    // The folder is removed before the dot is searched, so "dir.v1/foo.bas" gives "foo" and not
    // "dir".
    for (const char *p = name; *p; ++p)
      if (*p == '/' || *p == '\\') base = p + 1;
    // Cutting at the first dot keeps the derived short name free of dots. display_name splits at
    // the first dot, so one inside the short name would leave part of it in the shown name.
    const char *dot = std::strchr(base, '.');
    lib->short_name = copy_text_n(base, dot ? static_cast<size_t>(dot - base) : std::strlen(base));
  }
  lib->short_length = static_cast<int>(std::strlen(lib->short_name));
  lib->flag = 1;
  // Appending at the end keeps creation order and leaves the head on the first library, which
  // append_docu relies on.
  if (last)
    last->next = lib;
  else
    library_list = lib;
  return lib;
}

// With library "main" and subroutine "draw", "x" becomes "main.x", or "main.x@draw" when add_sub
// is set. The result lies in a shared buffer that the next call overwrites, so callers that keep
// it must copy it.
char *qualify_name(const char *name, int add_sub) {
  if (!name) name = "";
  // A name with a dot counts as already qualified and is returned unchanged apart from the length
  // limit.
  if (std::strchr(name, '.')) {
    copy_bounded(name_buffer, sizeof name_buffer, name);
    return name_buffer;
  }
  const char *prefix = current_library ? current_library->short_name : "";
  std::snprintf(name_buffer, sizeof name_buffer, "%s.%s", prefix, name);
  // A name that already contains '@' does not get a second subroutine suffix.
  if (add_sub && current_sub_name && !std::strchr(name, '@')) {
    size_t used = std::strlen(name_buffer);
    std::snprintf(name_buffer + used, sizeof name_buffer - used, "@%s", current_sub_name);
  }
  return name_buffer;
}

// Undoes qualify_name for messages: "main.x@draw" gives "x". The '@' is searched only after the
// dot, and the result is overwritten by the next call.
char *display_name(const char *name) {
  if (!name) name = "";
  const char *dot = std::strchr(name, '.');
  const char *start = dot ? dot + 1 : name;
  const char *at = std::strchr(start, '@');
  size_t len = at ? static_cast<size_t>(at - start) : std::strlen(start);
  // Very long names are shortened to at most 4095 bytes without splitting a character.
  if (len >= sizeof display_buffer) len = utf8_cut(start, sizeof display_buffer - 1);
  std::memcpy(display_buffer, start, len);
  display_buffer[len] = '\0';
  return display_buffer;
}

const char *system_error_text(int error_number) { return std::strerror(error_number); }

int double_to_int(double value) {
  // NaN has to be tested first: both comparisons below are false for it, and the final cast would
  // be undefined. Otherwise 2.9 gives 2, -2.9 gives -2 and 1e10 gives INT_MAX.
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(value);
}
