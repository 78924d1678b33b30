// Built-in functions of the BASIC interpreter.
#pragma once

void reset_functions(void);
void init_functions(void);  // seeds the random generator from the current time
void install_function_commands(void);
