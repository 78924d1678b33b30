#include "Common/kitbasic/symbol.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "Common/kitbasic/tracker.h"

stack_entry *stack_root = nullptr;
stack_entry *stack_head = nullptr;
command *label_chain_first = nullptr;
command *label_chain_last = nullptr;

namespace {

bool owns_text(int type) {
  return type == STACK_STRING || type == STACK_STRINGARRAYREF ||
         type == STACK_NUMARRAYREF || type == STACK_LABEL || type == STACK_GOTO ||
         type == STACK_SWITCH_STRING;
}

void release_text(stack_entry *e) {
  if (owns_text(e->type)) tracked_free(e->text);
  e->text = nullptr;
}

stack_entry *new_entry() {
  return static_cast<stack_entry *>(tracked_alloc(sizeof(stack_entry)));
}

bool type_matches(int type, int expected) {
  if (type == expected || expected == STACK_ANY) return true;
  if (expected == STACK_STRING_OR_NUMBER) return type == STACK_STRING || type == STACK_NUMBER;
  if (expected == STACK_ARRAYREF)
    return type == STACK_STRINGARRAYREF || type == STACK_NUMARRAYREF;
  return false;
}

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
int *switch_ids = nullptr;  // tracked
int switch_depth = 0;
int switch_capacity = 0;

// ---- Stack commands ---------------------------------------------------------

void do_pop(command *) { stack_pop(STACK_ANY); }

void do_pushfree(command *) { stack_push()->type = STACK_FREE; }

void do_pushdbl(command *cmd) {
  stack_push_number(cmd->pointer ? *static_cast<const double *>(cmd->pointer) : 0.0);
}

void do_pushstr(command *cmd) { stack_push_string(static_cast<const char *>(cmd->pointer)); }

void do_duplicate(command *) { stack_push_number(stack_peek(STACK_ANY)->number); }

void do_swap(command *) { stack_swap(); }

void do_concat(command *) {
  stack_entry *b = stack_pop(STACK_STRING);
  stack_entry *a = stack_pop(STACK_STRING);
  const char *left = a->text ? static_cast<const char *>(a->text) : "";
  const char *right = b->text ? static_cast<const char *>(b->text) : "";
  const size_t left_length = std::strlen(left);
  const size_t right_length = std::strlen(right);
  char *joined = static_cast<char *>(tracked_alloc(left_length + right_length + 1));
  std::memcpy(joined, left, left_length);
  std::memcpy(joined + left_length, right, right_length + 1);
  stack_entry *e = stack_push();  // reuses a's entry and releases its text
  e->type = STACK_STRING;
  e->text = joined;
}

}  // namespace

void init_stack(void) {
  stack_root = new_entry();
  stack_root->type = STACK_ROOT;
  stack_head = new_entry();
  stack_head->down = stack_root;
  stack_root->up = stack_head;
  stack_push()->type = STACK_ROOT;
}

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
  stack_entry *e = stack_pop(expected);
  // The popped entry is the head now; moving the head back up makes it the top
  // again with its contents untouched.
  stack_head = e->up;
  return e;
}

stack_entry *stack_pop(int expected) {
  if (!stack_head || !stack_head->down) {
    report_error(LEVEL_FATAL, "Popped too much.");
    return nullptr;  // not reached
  }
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

void push_call_return(command *cmd) {
  stack_entry *ret = stack_push();
  ret->type = STACK_RETADDCALL;
  ret->text = cmd;
  stack_entry *marker = ret->down;
  while (marker && marker->type != STACK_FREE) marker = marker->down;
  if (!marker) return;
  // Bubble the return address down to the marker's place; the marker and the
  // arguments move up by one.
  for (stack_entry *e = ret; e != marker; e = e->down) swap_contents(e, e->down);
  // marker now holds the return address, marker->up the free marker.
  stack_entry *low = marker->up->up;
  stack_entry *high = ret;
  while (low && low != high && low->down != high) {
    swap_contents(low, high);
    low = low->up;
    high = high->down;
  }
}

void link_label(command *cmd) {
  if (!cmd) return;
  cmd->next_linked = nullptr;
  if (label_chain_last)
    label_chain_last->next_linked = cmd;
  else
    label_chain_first = cmd;
  label_chain_last = cmd;
}

command *find_label(const char *name, int flags) {
  if (!name) return nullptr;
  size_t want = std::strlen(name);
  if (flags & FIND_BEFORE_AT) {
    const char *at = std::strchr(name, '@');
    if (at) want = static_cast<size_t>(at - name);
  }
  for (command *c = label_chain_first; c; c = c->next_linked) {
    bool kind = ((flags & FIND_FUNCTION) && c->type == USER_FUNCTION) ||
                ((flags & FIND_SUBLINK) && c->type == cSUBLINK) ||
                ((flags & FIND_LABEL) && c->type == LABEL);
    if (!kind || !c->name) continue;
    if (std::strlen(c->name) != want || std::strncmp(c->name, name, want) != 0) continue;
    return c->type == cSUBLINK ? c->next : c;
  }
  return nullptr;
}

void dump_call_chain(int on_request) {
  if (on_request) report_error(LEVEL_DUMP, "Executing in:");
  for (stack_entry *e = stack_head ? stack_head->down : nullptr; e; e = e->down) {
    if (e->type != STACK_RETADDCALL || !e->text) continue;
    const command *call = static_cast<const command *>(e->text);
    if (call->type != CALL && call->type != QCALL) continue;
    const char *name = call->pointer ? static_cast<const char *>(call->pointer)
                                     : (call->name ? call->name : "");
    const char *dot = std::strchr(name, '.');
    char line[600];
    std::snprintf(line, sizeof line, "sub %.256s() called in %.256s,%d", dot ? dot + 1 : name,
                  call->library ? call->library->name : "", call->line);
    report_error(LEVEL_DUMP, line);
  }
  if (on_request) report_error(LEVEL_DUMP, "main program");
}

void push_switch_id(void) {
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

int current_switch_id(void) { return switch_depth > 0 ? switch_ids[switch_depth - 1] : 0; }

command *emit_pushdbl(double number) {
  command *cmd = append_command(PUSHDBL);
  if (!cmd) return nullptr;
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

void reset_symbols(void) {
  stack_root = stack_head = nullptr;
  label_chain_first = label_chain_last = nullptr;
  // The blocks belong to the tracker, which the host has swept.
  switch_ids = nullptr;
  switch_depth = switch_capacity = 0;
}

void init_symbol_lists(void) {}
void init_predefined_symbols(void) {}

void install_symbol_commands(void) {
  install_command_handler(POP, do_pop);
  install_command_handler(PUSHFREE, do_pushfree);
  install_command_handler(PUSHDBL, do_pushdbl);
  install_command_handler(PUSHSTR, do_pushstr);
  install_command_handler(DUPLICATE, do_duplicate);
  install_command_handler(SWAP, do_swap);
  install_command_handler(CONCAT, do_concat);
}
