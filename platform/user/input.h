// Mouse and keyboard input: where it comes from, which window gets it, and the state
// the window system keeps about it (cursor position, buttons and keys, capture,
// double-clicks, mouse tracking, typed characters).
//
// Input enters through one API, used by the presenter (which turns the desktop's
// events into these calls) and by tests alike: gk::user::InjectMouseMove and friends.
// Each call stamps the input with the timer clock (platform/user/timer.h) and queues it
// for the thread that owns its window: the window holding the capture, else the
// top-level window under the cursor (mouse, the wheel), or the focus window, else the
// active window (keys, typed text). Nothing is routed further until that thread
// looks for messages; then, one event at a time:
//   - mouse: the capture window gets client messages; otherwise WM_NCHITTEST goes to
//     the deepest visible window under the cursor (top-level windows in z-order, then
//     their children; a disabled child leaves the point to its parent; HTTRANSPARENT
//     passes it to the window below). A button press on a window that is not active
//     sends WM_MOUSEACTIVATE and activates (platform/user/focus.h); WM_SETCURSOR goes
//     out before each message; then WM_MOUSEMOVE, WM_xBUTTONDOWN, ... in client
//     coordinates or WM_NCxxx with the hit code and screen coordinates. A disabled
//     top-level window gets only WM_SETCURSOR with HTERROR. A second press of the same
//     button on the same window within GetDoubleClickTime() and SM_CXDOUBLECLK x
//     SM_CYDOUBLECLK becomes WM_xBUTTONDBLCLK when the class has CS_DBLCLKS (always in
//     the non-client area). The WH_MOUSE hooks of the thread see each message first.
//   - the wheel: WM_MOUSEWHEEL (MK_* flags and the delta in wParam, screen point in
//     lParam) to the capture window, else the enabled window under the cursor, else
//     the focus window; DefWindowProc hands it on to the parent.
//   - keys: WM_KEYDOWN / WM_KEYUP, or WM_SYSKEYDOWN / WM_SYSKEYUP while Alt is down
//     (without Ctrl), for F10, and when no window has the focus; lParam holds the
//     repeat count (bits 0-15), scan code (16-23), the extended bit (24), Alt (29), the
//     previous state (30) and the transition (31).
//   - typed text (the desktop's input method, already composed): one WM_CHAR per
//     character, wParam the Unicode code point, to the focus window.
//
// The default handling of input messages (DefWindowProc) is here too: the frame's hit
// test, moving and sizing by the frame when the presenter leaves it to us, the caption
// buttons, WM_CONTEXTMENU, Alt+F4, WM_SYSCOMMAND and WM_CANCELMODE.
//
// Capture, key state and the cursor position are process-wide; GetCapture answers only
// on the thread of the capture window.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/wintypes.h"
#include "platform/user/message.h"

// Messages.
constexpr UINT WM_ACTIVATEAPP = 0x001C;
constexpr UINT WM_SETCURSOR = 0x0020;
constexpr UINT WM_MOUSEACTIVATE = 0x0021;
constexpr UINT WM_NCHITTEST = 0x0084;
constexpr UINT WM_NCMOUSEMOVE = 0x00A0;
constexpr UINT WM_NCLBUTTONDOWN = 0x00A1;
constexpr UINT WM_NCLBUTTONUP = 0x00A2;
constexpr UINT WM_NCLBUTTONDBLCLK = 0x00A3;
constexpr UINT WM_NCRBUTTONDOWN = 0x00A4;
constexpr UINT WM_NCRBUTTONUP = 0x00A5;
constexpr UINT WM_NCRBUTTONDBLCLK = 0x00A6;
constexpr UINT WM_NCMBUTTONDOWN = 0x00A7;
constexpr UINT WM_NCMBUTTONUP = 0x00A8;
constexpr UINT WM_NCMBUTTONDBLCLK = 0x00A9;
constexpr UINT WM_KEYFIRST = 0x0100;
constexpr UINT WM_DEADCHAR = 0x0103;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_SYSCHAR = 0x0106;
constexpr UINT WM_KEYLAST = 0x0109;
constexpr UINT WM_MOUSEFIRST = 0x0200;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_MBUTTONDBLCLK = 0x0209;
constexpr UINT WM_MOUSEWHEEL = 0x020A;
constexpr UINT WM_MOUSELAST = 0x020A;
constexpr UINT WM_CAPTURECHANGED = 0x0215;
constexpr UINT WM_MOUSEHOVER = 0x02A1;
constexpr UINT WM_MOUSELEAVE = 0x02A3;

