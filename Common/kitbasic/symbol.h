// Symbols and the value stack of the BASIC interpreter.
//
// Every command takes its operands from one value stack and leaves its results
// there. The head is always the spare entry just above the top; popped entries
// stay readable until the next push, which releases the text they still own
// (unless a consumer took it by setting `text` to null).
#pragma once

#include "Common/kitbasic/main1.h"

// Entry types.
enum stack_types : int {
  STACK_GOTO = 0,           // jump to a generated label (build time)
  STACK_STRING = 1,
  STACK_STRINGARRAYREF = 2,
  STACK_NUMBER = 3,
  STACK_NUMARRAYREF = 4,
  STACK_LABEL = 5,          // generated label name (build time)
  STACK_RETADD = 6,         // return address of a gosub
  STACK_RETADDCALL = 7,     // return address of a subroutine call
  STACK_FREE = 8,           // bottom of an argument or index list
  STACK_ROOT = 9,
  STACK_ANY = 10,           // pop wildcards
  STACK_STRING_OR_NUMBER = 11,
  STACK_ARRAYREF = 12,
  STACK_SWITCH_MARK = 13,
  STACK_SWITCH_STRING = 14,
  STACK_SWITCH_NUMBER = 15
};

struct stack_entry {
  int type;
  stack_entry *up;
  stack_entry *down;
  void *text;  // owned text (1, 2, 4, 5, 0), or the command to return to (6, 7)
  double number;
};

extern stack_entry *stack_root;
extern stack_entry *stack_head;

// Creates the root entry and pushes one entry of the root type.
void init_stack(void);
// The new top entry (the caller sets type and contents).
stack_entry *stack_push(void);
// The top entry after checking its type against `expected` (a type or a wildcard).
// A mismatch for a string, number or string-or-number is an Error and yields a
// harmless substitute; any other mismatch, and popping below the root, is Fatal.
stack_entry *stack_pop(int expected);
// The top entry, checked like stack_pop, but left on the stack (a substitute made
// for a mismatch stays there too).
stack_entry *stack_peek(int expected);
// Exchanges the two top entries (SWAP); with fewer than two values on the stack,
// the Error "Nothing to swap on stack !".
void stack_swap(void);
// Exchanges the contents (type, text, number) of two entries.
void stack_swap_entries(stack_entry *a, stack_entry *b);
void stack_push_string(const char *text);
void stack_push_number(double number);
// Entries from the top (or the one below it) down to the nearest free marker;
// negated when one of them is not a number; -1 without a free marker.
int count_arguments(int skip_top);
const char *describe_stack_type(int type);
// Pushes a subroutine-call return address for `cmd` and moves it just below the
// nearest free marker; two or more arguments above the marker are reversed so the
// first argument is on top.
void push_call_return(command *cmd);

// The chain of labels, subroutines, subroutine links and function ends, in
// creation order through `next_linked`.
extern command *label_chain_first;
extern command *label_chain_last;
void link_label(command *cmd);
enum label_flags : int {
  FIND_FUNCTION = 1, FIND_SUBLINK = 2, FIND_LABEL = 4, FIND_BEFORE_AT = 8
};
command *find_label(const char *name, int flags);

// Lists the active subroutine calls at Dump level ("sub %s() called in %s,%d").
void dump_call_chain(int on_request);

// Build-time switch numbering. push_switch_id gives the switch being parsed a new
// id (ids are never reused, not even in a later run) and makes it current;
// pop_switch_id returns to the enclosing switch; 0 outside every switch.
void push_switch_id(void);
void pop_switch_id(void);
int current_switch_id(void);

// Creators of the push commands: the number, or a copy of the text, is stored in
// the command's pointer.
command *emit_pushdbl(double number);
command *emit_pushstr(const char *text);

// Parts of this file still to come fill these in.
void reset_symbols(void);          // forgets symbol lists, stack, label chain
void init_symbol_lists(void);      // pushes the global symbol list
void init_predefined_symbols(void);  // kitos$ = "windows"
void install_symbol_commands(void);
