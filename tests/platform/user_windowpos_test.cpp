// Window geometry, frames, moving, showing, minimising and maximising, placement,
// enabling and styles, and the messages of each call in their order.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/base/rect.h"
#include "platform/base/winerror.h"
#include "platform/user/message.h"
#include "platform/user/nonclient.h"
#include "platform/user/screen.h"
#include "platform/user/window.h"
#include "platform/user/windowpos.h"

namespace {

// Drives windows through creation, moving, sizing, showing and style changes, and checks both the
// resulting rectangles and the messages sent on the way. RecordingProc turns chosen messages into
// short texts in a shared log, but only while the recording flag is on, which Record switches
// around a single call. The fixture resets this shared state and the class for each test, and puts
// the screen layout back afterwards. Expected client sizes follow from the outer size less the
// frame, so a change to frame or caption metrics shifts many numbers at once.
std::vector<std::string> g_log;
// Off except inside Record, so that setting up and destroying windows leaves no entries.
bool g_recording = false;
// A WM_GETMINMAXINFO handler's minimum tracking size, when not 0.
POINT g_minTrack{0, 0};

// Logging comes before the handling, so an entry stands ahead of those for messages that the
// default procedure sends in turn, such as MOVE and SIZE after CHANGED.
LRESULT CALLBACK RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (g_recording) {
    std::string entry;
    switch (message) {
      case WM_GETMINMAXINFO: entry = "GETMINMAXINFO"; break;
      case WM_NCCREATE: entry = "NCCREATE"; break;
      case WM_NCCALCSIZE: entry = "NCCALCSIZE"; break;
      case WM_CREATE: entry = "CREATE"; break;
      case WM_DESTROY: entry = "DESTROY"; break;
      case WM_NCDESTROY: entry = "NCDESTROY"; break;
      case WM_WINDOWPOSCHANGING: entry = "CHANGING"; break;
      case WM_WINDOWPOSCHANGED: entry = "CHANGED"; break;
      case WM_MOVE: entry = "MOVE"; break;
      case WM_SIZE:
        // The first number is the kind of sizing: 0 restored, 1 minimised, 2 maximised. The other
        // two are the width and height of the client area, not of the window.
        entry = "SIZE " + std::to_string(wParam) + " " + std::to_string(LOWORD(lParam)) + "x" +
                std::to_string(HIWORD(lParam));
        break;
      case WM_SHOWWINDOW: entry = "SHOW " + std::to_string(wParam) + " " + std::to_string(lParam); break;
      case WM_STYLECHANGING: entry = "STYLECHANGING"; break;
      case WM_STYLECHANGED: entry = "STYLECHANGED"; break;
      case WM_CANCELMODE: entry = "CANCELMODE"; break;
      case WM_ENABLE: entry = "ENABLE " + std::to_string(wParam); break;
      // Other messages leave the entry empty and are not logged, so the expected lists need not
      // name them.
      default: break;
    }
    if (!entry.empty()) g_log.push_back(entry);
  }
  // Works whether or not recording is on. Only x is tested, so a minimum with x at 0 has no effect
  // even if y is set.
  if (message == WM_GETMINMAXINFO && g_minTrack.x != 0) {
    reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = g_minTrack;
    return 0;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

RECT Rect(LONG l, LONG t, LONG r, LONG b) { return RECT{l, t, r, b}; }
bool Same(const RECT& a, const RECT& b) { return EqualRect(&a, &b) != 0; }
std::string Str(const RECT& r) {
  return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom) + ")";
}
RECT WindowRectOf(HWND h) {
  RECT r{};
  GetWindowRect(h, &r);
  return r;
}
RECT ClientRectOf(HWND h) {
  RECT r{};
  GetClientRect(h, &r);
  return r;
}

// A popup with caption and sizing frame. The frame takes 4 pixels on each side and the caption 24
// more at the top, so a 500x300 window has a client area of 492x268.
constexpr DWORD kFrame = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

class WindowPosTest : public ::testing::Test {
 protected:
  static constexpr const char* kClass = "GkWindowPosTest";
  void SetUp() override {
    g_log.clear();
    g_recording = false;
    g_minTrack = POINT{0, 0};
    WNDCLASSA wc{};
    wc.lpfnWndProc = RecordingProc;
    wc.lpszClassName = kClass;
    ASSERT_NE(RegisterClass(&wc), 0);
  }
  // Windows go before the class, which cannot be unregistered while it has any. The screen layout
  // is shared by the whole process, so it is reset here to keep one test's monitors out of the
  // next.
  void TearDown() override {
    g_recording = false;
    for (HWND h : made_) DestroyWindow(h);
    UnregisterClass(kClass, nullptr);
    gk::user::SetScreen({});
  }
  HWND Make(DWORD style, int x, int y, int w, int h, HWND parent = nullptr, DWORD exStyle = 0) {
    HWND hwnd = CreateWindowEx(exStyle, kClass, "", style, x, y, w, h, parent, nullptr, nullptr, nullptr);
    // Windows with a parent or owner are not kept, because they are destroyed together with it.
    if (parent == nullptr) made_.push_back(hwnd);
    return hwnd;
  }
  // Returns a copy of the log holding just the messages of this call. The call may clear the log
  // itself to drop its own preparations, as the last case of MessagesOfEachCall does.
  std::vector<std::string> Record(const std::function<void()>& call) {
    g_log.clear();
    g_recording = true;
    call();
    g_recording = false;
    return g_log;
  }
  std::vector<HWND> made_;
};

using Log = std::vector<std::string>;

TEST_F(WindowPosTest, MessagesOfEachCall) {
  HWND top = Make(kFrame, 100, 100, 400, 300);
  HWND child = Make(WS_CHILD, 10, 10, 50, 20, top);
  struct Case {
    const char* what;
    std::function<void()> call;
    Log expected;
  };
  // The cases run in order on the same two windows, and each starts from the state the previous
  // one left. The move to x 120 and the sizing to 500x300 are what make "the same rectangle again"
  // a call without effect. Likewise, minimising from the maximised state is why it takes two
  // restores to reach the normal rectangle. Inserting or reordering cases changes the later
  // expectations.
  const Case cases[] = {
      {"overlapped window created",
       [&] { made_.push_back(Make(0, 0, 0, 300, 200)); },
       {"GETMINMAXINFO", "NCCREATE", "NCCALCSIZE", "CREATE", "SIZE 0 294x170", "MOVE"}},
      {"visible child created",
       [&] { Make(WS_CHILD | WS_VISIBLE | WS_BORDER, 1, 2, 30, 40, top); },
       {"NCCREATE", "NCCALCSIZE", "CREATE", "SIZE 0 28x38", "MOVE", "SHOW 1 0", "CHANGING", "CHANGED"}},
      {"move only", [&] { SetWindowPos(top, nullptr, 120, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER); },
       {"CHANGING", "CHANGED", "MOVE"}},
      {"size only", [&] { SetWindowPos(top, nullptr, 0, 0, 500, 300, SWP_NOMOVE | SWP_NOZORDER); },
       {"CHANGING", "GETMINMAXINFO", "NCCALCSIZE", "CHANGED", "SIZE 0 492x268"}},
      {"the same rectangle again", [&] { SetWindowPos(top, nullptr, 120, 100, 500, 300, SWP_NOZORDER); },
       {"CHANGING"}},
      {"frame changed",
       [&] { SetWindowPos(top, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED); },
       {"CHANGING", "NCCALCSIZE", "CHANGED"}},
      {"child moved and sized", [&] { MoveWindow(child, 5, 5, 60, 30, TRUE); },
       {"CHANGING", "NCCALCSIZE", "CHANGED", "MOVE", "SIZE 0 60x30"}},
      {"hiding a hidden window", [&] { ShowWindow(top, SW_HIDE); }, {}},
      {"showing", [&] { ShowWindow(top, SW_SHOW); }, {"SHOW 1 0", "CHANGING", "CHANGED"}},
      {"showing again (brought to the top)", [&] { ShowWindow(top, SW_SHOW); }, {"CHANGING", "CHANGED"}},
      {"maximising", [&] { ShowWindow(top, SW_MAXIMIZE); },
       {"GETMINMAXINFO", "CHANGING", "NCCALCSIZE", "CHANGED", "MOVE", "SIZE 2 1920x1016"}},
      {"minimising a maximised window", [&] { ShowWindow(top, SW_MINIMIZE); },
       {"CHANGING", "NCCALCSIZE", "CHANGED", "MOVE", "SIZE 1 0x0"}},
      {"restoring goes back to maximised", [&] { ShowWindow(top, SW_RESTORE); },
       {"GETMINMAXINFO", "CHANGING", "NCCALCSIZE", "CHANGED", "MOVE", "SIZE 2 1920x1016"}},
      {"restoring to the normal rectangle", [&] { ShowWindow(top, SW_RESTORE); },
       {"CHANGING", "GETMINMAXINFO", "NCCALCSIZE", "CHANGED", "MOVE", "SIZE 0 492x268"}},
      {"hiding", [&] { ShowWindow(top, SW_HIDE); }, {"SHOW 0 0", "CHANGING", "CHANGED"}},
      {"disabling", [&] { EnableWindow(top, FALSE); }, {"CANCELMODE", "ENABLE 0"}},
      {"disabling again", [&] { EnableWindow(top, FALSE); }, {}},
      {"enabling", [&] { EnableWindow(top, TRUE); }, {"ENABLE 1"}},
      {"style", [&] { SetWindowLongPtr(child, GWL_STYLE, WS_CHILD | WS_BORDER); }, {"STYLECHANGING", "STYLECHANGED"}},
      {"visible child destroyed",
       [&] {
         // A visible child is needed here. Its show messages are then dropped, so the remaining
         // CHANGING and CHANGED come from hiding the child as part of its destruction.
         ShowWindow(child, SW_SHOW);
         g_log.clear();
         DestroyWindow(child);
       },
       {"CHANGING", "CHANGED", "DESTROY", "NCDESTROY"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Record(c.call), c.expected) << c.what;
}

TEST_F(WindowPosTest, FlagsTellWhatChanged) {
  // Static so that the window procedure, a lambda without captures, can reach it.
  static std::vector<UINT> seen;
  WNDCLASSA wc{};
  wc.lpszClassName = "GkFlagsTest";
  wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    // Notes the flags as they arrive, before the handler or the default procedure can change them.
    if (m == WM_WINDOWPOSCHANGING || m == WM_WINDOWPOSCHANGED) seen.push_back(reinterpret_cast<WINDOWPOS*>(l)->flags);
    // A handler that keeps the window at most 100 pixels wide.
    if (m == WM_WINDOWPOSCHANGING) {
      auto* pos = reinterpret_cast<WINDOWPOS*>(l);
      if (pos->cx > 100) pos->cx = 100;
    }
    return DefWindowProc(h, m, w, l);
  };
  ASSERT_NE(RegisterClass(&wc), 0);
  HWND w = CreateWindowEx(0, "GkFlagsTest", "", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
  // The position is already 0,0, so SWP_NOMOVE is added to the caller's flags. The second message
  // also carries SWP_NOCLIENTMOVE, as the client area's origin stayed where it was. The width of
  // 80 is under the handler's limit.
  SetWindowPos(w, nullptr, 0, 0, 80, 50, SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_EQ(seen, (std::vector<UINT>{SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE,
                                     SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOCLIENTMOVE}));
  // The handler edits the structure in place, and the edited width is the one used: 300 becomes
  // 100.
  SetWindowPos(w, nullptr, 0, 0, 300, 50, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
  EXPECT_TRUE(Same(WindowRectOf(w), Rect(0, 0, 100, 50))) << Str(WindowRectOf(w));
  DestroyWindow(w);
  UnregisterClass("GkFlagsTest", nullptr);
}

TEST_F(WindowPosTest, MinimumTrackingSizeHolds) {
  // Asks for 20x20, which is below the smallest size of a window with a sizing frame, so the
  // creation itself raises it.
  HWND w = Make(kFrame, 10, 10, 20, 20);
  EXPECT_TRUE(Same(WindowRectOf(w), Rect(10, 10, 10 + gk::user::kMinTrackW, 10 + gk::user::kMinTrackH)));
  g_minTrack = POINT{300, 200};  // what the main dialog asks for
  // The width of 250 is raised to 300, giving a right edge of 310. The height of 400 is above the
  // minimum of 200 and stays, giving 410.
  MoveWindow(w, 10, 10, 250, 400, TRUE);
  EXPECT_TRUE(Same(WindowRectOf(w), Rect(10, 10, 310, 410)));
  // A popup without a sizing frame may be any size.
  HWND popup = Make(WS_POPUP | WS_BORDER, 0, 0, 5, 5);
  EXPECT_TRUE(Same(WindowRectOf(popup), Rect(0, 0, 5, 5)));
}

TEST_F(WindowPosTest, FramesMatchAdjustWindowRect) {
  RECT r{0, 0, 200, 100};
  ASSERT_TRUE(AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE));
  // Each side grows by the 4-pixel frame, and the top by 4 + 24 for the caption.
  EXPECT_TRUE(Same(r, Rect(-4, -28, 204, 104))) << Str(r);
  HWND parent = Make(WS_POPUP, 0, 0, 800, 600);
  struct Case {
    DWORD style, exStyle;
  } cases[] = {
      {WS_POPUP | WS_CAPTION, 0},
      {WS_POPUP | WS_CAPTION | WS_THICKFRAME | WS_SYSMENU, 0},
      {WS_POPUP | WS_BORDER, 0},
      {WS_POPUP | WS_DLGFRAME, 0},
      {WS_POPUP | WS_CAPTION | WS_SYSMENU, WS_EX_DLGMODALFRAME},
      {WS_POPUP | WS_CAPTION | WS_SYSMENU, WS_EX_TOOLWINDOW},
      {WS_CHILD | WS_BORDER, 0},
      {WS_CHILD, WS_EX_CLIENTEDGE},
      {WS_CHILD, WS_EX_STATICEDGE},
      {WS_CHILD | WS_BORDER, WS_EX_CLIENTEDGE},
  };
  // A round trip: the outer size is worked out from a 200x100 client area, and a window created at
  // that size must report that very client area. This ties the calculation to the layout real
  // windows get.
  for (const Case& c : cases) {
    RECT wr{0, 0, 200, 100};
    AdjustWindowRectEx(&wr, c.style, FALSE, c.exStyle);
    // Child styles need a parent, or the creation is refused. The popups get none and so are left
    // to TearDown.
    HWND w = Make(c.style, 0, 0, wr.right - wr.left, wr.bottom - wr.top, (c.style & WS_CHILD) ? parent : nullptr,
                  c.exStyle);
    EXPECT_TRUE(Same(ClientRectOf(w), Rect(0, 0, 200, 100)))
        << std::hex << c.style << " " << c.exStyle << ": " << Str(ClientRectOf(w));
    if (c.style & WS_CHILD) DestroyWindow(w);
  }
  // Scroll bars come out of the client area, inside the client edge.
  HWND view = Make(WS_CHILD | WS_VSCROLL | WS_HSCROLL, 0, 0, 100, 80, parent, WS_EX_CLIENTEDGE);
  const int sb = GetSystemMetrics(SM_CXVSCROLL);
  // The 4 is the client edge, 2 pixels on both sides; the scroll bars are then taken off what is
  // left.
  EXPECT_TRUE(Same(ClientRectOf(view), Rect(0, 0, 100 - 4 - sb, 80 - 4 - GetSystemMetrics(SM_CYHSCROLL))));
  // Computes the same layout from styles and size alone, without a window, in coordinates relative
  // to the window's corner.
  gk::user::NonClientLayout nc = gk::user::LayoutNonClient(WS_CHILD | WS_VSCROLL | WS_HSCROLL, WS_EX_CLIENTEDGE,
                                                           false, 100, 80, false, false);
  // The right edge is 100 - 2 = 98. The bar ends above the horizontal one, at 80 - 2 - sb; using
  // sb for the height as well assumes that both bars are equally thick.
  EXPECT_TRUE(Same(nc.vscroll, Rect(98 - sb, 2, 98, 78 - sb)));
  EXPECT_TRUE(Same(nc.sizeBox, Rect(98 - sb, 78 - sb, 98, 78)));
  // Caption buttons of a window with both boxes, right to left: close, maximise, minimise.
  nc = gk::user::LayoutNonClient(kFrame, 0, false, 400, 300, false, false);
  // The 4-pixel sizing frame puts the first button's right edge at 400 - 4. The others follow
  // without gaps, each ending where the one before begins.
  EXPECT_EQ(nc.closeBox.right, 396);
  EXPECT_EQ(nc.maximizeBox.right, nc.closeBox.left);
  EXPECT_EQ(nc.minimizeBox.right, nc.maximizeBox.left);
  EXPECT_FALSE(IsRectEmpty(&nc.icon));
}

TEST_F(WindowPosTest, CoordinatesThroughTheTree) {
  HWND top = Make(kFrame, 100, 100, 400, 300);  // client at (104, 128)
  HWND child = Make(WS_CHILD | WS_BORDER, 10, 20, 200, 100, top);  // client at (115, 149)
  HWND grand = Make(WS_CHILD, 5, 5, 10, 10, child);
  // The child's position counts from the parent's client area: 104 + 10 and 128 + 20. Its 1-pixel
  // border then moves the origin for its own children to 115,149.
  EXPECT_TRUE(Same(WindowRectOf(child), Rect(114, 148, 314, 248)));
  EXPECT_TRUE(Same(WindowRectOf(grand), Rect(120, 154, 130, 164)));
  POINT pt{0, 0};
  ClientToScreen(grand, &pt);
  EXPECT_EQ(pt.x, 120);
  EXPECT_EQ(pt.y, 154);
  // Back from the screen into the top window's client area: 120 - 104 = 16 and 154 - 128 = 26.
  ScreenToClient(top, &pt);
  EXPECT_EQ(pt.x, 16);
  EXPECT_EQ(pt.y, 26);
  POINT pts[2] = {{0, 0}, {1, 1}};
  int offset = MapWindowPoints(grand, child, pts, 2);
  EXPECT_EQ(pts[1].x, 6);
  EXPECT_EQ(pts[1].y, 6);
  // The return value packs the shift that was applied, x in the low word and y in the high word.
  EXPECT_EQ(offset, MAKELONG(5, 5));
  RECT r{0, 0, 10, 10};
  // A null window stands for the screen, and a rectangle is mapped as its two corner points.
  MapWindowPoints(child, nullptr, reinterpret_cast<POINT*>(&r), 2);
  EXPECT_TRUE(Same(r, Rect(115, 149, 125, 159)));
  EXPECT_EQ(MapWindowPoints(reinterpret_cast<HWND>(0x1234), nullptr, pts, 1), 0);
  // A result of 0 could also mean two windows with the same origin, so the error code is checked
  // as well.
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(WindowPosTest, MaximiseFillsTheWorkAreaOfItsMonitor) {
  // Two monitors side by side, the second smaller and with its work area starting 30 pixels down.
  // The virtual screen is as wide as both together and as high as the taller one.
  gk::user::SetScreen({{Rect(0, 0, 1920, 1080), Rect(0, 0, 1920, 1040)},
                       {Rect(1920, 0, 3200, 1024), Rect(1920, 30, 3200, 1024)}});
  EXPECT_EQ(GetSystemMetrics(SM_CMONITORS), 2);
  EXPECT_EQ(GetSystemMetrics(SM_CXVIRTUALSCREEN), 3200);
  EXPECT_EQ(GetSystemMetrics(SM_CYVIRTUALSCREEN), 1080);
  // Lies on the second monitor, since 2000 is past the first one's right edge at 1920. That
  // decides which work area it fills.
  HWND w = Make(kFrame, 2000, 100, 400, 300);
  ShowWindow(w, SW_MAXIMIZE);
  EXPECT_TRUE(IsZoomed(w));
  EXPECT_TRUE(IsWindowVisible(w));
  EXPECT_TRUE(Same(WindowRectOf(w), Rect(1920, 30, 3200, 1024))) << Str(WindowRectOf(w));
  // The work area is 1024 - 30 = 994 high, and the caption alone comes off it. The sizing frame
  // takes no room while the window is maximised, so the width stays 1280.
  EXPECT_TRUE(Same(ClientRectOf(w), Rect(0, 0, 1280, 994 - gk::user::kCaption)));
  WINDOWPLACEMENT wp{};
  wp.length = sizeof wp;
  ASSERT_TRUE(GetWindowPlacement(w, &wp));
  EXPECT_EQ(wp.showCmd, static_cast<UINT>(SW_SHOWMAXIMIZED));
  // The normal rectangle is remembered while the window is maximised, and the restore below goes
  // back to it.
  EXPECT_TRUE(Same(wp.rcNormalPosition, Rect(2000, 100, 2400, 400)));
  ShowWindow(w, SW_RESTORE);
  EXPECT_FALSE(IsZoomed(w));
  EXPECT_TRUE(Same(WindowRectOf(w), Rect(2000, 100, 2400, 400)));
}

TEST_F(WindowPosTest, MinimisingHidesOwnedWindowsUntilRestored) {
  HWND owner = Make(kFrame | WS_VISIBLE, 100, 100, 400, 300);
  // WS_POPUP with a parent argument makes an owned window, which is hidden and shown along with
  // its owner.
  HWND popup = CreateWindowEx(0, kClass, "", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, owner, nullptr, nullptr, nullptr);
  auto log = Record([&] { ShowWindow(owner, SW_MINIMIZE); });
  EXPECT_EQ(log.front(), "SHOW 0 1");  // the popup hears SW_PARENTCLOSING first
  EXPECT_TRUE(IsIconic(owner));
  EXPECT_FALSE(IsWindowVisible(popup));
  EXPECT_TRUE(Same(ClientRectOf(owner), Rect(0, 0, 0, 0)));
  // A minimised window is parked far off the screen at a fixed size, and its client area is empty.
  EXPECT_TRUE(Same(WindowRectOf(owner), Rect(-32000, -32000, -32000 + GetSystemMetrics(SM_CXMINIMIZED),
                                            -32000 + GetSystemMetrics(SM_CYMINIMIZED))));
  log = Record([&] { ShowWindow(owner, SW_RESTORE); });
  // Counted from the end, because showing the popup adds CHANGING and CHANGED after its SHOW
  // entry, and the owner's messages come before it.
  EXPECT_EQ(log[log.size() - 3], "SHOW 1 3");  // SW_PARENTOPENING after the owner is back
  EXPECT_FALSE(IsIconic(owner));
  EXPECT_TRUE(IsWindowVisible(popup));
  EXPECT_TRUE(Same(WindowRectOf(owner), Rect(100, 100, 500, 400)));
}

TEST_F(WindowPosTest, PlacementRestoresAndMaximises) {
  HWND w = Make(kFrame, 0, 0, 400, 300);
  WINDOWPLACEMENT wp{};
  wp.length = sizeof wp;
  // The new rectangle must be applied even though the window is not shown.
  wp.showCmd = SW_HIDE;
  wp.rcNormalPosition = Rect(50, 60, 650, 560);
  ASSERT_TRUE(SetWindowPlacement(w, &wp));
  EXPECT_FALSE(IsWindowVisible(w));
  EXPECT_TRUE(Same(WindowRectOf(w), Rect(50, 60, 650, 560)));
  // An empty normal rectangle (a first start) keeps the window where it is.
  wp.rcNormalPosition = Rect(0, 0, 0, 0);
  wp.showCmd = SW_MAXIMIZE;
  ASSERT_TRUE(SetWindowPlacement(w, &wp));
  EXPECT_TRUE(IsZoomed(w));
  EXPECT_TRUE(IsWindowVisible(w));
  RECT work;
  SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
  EXPECT_TRUE(Same(WindowRectOf(w), work));
  // Going back to the rectangle set first proves that the empty one did not overwrite the
  // remembered position.
  ShowWindow(w, SW_SHOWNORMAL);
  EXPECT_TRUE(Same(WindowRectOf(w), Rect(50, 60, 650, 560)));
  // The structure's size is 44 bytes; a length that does not match is refused.
  wp.length = 40;
  EXPECT_FALSE(SetWindowPlacement(w, &wp));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(WindowPosTest, TheDefaultScreen) {
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1080);
  EXPECT_EQ(GetSystemMetrics(SM_CMONITORS), 1);
  RECT work{};
  ASSERT_TRUE(SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0));
  EXPECT_TRUE(Same(work, Rect(0, 0, 1920, 1040)));
  EXPECT_EQ(GetSystemMetrics(SM_CXMAXIMIZED), 1920);
  // A work area outside its monitor is cut to it; nothing usable brings the default back.
  gk::user::SetScreen({{Rect(0, 0, 800, 600), Rect(-10, 0, 800, 700)}});
  SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
  // The left edge moves from -10 to 0 and the bottom from 700 to 600, the monitor's own limits.
  EXPECT_TRUE(Same(work, Rect(0, 0, 800, 600)));
  gk::user::SetScreen({{Rect(0, 0, 0, 0), Rect(0, 0, 0, 0)}});
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920);
  EXPECT_FALSE(SystemParametersInfo(0x1234, 0, &work, 0));
}

TEST_F(WindowPosTest, StylesIconsAndTexts) {
  static STYLESTRUCT changing{};
  WNDCLASSA wc{};
  wc.lpszClassName = "GkStyleTest";
  wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    // The handler takes WS_BORDER away again.
    if (m == WM_STYLECHANGING && w == static_cast<WPARAM>(GWL_STYLE)) {
      auto* s = reinterpret_cast<STYLESTRUCT*>(l);
      // Copied before the edit below, so the test sees the values as they were announced.
      changing = *s;
      s->styleNew &= ~WS_BORDER;
    }
    return DefWindowProc(h, m, w, l);
  };
  ASSERT_NE(RegisterClass(&wc), 0);
  HWND w = CreateWindowEx(0, "GkStyleTest", "old", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
  // Styles read back sign-extended, as 32-bit words.
  EXPECT_EQ(SetWindowLongPtr(w, GWL_STYLE, WS_POPUP | WS_BORDER | WS_TABSTOP), static_cast<LONG>(WS_POPUP));
  EXPECT_EQ(changing.styleOld, WS_POPUP);
  // WS_BORDER is missing because the handler removed it from the new style. WS_POPUP is the top
  // bit, so the 32-bit word is negative and the cast has to go through LONG to match.
  EXPECT_EQ(GetWindowLongPtr(w, GWL_STYLE), static_cast<LONG>(WS_POPUP | WS_TABSTOP));

  // Made-up handles: the test compares them and never draws with them.
  HICON big = reinterpret_cast<HICON>(0x100), small = reinterpret_cast<HICON>(0x200);
  EXPECT_EQ(SendMessage(w, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big)), 0);
  // ICON_SMALL2 falls back to the big icon while no small one is set, whereas ICON_SMALL reports
  // none. Once a small icon is set, ICON_SMALL2 gives that one.
  EXPECT_EQ(SendMessage(w, WM_GETICON, ICON_SMALL2, 0), reinterpret_cast<LRESULT>(big));
  EXPECT_EQ(SendMessage(w, WM_GETICON, ICON_SMALL, 0), 0);
  SendMessage(w, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
  EXPECT_EQ(SendMessage(w, WM_GETICON, ICON_SMALL2, 0), reinterpret_cast<LRESULT>(small));

  EXPECT_TRUE(SetWindowText(w, "Глиммер"));
  char buffer[8];
  // Lengths count bytes, and each of the seven Cyrillic letters takes two in UTF-8.
  EXPECT_EQ(GetWindowTextLength(w), 14);
  // The buffer has room for 7 bytes and the terminator. Three letters fill 6, and the seventh byte
  // stays unused because a fourth letter would not fit whole.
  EXPECT_EQ(GetWindowText(w, buffer, sizeof buffer), 6);  // never half a letter
  EXPECT_STREQ(buffer, "Гли");
  DestroyWindow(w);
  UnregisterClass("GkStyleTest", nullptr);
}

TEST_F(WindowPosTest, ChangesOnlyOnTheWindowsThread) {
  HWND w = Make(WS_POPUP, 0, 0, 50, 50);
  BOOL moved = TRUE, shown = TRUE;
  DWORD error = 0;
  RECT seen{};
  std::thread([&] {
    moved = SetWindowPos(w, nullptr, 5, 5, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    // Read before ShowWindow can replace it, and inside the thread because the last error is kept
    // per thread.
    error = GetLastError();
    shown = ShowWindow(w, SW_SHOW);
    // Reading the geometry works from another thread. The rectangle shows that the refused move
    // changed nothing.
    GetWindowRect(w, &seen);
  }).join();
  EXPECT_FALSE(moved);
  EXPECT_FALSE(shown);
  EXPECT_EQ(error, ERROR_ACCESS_DENIED);
  EXPECT_TRUE(Same(seen, Rect(0, 0, 50, 50)));
}

}  // namespace