// Hit-test codes (WM_NCHITTEST).
constexpr LRESULT HTERROR = -2;
constexpr LRESULT HTTRANSPARENT = -1;
constexpr LRESULT HTNOWHERE = 0;
constexpr LRESULT HTCLIENT = 1;
constexpr LRESULT HTCAPTION = 2;
constexpr LRESULT HTSYSMENU = 3;
constexpr LRESULT HTGROWBOX = 4;
constexpr LRESULT HTSIZE = HTGROWBOX;
constexpr LRESULT HTMENU = 5;
constexpr LRESULT HTHSCROLL = 6;
constexpr LRESULT HTVSCROLL = 7;
constexpr LRESULT HTMINBUTTON = 8;
constexpr LRESULT HTMAXBUTTON = 9;
constexpr LRESULT HTLEFT = 10;
constexpr LRESULT HTRIGHT = 11;
constexpr LRESULT HTTOP = 12;
constexpr LRESULT HTTOPLEFT = 13;
constexpr LRESULT HTTOPRIGHT = 14;
constexpr LRESULT HTBOTTOM = 15;
constexpr LRESULT HTBOTTOMLEFT = 16;
constexpr LRESULT HTBOTTOMRIGHT = 17;
constexpr LRESULT HTBORDER = 18;
constexpr LRESULT HTCLOSE = 20;

// WM_MOUSEACTIVATE answers.
constexpr LRESULT MA_ACTIVATE = 1;
constexpr LRESULT MA_ACTIVATEANDEAT = 2;
constexpr LRESULT MA_NOACTIVATE = 3;
constexpr LRESULT MA_NOACTIVATEANDEAT = 4;

// WM_SYSCOMMAND (the low four bits are the system's own).
constexpr WPARAM SC_SIZE = 0xF000;
constexpr WPARAM SC_MOVE = 0xF010;
constexpr WPARAM SC_MINIMIZE = 0xF020;
constexpr WPARAM SC_MAXIMIZE = 0xF030;
constexpr WPARAM SC_CLOSE = 0xF060;
constexpr WPARAM SC_KEYMENU = 0xF100;
constexpr WPARAM SC_RESTORE = 0xF120;

// Mouse message key flags.
constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;
constexpr WPARAM MK_MBUTTON = 0x0010;

constexpr int WHEEL_DELTA = 120;

