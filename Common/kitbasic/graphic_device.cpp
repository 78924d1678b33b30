/*
 * Keeps one window on a thread of its own and a picture in memory that this thread copies to the
 * screen. The drawing functions change the picture on the caller's thread under picture_lock, mark
 * the window for repainting, and repeat lines, shapes and text on the printer while a document is
 * open. Keys and clicks go the other way: the window procedure queues them and next_window_event
 * takes them out. The font is made before the window opens, setup_printer comes before
 * start_printing, and release_graphic_devices ends everything, the window first.
 */
#include "Common/kitbasic/graphic_device.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>

#include "platform/gdi/bitmap.h"
#include "platform/gdi/blit.h"
#include "platform/gdi/clip.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/dcstate.h"
#include "platform/gdi/font.h"
#include "platform/gdi/gdiobject.h"
#include "platform/gdi/penbrush.h"
#include "platform/gdi/printdc.h"
#include "platform/gdi/shapes.h"
#include "platform/gdi/surface.h"
#include "platform/gdi/syscolor.h"
#include "platform/gdi/text.h"
#include "platform/kernel/handles.h"
#include "platform/shell/profile.h"
#include "platform/kernel/sync.h"
#include "platform/registry/registry.h"
#include "platform/user/focus.h"
#include "platform/user/input.h"
#include "platform/user/message.h"
#include "platform/user/nonclient.h"
#include "platform/user/paint.h"
#include "platform/user/window.h"
#include "platform/user/windowpos.h"

