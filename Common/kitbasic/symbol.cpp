/*
 * Keeps the interpreter's run-time state: the value stack, the labels with their index, and the
 * lists of variables that form the scopes. Command handlers pop operands and push results; a
 * popped entry stays readable until a push reuses its slot, and many handlers build on that.
 * Variables go through find_symbol, which looks in one list and then, depending on the mode, in
 * the global one. init_stack must run before the first push and init_symbol_lists before the first
 * variable lookup. The memory belongs to the tracker, so reset_symbols merely forgets pointers and
 * has to follow the host's sweep.
 */
#include "Common/kitbasic/symbol.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

#include "Common/kitbasic/arrays.h"
#include "Common/kitbasic/tracker.h"

// stack_head is the free entry above the top, so the top value is stack_head->down. Entries above
// the head are kept for reuse.
stack_entry *stack_root = nullptr;
stack_entry *stack_head = nullptr;
command *label_chain_first = nullptr;
command *label_chain_last = nullptr;
// The innermost scope; lower leads outward from here. global_symbols is the first list ever pushed
// and stays in place until a reset.
symbol_list *current_symbols = nullptr;
symbol_list *global_symbols = nullptr;

namespace {

// The first label, subroutine and subroutine link of every name, so that a lookup
// does not walk the whole chain: compiling a page stays linear in its labels.
struct label_firsts {
  // Each slot keeps the command linked first under the name; a later duplicate of the same kind
  // does not replace it.
  command *function = nullptr;
  command *sublink = nullptr;
  command *label = nullptr;
};
// Built at the first call, so it exists before a label is linked whatever the order of static
// initialisation.
std::unordered_map<std::string, label_firsts> &label_index() {
  static std::unordered_map<std::string, label_firsts> index;
  return index;
}

// For these types the entry owns text as a tracked block. A call's return address also uses text,
// but it points to a command there and must not be freed.
bool owns_text(int type) {
  return type == STACK_STRING || type == STACK_STRINGARRAYREF ||
         type == STACK_NUMARRAYREF || type == STACK_LABEL || type == STACK_GOTO ||
         type == STACK_SWITCH_STRING;
}

// Must run while the entry still has its old type, since the type decides whether text is freed.
void release_text(stack_entry *e) {
  if (owns_text(e->type)) tracked_free(e->text);
  e->text = nullptr;
}

// stack_push reads up, type and text of a fresh entry without setting them first, so this relies
// on tracked_alloc handing out zeroed memory.
stack_entry *new_entry() {
  return static_cast<stack_entry *>(tracked_alloc(sizeof(stack_entry)));
}

// expected may name a group, type is the actual type of an entry; the order of the two arguments
// therefore matters.
bool type_matches(int type, int expected) {
  if (type == expected || expected == STACK_ANY) return true;
  if (expected == STACK_STRING_OR_NUMBER) return type == STACK_STRING || type == STACK_NUMBER;
  if (expected == STACK_ARRAYREF)
    return type == STACK_STRINGARRAYREF || type == STACK_NUMARRAYREF;
  return false;
}

// Moves contents and leaves up and down alone, so the chain stays intact. Ownership of a text
// moves along with its type.
void swap_contents(stack_entry *a, stack_entry *b) {
  int type = a->type;
  void *text = a->text;
  double number = a->number;
  a->type = b->type;
  a->text = b->text;
  a->number = b->number;
  b->type = type;
  b->text = text;
  b->number = number;
}

// Switch ids of the switch statements being parsed, innermost last. The counter is
// never reset, so no id is used twice in the life of the process.
int switch_id_counter = 0;
// Grows by doubling in push_switch_id and does not shrink; switch_depth counts the ids in use.
int *switch_ids = nullptr;  // tracked
int switch_depth = 0;
int switch_capacity = 0;

// ---- Stack commands ---------------------------------------------------------

void do_pop(command *) { stack_pop(STACK_ANY); }

// The marker below a call's arguments: count_arguments stops at it, and push_call_return moves the
// return address beneath it.
void do_pushfree(command *) { stack_push()->type = STACK_FREE; }

void do_pushdbl(command *cmd) {
  stack_push_number(cmd->pointer ? *static_cast<const double *>(cmd->pointer) : 0.0);
}

void do_pushstr(command *cmd) { stack_push_string(static_cast<const char *>(cmd->pointer)); }

// The number is read before the push, and the new entry is a number whatever the type of the top.
void do_duplicate(command *) { stack_push_number(stack_peek(STACK_ANY)->number); }

void do_swap(command *) { stack_swap(); }

void do_concat(command *) {
  // Both entries lie above the head after the pops, but their texts stay valid until a push reuses
  // the slots. The joined text must therefore be complete before stack_push is called.
  stack_entry *b = stack_pop(STACK_STRING);
  stack_entry *a = stack_pop(STACK_STRING);
  const char *left = a->text ? static_cast<const char *>(a->text) : "";
  const char *right = b->text ? static_cast<const char *>(b->text) : "";
  const size_t left_length = std::strlen(left);
  const size_t right_length = std::strlen(right);
  char *joined = static_cast<char *>(tracked_alloc(left_length + right_length + 1));
  std::memcpy(joined, left, left_length);
  // The added 1 brings the terminator along: "ab" and "c" take 2 + 1 + 1 = 4 bytes.
  std::memcpy(joined + left_length, right, right_length + 1);
  stack_entry *e = stack_push();  // reuses a's entry and releases its text
  e->type = STACK_STRING;
  e->text = joined;
}

// ---- Symbol lists -------------------------------------------------------------

bool debugging() { return info_level > LEVEL_NOTE; }

const char *array_suffix(int kind) { return kind == SYM_ARRAY ? "()" : ""; }

// The kind is part of the identity, so a number and an array of the same name are separate
// symbols. searched is added to, not set, so that it can sum over two lists.
symbol *search_list(const symbol_list *list, const char *name, int kind, int *searched) {
  for (symbol *s = list->first; s; s = s->next) {
    ++*searched;
    if (s->kind == kind && std::strcmp(s->name, name) == 0) return s;
  }
  return nullptr;
}

// Adding at the tail keeps the order of creation, which is also the search order. It needs
// sym->next to be null already.
void append_symbol(symbol_list *list, symbol *sym) {
  if (list->last)
    list->last->next = sym;
  else
    list->first = sym;
  list->last = sym;
}

symbol *create_in(symbol_list *list, int kind, const char *name) {
  symbol *sym = make_symbol(kind, name);
  append_symbol(list, sym);
  if (debugging())
    report_errorf(LEVEL_DEBUG, "created %s symbol %s%s",
                  list == global_symbols ? "global" : "local", name, array_suffix(kind));
  return sym;
}

char host_name_buffer[NAME_BUFFER_SIZE];

// ---- Variable commands ----------------------------------------------------------

// The command's variable, resolved on first use and cached in the command until a
// CLEARREFS forgets it.
symbol *resolve_variable(command *cmd, int kind) {
  // The cached pointer belongs to the scope in which the command first ran. Once pop_symbol_list
  // frees that scope the pointer is stale, so the references have to be cleared before the command
  // runs in a new one.
  if (!cmd->symbol) cmd->symbol = find_symbol(cmd->name, kind, LOOKUP_GLOBAL);
  return static_cast<symbol *>(cmd->symbol);
}

void do_pushdblsym(command *cmd) {
  if (!cmd->name) {
    report_error(LEVEL_WARNING, "invalid pushdblsym");
    stack_push_number(0.0);
    return;
  }
  stack_push_number(resolve_variable(cmd, SYM_NUMBER)->value);
}

void do_popdblsym(command *cmd) {
  // Popped before the name is tested, so the stack stays balanced for a command without a name.
  const double value = stack_pop(STACK_NUMBER)->number;
  if (!cmd->name) return;
  resolve_variable(cmd, SYM_NUMBER)->value = value;
}

void do_pushstrsym(command *cmd) {
  if (!cmd->name) {
    stack_push_string("");
    return;
  }
  stack_push_string(symbol_text(resolve_variable(cmd, SYM_STRING)));
}

void do_pushstrptr(command *cmd) {
  if (!cmd->name) {
    stack_push_string("");
    return;
  }
  symbol *sym = resolve_variable(cmd, SYM_STRING);
  // The variable gets a text of its own first, so the consumer changes the
  // variable and not a temporary.
  if (!sym->pointer) sym->pointer = copy_text("");
  // The entry and the variable now share one block. The consumer must take the pointer out of the
  // entry before the slot is pushed again, or release_text would free the variable's text.
  stack_entry *e = stack_push();
  e->type = STACK_STRING;
  e->text = sym->pointer;
}

void do_popstrsym(command *cmd) {
  if (!cmd->name) return;
  stack_entry *e = stack_pop(STACK_STRING);
  symbol *sym = resolve_variable(cmd, SYM_STRING);
  // Taking the popped text is the copy, without copying.
  char *text = e->text ? static_cast<char *>(e->text) : copy_text("");
  // Hands the block over to the variable; left in the entry, it would be freed by the next push
  // into that slot.
  e->text = nullptr;
  tracked_free(sym->pointer);
  sym->pointer = text;
}

// ---- Scope commands ---------------------------------------------------------------

void do_pushsymlist(command *) { push_symbol_list(); }

void do_popsymlist(command *) { pop_symbol_list(); }

// Starts at the command in jump, or else at the first named command after this one, and clears the
// references from there to the end of the next_named chain.
void do_clearrefs(command *cmd) {
  command *c = static_cast<command *>(cmd->jump);
  if (!c) {
    // next_named can be followed only from a command with a name, so the first one is reached
    // through the plain next chain.
    for (c = cmd->next; c && c != command_tail && !c->name; c = c->next) {
    }
    if (c == command_tail) c = nullptr;
  }
  int cleared = 0;
  for (; c; c = c->next_named) {
    if (c->symbol) ++cleared;
    c->symbol = nullptr;
  }
  if (debugging()) report_errorf(LEVEL_DEBUG, "removed references from %d symbols", cleared);
}

void do_makelocal(command *cmd) {
  // LOOKUP_HERE searches the current list and creates nothing, so a hit means a second
  // declaration; the existing variable then keeps its value. cmd->args holds the symbol kind.
  if (find_symbol(cmd->name, cmd->args, LOOKUP_HERE)) {
    report_errorf(LEVEL_ERROR, "local variable '%s' already defined within this subroutine",
                  message_name(cmd->name));
    return;
  }
  find_symbol(cmd->name, cmd->args, LOOKUP_LOCAL);
}

// The full name is the key of the lasting symbol, and the part before '@' is the local name:
// total@f gives a local total linked to total@f. The value outlives the subroutine because freeing
// a linked symbol leaves its target alone.
void do_makestatic(command *cmd) {
  if (!cmd->name) return;
  const char *at = std::strchr(cmd->name, '@');
  char *local_name = copy_text_n(cmd->name, at ? static_cast<size_t>(at - cmd->name)
                                                : std::strlen(cmd->name));
  if (find_symbol(local_name, cmd->args, LOOKUP_HERE)) {
    report_errorf(LEVEL_ERROR, "static variable '%s' already defined within this subroutine",
                  message_name(local_name));
    tracked_free(local_name);
    return;
  }
  symbol *global = find_symbol(cmd->name, cmd->args, LOOKUP_GLOBAL);
  symbol *local = find_symbol(local_name, cmd->args, LOOKUP_LOCAL);
  tracked_free(local_name);
  // Without a decoration the two names are one: the symbol would link to itself.
  if (local != global) link_symbol(local, global);
}

void do_numparam(command *cmd) {
  symbol *sym = find_symbol(cmd->name, SYM_NUMBER, LOOKUP_LOCAL);
  // A negative count means that some argument is not a number; its size is still the number of
  // arguments. For 3 and "x" the count is -2 and the variable gets 2.
  const int count = count_arguments(0);
  if (sym) sym->value = count < 0 ? -static_cast<double>(count) : count;
}

}  // namespace

