// Fuzz target: the BASIC scanner and parser over arbitrary program text. The text
// is compiled only (a program may loop forever); the parse must always come back to
// the host, and the sweep after it must leave no block behind.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Common/kitbasic/bison.h"
#include "Common/kitbasic/main1.h"
#include "Common/kitbasic/scanner.h"
#include "Common/kitbasic/tracker.h"

namespace {

void compile(void *) {
  program_state = STATE_COMPILING;
  parse_program();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // The program text as the host hands it over: up to the first NUL.
  const std::string text(reinterpret_cast<const char *>(data), size);
  set_message_sink([](const char *, void *) {}, nullptr);
  free_all_tracked();
  host_init();
  set_scanner_text(text.c_str());
  rewind_scanner_text();
  host_protected_call(compile, nullptr);
  free_all_tracked();
  if (tracked_count() != 0) std::abort();
  set_message_sink(nullptr, nullptr);
  return 0;
}