namespace {

// The message by which inkey$ asks the window for its next key or mouse event. The
// window's thread queues keys and clicks as they come and signals while one is wanted;
// the asking thread takes the oldest from the queue itself.
constexpr UINT WM_NEXT_EVENT = 0x8007;
constexpr size_t EVENT_QUEUE_LIMIT = 64;  // keys and clicks kept before inkey$ asks
constexpr int EVENT_TEXT_SIZE = 40;


// ---- Window state -----------------------------------------------------------

struct window_state {
  // Turned on by the window's thread once window and picture exist, and turned off by the closing
  // thread; atomic because it is read without a lock.
  std::atomic<bool> open{false};
  HWND hwnd = nullptr;
  HANDLE thread = nullptr;
  DWORD thread_id = 0;
  HANDLE ready = nullptr;  // automatically reset
  // Written before ready is signalled and read after the wait for it, so the event puts the two
  // threads in order.
  bool failed = false;
  int width = 0, height = 0;
  HDC memory = nullptr;
  // old_bitmap is what the context held when created; it has to be selected back before bitmap can
  // be deleted.
  HBITMAP bitmap = nullptr, old_bitmap = nullptr;
  COLORREF background = 0;
  HBRUSH background_brush = nullptr;
  HPEN background_pen = nullptr;
  // The keys and mouse events: the window thread fills, inkey$ takes.
  std::mutex events_lock;
  std::deque<std::string> events;
  bool wanted = false;  // inkey$ waits for the next event
  HANDLE event_ready = nullptr;  // automatically reset
} win;

// Drawing into the memory context and painting the window from it take turns.
std::recursive_mutex picture_lock;

// Made before the window and kept when it closes, so that a reopened window can use it.
HFONT screen_font = nullptr;
std::string window_title;
// The window's place on the screen, not the start of a curve as in graphic.cpp.
int start_x = 30, start_y = 30;

// ---- Printer state ------------------------------------------------------------

HDC printer_dc = nullptr;
// Printer units per window pixel, the same in both directions so that circles stay round.
double printer_scale = 1;
int printer_x = 0, printer_y = 0;
HPEN white_pen = nullptr, black_pen = nullptr;
HFONT printer_font = nullptr;
// While true, the drawing functions repeat their strokes on printer_dc.
bool document_open = false;

// This brush belongs to the system and must not be deleted, unlike win.background_brush.
HBRUSH system_brush() { return GetSysColorBrush(COLOR_MENU); }

// Scales first, then adds the page offset. With a scale of 4.5 and an offset of 100, x = 11 gives
// 49 + 100 = 149.
int px(int x) { return static_cast<int>(x * printer_scale) + printer_x; }
int py(int y) { return static_cast<int>(y * printer_scale) + printer_y; }

// ---- The window thread ---------------------------------------------------------

const char *key_name(WPARAM key) {
  switch (key) {
    case VK_UP: return "up";
    case VK_DOWN: return "down";
    case VK_LEFT: return "left";
    case VK_RIGHT: return "right";
    case VK_DELETE: return "del";
    case VK_INSERT: return "ins";
    case VK_HOME: return "home";
    case VK_END: return "end";
    case VK_NEXT: return "scrndown";
    case VK_PRIOR: return "scrnup";
    default: return nullptr;
  }
}

// Takes events_lock itself, and that lock is not recursive, so a caller must not hold it.
void add_event(const std::string &text) {
  std::lock_guard<std::mutex> lock(win.events_lock);
  // A full queue loses its oldest entry, so the latest input survives when a script does not ask
  // for a long time.
  if (win.events.size() >= EVENT_QUEUE_LIMIT) win.events.pop_front();
  win.events.push_back(text);
  if (win.wanted) SetEvent(win.event_ready);
}

void add_mouse(int button, char direction, WPARAM flags, LPARAM position) {
  // Shift counts 1 and Control 2, so both together give 3.
  const int modifiers = ((flags & MK_SHIFT) ? 1 : 0) | ((flags & MK_CONTROL) ? 2 : 0);
  // The cast to short keeps the sign: 0xFFFF becomes -1 and not 65535.
  const int x = static_cast<short>(position & 0xFFFF);
  const int y = static_cast<short>((position >> 16) & 0xFFFF);
  char text[EVENT_TEXT_SIZE];
  // Gives for example "MB1d+2:0120,0045": left button down with Control at (120, 45).
  // next_window_event takes this text apart again, so the two formats have to change together.
  std::snprintf(text, sizeof text, "MB%d%c+%d:%04d,%04d", button, direction, modifiers, x, y);
  add_event(text);
}

// Paints the window from the memory context.
void paint(HWND hwnd) {
  PAINTSTRUCT ps;
  // BeginPaint also clears the mark for repainting; without it and its EndPaint, WM_PAINT would
  // come again and again.
  HDC dc = BeginPaint(hwnd, &ps);
  if (dc) {
    std::lock_guard<std::recursive_mutex> lock(picture_lock);
    const RECT& r = ps.rcPaint;
    BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, win.memory, r.left, r.top, SRCCOPY);
    // A window kept wider or taller than asked for (its caption needs the room)
    // shows the background beyond the picture.
    const RECT right{win.width, r.top, std::max(r.right, win.width), r.bottom};
    // The larger of the two values makes a strip empty when there is nothing to fill. With a
    // picture 50 wide and a client area of 120, columns 50 to 119 are filled; with equal widths,
    // none.
    const RECT below{r.left, win.height, r.right, std::max(r.bottom, win.height)};
    FillRect(dc, &right, win.background_brush);
    FillRect(dc, &below, win.background_brush);
  }
  EndPaint(hwnd, &ps);
}