// Leaves the root, one more entry of root type and a free head above them. Popping a number from
// the empty stack then meets a type mismatch, which stack_pop can report and repair, instead of
// running off the chain.
void init_stack(void) {
  stack_root = new_entry();
  stack_root->type = STACK_ROOT;
  stack_head = new_entry();
  stack_head->down = stack_root;
  stack_root->up = stack_head;
  stack_push()->type = STACK_ROOT;
}

// Returns an entry with number 0 and no text, but with the type of its last use, so each caller
// must set the type. What an earlier pop returned from this slot is gone after the call.
stack_entry *stack_push(void) {
  stack_entry *e = stack_head;
  release_text(e);
  e->number = 0.0;
  if (!e->up) {
    stack_entry *spare = new_entry();
    spare->down = e;
    e->up = spare;
  }
  stack_head = e->up;
  return e;
}

stack_entry *stack_peek(int expected) {
  // The checks of stack_pop apply here too: on a mismatch the top itself is replaced by the
  // harmless value.
  stack_entry *e = stack_pop(expected);
  // The popped entry is the head now; moving the head back up makes it the top
  // again with its contents untouched.
  stack_head = e->up;
  return e;
}

stack_entry *stack_pop(int expected) {
  // Only the root has no entry below it, so the head has reached the bottom.
  if (!stack_head || !stack_head->down) {
    report_error(LEVEL_FATAL, "Popped too much.");
    return nullptr;  // not reached
  }
  // The head moves before the type is checked, so an operand counts as consumed even when it is
  // wrong. The entry belongs to the caller until the next push, and a caller may keep its text by
  // clearing the field.
  stack_head = stack_head->down;
  stack_entry *e = stack_head;
  if (type_matches(e->type, expected)) return e;
  char message[160];
  std::snprintf(message, sizeof message, "expected %s but found %s",
                describe_stack_type(expected), describe_stack_type(e->type));
  if (expected == STACK_STRING || expected == STACK_NUMBER ||
      expected == STACK_STRING_OR_NUMBER) {
    // Leave a harmless value so the command can finish; the Error stops the
    // program after it.
    release_text(e);
    // Where a string or a number would do, the substitute is an empty string.
    if (expected == STACK_NUMBER) {
      e->type = STACK_NUMBER;
      e->number = 0.0;
    } else {
      e->type = STACK_STRING;
      e->text = copy_text("");
    }
    report_error(LEVEL_ERROR, message);
    return e;
  }
  report_error(LEVEL_FATAL, message);
  return nullptr;  // not reached
}

