/*
 * Compiles and runs a BASIC program inside the test process and hands the outcome back in plain
 * C++ types. The interpreter keeps its state in globals, so run_graphic sets up the message sink,
 * end hook, program text and output buffer first, runs body under the protected call, copies the
 * results out and then takes everything down again. Messages reach the result through collect
 * while the program compiles and runs.
 */
#include "tests/kitbasic/graphic_run.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "Common/kitbasic/bison.h"
#include "Common/kitbasic/graphic.h"
#include "Common/kitbasic/io.h"
#include "Common/kitbasic/main1.h"
#include "Common/kitbasic/scanner.h"
#include "Common/kitbasic/tracker.h"

namespace kitbasic_test {
namespace {

void collect(const char *line, void *context) {
  auto *messages = static_cast<std::vector<std::string> *>(context);
  std::string text(line);
  if (text.rfind("---", 0) != 0) return;
  const size_t colon = text.find(": ");
  std::string level = text.substr(3, text.find_first_of(" :", 3) - 3);
  if (colon == std::string::npos) return;
  std::string message = text.substr(colon + 2);
  if (!message.empty() && message.back() == '\n') message.pop_back();
  messages->push_back(level + ": " + message);
}

void body(void *) {
  program_state = STATE_COMPILING;
  parse_program();
  // Lower levels are more severe, so a program that failed to compile is not run.
  if (error_level <= LEVEL_ERROR) return;
  append_command(END);
  program_state = STATE_RUNNING;
  run_program();
  finish_run();
}

}  // namespace

bool GraphicRun::has(const std::string &message) const {
  return std::find(messages.begin(), messages.end(), message) != messages.end();
}

GraphicRun run_graphic(const std::string &program, const std::function<void()> &at_end) {
  GraphicRun run;
  free_all_tracked();
  host_init();
  host_mode = 1;
  set_message_sink(collect, &run.messages);
  set_graphic_end_hook([](void *f) {
    auto *call = static_cast<const std::function<void()> *>(f);
    if (*call) (*call)();
  }, const_cast<std::function<void()> *>(&at_end));
  set_scanner_text(program.c_str());
  rewind_scanner_text();
  set_growing_output(1 << 20);
  host_protected_call(body, nullptr);
  // Copied before the buffer is dropped below.
  if (get_output_buffer()) run.output.assign(get_output_buffer(), output_buffer_length());
  run.failed = error_level <= LEVEL_ERROR;
  set_graphic_end_hook(nullptr, nullptr);
  set_output_buffer(nullptr, 0);
  set_message_sink(nullptr, nullptr);
  free_all_tracked();
  EXPECT_EQ(tracked_count(), 0u);
  return run;
}

}  // namespace kitbasic_test
