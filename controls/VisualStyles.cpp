/*
 * Draws buttons, drop arrows and frames, through the theme library if possible and with system
 * colours otherwise. One process-wide ThemeLibrary holds the module, its three functions and the
 * in-use flag, all guarded by its mutex. The public drawing functions first try DrawThemed, which
 * never loads the library itself; a false result sends them on to ClassicFace and the line
 * helpers. EnableVisualStyles or LoadThemeLibrary therefore has to succeed before anything themed
 * appears.
 */
#include "controls/VisualStyles.h"

#include <mutex>

#include "platform/afx/winapp.h"
#include "platform/afx/wnd.h"
#include "platform/gdi/edges.h"
#include "platform/gdi/penbrush.h"
#include "platform/gdi/shapes.h"
#include "platform/gdi/syscolor.h"
#include "platform/shell/modules.h"
#include "platform/theme/theme.h"
#include "platform/user/screen.h"

namespace {

using OpenThemeDataFn = HTHEME (*)(HWND, LPCSTR);
using CloseThemeDataFn = HRESULT (*)(HTHEME);
using DrawThemeBackgroundFn = HRESULT (*)(HTHEME, HDC, int, int, const RECT*, const RECT*);

struct ThemeLibrary {
  std::mutex mutex;
  HMODULE module = nullptr;
  OpenThemeDataFn open = nullptr;
  CloseThemeDataFn close = nullptr;
  DrawThemeBackgroundFn draw = nullptr;
  bool inUse = false;
};

// The local static is built on the first call, so it is ready even for callers that run during
// static initialisation.
ThemeLibrary& Library() {
  static ThemeLibrary library;
  return library;
}

// Under the lock.
bool LoadLocked(ThemeLibrary& l) {
  // Once loaded, the flag is returned as it stands: after EnableVisualStyles(false),
  // LoadThemeLibrary answers false and does not switch the styles on again.
  if (l.module) return l.inUse;
  HMODULE module = LoadLibrary("UxTheme.dll");
  if (!module) {
    l.inUse = false;
    return false;
  }
  l.open = reinterpret_cast<OpenThemeDataFn>(GetProcAddress(module, "OpenThemeData"));
  l.close = reinterpret_cast<CloseThemeDataFn>(GetProcAddress(module, "CloseThemeData"));
  l.draw = reinterpret_cast<DrawThemeBackgroundFn>(GetProcAddress(module, "DrawThemeBackground"));
  l.module = module;
  // All three functions are required, as DrawThemed calls them without further null checks.
  l.inUse = l.open && l.close && l.draw;
  return l.inUse;
}

// Draws part `part` of `classList` in `state` over `rect` when styles are in use and a
// theme opens; false when the classic drawing must be used.
bool DrawThemed(HDC dc, const char* classList, int part, int state, const RECT& rect) {
  OpenThemeDataFn open;
  CloseThemeDataFn close;
  DrawThemeBackgroundFn draw;
  {
    ThemeLibrary& l = Library();
    // The lock covers only the copying of the pointers. They stay valid after it is released
    // because the module is never freed here.
    std::lock_guard<std::mutex> lock(l.mutex);
    if (!l.inUse) return false;
    open = l.open;
    close = l.close;
    draw = l.draw;
  }
  CWnd* main = AfxGetMainWnd();
  HTHEME theme = open(main ? main->GetSafeHwnd() : nullptr, classList);
  if (!theme) return false;
  draw(theme, dc, part, state, &rect, nullptr);
  close(theme);
  return true;
}

// Fills a rectangle whose right and bottom edges are exclusive. The system colour brush belongs to
// the system and must not be deleted.
void Line(HDC dc, int left, int top, int right, int bottom, int colourIndex) {
  const RECT r{left, top, right, bottom};
  FillRect(dc, &r, GetSysColorBrush(colourIndex));
}

// A one-pixel frame: `topLeft` along the top and left edges, `bottomRight` along the
// bottom and right edges (the corners at the top right and bottom left go to the
// bottom-right colour).
void FrameLines(HDC dc, const RECT& r, int topLeft, int bottomRight) {
  // Skips empty rectangles: a face 2 pixels wide leaves ClassicFace an inner frame of width 0.
  if (r.right - r.left < 1 || r.bottom - r.top < 1) return;
  Line(dc, r.left, r.top, r.right - 1, r.top + 1, topLeft);
  Line(dc, r.left, r.top, r.left + 1, r.bottom - 1, topLeft);
  Line(dc, r.right - 1, r.top, r.right, r.bottom, bottomRight);
  Line(dc, r.left, r.bottom - 1, r.right, r.bottom, bottomRight);
}

void ClassicFace(HDC dc, int state, const RECT& rect) {
  FillRect(dc, &rect, GetSysColorBrush(COLOR_BTNFACE));
  const RECT inner{rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1};
  // Pressed swaps the light and dark sides of both frames, which makes the face look sunken.
  if (state == kButtonStatePressed) {
    FrameLines(dc, rect, COLOR_3DDKSHADOW, COLOR_BTNHIGHLIGHT);
    FrameLines(dc, inner, COLOR_BTNSHADOW, COLOR_3DLIGHT);
  } else {
    FrameLines(dc, rect, COLOR_BTNHIGHLIGHT, COLOR_3DDKSHADOW);
    FrameLines(dc, inner, COLOR_3DLIGHT, COLOR_BTNSHADOW);
  }
}

// The drop glyph with its top-left corner at (x, y): a down-pointing triangle of
// columns 1, 2, 3, 2, 1 pixels long and a bar of five pixels at y + 4.
void DropGlyph(HDC dc, int x, int y, int colourIndex) {
  static const int kColumn[5] = {1, 2, 3, 2, 1};
  for (int i = 0; i < 5; ++i) Line(dc, x + i, y, x + i + 1, y + kColumn[i], colourIndex);
  Line(dc, x, y + 4, x + 5, y + 5, colourIndex);
}

}  // namespace

