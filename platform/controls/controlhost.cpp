/*
 * Wraps the window-system calls the controls share, and the drawing helpers they build on. A
 * control registers its class here, which reserves one pointer of window memory for its state;
 * while painting it asks the parent for colours, selects its font through a scope object and draws
 * an image measured beforehand. Events go the other way, as WM_COMMAND sent to the parent.
 */
#include "platform/controls/controlhost.h"

#include <mutex>

#include "platform/gdi/dcstate.h"
#include "platform/gdi/drawstate.h"
#include "platform/gdi/font.h"
#include "platform/gdi/gdiobject.h"
#include "platform/gdi/icons.h"
#include "platform/gdi/syscolor.h"
#include "platform/gdi/text.h"
#include "platform/user/controlmsg.h"
#include "platform/user/focus.h"
#include "platform/user/input.h"
#include "platform/user/paint.h"
#include "platform/user/resimages.h"
#include "platform/user/window.h"
#include "platform/user/windowtree.h"

namespace gk::controls {

void Repaint(HWND hwnd) { InvalidateRect(hwnd, nullptr, TRUE); }
void Capture(HWND hwnd) { SetCapture(hwnd); }
void ReleaseCaptureOf(HWND hwnd) {
  // Does nothing while another window holds the capture, so a control cannot end a drag that is
  // not its own.
  if (GetCapture() == hwnd) ReleaseCapture();
}
bool HasCapture(HWND hwnd) { return hwnd && GetCapture() == hwnd; }
void TakeFocus(HWND hwnd) {
  if (GetFocus() != hwnd) SetFocus(hwnd);
}
bool HasFocus(HWND hwnd) { return hwnd && GetFocus() == hwnd; }
void TrackLeave(HWND hwnd) {
  TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, hwnd, 0};
  TrackMouseEvent(&track);
}

void RegisterControlClass(const char* name, WNDPROC proc, UINT style) {
  static std::mutex mutex;
  // The lookup and the registration share one lock; otherwise two threads could both find the name
  // free and both register it.
  std::lock_guard<std::mutex> lock(mutex);
  WNDCLASSA existing{};
  if (GetClassInfo(nullptr, name, &existing)) return;
  WNDCLASSA wc{};
  wc.style = CS_GLOBALCLASS | style;
  wc.lpfnWndProc = proc;
  wc.cbWndExtra = sizeof(void*);
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.lpszClassName = name;
  RegisterClass(&wc);
}

int ControlId(HWND hwnd) { return static_cast<int>(GetWindowLongPtr(hwnd, GWLP_ID)); }

void Notify(HWND hwnd, WORD code) {
  HWND parent = GetParent(hwnd);
  if (!parent) return;
  SendMessage(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(ControlId(hwnd)), code), reinterpret_cast<LPARAM>(hwnd));
}

HBRUSH ParentBrush(HWND hwnd, HDC dc, UINT message) {
  HWND parent = GetParent(hwnd);
  // The brush stays with its owner, the parent or the system, so callers must not delete it.
  HBRUSH brush = nullptr;
  if (parent) brush = reinterpret_cast<HBRUSH>(SendMessage(parent, message, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(hwnd)));
  if (!brush) {
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    brush = GetSysColorBrush(COLOR_BTNFACE);
  }
  return brush;
}

FontScope::FontScope(HDC dc, HFONT font) : dc_(dc) {
  // The font selected before is put back by the destructor, so the scope must end before its
  // context is released or deleted.
  old_ = SelectObject(dc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(DEFAULT_GUI_FONT));
}

FontScope::~FontScope() { SelectObject(dc_, old_); }

ControlText::ControlText(HWND hwnd) {
  buffer[0] = 0;
  length = GetWindowText(hwnd, buffer, static_cast<int>(sizeof buffer));
  if (length < 0) length = 0;
}

SIZE ImageSize(HANDLE image, bool icon) {
  if (!image) return SIZE{0, 0};
  if (icon) {
    // GetIconInfo hands over copies of the bitmaps, so both are deleted here. Without a colour
    // bitmap the two masks are stacked in one of double height: a 32 by 64 mask means a 32 by 32
    // icon.
    ICONINFO info{};
    if (!GetIconInfo(static_cast<HICON>(image), &info)) return SIZE{0, 0};
    BITMAP bm{};
    GetObject(info.hbmColor ? static_cast<HGDIOBJ>(info.hbmColor) : static_cast<HGDIOBJ>(info.hbmMask), sizeof bm, &bm);
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
    return SIZE{bm.bmWidth, info.hbmColor ? bm.bmHeight : bm.bmHeight / 2};
  }
  BITMAP bm{};
  if (!GetObject(image, sizeof bm, &bm)) return SIZE{0, 0};
  // A top-down bitmap can report a negative height.
  return SIZE{bm.bmWidth, bm.bmHeight < 0 ? -bm.bmHeight : bm.bmHeight};
}

void DrawImage(HDC dc, HANDLE image, bool icon, int x, int y, bool disabled) {
  if (!image) return;
  const SIZE s = ImageSize(image, icon);
  DrawState(dc, nullptr, nullptr, reinterpret_cast<LPARAM>(image), 0, x, y, s.cx, s.cy,
            (icon ? DST_ICON : DST_BITMAP) | (disabled ? DSS_DISABLED : DSS_NORMAL));
}

}  // namespace gk::controls
