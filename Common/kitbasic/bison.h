// Grammar and parser of the BASIC interpreter.
#pragma once

// 0 when the program was accepted, non-zero when the parse was aborted.
int parse_program(void);
void reset_parser(void);