void stack_swap(void) {
  stack_entry *top = stack_head ? stack_head->down : nullptr;
  stack_entry *below = top ? top->down : nullptr;
  // The root and the entry of the root type pushed at initialisation are not
  // values: swapping them onto the top would corrupt the stack.
  if (!below || top->type == STACK_ROOT || below->type == STACK_ROOT) {
    report_error(LEVEL_ERROR, "Nothing to swap on stack !");
    return;
  }
  swap_contents(top, below);
}

void stack_swap_entries(stack_entry *a, stack_entry *b) { swap_contents(a, b); }

void stack_push_string(const char *text) {
  // Copied before the push, because text may belong to a popped entry that stack_push is about to
  // reuse and release.
  char *copy = copy_text(text);
  stack_entry *e = stack_push();
  e->type = STACK_STRING;
  e->text = copy;
}

void stack_push_number(double number) {
  stack_entry *e = stack_push();
  e->type = STACK_NUMBER;
  e->number = number;
}

// Counts the entries above the nearest free marker. The result is negative as soon as one is not a
// number: three arguments with a string among them give -3, none gives 0. Without a marker it is
// -1, which is also the answer for a single string. skip_top leaves the top entry out.
int count_arguments(int skip_top) {
  stack_entry *e = stack_head ? stack_head->down : nullptr;
  if (skip_top && e) e = e->down;
  int count = 0;
  bool all_numbers = true;
  for (; e; e = e->down) {
    if (e->type == STACK_FREE) return all_numbers ? count : -count;
    if (e->type != STACK_NUMBER) all_numbers = false;
    ++count;
  }
  return -1;
}

