#include "Common/kitbasic/function.h"

void reset_functions(void) {}
void init_functions(void) {}
void install_function_commands(void) {}