bool LoadThemeLibrary() {
  ThemeLibrary& l = Library();
  std::lock_guard<std::mutex> lock(l.mutex);
  return LoadLocked(l);
}

void EnableVisualStyles(bool on) {
  ThemeLibrary& l = Library();
  std::lock_guard<std::mutex> lock(l.mutex);
  if (!on) {
    l.inUse = false;
    return;
  }
  if (!l.module) {
    // The mutex is already held and is not recursive, so calling LoadThemeLibrary here would
    // deadlock.
    LoadLocked(l);
    return;
  }
  l.inUse = l.open && l.close && l.draw;
}

bool VisualStylesInUse() {
  ThemeLibrary& l = Library();
  std::lock_guard<std::mutex> lock(l.mutex);
  return l.inUse;
}

bool DrawThemedPart(HDC dc, const char* classList, int part, int state, const RECT& rect) {
  return DrawThemed(dc, classList, part, state, rect);
}

void DrawButtonFace(HDC dc, int state, const RECT& rect, bool focus) {
  if (DrawThemed(dc, "BUTTON", 1, state, rect)) return;
  ClassicFace(dc, state, rect);
  if (focus) {
    RECT f{rect.left + 3, rect.top + 3, rect.right - 3, rect.bottom - 3};
    // A face needs at least 7 pixels each way; at 6 the inset edges meet and no focus rectangle is
    // drawn.
    if (f.right > f.left && f.bottom > f.top) DrawFocusRect(dc, &f);
  }
}

void DrawComboDropArrow(HDC dc, int state, const RECT& rect) {
  if (DrawThemed(dc, "COMBOBOX", 1, state, rect)) return;
  ClassicFace(dc, state, rect);
  // Centres the five-pixel glyph: for a width of 17 from left 0, 8 - 2 gives 6, so it covers
  // columns 6 to 10.
  int x = rect.left + (rect.right - rect.left) / 2 - 2;
  int y = rect.top + (rect.bottom - rect.top) / 2 - 2;
  if (state == kButtonStatePressed) ++x, ++y;
  if (state == kButtonStateDisabled) {
    // The highlight copy goes first, one pixel down and right, so that the shadow glyph drawn over
    // it stays whole.
    DropGlyph(dc, x + 1, y + 1, COLOR_BTNHIGHLIGHT);
    DropGlyph(dc, x, y, COLOR_BTNSHADOW);
    return;
  }
  DropGlyph(dc, x, y, COLOR_BTNTEXT);
}

void DrawFrame3d(HDC dc, const RECT& rect, int topLeft, int bottomRight) { FrameLines(dc, rect, topLeft, bottomRight); }

void GetWorkArea(RECT* rect) {
  if (!rect) return;
  // Only the single-monitor branch leaves out the space taken by the taskbar.
  if (GetSystemMetrics(SM_CMONITORS) == 1) {
    SystemParametersInfo(SPI_GETWORKAREA, 0, rect, 0);
    return;
  }
  *rect = RECT{0, 0, GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}
