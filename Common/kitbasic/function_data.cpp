// read, data and restore; wait and bell.
#include <cmath>
#include <cstdio>

#include "Common/kitbasic/function.h"
#include "Common/kitbasic/main1.h"
#include "Common/kitbasic/symbol.h"
#include "Common/kitbasic/tracker.h"

namespace {

// Every DATA item of the program, in creation order through next_linked.
command *data_first = nullptr;
command *data_last = nullptr;

// Links the new item behind the last one, so the chain keeps the order of the emit calls. When no
// command can be appended, the chain stays as it was.
command *emit_data(int tag) {
  command *cmd = append_command(DATA);
  if (!cmd) return nullptr;
  cmd->tag = tag;
  cmd->next_linked = nullptr;
  if (data_last)
    data_last->next_linked = cmd;
  else
    data_first = cmd;
  data_last = cmd;
  return cmd;
}

// The label is looked up on the first execution only. The position found is kept in jump and the
// command turns itself into QRESTORE, so later executions just copy it. An unknown label returns
// before that, so the command stays a RESTORE and searches again next time.
void do_restore(command *cmd) {
  const char *label = static_cast<const char *>(cmd->pointer);
  command *position = nullptr;
  if (label && *label) {
    position = find_label(label, FIND_LABEL | FIND_BEFORE_AT);
    if (!position) {
      report_errorf(LEVEL_ERROR, "can't find label '%s'", message_name(label));
      return;
    }
  } else if (cmd->library) {
    position = cmd->library->first_data;
  }
  if (data_first)
    while (position && position != command_tail && position->type != DATA)
      position = position->next;
  // Reaching the tail means no DATA follows; null then makes the next read report that the items
  // have run out.
  if (position == command_tail) position = nullptr;
  if (cmd->library) cmd->library->current_data = position;
  cmd->jump = position;
  cmd->type = QRESTORE;
}

void do_qrestore(command *cmd) {
  if (cmd->library) cmd->library->current_data = static_cast<command *>(cmd->jump);
}

void do_readdata(command *cmd) {
  library *lib = cmd->library;
  // The chain mixes the items of all libraries, so those of others are skipped. With items A1, B1,
  // A2 and A's position on B1, a read in A takes A2.
  command *item = lib ? lib->current_data : nullptr;
  while (item && item->library != lib) item = item->next_linked;
  if (!item) {
    report_error(LEVEL_ERROR, "run out of data items");
    return;
  }
  // A mismatch returns before current_data moves on, so the item is not used up.
  if (item->tag != cmd->tag) {
    report_error(LEVEL_ERROR, "type of READ and DATA don't match");
    return;
  }
  if (item->tag == 'd')
    stack_push_number(item->pointer ? *static_cast<const double *>(item->pointer) : 0.0);
  else
    stack_push_string(static_cast<const char *>(item->pointer));
  lib->current_data = item->next_linked;
}

void do_wait(command *) {
  double seconds = stack_pop(STACK_NUMBER)->number;
  if (!(seconds > 0)) seconds = 0;  // negative and NaN
  // Fractions of a millisecond are dropped: 0.0015 seconds gives 1.5 and waits 1 ms. The limit
  // below also catches infinity, which could not be converted to an integer.
  const double ms = std::floor(seconds * 1000.0);
  wait_milliseconds(ms >= 2147483647.0 ? 2147483647u : static_cast<unsigned>(ms));
}

// There is no speaker to sound a tone on; the terminal bell is the nearest thing.
void do_bell(command *) {
  std::fputc('\a', stderr);
  std::fflush(stderr);
}

}  // namespace

command *emit_restore(const char *label) {
  command *cmd = append_command(RESTORE);
  if (cmd) cmd->pointer = copy_text(label ? label : "");
  return cmd;
}

command *emit_data_number(double number) {
  command *cmd = emit_data('d');
  if (!cmd) return nullptr;
  // The number gets its own block because pointer serves both tags; do_readdata chooses the cast
  // by tag.
  double *slot = static_cast<double *>(tracked_alloc(sizeof(double)));
  *slot = number;
  cmd->pointer = slot;
  return cmd;
}

command *emit_data_string(const char *text) {
  command *cmd = emit_data('s');
  if (cmd) cmd->pointer = copy_text(text);
  return cmd;
}

command *emit_readdata(int tag) {
  command *cmd = append_command(READDATA);
  if (cmd) cmd->tag = tag;
  return cmd;
}

// Without this, emit_data would link the next program's items behind a command of the previous
// one.
void reset_data(void) { data_first = data_last = nullptr; }

void install_data_commands(void) {
  install_command_handler(RESTORE, do_restore);
  install_command_handler(QRESTORE, do_qrestore);
  install_command_handler(READDATA, do_readdata);
  install_command_handler(WAIT, do_wait);
  install_command_handler(BELL, do_bell);
}
