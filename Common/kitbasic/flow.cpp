/*
 * Steers the order in which commands run: jumps, calls, returns, loop checks, switch, break and
 * continue. The emit functions append commands while a program is built, and the handlers act on
 * the value stack and redirect the run by setting current_command. Targets that must be searched
 * for are found at first execution and kept in the command, which usually changes its type so that
 * later runs skip the search. Generated labels wait on the same stack between the emit call that
 * reserves a name and the one that uses it, so these calls must nest properly. The label counter
 * and break_nesting are build-time state that reset_flow clears.
 */
#include "Common/kitbasic/flow.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "Common/kitbasic/symbol.h"
#include "platform/crt/numtext.h"

int break_nesting = 0;

namespace {

int label_counter = 0;
char label_buffer[24];

constexpr int ANY_TARGET = FIND_FUNCTION | FIND_SUBLINK | FIND_LABEL;

// The tail entry itself counts as past the end, so searches stop before it and never pick it as a
// target.
bool at_end(const command *c) { return !c || c == command_tail; }

// Jumps store their target name in the pointer; commands converted from another
// form may carry it only as their name.
const char *target_name(const command *cmd) {
  if (cmd->pointer) return static_cast<const char *>(cmd->pointer);
  return cmd->name ? cmd->name : "";
}

const char *text_of(const stack_entry *e) {
  return e->text ? static_cast<const char *>(e->text) : "";
}

// ---- Jumps, calls and returns ---------------------------------------------------

int resolved_form(int type) {
  switch (type) {
    case GOTO: return QGOTO;
    case GOSUB: return QGOSUB;
    case CALL: return QCALL;
    default: return type;
  }
}

// A jump must not cross the border of a switch statement: its value and mark on
// the stack would be left behind or missing.
void check_switch_border(const command *jump, const command *target) {
  // Equal ids include 0 on both sides, which is a jump wholly outside any switch.
  if (jump->switch_id == target->switch_id) return;
  if (jump->switch_id == 0)
    report_error(LEVEL_ERROR, "cannot jump into switch-statement");
  else if (target->switch_id == 0)
    report_error(LEVEL_ERROR, "cannot jump out of switch-statement");
  else
    report_error(LEVEL_ERROR, "cannot jump between switch statements");
}

command *find_jump_target(const command *cmd) {
  const char *name = target_name(cmd);
  command *target = find_label(name, ANY_TARGET);
  if (!target && (cmd->type == CALL || cmd->type == QCALL)) {
    // A qualified call the library does not define may be a subroutine it exported
    // under the main program's name.
    if (const char *dot = std::strchr(name, '.'))
      target = find_label((std::string("main") + dot).c_str(), FIND_SUBLINK);
  }
  return target;
}

void do_jump(command *cmd) {
  const int type = cmd->type;
  if (type == GOSUB || type == QGOSUB) {
    // The return address goes on the stack before the target is resolved. It is the GOSUB command
    // itself, not the one after it.
    stack_entry *ret = stack_push();
    ret->type = STACK_RETADD;
    ret->text = cmd;
  } else if (type == CALL || type == QCALL) {
    push_call_return(cmd);
  }
  // The unresolved types always search by name, even if `jump` is set. The resolved types go
  // straight to the stored target and search only when there is none.
  if (cmd->jump && type != GOTO && type != GOSUB && type != CALL) {
    current_command = static_cast<command *>(cmd->jump);
    return;
  }
  command *target = find_jump_target(cmd);
  if (!target) {
    const char *name = target_name(cmd);
    report_errorf(LEVEL_ERROR, "can't find %s '%s'%s",
                  (type == CALL || type == QCALL) ? "subroutine" : "label", display_name(name),
                  std::strchr(name, '@') ? " (not in this sub)" : "");
    return;
  }
  cmd->jump = target;
  // From the next execution on this command takes the short path above. The switch border check
  // therefore runs just once, at the first execution of a GOTO, and not for gosubs or calls.
  cmd->type = resolved_form(type);
  if (type == GOTO) check_switch_border(cmd, target);
  current_command = target;
}

void do_return(command *) {
  // The return address has to be the topmost entry. Values left above it make the return fail with
  // the same message as a missing GOSUB.
  stack_entry *e = stack_pop(STACK_ANY);
  if (e->type != STACK_RETADD || !e->text) {
    report_error(LEVEL_ERROR, "RETURN without GOSUB");
    return;
  }
  current_command = static_cast<command *>(e->text);
}

void do_ret_from_fun(command *) {
  stack_entry *e = stack_pop(STACK_ANY);
  if (e->type != STACK_RETADDCALL || !e->text) {
    report_error(LEVEL_ERROR, "RETURN from a subroutine without CALL");
    return;
  }
  current_command = static_cast<command *>(e->text);
}

const char *value_kind_word(int kind) { return kind == 2 ? "a string" : "a number"; }

// Makes sure that a value of the declared kind lies above the return address. Kinds are 0 for
// nothing, 1 for a number and 2 for a string. A subroutine that runs to its end returns 0 and gets
// the default here: 0.0, or an empty string when 2 is declared. Returning the wrong kind is
// reported instead.
void do_retval(command *cmd) {
  const int returned = cmd->args;
  const int declared = cmd->tag;
  if (returned != declared) {
    if (returned) {
      report_errorf(LEVEL_ERROR, "subroutine returns %s but should return %s",
                    value_kind_word(returned), value_kind_word(declared));
    } else if (declared == 2) {
      stack_push_string("");
    } else {
      stack_push_number(0.0);
    }
  }
  if (info_level > LEVEL_NOTE) {
    const stack_entry *top = stack_peek(STACK_ANY);
    if (top->type == STACK_NUMBER)
      report_errorf(LEVEL_DEBUG, "subroutine returns number %s",
                    gk::crt::FormatFloat(top->number, 'g').c_str());
    else if (top->type == STACK_STRING)
      report_errorf(LEVEL_DEBUG, "subroutine returns string '%s'", text_of(top));
    else
      report_errorf(LEVEL_DEBUG, "subroutine returns something strange (%d)", top->type);
  }
  // The return address goes on top for RET_FROM_FUN; the value stays beneath it.
  stack_swap();
}

const char *parameter_word(int type) {
  switch (type) {
    case STACK_STRING: return "string";
    case STACK_STRINGARRAYREF: return "string array";
    case STACK_NUMBER: return "number";
    case STACK_NUMARRAYREF: return "numeric array";
    case STACK_FREE: return "nothing";
    default: return "something strange";
  }
}

// Checks one parameter without removing anything: the matching argument, or the default pushed for
// it, stays on top for the commands that follow. STACK_FREE is the marker beneath the arguments,
// so seeing it means that they are used up. Expecting STACK_FREE itself checks the reverse, that
// no surplus argument is left.
void do_require(command *cmd) {
  const int expected = cmd->args;
  const stack_entry *top = stack_peek(STACK_ANY);
  if (top->type == expected) return;
  if (top->type == STACK_FREE) {
    // The caller passed fewer arguments: the parameter gets a default.
    switch (expected) {
      case STACK_STRING:
        stack_push_string("");
        return;
      case STACK_NUMBER:
        stack_push_number(0.0);
        return;
      case STACK_STRINGARRAYREF:
      case STACK_NUMARRAYREF: {
        char *no_name = copy_text("");
        stack_entry *ref = stack_push();
        ref->type = expected;
        ref->text = no_name;  // names no array: the parameter becomes a dummy array
        return;
      }
      default:
        break;
    }
  }
  report_errorf(LEVEL_ERROR, "invalid subroutine call: %s expected, %s supplied",
                parameter_word(expected), parameter_word(top->type));
}

// A name followed by parentheses is a call when a subroutine of that name exists,
// else an array access. The converted command runs next, in this one's place.
void do_function_or_array(command *cmd) {
  const char *name = target_name(cmd);
  if (find_label(name, FIND_FUNCTION | FIND_SUBLINK)) {
    report_error(LEVEL_DEBUG, "converting FUNCTION_OR_ARRAY to FUNCTION");
    if (!cmd->pointer) cmd->pointer = copy_text(name);
    cmd->type = CALL;
  } else {
    report_error(LEVEL_DEBUG, "converting FUNCTION_OR_ARRAY to ARRAY");
    // These are the access modes of DOARRAY, 2 to read a string and 0 to read a number.
    cmd->tag = cmd->type == STRINGFUNCTION_OR_ARRAY ? 2 : 0;
    cmd->args = -1;  // index count still to be determined
    cmd->type = DOARRAY;
  }
  current_command = cmd;
}

// ---- Conditions and computed jumps ---------------------------------------------

void do_decide(command *) {
  // The command after this one takes effect only when the value is 0, so the jump taken on a false
  // condition belongs there.
  if (stack_pop(STACK_NUMBER)->number != 0.0) skip_next_command();
}

// on n goto/gosub: the alternatives follow, two commands apart, up to a NOP.
void do_skipper(command *cmd) {
  // With n = 3 the loop steps twice and ends on the third alternative. An n of 1 or less selects
  // the first one, and an n beyond the list selects the last.
  const int n = double_to_int(stack_pop(STACK_NUMBER)->number);
  command *choice = cmd->next;
  for (int i = 1; i < n && !at_end(choice); ++i) {
    command *between = choice->next;
    if (at_end(between) || between->type == NOP) break;
    command *next = between->next;
    if (at_end(next) || next->type == NOP) break;
    choice = next;
  }
  current_command = choice;
}

// Runs forward to the first NOP, the same terminator at which do_skipper stops looking for
// alternatives.
void do_findnop(command *cmd) {
  command *c = cmd->next;
  while (!at_end(c) && c->type != NOP) c = c->next;
  // Without a NOP the run goes on at the end of the list, which ends it.
  current_command = at_end(c) ? (command_tail ? command_tail->prev : nullptr) : c;
}

// The tag is a one-shot flag. While it is set the next command is skipped and the flag cleared, so
// the following pass executes that command until RESETSKIPONCE sets the flag again.
void do_skiponce(command *cmd) {
  if (cmd->tag) skip_next_command();
  cmd->tag = 0;
}

// Finds the nearest SKIPONCE after this command and remembers it in `jump`, so the list is
// searched only until one has been found.
void do_resetskiponce(command *cmd) {
  command *target = static_cast<command *>(cmd->jump);
  if (!target) {
    for (command *c = cmd->next; !at_end(c); c = c->next) {
      if (c->type == SKIPONCE) {
        target = c;
        break;
      }
    }
    cmd->jump = target;
  }
  if (target) target->tag = 1;
}

// ---- for loops ----------------------------------------------------------------

// start, end, step (step on top) stay; start - step is pushed.
void do_startfor(command *) {
  // The three pops only move stack_head and check the types; the entries keep their contents until
  // they are reused by a push. Setting the head just above `step` brings all three back.
  stack_entry *step = stack_pop(STACK_NUMBER);
  stack_pop(STACK_NUMBER);  // end
  stack_entry *start = stack_pop(STACK_NUMBER);
  // One step is taken off because the increment also comes before the first round. From 1 with
  // step 2 this pushes -1, and do_forincrement turns it into 1.
  const double first = start->number - step->number;
  stack_head = step->up;
  stack_push_number(first);
}

// variable + step, in place of the variable on top.
void do_forincrement(command *) {
  stack_entry *variable = stack_pop(STACK_NUMBER);
  stack_entry *step = stack_pop(STACK_NUMBER);
  // Adds in place and then raises the head again, so the step stays beneath the new value instead
  // of being consumed.
  variable->number += step->number;
  stack_head = variable->up;
}

void do_forcheck(command *) {
  const double v = stack_pop(STACK_NUMBER)->number;
  const double s = stack_pop(STACK_NUMBER)->number;
  const double e = stack_pop(STACK_NUMBER)->number;
  // The fourth operand is only peeked at and overwritten with the result, so four entries shrink
  // to one without a push.
  stack_entry *start = stack_peek(STACK_NUMBER);
  const double t = start->number;
  // The sign of the step picks the direction. From 1 to 10 with step 3, 10 is inside and 13 is
  // not; from 5 to 1 with step 1 the first value 5 already fails, so the body never runs. A step
  // of 0 satisfies either direction and stays inside as long as the value lies between start and
  // end.
  const bool inside = (s >= 0 && t <= v && v <= e) || (s <= 0 && e <= v && v <= t);
  start->number = inside ? 1.0 : 0.0;
}

// ---- switch -------------------------------------------------------------------

void do_push_switch_mark(command *) { stack_push()->type = STACK_SWITCH_MARK; }

// Compares the case value on top with the switch value beneath it. Only the case value is popped;
// the switch value stays for later cases, and the result goes on top as 1 or 0. After an error a 0
// is still pushed, so the stack keeps its shape.
void do_switch_compare(command *) {
  stack_entry *case_value = stack_pop(STACK_STRING_OR_NUMBER);
  const stack_entry *value = case_value->down;
  const bool case_is_string = case_value->type == STACK_STRING;
  const int value_type = value ? value->type : STACK_ROOT;
  double result = 0.0;
  switch (value_type) {
    case STACK_STRING:
    case STACK_NUMBER:
    case STACK_SWITCH_STRING:
    case STACK_SWITCH_NUMBER: {
      const bool value_is_string = value_type == STACK_STRING || value_type == STACK_SWITCH_STRING;
      if (case_is_string != value_is_string) {
        report_error(LEVEL_ERROR, "Cannot mix strings and numbers in a single switch statement");
      } else if (value_type == STACK_SWITCH_STRING || value_type == STACK_SWITCH_NUMBER) {
        result = 1.0;  // an earlier case matched: later ones fall through
      } else if (case_is_string) {
        result = std::strcmp(text_of(case_value), text_of(value)) == 0 ? 1.0 : 0.0;
      } else {
        result = case_value->number == value->number ? 1.0 : 0.0;
      }
      break;
    }
    default:
      report_errorf(LEVEL_ERROR, "expected %s but found %s",
                    describe_stack_type(STACK_STRING_OR_NUMBER), describe_stack_type(value_type));
      break;
  }
  stack_push_number(result);
}

// Records the match in the type of the switch value itself, leaving its content as it is.
// do_switch_compare then answers 1 for each later case without comparing.
void do_next_case(command *) {
  stack_entry *value = stack_peek(STACK_ANY);
  value->type = (value->type == STACK_STRING || value->type == STACK_SWITCH_STRING)
                    ? STACK_SWITCH_STRING
                    : STACK_SWITCH_NUMBER;
}

// Keeps the `args` top entries and discards what lies beneath them, down to the
// switch mark (tag 0) or down to the nearest return address (tag set); the root
// always stays.
void do_clean_switch_mark(command *cmd) {
  // stack_head is the free slot above the top entry. With `args` 0 it stays the starting point and
  // nothing is kept.
  stack_entry *lowest_kept = stack_head;
  for (int i = 0; i < cmd->args && lowest_kept->down && lowest_kept->down->type != STACK_ROOT; ++i)
    lowest_kept = lowest_kept->down;
  stack_entry *base = nullptr;  // stays, directly beneath the kept entries
  // Stack from the bottom: A, mark, value, result, with one entry to keep and tag 0. The search
  // passes the value, finds the mark and takes A as base, so the mark goes too and A, result
  // remain. With the tag set the return address itself is the base and stays directly beneath the
  // kept entry, where RETVAL needs it.
  for (stack_entry *e = lowest_kept->down; e; e = e->down) {
    if (e->type == STACK_ROOT) {
      base = e;
      break;
    }
    if (!cmd->tag && e->type == STACK_SWITCH_MARK) {
      base = e->down;
      break;
    }
    // A gosub's return address stops the search as well as a call's, so that a
    // return from a gosub inside a switch finds its way back.
    if (cmd->tag && (e->type == STACK_RETADDCALL || e->type == STACK_RETADD)) {
      base = e;
      break;
    }
  }
  if (!base) base = stack_root;
  // Move the kept entries down onto the base; the discarded ones end up above the
  // new top as spare entries, their texts released when they are reused.
  stack_entry *dest = base->up;
  for (stack_entry *src = lowest_kept; src != stack_head; src = src->up) {
    if (dest != src) stack_swap_entries(dest, src);
    dest = dest->up;
  }
  stack_head = dest;
}

// ---- break and continue -------------------------------------------------------

int mark_minor(const command *mark) { return mark->tag % 16 - 2; }
int mark_major(const command *mark) { return mark->tag / 16 - 2; }

void jump_resolved(command *cmd, command *target) {
  // As a QGOTO with its target set, the command is later run by do_jump without any search or
  // switch border check, so a break may leave a switch.
  cmd->type = QGOTO;
  cmd->jump = target;
  current_command = target;
}

// Searches forward for the BREAK_HERE that belongs to this break, using the marks as brackets.
// BREAK starts at depth 1 and first has to pass a mark with major -1; a nested pair of +1 and -1
// in between cancels out. MINOR_BREAK starts at 0 and can stop at the current level.
void do_break(command *cmd) {
  int depth = cmd->type == BREAK ? 1 : 0;
  int minor_total = 0;
  command *c = cmd->next;
  for (;; c = c->next) {
    if (at_end(c)) {
      report_error(LEVEL_FATAL, "break has left program");
      return;
    }
    if (c->type == BREAK_MARK) {
      // Minor differences count only at depth 0, tested before this mark's own major is added.
      // Those met at any other depth belong to another level.
      if (depth == 0) minor_total += mark_minor(c);
      depth += mark_major(c);
      if (info_level > LEVEL_NOTE)
        report_errorf(LEVEL_DEBUG, "searching break-mark: diff(%d,%d), total(%d,%d)",
                      mark_minor(c), mark_major(c), minor_total, depth);
    } else if (c->type == BREAK_HERE && depth == 0 && minor_total == 0) {
      break;
    }
  }
  if (info_level > LEVEL_NOTE) report_error(LEVEL_DEBUG, "converting cBREAK to cQGOTO");
  jump_resolved(cmd, c);
}

// Searches backward for the CONTINUE_HERE of the enclosing loop. The depth starts at -1, so one
// mark with major +1 has to be passed first. A complete inner loop on the way contributes -1 at
// its end and +1 at its start, which brings the depth back to -1.
void do_continue(command *cmd) {
  int depth = -1;
  command *c = cmd->prev;
  for (;; c = c->prev) {
    if (!c) {
      report_error(LEVEL_FATAL, "continue has left program");
      return;
    }
    if (c->type == BREAK_MARK) {
      depth += mark_major(c);
    } else if (c->type == CONTINUE_CORRECTION) {
      --depth;  // the switch's own mark, met next, is no loop
    } else if (c->type == CLEAN_SWITCH_MARK && c->tag == 0) {
      // Only the cleanup with tag 0 ends a switch. One with the tag set discards down to a return
      // address and says nothing about nesting.
      ++depth;  // the end of a switch passed on the way back is no loop either
    } else if (c->type == CONTINUE_HERE && depth == 0) {
      break;
    }
  }
  report_error(LEVEL_DEBUG, "converting cCONTINUE to cQGOTO");
  jump_resolved(cmd, c);
}

void do_exception(command *cmd) { interrupt_handling = cmd->args ? 1 : 0; }

command *emit_jump(int type, const char *name) {
  command *cmd = append_command(type);
  if (cmd) cmd->pointer = copy_text(name);
  return cmd;
}

command *emit_with(int type, int args, int tag) {
  command *cmd = append_command(type);
  if (cmd) {
    cmd->args = args;
    cmd->tag = tag;
  }
  return cmd;
}

void push_name(int type, const char *name) {
  // The name is copied before the push, so the entry owns its text and a later label name written
  // to the shared buffer cannot change it.
  char *copy = copy_text(name);
  stack_entry *e = stack_push();
  e->type = type;
  e->text = copy;
}

}  // namespace