const char *describe_stack_type(int type) {
  switch (type) {
    case STACK_GOTO: return "a goto";
    case STACK_STRING: return "a string";
    case STACK_STRINGARRAYREF: return "a reference to a string array";
    case STACK_NUMBER: return "a number";
    case STACK_NUMARRAYREF: return "a reference to a numeric array";
    case STACK_LABEL: return "a label";
    case STACK_RETADD: return "a return address for gosub";
    case STACK_RETADDCALL: return "a return address for a subroutine";
    case STACK_FREE: return "nothing";
    case STACK_ROOT: return "the root of the stack";
    case STACK_ANY: return "anything";
    case STACK_STRING_OR_NUMBER: return "a string or a number";
    case STACK_ARRAYREF: return "reference to a string or an array";
    case STACK_SWITCH_STRING: return "string for switch";
    case STACK_SWITCH_NUMBER: return "number for switch";
    default: break;
  }
  // A few rotating buffers, so two descriptions can appear in one message.
  static char buffers[4][24];
  static int next = 0;
  char *buffer = buffers[next];
  next = (next + 1) % 4;
  std::snprintf(buffer, sizeof buffers[0], "type %d", type);
  return buffer;
}

// Pushes the return address, sinks it below the free marker and reverses the arguments. From the
// bottom up, marker, a1, a2, a3, return becomes return, marker, a3, a2, a1, so the subroutine pops
// a1 first.
void push_call_return(command *cmd) {
  stack_entry *ret = stack_push();
  ret->type = STACK_RETADDCALL;
  // A borrowed pointer to the command; owns_text leaves this type out, so it is not freed.
  ret->text = cmd;
  stack_entry *marker = ret->down;
  while (marker && marker->type != STACK_FREE) marker = marker->down;
  if (!marker) return;
  // Bubble the return address down to the marker's place; the marker and the
  // arguments move up by one.
  for (stack_entry *e = ret; e != marker; e = e->down) swap_contents(e, e->down);
  // marker now holds the return address, marker->up the free marker.
  stack_entry *low = marker->up->up;
  // The loop ends when the two ends meet (odd count) or have crossed (even count). Without
  // arguments low is the free head directly above high, so nothing is swapped.
  stack_entry *high = ret;
  while (low && low != high && low->down != high) {
    swap_contents(low, high);
    low = low->up;
    high = high->down;
  }
}

