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

// ---- Symbols ---------------------------------------------------------------
//
// Variables live in symbols: named numbers, strings and arrays held in symbol
// lists that form a stack, the global list at the bottom (the main program's
// scope) and one more list for every subroutine call that is running. A lookup
// searches the current list and then the global one, never the lists between:
// a subroutine sees its own locals and the globals, not its caller's locals.
//
// Names are the grammar's qualified names ("main.x", "main.s$"; statics carry
// "@" and their subroutine), compared byte for byte. A string, a number and an
// array of the same name are three different symbols.

enum symbol_kinds : int { SYM_STRING = 0, SYM_NUMBER = 1, SYM_FREE = 2, SYM_ARRAY = 3 };

enum lookup_mode : int {
  LOOKUP_FIND = 0,    // current list, then global list; null when not found
  LOOKUP_CALLER = 1,  // the caller's list (or the current one at the bottom), then global
  LOOKUP_LOCAL = 2,   // current list; created there when not found
  LOOKUP_GLOBAL = 3,  // current list, then global list; created in the global list
  LOOKUP_HERE = 4     // current list only; null when not found
};

struct symbol {
  int kind;       // symbol_kinds
  symbol *link;   // set: this symbol stands for the linked one (statics, array parameters)
  symbol *next;   // next symbol of the same list, in creation order
  char *name;     // tracked copy
  void *pointer;  // string: owned text (null reads as ""); array: array_info (null until dim)
  double value;   // number
};

struct symbol_list {
  symbol *first;
  symbol *last;
  symbol_list *upper;  // the list above (null for the current list)
  symbol_list *lower;  // the caller's list (null for the global list)
};

extern symbol_list *current_symbols;
extern symbol_list *global_symbols;

// The symbol of that name and exactly that kind, following a link one step; null
// for a null name, before initialisation, or when the mode does not create.
symbol *find_symbol(const char *name, int kind, int mode);
// A new unlisted symbol: all fields zero and a tracked copy of the name.
symbol *make_symbol(int kind, const char *name);
void link_symbol(symbol *sym, symbol *target);
// Releases what the symbol owns (for a linked one only its name); the caller
// releases the record.
void free_symbol(symbol *sym);
// A new empty list above the current one, made current.
void push_symbol_list(void);
// Frees the current list with its symbols and makes the caller's list current.
// The global list is never popped (an Error).
void pop_symbol_list(void);
// The symbol dump at Dump level, current list first.
void dump_symbols(void);
// A variable's name as messages show it: without its library qualifier and
// subroutine decoration, unless the info level is above Note. Shared buffer.
const char *message_name(const char *name);
// The text of a string symbol, "" when unset.
const char *symbol_text(const symbol *sym);

// ---- Creators of the scope commands ------------------------------------------
//
// PUSHDBLSYM, POPDBLSYM, PUSHSTRSYM, POPSTRSYM and PUSHSTRPTR are appended with
// append_command(type, qualified name); PUSHSYMLIST, POPSYMLIST and CLEARREFS with
// append_command(type). A subroutine's CLEARREFS clears the cached symbols of the
// named commands from cmd->jump (the subroutine's first named command) to the end
// of the named chain; with jump unset, from the first named command after it.
//
// PUSHSTRPTR (and the in-place array read) push the variable's own text: the
// consumer must take it out of the entry (set `text` to null) before anything is
// pushed again, or the variable loses its text.
command *emit_makelocal(const char *name, int kind);
command *emit_makestatic(const char *name, int kind);  // name: "lib.x@sub"
command *emit_numparam(void);

// ---- Host-defined variables -------------------------------------------------------
//
// For the template host, after host_init and before the run: defines (or
// overwrites) a global variable as a script line would. A name without a dot is
// qualified with the main program's "main."; string names carry their "$" as the
// script writes them. Null when the interpreter is not initialised or the name is
// null or empty.
symbol *host_set_number(const char *name, double value);
symbol *host_set_string(const char *name, const char *text);
// The name a host-defined variable gets (shared buffer), or null for a null or
// empty name.
const char *host_variable_name(const char *name);

// Resets of this file (and the array file) between runs, initialisation.
void reset_symbols(void);          // forgets symbol lists, stack, label chain
void init_symbol_lists(void);      // pushes the global symbol list
void init_predefined_symbols(void);  // kitos$ = "windows"
void install_symbol_commands(void);
