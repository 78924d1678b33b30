#include "Common/kitbasic/graphic.h"

void reset_graphic(void) {}
void graphic_end_run(void) {}
void install_graphic_commands(void) {}
