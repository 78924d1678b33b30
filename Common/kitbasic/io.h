// Input and output of the BASIC interpreter.
//
// Everything a script prints goes into the output buffer when the host has
// installed one (template pages are collected in memory this way).
#pragma once

#include <cstddef>

void set_output_buffer(char *buffer, size_t capacity);
void clear_output_buffer(void);
char *get_output_buffer(void);  // null when none is installed
size_t output_buffer_length(void);
// Appends when the collected length plus the text plus its terminator fits;
// otherwise the Error "Not enough space for output buffer" and nothing is added.
void append_output(const char *text);

void reset_io(void);
void init_io(void);  // standard streams and the input and output defaults
// End of a run: the standard streams become current again and a running
// console-input thread is asked to stop and joined (never killed).
void io_end_run(void);
void install_io_commands(void);
