/*
 * Answers the visual-styles calls by checking the handle and arguments and passing the part on to
 * the flat drawing functions. A theme handle is the address of an entry in g_themes: OpenThemeData
 * picks the entry by class name, and the calls that take a theme turn it back into a ThemeClass
 * through Find. Only opening a theme asks which look is active. DrawThemeParentBackground needs no
 * theme and works by sending messages to the parent window.
 */
#include "platform/theme/theme.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "platform/gdi/clip.h"
#include "platform/gdi/dcstate.h"
#include "platform/gdi/drawtext.h"
#include "platform/gdi/look.h"
#include "platform/gdi/text.h"
#include "platform/theme/flatdraw.h"
#include "platform/user/controlmsg.h"
#include "platform/user/window.h"
#include "platform/user/windowpos.h"
#include "platform/user/windowtree.h"

namespace gk::theme {

namespace {

struct ThemeData {
  ThemeClass cls;
};

// Index i here must name the same class as entry i of g_themes, and names must be in upper case
// because OpenThemeData compares them with Upper's result. A name added without its g_themes entry
// would leave a zeroed entry there, which reads as kButton.
constexpr const char* kClassNames[] = {"BUTTON", "EDIT",     "COMBOBOX", "SCROLLBAR", "SPIN",  "TRACKBAR",
                                       "PROGRESS", "TAB",    "TOOLTIP",  "MENU",      "WINDOW"};
constexpr int kClassCount = static_cast<int>(sizeof kClassNames / sizeof kClassNames[0]);

// One theme per class for the whole process.
ThemeData g_themes[kClassCount] = {
    {ThemeClass::kButton},  {ThemeClass::kEdit},    {ThemeClass::kComboBox}, {ThemeClass::kScrollBar},
    {ThemeClass::kSpin},    {ThemeClass::kTrackbar}, {ThemeClass::kProgress}, {ThemeClass::kTab},
    {ThemeClass::kTooltip}, {ThemeClass::kMenu},    {ThemeClass::kWindow},
};

// Compares addresses and never reads through the handle, so null or an unknown value simply gives
// null.
const ThemeData* Find(HTHEME theme) {
  auto* p = reinterpret_cast<const ThemeData*>(theme);
  for (const ThemeData& t : g_themes) {
    if (&t == p) return p;
  }
  return nullptr;
}

std::string Upper(std::string s) {
  // The cast to unsigned char matters: toupper is undefined for the negative values that bytes
  // above 127 have where char is signed.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
  // A string of blanks only has no first character to keep, so the empty string is returned before
  // b is used.
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

}  // namespace

}  // namespace gk::theme

using namespace gk::theme;

BOOL IsThemeActive() { return gk::gdi::ActiveLook() == gk::gdi::Look::kFlat; }
BOOL IsAppThemed() { return IsThemeActive(); }

HTHEME OpenThemeData(HWND, LPCSTR classList) {
  if (!classList || !IsThemeActive()) return nullptr;
  std::string list = classList;
  size_t start = 0;
  // For "Foo; edit" the first pass tries "FOO" and finds nothing; the second starts at 4, runs to
  // the end and matches "EDIT" at index 1. After the last name start is size + 1, which ends the
  // loop; an empty list gets one pass that matches nothing.
  while (start <= list.size()) {
    size_t end = list.find(';', start);
    if (end == std::string::npos) end = list.size();
    const std::string name = Upper(Trim(list.substr(start, end - start)));
    for (int i = 0; i < kClassCount; ++i) {
      if (name == kClassNames[i]) return reinterpret_cast<HTHEME>(&g_themes[i]);
    }
    start = end + 1;
  }
  return nullptr;
}

HRESULT CloseThemeData(HTHEME theme) { return Find(theme) ? S_OK : E_HANDLE; }

HRESULT DrawThemeBackground(HTHEME theme, HDC dc, int part, int state, const RECT* rect, const RECT* clip) {
  const ThemeData* t = Find(theme);
  if (!t) return E_HANDLE;
  if (!dc || !rect) return E_INVALIDARG;
  const int saved = SaveDC(dc);
  // Narrows the clip the caller already had instead of replacing it; RestoreDC takes this back,
  // also when the part was not drawn.
  if (clip) IntersectClipRect(dc, clip->left, clip->top, clip->right, clip->bottom);
  const bool drawn = DrawFlatPart(dc, t->cls, part, state, *rect);
  RestoreDC(dc, saved);
  return drawn ? S_OK : E_INVALIDARG;
}

HRESULT DrawThemeText(HTHEME theme, HDC dc, int part, int state, LPCSTR text, int count, DWORD flags,
                      DWORD flags2, const RECT* rect) {
  const ThemeData* t = Find(theme);
  if (!t) return E_HANDLE;
  if (!dc || !rect || !text) return E_INVALIDARG;
  COLORREF colour = FlatTextColour(t->cls, part, state);
  // State -1 asks FlatTextColour for the grey, whatever state the caller passed.
  if (flags2 & DTT_GRAYED) colour = FlatTextColour(t->cls, part, -1);
  const COLORREF oldColour = SetTextColor(dc, colour);
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  // A copy, because DrawText may write to its rectangle (DT_CALCRECT); a measured size therefore
  // does not reach the caller.
  RECT r = *rect;
  DrawText(dc, text, count, &r, flags);
  SetBkMode(dc, oldMode);
  SetTextColor(dc, oldColour);
  return S_OK;
}

HRESULT GetThemePartSize(HTHEME theme, HDC, int part, int state, const RECT* rect, THEMESIZE size, SIZE* out) {
  const ThemeData* t = Find(theme);
  if (!t) return E_HANDLE;
  if (!out) return E_INVALIDARG;
  // A part's own size wins over the rectangle, even with TS_DRAW.
  if (FlatPartSize(t->cls, part, state, out)) return S_OK;
  if (size == TS_DRAW && rect) {
    *out = SIZE{rect->right - rect->left, rect->bottom - rect->top};
    return S_OK;
  }
  *out = SIZE{0, 0};
  return E_NOTIMPL;
}

HRESULT GetThemeBackgroundContentRect(HTHEME theme, HDC, int part, int state, const RECT* bounds, RECT* content) {
  const ThemeData* t = Find(theme);
  if (!t) return E_HANDLE;
  if (!bounds || !content) return E_INVALIDARG;
  const RECT m = FlatContentMargins(t->cls, part, state);
  *content = RECT{bounds->left + m.left, bounds->top + m.top, bounds->right - m.right, bounds->bottom - m.bottom};
  // Margins wider than the part would turn the rectangle inside out: from 0 to 4 with margins of 3
  // gives left 3 and right 1, and right is raised to 3, which leaves it empty.
  content->right = std::max(content->right, content->left);
  content->bottom = std::max(content->bottom, content->top);
  return S_OK;
}

BOOL IsThemeBackgroundPartiallyTransparent(HTHEME theme, int part, int state) {
  const ThemeData* t = Find(theme);
  return t && FlatPartIsTransparent(t->cls, part, state);
}

HRESULT DrawThemeParentBackground(HWND window, HDC dc, const RECT* rect) {
  if (!dc) return E_INVALIDARG;
  HWND parent = GetParent(window);
  if (!parent) return E_FAIL;
  RECT own{};
  if (!GetWindowRect(window, &own)) return E_HANDLE;
  POINT at{own.left, own.top};
  ScreenToClient(parent, &at);
  const int saved = SaveDC(dc);
  // Must come before the origin moves, since rect is in the window's own coordinates.
  if (rect) IntersectClipRect(dc, rect->left, rect->top, rect->right, rect->bottom);
  // For a window at (20, 30) in the parent's client area the origin moves by (-20, -30), so what
  // the parent paints at (20, 30) lands on the window's (0, 0).
  OffsetViewportOrgEx(dc, -at.x, -at.y, nullptr);
  // Erasing comes first, so that the parent's client drawing ends up on top of its background.
  SendMessage(parent, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  SendMessage(parent, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
  RestoreDC(dc, saved);
  return S_OK;
}