LRESULT window_procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
      paint(hwnd);
      return 0;
    case WM_ERASEBKGND:
      return 1;  // the picture covers the whole client area
    case WM_NEXT_EVENT: {
      // inkey$ waits: wake it at once when an event is already queued.
      std::lock_guard<std::mutex> lock(win.events_lock);
      if (win.wanted && !win.events.empty()) SetEvent(win.event_ready);
      return 0;
    }
    case WM_CHAR: {
      const unsigned c = static_cast<unsigned>(wParam);
      if (c == 8) add_event("backspace");
      else if (c == 13) add_event("enter");
      else if (c == 27) add_event("esc");
      else if (c == 9) add_event("tab");
      else if (c >= 32 && c != 127) {
        // At most three bytes are written below, so the zeros behind them end the text.
        char text[5] = {};
        // Turns the character code into UTF-8: 0xE9 becomes the bytes C3 A9. A code of 0x10000 or
        // more leaves the text empty and is not queued.
        if (c < 0x80) {
          text[0] = static_cast<char>(c);
        } else if (c < 0x800) {
          text[0] = static_cast<char>(0xC0 | (c >> 6));
          text[1] = static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
          text[0] = static_cast<char>(0xE0 | (c >> 12));
          text[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
          text[2] = static_cast<char>(0x80 | (c & 0x3F));
        }
        if (text[0]) add_event(text);
      }
      return 0;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
      // A key pressed with Alt is queued here too and then still goes to DefWindowProc, so
      // combinations such as Alt+F4 keep their usual effect.
      if (const char *name = key_name(wParam)) {
        add_event(name);
      } else if (wParam >= VK_F1 && wParam <= VK_F24) {
        add_event("f" + std::to_string(wParam - VK_F1 + 1));
      }
      // Printable keys, Enter, Esc, Tab and Backspace come as characters; Shift and
      // Control alone are no keys.
      if (message == WM_SYSKEYDOWN) break;
      return 0;
    }
    case WM_LBUTTONDOWN: add_mouse(1, 'd', wParam, lParam); return 0;
    case WM_LBUTTONUP: add_mouse(1, 'u', wParam, lParam); return 0;
    case WM_RBUTTONDOWN: add_mouse(2, 'd', wParam, lParam); return 0;
    case WM_RBUTTONUP: add_mouse(2, 'u', wParam, lParam); return 0;
    case WM_MBUTTONDOWN: add_mouse(3, 'd', wParam, lParam); return 0;
    case WM_MBUTTONUP: add_mouse(3, 'u', wParam, lParam); return 0;
    default: break;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

bool register_window_class() {
  WNDCLASSA wc{};
  wc.lpfnWndProc = window_procedure;
  wc.lpszClassName = "my_class";
  // A class stays registered after its window is gone, and registering the name again would fail,
  // so an existing one is reused. The fields are set again afterwards because this call writes to
  // the same structure.
  if (GetClassInfo(nullptr, "my_class", &wc)) return true;
  wc.lpfnWndProc = window_procedure;
  wc.lpszClassName = "my_class";
  return RegisterClass(&wc) != 0;
}

// Makes the window's memory context: a bitmap of the client size filled with the
// system menu colour, whose first pixel gives the background colour.
bool make_memory_context() {
  HDC screen = GetDC(nullptr);
  win.memory = CreateCompatibleDC(screen);
  // Made to match the screen and not the memory context, because a fresh memory context holds a
  // monochrome bitmap.
  win.bitmap = CreateCompatibleBitmap(screen, win.width, win.height);
  ReleaseDC(nullptr, screen);
  // Whatever was created stays in win; the caller cleans up with delete_memory_context, which
  // copes with a half-made set.
  if (!win.memory || !win.bitmap) return false;
  win.old_bitmap = static_cast<HBITMAP>(SelectObject(win.memory, win.bitmap));
  // Keeps drawing inside the picture, whatever coordinates a script gives.
  IntersectClipRect(win.memory, 0, 0, win.width, win.height);
  const RECT all{0, 0, win.width, win.height};
  FillRect(win.memory, &all, system_brush());
  // Read back from the bitmap, so clearing uses the colour as the picture really holds it.
  win.background = GetPixel(win.memory, 0, 0);
  win.background_brush = CreateSolidBrush(win.background);
  win.background_pen = CreatePen(PS_SOLID, 1, win.background);
  SelectObject(win.memory, GetStockObject(BLACK_PEN));
  SetBkMode(win.memory, TRANSPARENT);
  SetTextColor(win.memory, RGB(0, 0, 0));
  return true;
}

void delete_memory_context() {
  // Waits for a drawing in progress on the other thread before the picture goes away.
  std::lock_guard<std::recursive_mutex> lock(picture_lock);
  if (win.memory) {
    // A pen, brush or bitmap must not be deleted while selected in a context, so stock objects and
    // the first bitmap take their places.
    SelectObject(win.memory, GetStockObject(BLACK_PEN));
    SelectObject(win.memory, GetStockObject(WHITE_BRUSH));
    if (win.old_bitmap) SelectObject(win.memory, win.old_bitmap);
    DeleteDC(win.memory);
  }
  if (win.bitmap) DeleteObject(win.bitmap);
  if (win.background_brush) DeleteObject(win.background_brush);
  if (win.background_pen) DeleteObject(win.background_pen);
  // Nulls make a second call harmless and let device_pixel and device_set_pixel see that there is
  // no picture.
  win.memory = nullptr;
  win.bitmap = win.old_bitmap = nullptr;
  win.background_brush = nullptr;
  win.background_pen = nullptr;
}

// Builds window and picture, reports to the opener through win.ready, then handles messages until
// WM_QUIT. Both outcomes signal the event, because open_graphic_window waits for it without a time
// limit.
DWORD window_thread(LPVOID) {
  const DWORD style = WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  RECT outer{0, 0, win.width, win.height};
  // Width and height mean the drawing area; this adds the room for caption and border.
  AdjustWindowRect(&outer, style, FALSE);
  HWND hwnd = nullptr;
  if (register_window_class())
    hwnd = CreateWindowEx(0, "my_class", window_title.c_str(), style, start_x, start_y,
                          outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr, nullptr,
                          nullptr);
  if (!hwnd || !make_memory_context()) {
    if (hwnd) DestroyWindow(hwnd);
    delete_memory_context();
    win.failed = true;
    SetEvent(win.ready);
    return 1;
  }
  // Stored before open turns true, since other functions use the handle as soon as they see that
  // flag.
  win.hwnd = hwnd;
  ShowWindow(hwnd, SW_SHOW);
  // Paints at once, so the picture has to exist before this call.
  UpdateWindow(hwnd);
  SetForegroundWindow(hwnd);
  win.open.store(true);
  SetEvent(win.ready);
  MSG msg;
  // Ends on WM_QUIT (0) and on a failure (-1) alike.
  while (GetMessage(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  // The user may have closed the window already. DefWindowProc then destroys it without ending the
  // loop, so the picture stays available to drawing until close_graphic_window.
  if (IsWindow(hwnd)) DestroyWindow(hwnd);
  delete_memory_context();
  return 0;
}

// The window's thread paints the changed picture when it next looks for messages.
void show_later(const RECT *area = nullptr) {
  // Without an area the whole client area is marked. FALSE leaves out erasing, which the copied
  // picture makes needless.
  if (win.hwnd) InvalidateRect(win.hwnd, area, FALSE);
}

// Selects the pen and brush of a drawing (the background's for clearing) into the
// memory context and, while printing, the printer's; false when the printer refuses.
bool prepare(bool clear) {
  // Selected anew for every stroke, because unfilled circles leave an empty brush behind. The
  // window's part comes before the printer's, so the picture is drawn even when the result is
  // false.
  SelectObject(win.memory, clear ? static_cast<HGDIOBJ>(win.background_pen) : GetStockObject(BLACK_PEN));
  SelectObject(win.memory, clear ? static_cast<HGDIOBJ>(win.background_brush) : GetStockObject(BLACK_BRUSH));
  if (!document_open) return true;
  const bool ok = SelectObject(printer_dc, printer_font) != nullptr &&
                  SelectObject(printer_dc, GetStockObject(clear ? WHITE_BRUSH : BLACK_BRUSH)) != nullptr &&
                  SelectObject(printer_dc, clear ? white_pen : black_pen) != nullptr;
  return ok;
}

COLORREF ink(bool clear) { return clear ? win.background : RGB(0, 0, 0); }

}  // namespace

// ---- Settings ---------------------------------------------------------------------

bool read_graphic_setting(const char *name, char *out, size_t size) {
  if (!out || size == 0) return false;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\kitbasic", 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
    return false;
  // In: the room in out. Returned: the bytes stored. A longer text makes the query fail, so a
  // setting is never cut short.
  DWORD type = 0, length = static_cast<DWORD>(size);
  const LONG result = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE *>(out), &length);
  RegCloseKey(key);
  if (result != ERROR_SUCCESS || type != REG_SZ || length == 0) return false;
  // A registry text need not end in a zero, so its last byte is made one. "swiss13" stored with
  // its terminator has length 8, and out[7] is set.
  out[std::min<size_t>(length, size) - 1] = '\0';
  return true;
}

// ---- Window ---------------------------------------------------------------------------

bool create_screen_font(int family, int height) {
  if (screen_font) DeleteObject(screen_font);
  // A negative height asks for the height of the characters, without the extra space above them
  // that a positive one includes.
  screen_font = CreateFont(-height, 0, 0, 0, FW_DONTCARE, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, static_cast<DWORD>(family), nullptr);
  return screen_font != nullptr;
}

// Starts the window's thread and waits until it has succeeded or failed. Size, place and title are
// stored first because the thread reads them without a lock. With a window already open it reports
// success and changes nothing.
int open_graphic_window(int width, int height, int x, int y, const char *title) {
  if (win.open.load()) return WINDOW_OPENED;
  win.width = width;
  win.height = height;
  win.failed = false;
  start_x = x;
  start_y = y;
  window_title = title ? title : "";
  // Both events are made once and serve every later window too.
  if (!win.ready) win.ready = CreateEvent(nullptr, FALSE, FALSE, "winevent");
  if (!win.event_ready) win.event_ready = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  if (!win.ready || !win.event_ready) return WINDOW_NO_THREAD;
  // Removes a leftover signal, which would otherwise end the wait below before the new thread is
  // ready.
  ResetEvent(win.ready);
  {
    std::lock_guard<std::mutex> lock(win.events_lock);
    win.events.clear();
    win.wanted = false;
  }
  win.thread = CreateThread(nullptr, 0, window_thread, nullptr, 0, &win.thread_id);
  if (!win.thread) return WINDOW_NO_THREAD;
  WaitForSingleObject(win.ready, INFINITE);
  if (win.failed) {
    // The failed thread cleans up before it ends, so after this wait the state is free for another
    // attempt.
    WaitForSingleObject(win.thread, INFINITE);
    CloseHandle(win.thread);
    win.thread = nullptr;
    return WINDOW_FAILED;
  }
  // Possible only now, because the thread has just made the memory context.
  if (screen_font) SelectObject(win.memory, screen_font);
  return WINDOW_OPENED;
}

bool graphic_window_open(void) { return win.open.load(); }

// Must not be called with picture_lock held: the window's thread needs that lock to delete the
// picture, and this function waits for that thread.
void close_graphic_window(void) {
  if (!win.thread) return;
  win.open.store(false);
  // Posted to the thread and not to the window, so it arrives even when the user has already
  // closed the window.
  PostThreadMessage(win.thread_id, WM_QUIT, 0, 0);
  WaitForSingleObject(win.thread, INFINITE);
  CloseHandle(win.thread);
  win.thread = nullptr;
  win.thread_id = 0;
  win.hwnd = nullptr;
}

unsigned long graphic_window_handle(void) {
  return win.open.load() ? static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(win.hwnd)) : 0;
}

