// Core of the BASIC interpreter: the command list, the executor, messages and
// error levels, the end of a run, the reset between runs and initialisation.
//
// All interpreter state is process-wide; only one program runs at a time, on the
// caller's thread. A run is entered through host_protected_call: every way a run
// ends (normal end, an Error, a Fatal message) comes back there, never by
// ending the process or through a signal handler.
//
// Typical host sequence:
//   free_all_tracked(); host_init();          // fresh interpreter
//   ... parse, append END ...
//   host_protected_call(body, ctx);           // body: program_state = RUNNING;
//                                             //       run_program(); finish_run();
//   copy last_message / scratch_text / last_message_line, then free_all_tracked().
#pragma once

#include <atomic>
#include <cstddef>

// ---- Command types -------------------------------------------------------

enum command_type : int {
  FIRST_COMMAND = 0, LABEL, cSUBLINK, GOTO, QGOTO, GOSUB, QGOSUB, RETURN, END, EXIT,
  BIND, DECIDE, SKIPPER, NOP, FINDNOP, EXCEPTION, ANDSHORT, ORSHORT, SKIPONCE,
  RESETSKIPONCE, COMPILE, EXECUTE, EXECUTE2, COPYFILE, DIM, FUNCTION, DOARRAY,
  ARRAYLINK, PUSHARRAYREF, CLEARREFS, ARRAYDIMENSION, ARRAYSIZE, TOKEN, TOKEN2,
  TOKENALT, TOKENALT2, SPLIT, SPLIT2, SPLITALT, SPLITALT2, STARTFOR, FORCHECK,
  FORINCREMENT, SWITCH_COMPARE, NEXT_CASE, BREAK, MINOR_BREAK, CONTINUE, BREAK_HERE,
  CONTINUE_HERE, CONTINUE_CORRECTION, BREAK_MARK, PUSH_SWITCH_MARK, CLEAN_SWITCH_MARK,
  DBLADD, DBLMIN, DBLMUL, DBLDIV, DBLPOW, NEGATE, PUSHDBLSYM, POP, POPDBLSYM, PUSHDBL,
  REQUIRE, PUSHFREE, MAKELOCAL, MAKESTATIC, NUMPARAM, CALL, QCALL, PUSHSYMLIST,
  POPSYMLIST, RET_FROM_FUN, USER_FUNCTION, RETVAL, END_FUNCTION, FUNCTION_OR_ARRAY,
  STRINGFUNCTION_OR_ARRAY, POKE, POKEFILE, SWAP, DUPLICATE, DOCU, AND, OR, NOT, LT, GT,
  LE, GE, EQ, NE, STREQ, STRNE,
  STRLT, STRLE, STRGT, STRGE,  // 95..98: shown as "???"
  PUSHSTRSYM, POPSTRSYM, PUSHSTR, CONCAT, PUSHSTRPTR, CHANGESTRING, GLOB, PRINT, READ,
  RESTORE, QRESTORE, ONESTRING, READDATA, DATA, OPEN, CHECKOPEN, CHECKSEEK, CLOSE,
  cPUSHSTREAM, cPOPSTREAM, SEEK, SEEK2, TESTEOF, WAIT, BELL, MOVE, CLEARSCR, COLOUR,
  PROMPT,  // 127: writes the default input prompt, shown as "???"
  ERROR, OPENWIN, DOT, LINE, CIRCLE, TEXT, CLOSEWIN, CLEARWIN, OPENPRN, CLOSEPRN,
  MOVEORIGIN,
  RECT,  // 139: draws a rectangle, shown as "???"
  PUTBIT, PUTCHAR,
  LAST_COMMAND  // 142: never created
};
constexpr int COMMAND_TYPE_COUNT = 143;
static_assert(POPSTRSYM == 100 && ERROR == 128 && LAST_COMMAND == 142);

// Name of a command type for messages; "???" for unnamed or out-of-range types.
const char *command_type_name(int type);

// ---- Records ---------------------------------------------------------------

struct library {
  char *name;  // tracked copy
  int name_length;
  char *short_name;  // tracked copy
  int short_length;
  int flag;  // 1 once created
  struct command *first_data;    // the library's first DATA command
  struct command *current_data;  // its current data position
  library *next;
};

struct command {
  int type;
  int serial;  // number of commands created before this one
  command *prev;
  command *next;
  void *pointer;  // the command's data, set by its creator
  void *symbol;   // symbol reference cached by the handler
  void *jump;     // resolved jump target or other cached reference
  char *name;     // tracked copy of the creation name, or null
  command *next_named;   // next command that has a name
  command *next_linked;  // next entry of the creator's own chain
  int args;
  int tag;
  int line;  // compiler line when created
  struct library *library;
  int switch_id;
};

// ---- Levels, states ---------------------------------------------------------

