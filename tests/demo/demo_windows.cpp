#include "tests/demo/demo_windows.h"

#include <map>
#include <vector>

#include "platform/base/rect.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/dcstate.h"
#include "platform/gdi/drawtext.h"
#include "platform/gdi/gdiobject.h"
#include "platform/gdi/icons.h"
#include "platform/gdi/penbrush.h"
#include "platform/gdi/shapes.h"
#include "platform/gdi/surface.h"
#include "platform/gdi/text.h"
#include "platform/gdi/windowdc.h"
#include "platform/user/focus.h"
#include "platform/user/input.h"
#include "platform/user/message.h"
#include "platform/user/nonclient.h"
#include "platform/user/presenter.h"
#include "platform/user/resimages.h"
#include "platform/user/window.h"
#include "platform/user/windowpos.h"
#include "platform/user/windowtree.h"

namespace gk::demo {
namespace {

// Asks a window to draw its client area into the context in wParam.
constexpr UINT kDrawMessage = WM_USER + 1;

DemoLog g_log;
bool g_clicked = false;
std::string g_typed;
std::map<HWND, HBITMAP> g_surfaces;  // one per top-level window
POINT g_lastMove{-1, -1};

void Log(const std::string& line) {
  if (g_log) g_log(line);
}

COLORREF Ref(DWORD rgb) { return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

void Fill(HDC dc, const RECT& r, DWORD rgb) {
  HBRUSH brush = CreateSolidBrush(Ref(rgb));
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

void Text(HDC dc, const std::string& text, RECT r, DWORD rgb, UINT format) {
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, Ref(rgb));
  DrawText(dc, text.c_str(), static_cast<int>(text.size()), &r, format);
}

// The frame and caption of a top-level window, in window coordinates.
void DrawFrame(HWND hwnd, HDC dc, int width, int height) {
  auto style = static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE));
  auto exStyle = static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_EXSTYLE));
  gk::user::NonClientLayout nc = gk::user::LayoutNonClient(style, exStyle, false, width, height, false, false);
  Fill(dc, RECT{0, 0, width, height}, 0x5A6270);
  if (IsRectEmpty(&nc.caption)) return;
  Fill(dc, nc.caption, 0x2B579A);
  char title[128];
  GetWindowText(hwnd, title, sizeof title);
  Text(dc, title, nc.title, 0xFFFFFF, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
  const std::pair<RECT, const char*> boxes[] = {
      {nc.minimizeBox, "–"}, {nc.maximizeBox, "□"}, {nc.closeBox, "×"}};
  for (const auto& [box, mark] : boxes) {
    if (IsRectEmpty(&box)) continue;
    Fill(dc, box, box.left == nc.closeBox.left ? 0xC42B1C : 0x3C68AA);
    Text(dc, mark, box, 0xFFFFFF, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
  }
}

// Draws a top-level window and its children into its surface and shows the result.
void Repaint(HWND top) {
  RECT wr;
  GetWindowRect(top, &wr);
  const int width = wr.right - wr.left, height = wr.bottom - wr.top;
  if (width <= 0 || height <= 0) return;
  HBITMAP& surface = g_surfaces[top];
  gk::gdi::Surface pixels = gk::gdi::GetBitmapSurface(surface);
  if (surface == nullptr || pixels.width != width || pixels.height != height) {
    if (surface != nullptr) DeleteObject(surface);
    std::vector<uint32_t> white(static_cast<size_t>(width) * height, 0xFFFFFF);
    surface = gk::gdi::NewPixelSection(width, height, white.data());
  }
  HDC dc = gk::gdi::CreateSurfaceDC(surface);
  gk::gdi::SetDCSystemClip(dc, static_cast<const gk::gdi::Region*>(nullptr), POINT{0, 0});
  DrawFrame(top, dc, width, height);
  std::vector<HWND> windows{top};
  for (HWND c = GetWindow(top, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) windows.push_back(c);
  for (HWND w : windows) {
    if (!IsWindowVisible(w)) continue;
    RECT client;
    GetClientRect(w, &client);
    POINT origin{0, 0};
    ClientToScreen(w, &origin);
    RECT visible{origin.x - wr.left, origin.y - wr.top, origin.x - wr.left + client.right,
                 origin.y - wr.top + client.bottom};
    gk::gdi::SetDCSystemClip(dc, std::vector<RECT>{visible}, POINT{visible.left, visible.top});
    SendMessage(w, kDrawMessage, reinterpret_cast<WPARAM>(dc), 0);
  }
  DeleteDC(dc);
  gk::user::PresentSurface(top, gk::gdi::GetBitmapSurface(surface), RECT{0, 0, width, height});
}

std::string Point(LPARAM lParam) {
  return std::to_string(GET_X_LPARAM(lParam)) + "," + std::to_string(GET_Y_LPARAM(lParam));
}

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
    case kDrawMessage: {
      RECT r;
      GetClientRect(hwnd, &r);
      auto dc = reinterpret_cast<HDC>(wParam);
      Fill(dc, r, kClientColour);
      RECT line{16, r.bottom - 40, r.right - 16, r.bottom - 12};
      Text(dc, "Главное окно с рамкой", line, 0x202020, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
      return 0;
    }
    case WM_SIZE:
      if (IsWindowVisible(hwnd)) Repaint(hwnd);
      break;
    case WM_CLOSE:
      Log("main WM_CLOSE");
      break;
    case WM_DESTROY:
      Log("main WM_DESTROY");
      PostQuitMessage(0);
      return 0;
    case WM_NCDESTROY:
      if (auto it = g_surfaces.find(hwnd); it != g_surfaces.end()) {
        DeleteObject(it->second);
        g_surfaces.erase(it);
      }
      break;
    default:
      break;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

LRESULT ChildProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case kDrawMessage: {
      RECT r;
      GetClientRect(hwnd, &r);
      auto dc = reinterpret_cast<HDC>(wParam);
      Fill(dc, r, g_clicked ? kChildClickedColour : kChildColour);
      RECT inner{8, 8, r.right - 8, r.bottom - 8};
      Text(dc, "Нажмите и печатайте:", inner, 0xFFFFFF, DT_LEFT | DT_TOP | DT_SINGLELINE);
      inner.top += 24;
      Text(dc, g_typed, inner, 0xFFFFFF, DT_LEFT | DT_TOP | DT_WORDBREAK);
      return 0;
    }
    case WM_MOUSEMOVE: {
      POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      if (pt.x != g_lastMove.x || pt.y != g_lastMove.y) Log("child WM_MOUSEMOVE " + Point(lParam));
      g_lastMove = pt;
      return 0;
    }
    case WM_LBUTTONDOWN:
      Log("child WM_LBUTTONDOWN " + Point(lParam));
      SetFocus(hwnd);
      g_clicked = !g_clicked;
      Repaint(GetAncestor(hwnd, GA_ROOT));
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
      Log("child WM_CHAR " + (wParam < 0x20 ? std::to_string(wParam) : Utf8(static_cast<unsigned>(wParam))));
      if (wParam == '\b') {
        while (!g_typed.empty() && (static_cast<unsigned char>(g_typed.back()) & 0xC0) == 0x80) g_typed.pop_back();
        if (!g_typed.empty()) g_typed.pop_back();
      } else if (wParam >= 0x20) {
        g_typed += Utf8(static_cast<unsigned>(wParam));
      }
      Repaint(GetAncestor(hwnd, GA_ROOT));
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
    case kDrawMessage: {
      RECT r;
      GetClientRect(hwnd, &r);
      auto dc = reinterpret_cast<HDC>(wParam);
      Fill(dc, r, kPopupColour);
      Text(dc, "Всплывающее окно", r, 0x202020, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
      return 0;
    }
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;
    case WM_LBUTTONDOWN:
      Log("popup WM_LBUTTONDOWN " + Point(lParam));
      return 0;
    case WM_NCDESTROY:
      if (auto it = g_surfaces.find(hwnd); it != g_surfaces.end()) {
        DeleteObject(it->second);
        g_surfaces.erase(it);
      }
      break;
    default:
      break;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

void Register(const char* name, WNDPROC proc) {
  WNDCLASSA cls{};
  if (GetClassInfo(nullptr, name, &cls)) return;
  cls.lpfnWndProc = proc;
  cls.lpszClassName = name;
  cls.hCursor = LoadCursor(nullptr, IDC_ARROW);
  RegisterClass(&cls);
}

}  // namespace

DemoWindows CreateDemoWindows(DemoLog log) {
  g_log = std::move(log);
  g_clicked = false;
  g_typed.clear();
  g_lastMove = POINT{-1, -1};
  Register("GkDemoMain", &MainProc);
  Register("GkDemoChild", &ChildProc);
  Register("GkDemoPopup", &PopupProc);
  DemoWindows w;
  const RECT& m = kMainRect;
  w.main = CreateWindowEx(0, "GkDemoMain", "Демонстрация", WS_OVERLAPPEDWINDOW, m.left, m.top, m.right - m.left,
                          m.bottom - m.top, nullptr, nullptr, nullptr, nullptr);
  const RECT& c = kChildRect;
  w.child = CreateWindowEx(0, "GkDemoChild", "", WS_CHILD | WS_VISIBLE, c.left, c.top, c.right - c.left,
                           c.bottom - c.top, w.main, nullptr, nullptr, nullptr);
  const RECT& p = kPopupRect;
  w.popup = CreateWindowEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, "GkDemoPopup", "", WS_POPUP, p.left, p.top,
                           p.right - p.left, p.bottom - p.top, w.main, nullptr, nullptr, nullptr);
  ShowWindow(w.main, SW_SHOW);
  ShowWindow(w.popup, SW_SHOWNOACTIVATE);
  Repaint(w.main);
  Repaint(w.popup);
  return w;
}

}  // namespace gk::demo
