// Test fixture for command lists built with the interpreter's own creators.
//
// Variables and output are stood in for by small recording commands, so that loops,
// switches and calls can be checked by what they print: PRINT pops a value and
// records it, PUSHDBLSYM / POPDBLSYM read and write a number by the command's name.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "Common/kitbasic/flow.h"
#include "Common/kitbasic/main1.h"
#include "Common/kitbasic/operators.h"
#include "Common/kitbasic/symbol.h"
#include "Common/kitbasic/tracker.h"

namespace kitbasic_test {

inline std::vector<std::string> lines;    // every message line written
inline std::vector<std::string> printed;  // every value PRINT recorded
inline std::map<std::string, double> numbers;

inline std::string number_text(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%g", value);
  return buffer;
}

// Frees everything the interpreter tracked; nothing may be left afterwards.
inline void release_all_tracked() {
  free_all_tracked();
  EXPECT_EQ(tracked_count(), 0u);
}

// What every fixture does last: frees what was tracked and detaches the message sink.
inline void end_session() {
  release_all_tracked();
  set_message_sink(nullptr, nullptr);
}

// Runs the command list as the template host does: start, run, then end the run.
// host_protected_call's result: 1 when the run came back through finish_run.
inline int run_as_host() {
  return host_protected_call(
      [](void *) {
        program_state = STATE_RUNNING;
        run_program();
        finish_run();
      },
      nullptr);
}

// Push commands for lists built by hand: the text or number travels in the
// command's pointer, as the parser's do.
inline void push_str(command *cmd) { stack_push_string(static_cast<const char *>(cmd->pointer)); }
inline void push_dbl(command *cmd) { stack_push_number(*static_cast<double *>(cmd->pointer)); }

class Script : public ::testing::Test {
 protected:
  void SetUp() override { fresh(); }
  void TearDown() override { end_session(); }

  static void fresh() {
    release_all_tracked();
    lines.clear();
    printed.clear();
    numbers.clear();
    set_message_sink([](const char *text, void *) { lines.emplace_back(text); }, nullptr);
    host_init();
    compiler_line = 1;
    install_command_handler(PRINT, [](command *) {
      stack_entry *e = stack_pop(STACK_STRING_OR_NUMBER);
      printed.push_back(e->type == STACK_NUMBER ? number_text(e->number)
                                                : static_cast<const char *>(e->text));
    });
    install_command_handler(PUSHDBLSYM, [](command *cmd) { stack_push_number(numbers[cmd->name]); });
    install_command_handler(POPDBLSYM, [](command *cmd) {
      numbers[cmd->name] = stack_pop(STACK_NUMBER)->number;
    });
  }

  // Runs the list as the template host does; true when the run came back through
  // finish_run.
  static bool run() { return run_as_host() == 1; }

  static command *num(double value) { return emit_pushdbl(value); }
  static command *str(const char *text) { return emit_pushstr(text); }
  static command *op(int type, const char *name = nullptr) { return append_command(type, name); }
  static void print() { op(PRINT); }
  static void print(double value) { num(value); print(); }
  static void print(const char *text) { str(text); print(); }
  static void get(const char *var) { op(PUSHDBLSYM, var); }
  static void set(const char *var) { op(POPDBLSYM, var); }
  static void label(const char *name) { emit_label(name, LABEL); }

  // The first message line without its level prefix and location, or "".
  static std::string first_message() {
    if (lines.empty()) return "";
    const std::string &line = lines[0];
    const size_t colon = line.find(": ");
    return colon == std::string::npos ? line : line.substr(colon + 2, line.size() - colon - 3);
  }

  static std::string joined() {
    std::string all;
    for (size_t i = 0; i < printed.size(); ++i) all += (i ? " " : "") + printed[i];
    return all;
  }
};

}  // namespace kitbasic_test
