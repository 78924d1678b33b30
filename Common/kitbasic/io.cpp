#include "Common/kitbasic/io.h"

#include <cstring>

#include "Common/kitbasic/main1.h"

namespace {
char *output_buffer = nullptr;
size_t output_capacity = 0;
size_t output_length = 0;
}  // namespace

void set_output_buffer(char *buffer, size_t capacity) {
  output_buffer = capacity ? buffer : nullptr;
  output_capacity = output_buffer ? capacity : 0;
  clear_output_buffer();
}

void clear_output_buffer(void) {
  output_length = 0;
  if (output_buffer) output_buffer[0] = '\0';
}

char *get_output_buffer(void) { return output_buffer; }

size_t output_buffer_length(void) { return output_length; }

void append_output(const char *text) {
  if (!output_buffer || !text) return;
  size_t n = std::strlen(text);
  if (n >= output_capacity || output_length + n + 1 >= output_capacity) {
    report_error(LEVEL_ERROR, "Not enough space for output buffer");
    return;
  }
  std::memcpy(output_buffer + output_length, text, n + 1);
  output_length += n;
}

// The buffer belongs to the host and outlives resets; the host installs it anew
// for every run.
void reset_io(void) {}
void init_io(void) {}
void io_end_run(void) {}
void install_io_commands(void) {}