void *graphic_memory_context(void) { return win.open.load() ? static_cast<void *>(win.memory) : nullptr; }

// ---- Drawing ------------------------------------------------------------------------------

bool device_dot(int x, int y, bool clear) {
  std::lock_guard<std::recursive_mutex> lock(picture_lock);
  const bool ok = prepare(clear);
  SetPixel(win.memory, x, y, ink(clear));
  if (ok && document_open) {
    // A line without length makes the dot on paper; the pen's width stands for the size of a
    // window pixel.
    MoveToEx(printer_dc, px(x), py(y), nullptr);
    LineTo(printer_dc, px(x), py(y));
  }
  show_later();
  return ok;
}

bool device_line(int x1, int y1, int x2, int y2, bool clear) {
  std::lock_guard<std::recursive_mutex> lock(picture_lock);
  const bool ok = prepare(clear);
  MoveToEx(win.memory, x1, y1, nullptr);
  LineTo(win.memory, x2, y2);
  // LineTo leaves out the end point. From column 10 to 20 it paints 10 to 19, and this adds 20.
  SetPixel(win.memory, x2, y2, ink(clear));
  if (ok && document_open) {
    MoveToEx(printer_dc, px(x1), py(y1), nullptr);
    LineTo(printer_dc, px(x2), py(y2));
  }
  show_later();
  return ok;
}

