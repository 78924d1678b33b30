// The presenter: what puts the top-level windows on a screen. The window system draws
// every pixel itself into one surface per top-level window; a presenter shows those
// surfaces (platform/display holds the real one, on SDL, and the headless one of the
// tests). The program or a test installs one with gk::user::SetPresenter; without one
// windows live and paint, but nothing shows them.
//
// The window system calls a presenter on the thread of the window concerned (never with
// a lock of the window system held), so a presenter that owns a screen of its own hands
// the calls on to its display thread. It is told:
//   - Show / Hide: a top-level window became visible (at `rect`, screen coordinates) or
//     stopped being visible, or is going away;
//   - SetMinimized: a shown window was minimised (its screen window goes to the task
//     bar) or restored;
//   - Place: a shown window moved or changed size;
//   - Raise: the z-order of the top-level windows changed (the presenter asks the tree
//     for it, GetWindow(GW_HWNDNEXT) from GetTopWindow(NULL));
//   - SetTitle / SetIcon: the caption text or the icon (WM_SETICON) changed;
//   - SetCursor: the cursor the screen should show (null: none);
//   - ShowChanged: painting put new pixels into part of a window's surface
//     (platform/user/surface.h); the surface is read during the call only, `changed` is
//     in window coordinates.
// Presenters report the other way through calls of the window system itself: the
// screen with gk::user::SetScreen, input and the desktop's focus with the injection API
// (platform/user/input.h), and what the desktop asks of a window (moving, sizing,
// minimising or restoring it) with
// PostPresenterRequest, handled by DefWindowProc on the window's own thread. The
// desktop's clipboard is the presenter's ClipboardBridge (platform/user/clipboard.h).
#pragma once

#include <string>

#include "platform/base/wintypes.h"
#include "platform/gdi/surface.h"

namespace gk::user {

class ClipboardBridge;

// What kind of screen window a top-level window needs.
struct PresentedStyle {
  bool captioned = false;  // we draw a caption: the desktop moves it by our hit test
  bool sizable = false;    // a sizing frame: the desktop sizes it by our hit test
  bool popup = false;      // borderless, off the task bar (popups, menus, lists, tooltips)
  bool topmost = false;    // WS_EX_TOPMOST
  bool owned = false;      // has an owner: kept off the task bar
};

class Presenter {
 public:
  virtual ~Presenter() = default;
  virtual void Show(HWND hwnd, const RECT& rect, const PresentedStyle& style) = 0;
  virtual void Hide(HWND hwnd) = 0;
  virtual void Place(HWND hwnd, const RECT& rect) = 0;
  virtual void Raise(HWND hwnd) = 0;
  virtual void SetMinimized(HWND hwnd, bool minimized) = 0;
  virtual void SetTitle(HWND hwnd, const std::string& utf8) = 0;
  virtual void SetIcon(HWND hwnd, HICON icon) = 0;
  virtual void SetCursor(HCURSOR cursor) = 0;
  virtual void ShowChanged(HWND hwnd, const gk::gdi::Surface& surface, const RECT& changed) = 0;
  // The desktop's clipboard, or null when the presenter has none.
  virtual ClipboardBridge* Clipboard() { return nullptr; }
};

// Installs a presenter (null: none), which also follows the surfaces painting draws
// (gk::user::SetSurfacePresenter). The windows that are visible already are shown on it
// at once, with what they have painted. Call it from the thread that owns those windows, before any other thread
// makes windows (typically at start-up and at the end of a test).
void SetPresenter(Presenter* presenter);
Presenter* CurrentPresenter();

// Whether the presenter's desktop composes typed text itself and hands it over as text
// (InjectText): then TranslateMessage makes no WM_CHAR of a printable character from
// WM_KEYDOWN (it would come twice), only the control characters (Return, Backspace,
// Tab, Escape, Ctrl with a key) the desktop sends no text for, and WM_SYSCHAR.
void SetDesktopComposesText(bool composes);
bool DesktopComposesText();

// The letter the desktop's keyboard layout writes with virtual key `vk` when it is not
// the Latin one of that key (a Russian layout's "т" on N); 0 puts the Latin letter back.
// WM_SYSCHAR then carries it, so Alt with a Cyrillic letter reaches a Cyrillic mnemonic.
void SetLayoutLetter(UINT vk, uint32_t letter);
uint32_t LayoutLetter(UINT vk);

// The style a top-level window is presented with.
PresentedStyle PresentedStyleOf(HWND hwnd);

// What the desktop asks of a top-level window; posted by the presenter from any thread
// and carried out on the window's own thread by DefWindowProc.
enum class PresenterRequest : WPARAM {
  kMoveTo = 1,    // lParam: the new top-left corner (x in the low word, y in the high word)
  kSizeTo = 2,    // lParam: the new width and height
  kMinimize = 3,  // the desktop minimised the window
  kRestore = 4,   // the desktop restored the minimised window
};
BOOL PostPresenterRequest(HWND hwnd, PresenterRequest request, LPARAM lParam = 0);

// The default handling of the presenter's requests (DefWindowProc); answers true and
// sets *result when it handled the message.
bool DefaultPresenterMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

}  // namespace gk::user
