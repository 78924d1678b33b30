// Flow control of the BASIC interpreter: jumps, gosub and subroutine calls with
// their returns, labels and subroutine registration, conditional skips, computed
// jumps, for loops, switch statements, break and continue.
//
// Jumps name their target; the first execution looks it up in the label chain
// (symbol.h) and turns the command into its resolved form (GOTO into QGOTO, GOSUB
// into QGOSUB, CALL into QCALL, BREAK, MINOR_BREAK and CONTINUE into QGOTO), which
// jumps at once from then on. A jump makes its target the current command; the
// executor then goes on with the command after it.
#pragma once

#include "Common/kitbasic/main1.h"

// ---- Build-time labels (the grammar's generated jump targets) --------------------

// The next generated label name, "***0", "***1", ... counted afresh for every run.
// The text lives in a shared buffer until the next call.
const char *new_label_name(void);
// A new name: GOTO to it appended, the name pushed as a label (type 5).
void emit_jump_to_new_label(void);
// Pops a label name (type 5) and appends its LABEL.
void emit_pending_label(void);
// A new name: its LABEL appended, the name pushed as a goto (type 0).
void emit_label_and_push_jump(void);
// Pops a goto name (type 0) and appends a GOTO to it.
void emit_pending_jump(void);
// A new name pushed as a label (type 5); nothing appended.
void push_new_label(void);
// Appends a GOTO to the label name on top (type 5), which stays on the stack.
void emit_jump_to_top_label(void);

// ---- Creators -----------------------------------------------------------------

// The target name is copied into the command's pointer.
command *emit_goto(const char *name);
command *emit_gosub(const char *name);
command *emit_call(const char *name);
// LABEL or USER_FUNCTION, linked into the label chain. A name already in the chain
// (as a label, subroutine or subroutine link) is the Error "duplicate label '%s'" /
// "duplicate subroutine '%s'" and appends nothing (null).
command *emit_label(const char *name, int type);
// While a library (not the main program) is compiled: registers the exported
// subroutine `name` ("lib.f") under "main.f" as well, so that a qualified call that
// finds no such subroutine reaches it. Call it just before the subroutine's
// USER_FUNCTION label: the link stands for the command after it. Null when nothing
// was appended.
command *emit_sublink(const char *name);
// returned: what the return statement gives (0 nothing, 1 number, 2 string);
// declared: what the subroutine returns (1 number, 2 string).
command *emit_retval(int returned, int declared);
command *emit_end_function(void);
// A parameter check: `type` is the expected stack entry type (1, 2, 3, 4, or 8 for
// "no more arguments").
command *emit_require(int type);
// minor, major: -1, 0 or +1. Adds `major` to break_nesting.
command *emit_break_mark(int minor, int major);
// Keeps the `keep` top entries; removes a switch's value and mark beneath them
// (to_call 0), or everything down to the nearest return address (to_call 1).
command *emit_clean_switch_mark(int keep, int to_call);
// on interrupt break (1) / continue (0).
command *emit_exception(int flag);

// Loop nesting seen so far by the creators (the grammar's "break outside loop"
// check): raised and lowered by the major value of every BREAK_MARK.
extern int break_nesting;

// ---- Executing ------------------------------------------------------------------

// Skips the command after the current one (the executor then advances past it).
void skip_next_command(void);

void install_flow_commands(void);
void reset_flow(void);
