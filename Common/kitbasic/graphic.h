// Graphics window and printing of the BASIC interpreter.
#pragma once

void reset_graphic(void);
// End of a run: deletes the printer font, the window font and the printer's
// device context when they exist; the window thread is stopped cooperatively.
void graphic_end_run(void);
void install_graphic_commands(void);