// Virtual keys.
constexpr UINT VK_LBUTTON = 0x01;
constexpr UINT VK_RBUTTON = 0x02;
constexpr UINT VK_CANCEL = 0x03;
constexpr UINT VK_MBUTTON = 0x04;
constexpr UINT VK_BACK = 0x08;
constexpr UINT VK_TAB = 0x09;
constexpr UINT VK_CLEAR = 0x0C;
constexpr UINT VK_RETURN = 0x0D;
constexpr UINT VK_SHIFT = 0x10;
constexpr UINT VK_CONTROL = 0x11;
constexpr UINT VK_MENU = 0x12;
constexpr UINT VK_PAUSE = 0x13;
constexpr UINT VK_CAPITAL = 0x14;
constexpr UINT VK_ESCAPE = 0x1B;
constexpr UINT VK_SPACE = 0x20;
constexpr UINT VK_PRIOR = 0x21;
constexpr UINT VK_NEXT = 0x22;
constexpr UINT VK_END = 0x23;
constexpr UINT VK_HOME = 0x24;
constexpr UINT VK_LEFT = 0x25;
constexpr UINT VK_UP = 0x26;
constexpr UINT VK_RIGHT = 0x27;
constexpr UINT VK_DOWN = 0x28;
constexpr UINT VK_SNAPSHOT = 0x2C;
constexpr UINT VK_INSERT = 0x2D;
constexpr UINT VK_DELETE = 0x2E;
constexpr UINT VK_HELP = 0x2F;
// '0' to '9' and 'A' to 'Z' are their own virtual keys.
constexpr UINT VK_LWIN = 0x5B;
constexpr UINT VK_RWIN = 0x5C;
constexpr UINT VK_APPS = 0x5D;
constexpr UINT VK_NUMPAD0 = 0x60;
constexpr UINT VK_NUMPAD9 = 0x69;
constexpr UINT VK_MULTIPLY = 0x6A;
constexpr UINT VK_ADD = 0x6B;
constexpr UINT VK_SEPARATOR = 0x6C;
constexpr UINT VK_SUBTRACT = 0x6D;
constexpr UINT VK_DECIMAL = 0x6E;
constexpr UINT VK_DIVIDE = 0x6F;
constexpr UINT VK_F1 = 0x70;
constexpr UINT VK_F4 = 0x73;
constexpr UINT VK_F10 = 0x79;
constexpr UINT VK_F12 = 0x7B;
constexpr UINT VK_F24 = 0x87;
constexpr UINT VK_NUMLOCK = 0x90;
constexpr UINT VK_SCROLL = 0x91;
constexpr UINT VK_LSHIFT = 0xA0;
constexpr UINT VK_RSHIFT = 0xA1;
constexpr UINT VK_LCONTROL = 0xA2;
constexpr UINT VK_RCONTROL = 0xA3;
constexpr UINT VK_LMENU = 0xA4;
constexpr UINT VK_RMENU = 0xA5;
constexpr UINT VK_OEM_1 = 0xBA;       // ;:
constexpr UINT VK_OEM_PLUS = 0xBB;    // =+
constexpr UINT VK_OEM_COMMA = 0xBC;   // ,<
constexpr UINT VK_OEM_MINUS = 0xBD;   // -_
constexpr UINT VK_OEM_PERIOD = 0xBE;  // .>
constexpr UINT VK_OEM_2 = 0xBF;       // /?
constexpr UINT VK_OEM_3 = 0xC0;       // `~
constexpr UINT VK_OEM_4 = 0xDB;       // [{
constexpr UINT VK_OEM_5 = 0xDC;       // \|
constexpr UINT VK_OEM_6 = 0xDD;       // ]}
constexpr UINT VK_OEM_7 = 0xDE;       // '"

// TrackMouseEvent.
struct TRACKMOUSEEVENT {
  DWORD cbSize;
  DWORD dwFlags;
  HWND hwndTrack;
  DWORD dwHoverTime;
};
using LPTRACKMOUSEEVENT = TRACKMOUSEEVENT*;
constexpr DWORD TME_HOVER = 0x00000001;
constexpr DWORD TME_LEAVE = 0x00000002;
constexpr DWORD TME_QUERY = 0x40000000;
constexpr DWORD TME_CANCEL = 0x80000000;
constexpr DWORD HOVER_DEFAULT = 0xFFFFFFFF;

inline int GET_X_LPARAM(LPARAM lp) { return static_cast<short>(LOWORD(static_cast<DWORD_PTR>(lp))); }
inline int GET_Y_LPARAM(LPARAM lp) { return static_cast<short>(HIWORD(static_cast<DWORD_PTR>(lp))); }
inline short GET_WHEEL_DELTA_WPARAM(WPARAM wp) { return static_cast<short>(HIWORD(wp)); }
inline WORD GET_KEYSTATE_WPARAM(WPARAM wp) { return LOWORD(wp); }