// Chains the commands in the order of the calls. One without a name is on the chain but not in the
// index, and a type other than the three kinds gets no slot.
void link_label(command *cmd) {
  if (!cmd) return;
  cmd->next_linked = nullptr;
  if (label_chain_last)
    label_chain_last->next_linked = cmd;
  else
    label_chain_first = cmd;
  label_chain_last = cmd;
  if (!cmd->name) return;
  label_firsts &firsts = label_index()[cmd->name];
  command **slot = cmd->type == USER_FUNCTION ? &firsts.function
                   : cmd->type == cSUBLINK    ? &firsts.sublink
                   : cmd->type == LABEL       ? &firsts.label
                                              : nullptr;
  if (slot && !*slot) *slot = cmd;
}

command *find_label(const char *name, int flags) {
  if (!name) return nullptr;
  size_t want = std::strlen(name);
  if (flags & FIND_BEFORE_AT) {
    // With this flag a decorated name finds its plain label: for total@f the key is total.
    const char *at = std::strchr(name, '@');
    if (at) want = static_cast<size_t>(at - name);
  }
  const auto &index = label_index();
  const auto it = index.find(std::string(name, want));
  if (it == index.end()) return nullptr;
  // Of the kinds asked for, the one created first, as a walk along the chain finds it.
  command *found = nullptr;
  // serial decides between kinds: with a function of serial 12 and a label of serial 7 under one
  // name, the label is returned.
  for (command *c : {(flags & FIND_FUNCTION) ? it->second.function : nullptr,
                     (flags & FIND_SUBLINK) ? it->second.sublink : nullptr,
                     (flags & FIND_LABEL) ? it->second.label : nullptr})
    if (c && (!found || c->serial < found->serial)) found = c;
  if (!found) return nullptr;
  // A subroutine link stands for the command that follows it, so that one is the target.
  return found->type == cSUBLINK ? found->next : found;
}

// Walks from the top of the stack downward, so the innermost call is printed first. Nothing is
// changed.
void dump_call_chain(int on_request) {
  if (on_request) report_error(LEVEL_DUMP, "Executing in:");
  for (stack_entry *e = stack_head ? stack_head->down : nullptr; e; e = e->down) {
    if (e->type != STACK_RETADDCALL || !e->text) continue;
    const command *call = static_cast<const command *>(e->text);
    if (call->type != CALL && call->type != QCALL) continue;
    const char *name = call->pointer ? static_cast<const char *>(call->pointer)
                                     : (call->name ? call->name : "");
    // The part up to the first dot is the library prefix: main.show is printed as show.
    const char *dot = std::strchr(name, '.');
    char line[600];
    // The precision limits both names to 256 characters each, so the line with its fixed text and
    // number fits into 600.
    std::snprintf(line, sizeof line, "sub %.256s() called in %.256s,%d", dot ? dot + 1 : name,
                  call->library ? call->library->name : "", call->line);
    report_error(LEVEL_DUMP, line);
  }
  if (on_request) report_error(LEVEL_DUMP, "main program");
}