// ---- Build-time labels --------------------------------------------------------

const char *new_label_name(void) {
  // Names run from ***0 upwards, and the longest has 13 characters, which fits the buffer. Each
  // call overwrites the previous name, so callers must copy or use it before asking for another.
  std::snprintf(label_buffer, sizeof label_buffer, "***%d", label_counter);
  // Stops at the largest int instead of overflowing; from then on the same name would be handed
  // out again.
  if (label_counter < 0x7fffffff) ++label_counter;
  return label_buffer;
}

// Starts a forward jump whose target is not placed yet. The name waits on the stack until
// emit_pending_label puts the label there, so nested constructs resolve from the inside out.
void emit_jump_to_new_label(void) {
  const char *name = new_label_name();
  emit_goto(name);
  push_name(STACK_LABEL, name);
}

void emit_pending_label(void) {
  emit_label(text_of(stack_pop(STACK_LABEL)), LABEL);
}

// The counterpart for jumps back: the label is placed now, and emit_pending_jump later appends the
// jump to it. The separate entry type keeps it from being taken for a label still to be placed.
void emit_label_and_push_jump(void) {
  const char *name = new_label_name();
  emit_label(name, LABEL);
  push_name(STACK_GOTO, name);
}

void emit_pending_jump(void) { emit_goto(text_of(stack_pop(STACK_GOTO))); }