// The capture: every mouse message goes to this window (as client messages) until it
// is released. Both send WM_CAPTURECHANGED (lParam the new capture window) to the
// window that loses it. SetCapture answers the previous capture window of the thread.
// The capture goes when its window is hidden, disabled or destroyed.
HWND SetCapture(HWND hwnd);
BOOL ReleaseCapture();
HWND GetCapture();

BOOL GetCursorPos(LPPOINT pt);
// Moves the cursor (as a mouse move would, the window under it gets WM_MOUSEMOVE).
BOOL SetCursorPos(int x, int y);

// Negative (the top bit) while down, bit 0 for a toggled key (Caps Lock): GetKeyState as
// the messages taken so far left it, GetAsyncKeyState as the input injected so far.
SHORT GetKeyState(int vk);
SHORT GetAsyncKeyState(int vk);
BOOL GetKeyboardState(LPBYTE state);  // 256 bytes

UINT GetDoubleClickTime();
BOOL SetDoubleClickTime(UINT ms);  // 0 brings back 500 ms

// WM_MOUSELEAVE when the cursor leaves the window (the client area), WM_MOUSEHOVER when
// it rests in the client area for dwHoverTime (HOVER_DEFAULT: SPI_GETMOUSEHOVERTIME)
// within the hover rectangle; each is asked for once per call.
BOOL TrackMouseEvent(LPTRACKMOUSEEVENT track);

BOOL MessageBeep(UINT type);

namespace gk::user {

// Mouse buttons for InjectMouseButton.
enum class MouseButton { kLeft, kRight, kMiddle };

// The injection API (screen coordinates). Typed text is UTF-8; invalid sequences
// become U+FFFD. A key's repeat count is that of the auto-repeat the presenter saw.
void InjectMouseMove(POINT screenPt);
void InjectMouseButton(MouseButton button, bool down);
void InjectMouseButtonAt(MouseButton button, bool down, POINT screenPt);  // moves first
void InjectWheel(int delta);  // WHEEL_DELTA per notch, positive away from the user
void InjectKey(UINT vk, bool down, UINT repeat = 1);
void InjectText(std::string_view utf8);
// Lets go of every held button and key (the presenter's window lost the desktop's focus).
void ReleaseAllInput();
// The desktop activated one of our top-level windows (SetForegroundWindow on its
// thread), or with null gave its focus to another program: the active window is
// deactivated and its thread hears WM_ACTIVATEAPP (FALSE).
void InjectActivation(HWND hwnd);

// For tests: dispatches every message waiting in the calling thread's queue, input
// included, until nothing is left (PumpWaitingMessages).
void PumpUntilIdle();

// The presenter's part. Moving and sizing a top-level window by its frame: a handler
// that answers true has started the desktop's own move or size (SC_MOVE / SC_SIZE with
// the hit code in `hitCode`); without one, or when it answers false, the window system
// follows the mouse itself. MessageBeep goes to the beep handler (none: silence).
using FrameDragHandler = bool (*)(HWND hwnd, LRESULT hitCode);
void SetFrameDragHandler(FrameDragHandler handler);
using BeepHandler = void (*)(UINT type);
// The window system's own mouse loops (a window's scroll bars): while `hwnd` holds the
// capture, mouse input goes to `follow` (screen point; `released` when the left button
// went up) instead of becoming messages. Ends with the capture.
using MouseFollower = void (*)(HWND hwnd, POINT screenPt, bool released);
void FollowMouse(HWND hwnd, MouseFollower follow);
void SetBeepHandler(BeepHandler handler);

// The default handling of input messages (DefWindowProc); answers true and sets
// *result when it handled the message.
bool DefaultInputMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
// The hit test of the frame of a window, for a point in screen coordinates.
LRESULT DefaultHitTest(HWND hwnd, POINT screenPt);

}  // namespace gk::user