void push_switch_id(void) {
  // The first block has 16 ids, each later one twice as many. The old ids are copied before their
  // block is freed.
  if (switch_depth == switch_capacity) {
    const int capacity = switch_capacity ? switch_capacity * 2 : 16;
    int *grown = static_cast<int *>(tracked_alloc(sizeof(int) * static_cast<size_t>(capacity)));
    if (switch_depth) std::memcpy(grown, switch_ids, sizeof(int) * static_cast<size_t>(switch_depth));
    tracked_free(switch_ids);
    switch_ids = grown;
    switch_capacity = capacity;
  }
  // Wrapping after two thousand million switches would reuse ids; stopping at the
  // largest one is the lesser harm.
  if (switch_id_counter < INT_MAX) ++switch_id_counter;
  switch_ids[switch_depth++] = switch_id_counter;
}

void pop_switch_id(void) {
  if (switch_depth > 0) --switch_depth;
}

// Ids start at 1 because the counter is raised before use, so 0 can stand for being outside a
// switch.
int current_switch_id(void) { return switch_depth > 0 ? switch_ids[switch_depth - 1] : 0; }

command *emit_pushdbl(double number) {
  command *cmd = append_command(PUSHDBL);
  if (!cmd) return nullptr;
  // The number gets a tracked block of its own because do_pushdbl reads it through the command's
  // pointer.
  double *slot = static_cast<double *>(tracked_alloc(sizeof(double)));
  *slot = number;
  cmd->pointer = slot;
  return cmd;
}

command *emit_pushstr(const char *text) {
  command *cmd = append_command(PUSHSTR);
  if (cmd) cmd->pointer = copy_text(text);
  return cmd;
}

// ---- Symbols ---------------------------------------------------------------------

symbol *find_symbol(const char *name, int kind, int mode) {
  // Only the mode decides what a miss does: LOOKUP_LOCAL creates in the current list,
  // LOOKUP_GLOBAL in the global one, the others return null. At most two lists are searched, so
  // the lists between them are not seen.
  if (!name || !current_symbols) return nullptr;
  symbol_list *first = current_symbols;
  // The caller's list takes the place of the current one; at the outermost level there is no lower
  // list and the current one is used.
  if (mode == LOOKUP_CALLER && current_symbols->lower) first = current_symbols->lower;
  const bool then_global = mode == LOOKUP_FIND || mode == LOOKUP_CALLER || mode == LOOKUP_GLOBAL;
  int searched = 0, lists = 1;
  symbol *found = search_list(first, name, kind, &searched);
  // The test against first avoids a second walk through the same list when the search already
  // began at the global one.
  if (!found && then_global && global_symbols && global_symbols != first) {
    ++lists;
    found = search_list(global_symbols, name, kind, &searched);
  }
  if (found) {
    if (debugging()) {
      if (found->link)
        report_errorf(LEVEL_DEBUG,
                      "found symbol '%s%s', linked to %s after searching %d symbol(s) in %d stack(s)",
                      name, array_suffix(kind), found->link->name, searched, lists);
      else
        report_errorf(LEVEL_DEBUG, "found symbol '%s%s' after searching %d symbol(s) in %d stack(s)",
                      name, array_suffix(kind), searched, lists);
    }
    return found->link ? found->link : found;
  }
  if (mode == LOOKUP_LOCAL) return create_in(current_symbols, kind, name);
  if (mode == LOOKUP_GLOBAL && global_symbols) return create_in(global_symbols, kind, name);
  return nullptr;
}

