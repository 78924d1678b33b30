// The devices behind the graphics commands: the window with its thread and its
// memory context, the screen and printer fonts, the printer context and the
// settings key. Plain C types only, so that the command side never sees the
// platform's declarations (its command names RECT and ERROR would clash).
//
// Every drawing call draws into the memory context (the picture the window shows
// and that getbit$ and putbit read) and, while a document is being printed, onto
// the printer page at the printer's scale; coordinates are window pixels. The
// window thread repaints the window from the memory context; the interpreter's
// drawing and the window's painting take turns on one lock.
#pragma once

#include <cstddef>

// Font families by the letters of a font name ("swiss13"): the platform's family
// codes.
enum graphic_family : int {
  FAMILY_DONTCARE = 0x00, FAMILY_ROMAN = 0x10, FAMILY_SWISS = 0x20, FAMILY_MODERN = 0x30,
  FAMILY_SCRIPT = 0x40, FAMILY_DECORATIVE = 0x50
};

// A text value of HKEY_LOCAL_MACHINE\SOFTWARE\kitbasic of at most `size` - 1 bytes;
// false when the key or the value cannot be read (or is longer).
bool read_graphic_setting(const char *name, char *out, size_t size);

// ---- Window ---------------------------------------------------------------

bool create_screen_font(int family, int height);  // false when it cannot be made
enum window_open_result : int { WINDOW_OPENED = 0, WINDOW_NO_THREAD = 1, WINDOW_FAILED = 2 };
// Starts the window thread and waits until the window and its memory context are
// ready. `x`, `y`: the window's position on the screen.
int open_graphic_window(int width, int height, int x, int y, const char *title);
bool graphic_window_open(void);
// Ends the window thread and waits for it; nothing when no window is open.
void close_graphic_window(void);
// The window's handle as a number (0 without a window).
unsigned long graphic_window_handle(void);
// The window's memory context (an HDC), for tests that look at its picture; null
// without a window.
void *graphic_memory_context(void);

// ---- Drawing (window pixels) ---------------------------------------------------

// Each answers false when the printer could not be prepared for the call.
bool device_dot(int x, int y, bool clear);
bool device_line(int x1, int y1, int x2, int y2, bool clear);
bool device_circle(int x, int y, int r, bool clear, bool fill);
// Corners ordered; right and bottom edges included.
bool device_rectangle(int x1, int y1, int x2, int y2, bool clear, bool fill);
// horizontal 'l', 'c', 'r'; vertical 't', 'b', 'c' (bottom at y + font height / 2).
bool device_text(int x, int y, const char *text, char horizontal, char vertical, int font_height);
// Fills the window with its background; while printing, the page ends and a new one begins.
void device_clear_window(void);

// Pixels of the memory context: 1 black, 0 anything else or outside.
int device_pixel(int x, int y);
// Sets pixels black (1) or to the background (0) without showing them; then
// device_show shows the rectangle (corners included).
void device_set_pixel(int x, int y, int black);
void device_show(int x1, int y1, int x2, int y2);
// Holds the memory context for a run of device_pixel / device_set_pixel calls.
void device_lock(void);
void device_unlock(void);

// ---- Keys and mouse -------------------------------------------------------------

// Asks the window for its next key or mouse event and waits up to `seconds`
// (negative: until one comes or `stop` answers true, asked every few
// milliseconds). The key name or mouse text goes to `out`; a mouse event also
// becomes the last one (x, y, button, modifiers). False when none came.
bool next_window_event(char *out, size_t size, double seconds, bool (*stop)(void), int *mouse);

// ---- Printing ---------------------------------------------------------------------

enum printer_result : int {
  PRINTER_OK = 0, PRINTER_NO_HANDLE = 1, PRINTER_NO_FONT = 2, PRINTER_NOT_STARTED = 3
};
// Sets the printer context up for a window of width x height pixels (once a run).
int setup_printer(int width, int height, int family, int font_height);
bool printer_ready(void);
// Starts a document ("kitbasic grafics"), to `file` when not null, and its first page.
int start_printing(const char *file);
bool printing(void);
// Ends the page and the document; false when it could not be written or sent.
bool end_printing(void);

// ---- End of a run ---------------------------------------------------------------------

// Closes the window and deletes the fonts and the printer context (a document
// still open is abandoned).
void release_graphic_devices(void);
