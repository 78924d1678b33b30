// What the standard controls ask of the window system beyond messages: repainting,
// the mouse capture, the keyboard focus and leave tracking; and the pieces every
// control class shares (its state pointer, colours from the parent, notifications,
// its font).
#pragma once

#include "platform/base/wintypes.h"
#include "platform/user/window.h"

namespace gk::controls {

// Invalidates the whole control (with erasing); its next WM_PAINT draws it.
void Repaint(HWND hwnd);
void Capture(HWND hwnd);
void ReleaseCaptureOf(HWND hwnd);
bool HasCapture(HWND hwnd);
void TakeFocus(HWND hwnd);
bool HasFocus(HWND hwnd);
// Asks for WM_MOUSELEAVE when the cursor leaves the control.
void TrackLeave(HWND hwnd);

// Registers a global class whose windows keep one pointer in their window words
// (the state object StateOf answers), with the arrow cursor. Registers once (a second
// call does nothing); safe from any thread.
void RegisterControlClass(const char* name, WNDPROC proc, UINT style);

// The state object a control keeps in its first window word.
template <class T>
T* StateOf(HWND hwnd);

// Sends WM_COMMAND (id, code) with the control as lParam to its parent.
void Notify(HWND hwnd, WORD code);
int ControlId(HWND hwnd);

// Sends `message` (WM_CTLCOLORBTN, WM_CTLCOLORSTATIC) to the parent with `dc`; when
// the parent answers no brush, the context gets the button text and face colours
// and the face brush is answered.
HBRUSH ParentBrush(HWND hwnd, HDC dc, UINT message);

// Selects the control's font (or the dialog font when it has none) for the life of
// the object.
class FontScope {
 public:
  FontScope(HDC dc, HFONT font);
  ~FontScope();
  FontScope(const FontScope&) = delete;
  FontScope& operator=(const FontScope&) = delete;

 private:
  HDC dc_;
  void* old_;
};

// The window text.
struct ControlText {
  explicit ControlText(HWND hwnd);
  char buffer[1024];
  int length = 0;
};

// Width and height of a bitmap or an icon; 0, 0 for anything else.
SIZE ImageSize(HANDLE image, bool icon);
// DrawState of a bitmap or an icon at (x, y), embossed when disabled.
void DrawImage(HDC dc, HANDLE image, bool icon, int x, int y, bool disabled);

}  // namespace gk::controls

template <class T>
T* gk::controls::StateOf(HWND hwnd) {
  return reinterpret_cast<T*>(GetWindowLongPtr(hwnd, 0));
}