// The symbol is on no list yet. Its value, pointer and link are not set here, so it relies on
// zeroed memory to start as 0, empty and unlinked.
symbol *make_symbol(int kind, const char *name) {
  symbol *sym = static_cast<symbol *>(tracked_alloc(sizeof(symbol)));
  sym->kind = kind;
  sym->name = copy_text(name);
  return sym;
}

// From now on find_symbol returns target in place of sym, so target must live at least as long as
// sym. A null target removes the link.
void link_symbol(symbol *sym, symbol *target) {
  if (!sym) return;
  if (debugging() && target)
    report_errorf(LEVEL_DEBUG, "linking symbol '%s' to '%s'", sym->name, target->name);
  sym->link = target;
}

// Releases what the symbol holds but not the symbol itself; the caller frees that. The link is
// tested first, because the value of a linked symbol belongs to its target and has to survive.
void free_symbol(symbol *sym) {
  if (!sym) return;
  const bool talk = debugging();
  if (sym->link) {
    if (talk) report_errorf(LEVEL_DEBUG, "removing linked symbol '%s'", sym->name);
  } else if (sym->kind == SYM_STRING) {
    if (talk) report_errorf(LEVEL_DEBUG, "removing string symbol '%s'", sym->name);
    tracked_free(sym->pointer);
  } else if (sym->kind == SYM_ARRAY) {
    if (talk) report_errorf(LEVEL_DEBUG, "removing array symbol '%s()'", sym->name);
    free_array_info(static_cast<array_info *>(sym->pointer));
  } else if (talk) {
    report_errorf(LEVEL_DEBUG, "removing numeric symbol '%s'", sym->name);
  }
  sym->pointer = nullptr;
  tracked_free(sym->name);
  sym->name = nullptr;
}

void push_symbol_list(void) {
  symbol_list *list = static_cast<symbol_list *>(tracked_alloc(sizeof(symbol_list)));
  list->lower = current_symbols;
  if (current_symbols) current_symbols->upper = list;
  current_symbols = list;
  // The first list pushed becomes the global one, so the main program's scope must be pushed
  // before any other.
  if (!global_symbols) global_symbols = list;
}

void pop_symbol_list(void) {
  symbol_list *list = current_symbols;
  // The global list holds the main program's variables for the whole run; an
  // unbalanced pop must not leave the interpreter without a scope.
  if (!list || list == global_symbols || !list->lower) {
    report_error(LEVEL_ERROR, "no symbol list left to remove");
    return;
  }
  int count = 0;
  for (symbol *s = list->first; s;) {
    // Read before the symbol is freed, since the link is inside the block.
    symbol *next = s->next;
    free_symbol(s);
    tracked_free(s);
    ++count;
    s = next;
  }
  if (debugging()) report_errorf(LEVEL_DEBUG, "removed symbol list with %d symbols", count);
  current_symbols = list->lower;
  // The list above is about to be freed, so the pointer to it must go.
  current_symbols->upper = nullptr;
  tracked_free(list);
}

void dump_symbols(void) {
  report_error(LEVEL_DUMP, "head of symbol stack");
  for (symbol_list *list = current_symbols; list; list = list->lower) {
    size_t size = 1;
    // The longest label, such as " STRING:", has 8 characters and size starts at 1 for the
    // terminator. Names a and bc give 1 + 9 + 10 = 20 bytes. An empty list leaves line unwritten
    // and depends on the zeroed block to be an empty text.
    for (symbol *s = list->first; s; s = s->next) size += std::strlen(s->name) + 8;
    char *line = static_cast<char *>(tracked_alloc(size));
    size_t used = 0;
    for (symbol *s = list->first; s; s = s->next) {
      const char *kind = s->kind == SYM_STRING   ? " STRING:"
                         : s->kind == SYM_NUMBER ? " NUMBER:"
                         : s->kind == SYM_ARRAY  ? " ARRAY:"
                                                 : " FREE:";
      used += static_cast<size_t>(std::snprintf(line + used, size - used, "%s%s", kind, s->name));
    }
    report_error(LEVEL_DUMP, line);
    tracked_free(line);
  }
  report_error(LEVEL_DUMP, "root of symbol stack");
}

// While debugging is on, the internal name is shown as it is; otherwise display_name prepares it
// for the user.
const char *message_name(const char *name) {
  if (!name) return "";
  return debugging() ? name : display_name(name);
}

