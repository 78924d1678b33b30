#include "Common/kitbasic/bison.h"

#include "Common/kitbasic/main1.h"

int parse_program(void) {
  report_error(LEVEL_ERROR, "parse error");
  return 1;
}

void reset_parser(void) {}
