// Arithmetic, comparison and logical operators of the BASIC interpreter.
//
// Every operator pops its operands from the value stack, the right operand first,
// and pushes one number; comparisons and logic push 1 for true and 0 for false.
#pragma once

#include "Common/kitbasic/main1.h"

// Each appends one command, selected by the operator character; a character that
// names no operator appends nothing and returns null.
command *emit_arith(char op);           // '+' '-' '*' '/' '^'
command *emit_compare(char op);         // '<' '>' '{' (<=) '}' (>=) '=' '!' (<>)
command *emit_string_compare(char op);  // the same characters, for two strings
command *emit_logic(char op);           // '&' and, '|' or, '!' not

void install_operator_commands(void);