bool device_circle(int x, int y, int r, bool clear, bool fill) {
  std::lock_guard<std::recursive_mutex> lock(picture_lock);
  const bool ok = prepare(clear);
  // The empty brush leaves the inside untouched. prepare selected a filling one for the printer
  // too, so the exchange is repeated there.
  if (!fill) SelectObject(win.memory, GetStockObject(NULL_BRUSH));
  // The right and bottom edges of the box are excluded: x = 10 and r = 5 cover columns 5 to 14.
  Ellipse(win.memory, x - r, y - r, x + r, y + r);
  if (ok && document_open) {
    if (!fill) SelectObject(printer_dc, GetStockObject(NULL_BRUSH));
    Ellipse(printer_dc, px(x - r), py(y - r), px(x + r), py(y + r));
  }
  show_later();
  return ok;
}

bool device_rectangle(int x1, int y1, int x2, int y2, bool clear, bool fill) {
  std::lock_guard<std::recursive_mutex> lock(picture_lock);
  const bool ok = prepare(clear);
  // FillRect and FrameRect leave out the right and bottom edges, so one is added: corners 10 and
  // 19 then cover ten columns.
  const RECT box{x1, y1, x2 + 1, y2 + 1};
  if (fill)
    FillRect(win.memory, &box, clear ? system_brush() : static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  else
    FrameRect(win.memory, &box, clear ? win.background_brush : static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  if (ok && document_open) {
    if (fill) {
      const RECT page{px(x1), py(y1), px(x2 + 1), py(y2 + 1)};
      FillRect(printer_dc, &page, static_cast<HBRUSH>(GetStockObject(clear ? WHITE_BRUSH : BLACK_BRUSH)));
    } else {
      // FrameRect would draw a border one printer unit thin, so the outline is made of four lines
      // with the scaled pen. The first corner is repeated to close it.
      const POINT corners[5] = {{px(x1), py(y1)}, {px(x2), py(y1)}, {px(x2), py(y2)}, {px(x1), py(y2)},
                                {px(x1), py(y1)}};
      for (int i = 0; i < 4; ++i) {
        MoveToEx(printer_dc, corners[i].x, corners[i].y, nullptr);
        LineTo(printer_dc, corners[i + 1].x, corners[i + 1].y);
      }
    }
  }
  show_later();
  return ok;
}

bool device_text(int x, int y, const char *text, char horizontal, char vertical, int font_height) {
  std::lock_guard<std::recursive_mutex> lock(picture_lock);
  const bool ok = prepare(false);
  UINT align = horizontal == 'r' ? TA_RIGHT : horizontal == 'c' ? TA_CENTER : TA_LEFT;
  align |= vertical == 't' ? TA_TOP : TA_BOTTOM;
  // There is no alignment for the vertical middle, so the bottom of the text is moved down by half
  // the font height: y = 100 with height 13 puts it at 106.
  if (vertical == 'c') y += font_height / 2;
  const int length = static_cast<int>(std::strlen(text));
  SetTextAlign(win.memory, align);
  SetBkMode(win.memory, TRANSPARENT);
  if (screen_font) SelectObject(win.memory, screen_font);
  TextOut(win.memory, x, y, text, length);
  if (ok && document_open) {
    SetTextAlign(printer_dc, align);
    SetBkMode(printer_dc, TRANSPARENT);
    SetTextColor(printer_dc, RGB(0, 0, 0));
    TextOut(printer_dc, px(x), py(y), text, length);
  }
  show_later();
  return ok;
}

void device_clear_window(void) {
  std::lock_guard<std::recursive_mutex> lock(picture_lock);
  const RECT all{0, 0, win.width, win.height};
  FillRect(win.memory, &all, system_brush());
  // Printed ink cannot be wiped away, so clearing moves on to a fresh page.
  if (document_open) {
    EndPage(printer_dc);
    StartPage(printer_dc);
  }
  show_later();
}

int device_pixel(int x, int y) {
  if (x < 0 || y < 0 || x >= win.width || y >= win.height || !win.memory) return 0;
  std::lock_guard<std::recursive_mutex> lock(picture_lock);
  // Only pure black counts as 1. The mask drops the high byte; the value GetPixel returns on
  // failure stays nonzero and so reads as 0.
  return (GetPixel(win.memory, x, y) & 0xFFFFFF) == 0 ? 1 : 0;
}

// Changes the picture without marking the window, which would be costly for every pixel; the
// caller ends with device_show.
void device_set_pixel(int x, int y, int black) {
  if (x < 0 || y < 0 || x >= win.width || y >= win.height || !win.memory) return;
  std::lock_guard<std::recursive_mutex> lock(picture_lock);
  SetPixel(win.memory, x, y, black ? RGB(0, 0, 0) : win.background);
}

void device_show(int x1, int y1, int x2, int y2) {
  // Both corners are inclusive, while a RECT excludes its right and bottom edge.
  const RECT area{x1, y1, x2 + 1, y2 + 1};
  show_later(&area);
}
// Has to be paired with device_unlock on the same thread; painting waits in between.
void device_lock(void) { picture_lock.lock(); }
void device_unlock(void) { picture_lock.unlock(); }

// ---- Keys and mouse -----------------------------------------------------------------------

bool next_window_event(char *out, size_t size, double seconds, bool (*stop)(void), int *mouse) {
  if (!win.open.load() || !out || size == 0) return false;
  {
    std::lock_guard<std::mutex> lock(win.events_lock);
    // Set together with the reset under the lock, so an event added from here on is sure to
    // signal, and an old signal is gone.
    win.wanted = true;
    ResetEvent(win.event_ready);
  }
  PostMessage(win.hwnd, WM_NEXT_EVENT, 0, 0);
  const auto start = std::chrono::steady_clock::now();
  std::string event;
  bool got = false;
  while (true) {
    {
      std::lock_guard<std::mutex> lock(win.events_lock);
      if (!win.events.empty()) {
        event = win.events.front();
        win.events.pop_front();
        got = true;
      }
    }
    // An event already taken wins over a stop request, so it is not lost.
    if (got || (stop && stop())) break;
    // Short waits keep the stop request noticed even when no event comes.
    DWORD slice = 20;
    if (seconds >= 0) {
      const double left = seconds - std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (left <= 0) break;
      // The added millisecond keeps a rest below 1 ms from becoming a wait of zero and a busy
      // loop: 0.4 ms left gives 1, half a second gives 21.
      slice = static_cast<DWORD>(std::min(20.0, left * 1000) + 1);
    }
    // Whether signalled or timed out, the next round looks into the queue, so the result does not
    // matter.
    WaitForSingleObject(win.event_ready, slice);
  }
  {
    std::lock_guard<std::mutex> lock(win.events_lock);
    win.wanted = false;
  }
  if (!got) return false;
  const size_t n = std::min(event.size(), size - 1);
  std::memcpy(out, event.data(), n);
  out[n] = '\0';
  // A typed character is queued singly and key names are lower case, so only mouse events begin
  // with "MB".
  if (mouse && event.rfind("MB", 0) == 0) {
    int button = 0, modifiers = 0, x = 0, y = 0;
    char direction = 'd';
    std::sscanf(event.c_str(), "MB%d%c+%d:%d,%d", &button, &direction, &modifiers, &x, &y);
    mouse[0] = x;
    mouse[1] = y;
    // A release is told by the sign: "MB1u+0:0012,0030" gives x 12, y 30, button -1 and modifiers
    // 0.
    mouse[2] = direction == 'u' ? -button : button;
    mouse[3] = modifiers;
  }
  return true;
}

// ---- Printing ------------------------------------------------------------------------------

int setup_printer(int width, int height, int family, int font_height) {
  char device[256];
  GetProfileString("windows", "device", ",,,", device, sizeof device);
  // The entry lists device, driver and port with commas between them; just the device name is
  // needed.
  if (char *comma = std::strchr(device, ',')) *comma = '\0';
  printer_dc = CreateDC(nullptr, device, nullptr, nullptr);
  if (!printer_dc) printer_dc = CreateDC(nullptr, "winspool", nullptr, nullptr);
  if (!printer_dc) return PRINTER_NO_HANDLE;
  const int page_width = GetDeviceCaps(printer_dc, PHYSICALWIDTH);
  const int page_height = GetDeviceCaps(printer_dc, PHYSICALHEIGHT);
  printer_x = GetDeviceCaps(printer_dc, PHYSICALOFFSETX);
  printer_y = GetDeviceCaps(printer_dc, PHYSICALOFFSETY);
  const double x_scale = static_cast<double>(page_width - 4 * printer_x) / width;
  const double y_scale = static_cast<double>(page_height - 4 * printer_y) / height;
  // The smaller scale makes the whole window fit. A page of 5000 by 7000 units with offsets of 100
  // and a window of 400 by 300 give 11.5 and about 22.7, so 11.5 is used.
  printer_scale = std::min(x_scale, y_scale);
  const LOGBRUSH white{BS_SOLID, RGB(255, 255, 255), 0}, black{BS_SOLID, RGB(0, 0, 0), 0};
  // As wide as one window pixel on paper, but at least one unit.
  const DWORD pen_width = static_cast<DWORD>(std::max(1.0, printer_scale));
  white_pen = ExtCreatePen(PS_GEOMETRIC | PS_SOLID, pen_width, &white, 0, nullptr);
  black_pen = ExtCreatePen(PS_GEOMETRIC | PS_SOLID, pen_width, &black, 0, nullptr);
  // The clip reaches further than the drawing in the direction whose scale is larger.
  IntersectClipRect(printer_dc, printer_x, printer_y, static_cast<int>(width * x_scale) + printer_x,
                    static_cast<int>(height * y_scale) + printer_y);
  // Scaled like the drawing: height 13 at 11.5 gives 149 units.
  printer_font = CreateFont(-static_cast<int>(font_height * printer_scale), 0, 0, 0, FW_DONTCARE, 0, 0, 0,
                            DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                            static_cast<DWORD>(family), nullptr);
  if (!printer_font) return PRINTER_NO_FONT;
  return PRINTER_OK;
}

bool printer_ready(void) { return printer_dc != nullptr && printer_font != nullptr; }

int start_printing(const char *file) {
  if (!printer_ready()) return PRINTER_NO_HANDLE;
  DOCINFO info{};
  info.cbSize = sizeof info;
  info.lpszDocName = "kitbasic grafics";
  // A null file sends the output to the printer itself.
  info.lpszOutput = file;
  std::lock_guard<std::recursive_mutex> lock(picture_lock);
  if (StartDoc(printer_dc, &info) <= 0) return PRINTER_NOT_STARTED;
  StartPage(printer_dc);
  // Set last, so no stroke is sent before the page has begun.
  document_open = true;
  return PRINTER_OK;
}

bool printing(void) { return document_open; }

bool end_printing(void) {
  // Nothing open counts as success.
  if (!document_open) return true;
  std::lock_guard<std::recursive_mutex> lock(picture_lock);
  document_open = false;
  EndPage(printer_dc);
  return EndDoc(printer_dc) > 0;
}

// ---- End of a run ----------------------------------------------------------------------------

void release_graphic_devices(void) {
  // Comes before the lock is taken, because the window's thread needs picture_lock to finish.
  close_graphic_window();
  std::lock_guard<std::recursive_mutex> lock(picture_lock);
  if (printer_dc) {
    // A document the script did not close is dropped and not printed.
    if (document_open) AbortDoc(printer_dc);
    // The context goes before the fonts and pens, which may still be selected in it.
    DeleteDC(printer_dc);
  }
  document_open = false;
  printer_dc = nullptr;
  // Goes through the addresses of the handles, so each is set to null as well as deleted.
  for (HGDIOBJ *object : {reinterpret_cast<HGDIOBJ *>(&printer_font), reinterpret_cast<HGDIOBJ *>(&screen_font),
                          reinterpret_cast<HGDIOBJ *>(&white_pen), reinterpret_cast<HGDIOBJ *>(&black_pen)}) {
    if (*object) DeleteObject(*object);
    *object = nullptr;
  }
  printer_scale = 1;
  printer_x = printer_y = 0;
}