void push_new_label(void) { push_name(STACK_LABEL, new_label_name()); }

// Only peeks, so several jumps can share one pending label before emit_pending_label places it.
void emit_jump_to_top_label(void) { emit_goto(text_of(stack_peek(STACK_LABEL))); }

// ---- Creators -----------------------------------------------------------------

command *emit_goto(const char *name) { return emit_jump(GOTO, name); }
command *emit_gosub(const char *name) { return emit_jump(GOSUB, name); }
command *emit_call(const char *name) { return emit_jump(CALL, name); }

command *emit_label(const char *name, int type) {
  if (!name) name = "";
  // Labels, subroutines and exported links share one set of names, so any of them blocks the new
  // one. The caller gets null and no command is appended.
  if (find_label(name, ANY_TARGET)) {
    report_errorf(LEVEL_ERROR, "duplicate %s '%s'", type == LABEL ? "label" : "subroutine",
                  display_name(name));
    return nullptr;
  }
  command *cmd = append_command(type, name);
  if (!cmd) return nullptr;
  cmd->pointer = copy_text(name);
  link_label(cmd);
  return cmd;
}

command *emit_sublink(const char *name) {
  // Nothing is exported from the first library in the list; null here is not an error.
  if (!current_library || current_library == library_list) return nullptr;
  const char *dot = name ? std::strchr(name, '.') : nullptr;
  const std::string link = std::string("main") + (dot ? dot : "");
  if (find_label(link.c_str(), ANY_TARGET)) {
    report_errorf(LEVEL_ERROR, "duplicate subroutine '%s'", display_name(link.c_str()));
    return nullptr;
  }
  command *cmd = append_command(cSUBLINK, link.c_str());
  if (!cmd) return nullptr;
  cmd->pointer = copy_text(link.c_str());
  link_label(cmd);
  return cmd;
}

