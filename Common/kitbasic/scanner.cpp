#include "Common/kitbasic/scanner.h"

#include "Common/kitbasic/main1.h"

int end_on_empty_line = 0;
int library_reuse_allowed = 0;

void open_main_input(FILE *, const char *, const char *name) {
  current_library = find_library(name, "main");
}

void reset_scanner(void) {
  end_on_empty_line = 0;
  library_reuse_allowed = 0;
}
