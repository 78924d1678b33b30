// Graphics window and printing of the BASIC interpreter: the commands open window,
// close window, clear window, window origin, dot, line, new curve, close curve,
// circle, rectangle, text, putbit, open printer and close printer, getbit$ and the
// window's part of inkey$.
//
// Coordinates pass through the window origin: with the origin's horizontal letter
// 'c' x is counted from the middle, with 'r' leftwards from the right edge; with the
// vertical letter 'c' y from the middle, with 'b' upwards from the bottom edge.
//
// Inside a script host with limits (template pages) nobody could see the window:
// every one of these commands, and getbit$, ends the run with the Error "graphics
// are not available in templates".
#pragma once

void reset_graphic(void);
// End of a run: closes the window (its thread ends by itself and is waited for),
// deletes the printer font, the window font and the printer's device context.
void graphic_end_run(void);
void install_graphic_commands(void);

// The window's next key or mouse event for inkey$ (seconds as there); null when no
// window is open. A mouse event also becomes the last one the mouse functions read.
const char *graphic_inkey(double seconds);

// For tests: the window's handle as a number (0 without a window), a pixel of its
// memory picture (1 black, 0 anything else), and a function called at the end of
// every run while the window (if any) is still open.
unsigned long graphic_window_id(void);
int graphic_pixel(int x, int y);
void set_graphic_end_hook(void (*hook)(void *context), void *context);