enum message_level : int {
  LEVEL_FATAL = 0, LEVEL_ERROR = 1, LEVEL_INFO = 2, LEVEL_DUMP = 3,
  LEVEL_WARNING = 4, LEVEL_NOTE = 5, LEVEL_DEBUG = 6
};
enum program_states : int {
  STATE_RESET = 0, STATE_INITIALISED = 1, STATE_COMPILING = 2, STATE_RUNNING = 3,
  STATE_FINISHED = 4
};
enum end_reasons : int { END_NONE = 0, END_ERROR = 1, END_EXIT = 2, END_REACHED = 3 };

constexpr size_t LAST_MESSAGE_SIZE = 512;  // bytes, with the terminator
constexpr size_t SCRATCH_SIZE = 10000;     // scratch text and error text
constexpr size_t NAME_BUFFER_SIZE = 4096;  // qualify_name / display_name result
constexpr int MAX_LITERAL_CHUNKS = 8192;

// ---- State ----------------------------------------------------------------

// Message state.
extern int info_level;   // messages at or below it are written
extern int error_level;  // most severe level met during the run
extern int error_count, warning_count, note_count, debug_count;
extern char last_message[LAST_MESSAGE_SIZE];
extern int last_message_line;  // -1: the last message had no line
extern char *scratch_text;     // SCRATCH_SIZE bytes, where messages are formatted
extern char *error_text;       // SCRATCH_SIZE bytes
extern int last_reported_line;
extern int new_file_started;  // set by the scanner when it begins a new input file

// Run state.
extern int program_state;
extern int end_reason;
extern int exit_code;
extern int host_mode;           // set by the host; kept across resets
extern int interrupt_handling;  // recorded by `on interrupt`: 1 break, 0 ignore

// Stopping a run from outside: any thread may set stop_request; the executor
// looks at it (and at the step limit, and asks stop_poll when the host installed
// one) every STOP_CHECK_INTERVAL commands, and waits look at it while they wait.
// The host clears it; resets keep it and the step limit.
extern std::atomic<int> stop_request;
extern int (*stop_poll)(void);  // non-zero: stop the run
extern unsigned long long step_limit;  // commands a run may execute; 0 no limit
extern unsigned long long steps_run;   // commands executed by this run
constexpr unsigned STOP_CHECK_INTERVAL = 4096;  // a power of two
// When a stop was asked for (or the step limit is reached): reports the Error that
// ends the run and answers true.
bool stop_check(void);

// Command list.
extern command *command_root;     // first record
extern command *command_tail;     // the empty record the next command is written into
extern command *current_command;  // the executor's current command
extern command *last_command;     // last created command
extern command *first_named, *last_named;
extern int command_count;

// Compile state shared by the parser and the creators.
extern int compiler_line;                  // raised by the parser at every separator
extern struct library *current_library;    // library being compiled
extern struct library *library_list;       // every library, in creation order
extern const char *current_sub_name;       // subroutine being compiled, or null

// Literal page chunks of the template host (tracked zero-terminated copies).
extern char *literal_chunks[MAX_LITERAL_CHUNKS];
extern int literal_chunk_count;
// Gives every chunk back to the tracker and sets the count to 0.
void release_literal_chunks(void);

// Names returned by the key-reading function, ended by an empty name.
extern const char *const key_names[];

// ---- Messages ---------------------------------------------------------------

// Where message lines go (default: the standard error stream). The text is one
// complete line including its line feed. The host installs its own collector.
typedef void (*message_sink)(const char *text, void *context);
void set_message_sink(message_sink sink, void *context);  // null: standard error

// Reports `text` (never used as a format) at the current line: the compiler's line
// while compiling, the current command's line while running, else no line.
void report_error(int level, const char *text);
void report_error_at(int level, const char *text, int line);
// Formats into the scratch text (bounded, cut cleanly) and reports it.
void report_errorf(int level, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
// Formats into the scratch text (bounded) and returns it.
char *format_scratch(const char *format, ...) __attribute__((format(printf, 1, 2)));

// ---- Running ----------------------------------------------------------------

typedef void (*command_handler)(command *cmd);
// Installs the operation for a command type (1..141); later parts install theirs
// from their install_*_commands function, which initialisation calls.
void install_command_handler(int type, command_handler handler);

void run_program(void);
// Ends the run: stops what the run started and returns to the host's
// host_protected_call. Never returns.
[[noreturn]] void finish_run(void);
// Calls body(context); a run ended by finish_run comes back here. Returns 1 when
// the run ended through finish_run, 0 when body returned by itself.
int host_protected_call(void (*body)(void *), void *context);

void reset_interpreter(void);
void host_init(void);
void init_runtime(void);

// ---- Helpers for the creators ---------------------------------------------------

command *append_command(int type, const char *name = nullptr);
void append_execute_command(int string_flag);
void append_docu(const char *text);

char *copy_text(const char *text);  // tracked; null gives ""
char *copy_text_n(const char *text, size_t length);
struct library *find_library(const char *name, const char *short_name);
char *qualify_name(const char *name, int add_sub);
char *display_name(const char *name);
const char *system_error_text(int error_number);

// Converts toward zero, saturating: NaN gives 0, values beyond the int range give
// INT_MIN or INT_MAX (so script numbers never cause undefined conversions).
int double_to_int(double value);