// A string variable without a text yet reads as empty, so callers need no null test.
const char *symbol_text(const symbol *sym) {
  return sym && sym->pointer ? static_cast<const char *>(sym->pointer) : "";
}

command *emit_makelocal(const char *name, int kind) {
  command *cmd = append_command(MAKELOCAL, name);
  // args carries the symbol kind to do_makelocal, which passes it to find_symbol.
  if (cmd) cmd->args = kind;
  return cmd;
}

command *emit_makestatic(const char *name, int kind) {
  command *cmd = append_command(MAKESTATIC, name);
  if (cmd) cmd->args = kind;
  return cmd;
}

command *emit_numparam(void) { return append_command(NUMPARAM, qualify_name("numparams", 0)); }

// A name without a dot is taken as one of the main program: x becomes main.x. The result lies in a
// shared buffer that the next call overwrites, and a name too long for it is cut. An empty name
// gives null, which find_symbol answers with null.
const char *host_variable_name(const char *name) {
  if (!name || !*name) return nullptr;
  std::snprintf(host_name_buffer, sizeof host_name_buffer, "%s%s",
                std::strchr(name, '.') ? "" : "main.", name);
  return host_name_buffer;
}

// Creates the variable when it is missing. Returns null, with nothing stored, before the symbol
// lists exist or for an empty name.
symbol *host_set_number(const char *name, double value) {
  symbol *sym = global_symbols ? find_symbol(host_variable_name(name), SYM_NUMBER, LOOKUP_GLOBAL)
                               : nullptr;
  if (sym) sym->value = value;
  return sym;
}

symbol *host_set_string(const char *name, const char *text) {
  symbol *sym = global_symbols ? find_symbol(host_variable_name(name), SYM_STRING, LOOKUP_GLOBAL)
                               : nullptr;
  if (!sym) return nullptr;
  // Copied before the old text is freed, so text may be the variable's own current text.
  char *copy = copy_text(text);
  tracked_free(sym->pointer);
  sym->pointer = copy;
  return sym;
}

// Frees none of the tracked blocks, since they are already gone and freeing them here would
// release them twice. The label index lives outside the tracker, so it is cleared explicitly; its
// pointers to old commands would be stale.
void reset_symbols(void) {
  stack_root = stack_head = nullptr;
  label_chain_first = label_chain_last = nullptr;
  label_index().clear();
  // The blocks belong to the tracker, which the host has swept.
  switch_ids = nullptr;
  switch_depth = switch_capacity = 0;
  current_symbols = global_symbols = nullptr;
  host_name_buffer[0] = '\0';
  reset_arrays();
}

// With no list present, this push creates the global list that find_symbol needs for every lookup.
void init_symbol_lists(void) { push_symbol_list(); }

// Needs init_symbol_lists first; without a list find_symbol returns null and the variable is not
// set.
void init_predefined_symbols(void) {
  symbol *os = find_symbol("kitos$", SYM_STRING, LOOKUP_GLOBAL);
  if (os) os->pointer = copy_text("windows");
}

void install_symbol_commands(void) {
  install_command_handler(POP, do_pop);
  install_command_handler(PUSHFREE, do_pushfree);
  install_command_handler(PUSHDBL, do_pushdbl);
  install_command_handler(PUSHSTR, do_pushstr);
  install_command_handler(DUPLICATE, do_duplicate);
  install_command_handler(SWAP, do_swap);
  install_command_handler(CONCAT, do_concat);
  install_command_handler(PUSHDBLSYM, do_pushdblsym);
  install_command_handler(POPDBLSYM, do_popdblsym);
  install_command_handler(PUSHSTRSYM, do_pushstrsym);
  install_command_handler(POPSTRSYM, do_popstrsym);
  install_command_handler(PUSHSTRPTR, do_pushstrptr);
  install_command_handler(PUSHSYMLIST, do_pushsymlist);
  install_command_handler(POPSYMLIST, do_popsymlist);
  install_command_handler(CLEARREFS, do_clearrefs);
  install_command_handler(MAKELOCAL, do_makelocal);
  install_command_handler(MAKESTATIC, do_makestatic);
  install_command_handler(NUMPARAM, do_numparam);
  // The array handlers are registered from here, so one call covers both groups.
  install_array_commands();
}
