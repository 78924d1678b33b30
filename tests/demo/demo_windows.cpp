/*
 * Creates a main window with a child and an owned popup, which paint themselves and report
 * selected messages as text lines to a callback. CreateDemoWindows resets the shared state,
 * registers the window classes, creates the windows and shows them; from then on the window
 * procedures do the work. Input to the child changes the globals and invalidates it, and its next
 * WM_PAINT draws from them. Because that state is global, a second call takes over the log and
 * clears the click and typing state of the first.
 */
#include "tests/demo/demo_windows.h"

#include "platform/gdi/dc.h"
#include "platform/gdi/dcstate.h"
#include "platform/gdi/drawtext.h"
#include "platform/gdi/gdiobject.h"
#include "platform/gdi/penbrush.h"
#include "platform/gdi/shapes.h"
#include "platform/gdi/text.h"
#include "platform/user/focus.h"
#include "platform/user/input.h"
#include "platform/user/message.h"
#include "platform/user/paint.h"
#include "platform/user/resimages.h"
#include "platform/user/window.h"
#include "platform/user/windowpos.h"
#include "platform/user/windowtree.h"

namespace gk::demo {
namespace {

DemoLog g_log;
bool g_clicked = false;
std::string g_typed;
POINT g_lastMove{-1, -1};

// An empty callback is allowed; the line is then dropped.
void Log(const std::string& line) {
  if (g_log) g_log(line);
}

// Colours here are written 0xRRGGBB, while a COLORREF has red in its lowest byte: 0xFF8000 becomes
// 0x0080FF.
COLORREF Ref(DWORD rgb) { return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

void Fill(HDC dc, const RECT& r, DWORD rgb) {
  HBRUSH brush = CreateSolidBrush(Ref(rgb));
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

// The rectangle is taken by value because DrawText gets a pointer to it and may change it for some
// formats. The transparent mode keeps the fill visible behind the letters.
void Text(HDC dc, const std::string& text, RECT r, DWORD rgb, UINT format) {
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, Ref(rgb));
  DrawText(dc, text.c_str(), static_cast<int>(text.size()), &r, format);
}

// Paints the client area with `draw(dc, clientRect)`.
template <typename Draw>
void Paint(HWND hwnd, Draw draw) {
  PAINTSTRUCT ps;
  // BeginPaint also marks the invalid area as painted; without it WM_PAINT would keep coming back.
  HDC dc = BeginPaint(hwnd, &ps);
  RECT r;
  GetClientRect(hwnd, &r);
  draw(dc, r);
  EndPaint(hwnd, &ps);
}

// The macros read the coordinates as signed 16-bit numbers, so points left of or above the client
// area come out negative.
std::string Point(LPARAM lParam) {
  return std::to_string(GET_X_LPARAM(lParam)) + "," + std::to_string(GET_Y_LPARAM(lParam));
}

// Encodes one character in one, two or three bytes, which covers values up to 0xFFFF. For example
// 0x41F becomes D0 9F.
std::string Utf8(unsigned cp) {
  std::string s;
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | (cp >> 6));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    s += static_cast<char>(0xE0 | (cp >> 12));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return s;
}

LRESULT MainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
      Paint(hwnd, [](HDC dc, const RECT& r) {
        Fill(dc, r, kClientColour);
        RECT line{16, r.bottom - 40, r.right - 16, r.bottom - 12};
        Text(dc, "Главное окно с рамкой", line, 0x202020, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
      });
      return 0;
    case WM_CLOSE:
      Log("main WM_CLOSE");
      // Goes on to DefWindowProc, which destroys the window; that brings WM_DESTROY and, through
      // it, the end of the message loop.
      break;
    case WM_DESTROY:
      Log("main WM_DESTROY");
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

LRESULT ChildProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
      Paint(hwnd, [](HDC dc, const RECT& r) {
        Fill(dc, r, g_clicked ? kChildClickedColour : kChildColour);
        RECT inner{8, 8, r.right - 8, r.bottom - 8};
        Text(dc, "Нажмите и печатайте:", inner, 0xFFFFFF, DT_LEFT | DT_TOP | DT_SINGLELINE);
        inner.top += 24;
        Text(dc, g_typed, inner, 0xFFFFFF, DT_LEFT | DT_TOP | DT_WORDBREAK);
      });
      return 0;
    case WM_MOUSEMOVE: {
      POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      // Windows can get WM_MOUSEMOVE without the mouse having moved, so a repeat of the last point
      // is not logged.
      if (pt.x != g_lastMove.x || pt.y != g_lastMove.y) Log("child WM_MOUSEMOVE " + Point(lParam));
      g_lastMove = pt;
      return 0;
    }
    case WM_LBUTTONDOWN:
      Log("child WM_LBUTTONDOWN " + Point(lParam));
      // A click does not give a child window the keyboard focus by itself. WM_SETFOCUS is sent
      // from inside this call, so its log line follows the button's directly.
      SetFocus(hwnd);
      g_clicked = !g_clicked;
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_LBUTTONUP:
      Log("child WM_LBUTTONUP " + Point(lParam));
      return 0;
    case WM_SETFOCUS:
      Log("child WM_SETFOCUS");
      return 0;
    case WM_KEYDOWN:
      Log("child WM_KEYDOWN " + std::to_string(wParam));
      return 0;
    case WM_CHAR:
      // Control characters are logged by number, so Backspace appears as 8; the rest appear as
      // text.
      Log("child WM_CHAR " + (wParam < 0x20 ? std::to_string(wParam) : Utf8(static_cast<unsigned>(wParam))));
      if (wParam == '\b') {
        while (!g_typed.empty() && (static_cast<unsigned char>(g_typed.back()) & 0xC0) == 0x80) g_typed.pop_back();
        // The loop above has removed the trailing UTF-8 continuation bytes (10xxxxxx); this takes
        // the first byte of the character. For D0 9F, 9F goes in the loop and D0 here, so one
        // Backspace deletes one whole character.
        if (!g_typed.empty()) g_typed.pop_back();
      } else if (wParam >= 0x20) {
        g_typed += Utf8(static_cast<unsigned>(wParam));
      }
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_MOUSEWHEEL:
      Log("child WM_MOUSEWHEEL " + std::to_string(GET_WHEEL_DELTA_WPARAM(wParam)));
      return 0;
    default:
      break;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

LRESULT PopupProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
      Paint(hwnd, [](HDC dc, const RECT& r) {
        Fill(dc, r, kPopupColour);
        Text(dc, "Всплывающее окно", r, 0x202020, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
      });
      return 0;
    case WM_MOUSEACTIVATE:
      // The click still arrives as WM_LBUTTONDOWN, but the popup is not activated, so the keyboard
      // focus stays where it was.
      return MA_NOACTIVATE;
    case WM_LBUTTONDOWN:
      Log("popup WM_LBUTTONDOWN " + Point(lParam));
      return 0;
    default:
      break;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

void Register(const char* name, WNDPROC proc) {
  WNDCLASSA cls{};
  // Classes outlive the windows, so a later call of CreateDemoWindows finds them registered and
  // leaves them as they are.
  if (GetClassInfo(nullptr, name, &cls)) return;
  cls.lpfnWndProc = proc;
  cls.lpszClassName = name;
  cls.hCursor = LoadCursor(nullptr, IDC_ARROW);
  RegisterClass(&cls);
}

}  // namespace

DemoWindows CreateDemoWindows(DemoLog log) {
  // Set before the windows exist, because creating and showing them already calls the window
  // procedures, which may log.
  g_log = std::move(log);
  g_clicked = false;
  g_typed.clear();
  g_lastMove = POINT{-1, -1};
  Register("GkDemoMain", &MainProc);
  Register("GkDemoChild", &ChildProc);
  Register("GkDemoPopup", &PopupProc);
  DemoWindows w;
  const RECT& m = kMainRect;
  // WS_CLIPCHILDREN keeps the main window's fill from painting over the child. Without WS_VISIBLE
  // the window stays hidden until ShowWindow below.
  w.main = CreateWindowEx(0, "GkDemoMain", "Демонстрация", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, m.left, m.top,
                          m.right - m.left, m.bottom - m.top, nullptr, nullptr, nullptr, nullptr);
  SendMessage(w.main, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(LoadIcon(nullptr, IDI_APPLICATION)));
  const RECT& c = kChildRect;
  w.child = CreateWindowEx(0, "GkDemoChild", "", WS_CHILD | WS_VISIBLE, c.left, c.top, c.right - c.left,
                           c.bottom - c.top, w.main, nullptr, nullptr, nullptr);
  const RECT& p = kPopupRect;
  // The main window is passed as owner, not parent: the popup is placed in screen coordinates, and
  // it is destroyed together with its owner.
  w.popup = CreateWindowEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, "GkDemoPopup", "", WS_POPUP, p.left, p.top,
                           p.right - p.left, p.bottom - p.top, w.main, nullptr, nullptr, nullptr);
  ShowWindow(w.main, SW_SHOW);
  // Shown without activation, so the main window stays the active one.
  ShowWindow(w.popup, SW_SHOWNOACTIVATE);
  // Sends the pending WM_PAINT at once, so the window has its content before the caller runs a
  // message loop.
  UpdateWindow(w.main);
  UpdateWindow(w.popup);
  return w;
}

}  // namespace gk::demo
