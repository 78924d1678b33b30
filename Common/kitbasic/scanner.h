// Scanner and library import of the BASIC interpreter.
#pragma once

#include <cstdio>

extern int end_on_empty_line;      // an empty line ends the main program
extern int library_reuse_allowed;  // find_library may return a known library

// Opens import level 0 on `text` (or, when null, on `file`) and makes its library,
// named `name` with the short name "main", the current one.
void open_main_input(FILE *file, const char *text, const char *name);
void reset_scanner(void);