command *emit_retval(int returned, int declared) { return emit_with(RETVAL, returned, declared); }

command *emit_end_function(void) {
  command *cmd = append_command(END_FUNCTION);
  link_label(cmd);
  return cmd;
}

command *emit_require(int type) { return emit_with(REQUIRE, type, 0); }

command *emit_break_mark(int minor, int major) {
  // Keeps a running sum of the major differences, which is back at its old value once each opening
  // mark has met its closing one.
  break_nesting += major;
  return emit_with(BREAK_MARK, 0, (major + 2) * 16 + (minor + 2));
}

command *emit_clean_switch_mark(int keep, int to_call) {
  return emit_with(CLEAN_SWITCH_MARK, keep, to_call);
}

command *emit_exception(int flag) { return emit_with(EXCEPTION, flag, 0); }

// ---- Executing ------------------------------------------------------------------

void skip_next_command(void) {
  // Moves one command forward but never beyond the tail, and does nothing when no command is
  // current.
  if (current_command && current_command != command_tail) current_command = current_command->next;
}

void install_flow_commands(void) {
  // Both forms need the handler, because do_jump changes a command's type in place and the command
  // is then dispatched under the new one.
  for (int type : {GOTO, QGOTO, GOSUB, QGOSUB, CALL, QCALL}) install_command_handler(type, do_jump);
  install_command_handler(RETURN, do_return);
  install_command_handler(RET_FROM_FUN, do_ret_from_fun);
  install_command_handler(RETVAL, do_retval);
  install_command_handler(REQUIRE, do_require);
  install_command_handler(FUNCTION_OR_ARRAY, do_function_or_array);
  install_command_handler(STRINGFUNCTION_OR_ARRAY, do_function_or_array);
  install_command_handler(DECIDE, do_decide);
  install_command_handler(SKIPPER, do_skipper);
  install_command_handler(FINDNOP, do_findnop);
  install_command_handler(SKIPONCE, do_skiponce);
  install_command_handler(RESETSKIPONCE, do_resetskiponce);
  install_command_handler(STARTFOR, do_startfor);
  install_command_handler(FORINCREMENT, do_forincrement);
  install_command_handler(FORCHECK, do_forcheck);
  install_command_handler(PUSH_SWITCH_MARK, do_push_switch_mark);
  install_command_handler(SWITCH_COMPARE, do_switch_compare);
  install_command_handler(NEXT_CASE, do_next_case);
  install_command_handler(CLEAN_SWITCH_MARK, do_clean_switch_mark);
  install_command_handler(BREAK, do_break);
  install_command_handler(MINOR_BREAK, do_break);
  install_command_handler(CONTINUE, do_continue);
  install_command_handler(EXCEPTION, do_exception);
}

void reset_flow(void) {
  // Numbering restarts at ***0, so the labels of the previous program must be gone by the time new
  // ones are emitted; otherwise emit_label reports duplicates.
  label_counter = 0;
  label_buffer[0] = '\0';
  break_nesting = 0;
}
