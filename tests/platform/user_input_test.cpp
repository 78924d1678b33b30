// Input: injected mouse, wheel, keys and text reach the right windows with the right
// messages; focus, activation, capture, double-clicks, mouse tracking, hooks, cursors,
// the caret and the clipboard.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/rect.h"
#include "platform/base/winerror.h"
#include "platform/kernel/globalmem.h"
#include "platform/user/presenter.h"
#include "platform/kernel/threadid.h"
#include "platform/user/caret.h"
#include "platform/user/clipboard.h"
#include "platform/user/cursor.h"
#include "platform/user/focus.h"
#include "platform/user/hooks.h"
#include "platform/user/input.h"
#include "platform/user/message.h"
#include "platform/user/nonclient.h"
#include "platform/user/resimages.h"
#include "platform/user/timer.h"
#include "platform/user/window.h"
#include "platform/user/windowpos.h"

namespace {

using gk::user::InjectKey;
using gk::user::InjectMouseButtonAt;
using gk::user::InjectMouseMove;
using gk::user::MouseButton;
using gk::user::PumpUntilIdle;

// What the test windows heard, as "name MESSAGE details".
struct Recorder {
  // Doubles as the filter for recording: RecordProc logs a window only once it has an entry here.
  // Make adds the entry after CreateWindowEx returns, so the messages of creation itself stay out
  // of the log.
  std::map<HWND, std::string> names;
  // Each message put here needs an entry in MessageNames, because RecordProc looks its name up
  // with at(), which throws when the key is missing.
  std::set<UINT> watched;
  std::vector<std::string> lines;
  std::set<HWND> capturers;    // take the capture on a left press, let it go on the release
  std::set<HWND> transparent;  // answer HTTRANSPARENT
  std::set<HWND> cursorOwners;  // answer TRUE to WM_SETCURSOR
  // Gives "-" for a null handle and "?" for a window that was not labelled, so a line such as "B
  // KILLFOCUS -" means that no window took the focus.
  std::string Name(HWND h) const {
    auto it = names.find(h);
    return h == nullptr ? "-" : it == names.end() ? "?" : it->second;
  }
};
// The window procedure is a plain function with no context argument, so it reaches the running
// test's recorder through this pointer. It is null outside a test and during the destruction in
// TearDown.
Recorder* g_rec = nullptr;

// Built on first use and shared by RecordProc and the mouse hook test. Both use at(), so a message
// that either of them may report has to be listed.
const std::map<UINT, std::string>& MessageNames() {
  static const std::map<UINT, std::string> names = {
      {WM_MOUSEMOVE, "MOUSEMOVE"}, {WM_LBUTTONDOWN, "LBUTTONDOWN"}, {WM_LBUTTONUP, "LBUTTONUP"},
      {WM_LBUTTONDBLCLK, "LBUTTONDBLCLK"}, {WM_RBUTTONDOWN, "RBUTTONDOWN"}, {WM_RBUTTONUP, "RBUTTONUP"},
      {WM_MOUSEWHEEL, "MOUSEWHEEL"}, {WM_NCMOUSEMOVE, "NCMOUSEMOVE"}, {WM_NCLBUTTONDOWN, "NCLBUTTONDOWN"},
      {WM_NCLBUTTONUP, "NCLBUTTONUP"}, {WM_MOUSEACTIVATE, "MOUSEACTIVATE"}, {WM_ACTIVATE, "ACTIVATE"},
      {WM_NCACTIVATE, "NCACTIVATE"}, {WM_ACTIVATEAPP, "ACTIVATEAPP"}, {WM_SETFOCUS, "SETFOCUS"},
      {WM_KILLFOCUS, "KILLFOCUS"}, {WM_SETCURSOR, "SETCURSOR"}, {WM_CAPTURECHANGED, "CAPTURECHANGED"},
      {WM_KEYDOWN, "KEYDOWN"}, {WM_KEYUP, "KEYUP"}, {WM_SYSKEYDOWN, "SYSKEYDOWN"}, {WM_SYSKEYUP, "SYSKEYUP"},
      {WM_CHAR, "CHAR"}, {WM_SYSCHAR, "SYSCHAR"}, {WM_SYSCOMMAND, "SYSCOMMAND"}, {WM_CLOSE, "CLOSE"},
      {WM_CONTEXTMENU, "CONTEXTMENU"}, {WM_MOUSEHOVER, "MOUSEHOVER"}, {WM_MOUSELEAVE, "MOUSELEAVE"},
  };
  return names;
}

// Returns the text after the message name, starting with its own space, or nothing at all. The
// coordinates come out as the message carries them: client coordinates for the ordinary mouse
// messages, screen coordinates for the wheel and the context menu.
std::string Details(UINT m, WPARAM w, LPARAM l) {
  // The GET_X and GET_Y macros sign-extend each half, so the keyboard's context menu reads "-1,-1"
  // and not "65535,65535".
  auto point = [l] { return std::to_string(GET_X_LPARAM(l)) + "," + std::to_string(GET_Y_LPARAM(l)); };
  switch (m) {
    case WM_MOUSEMOVE: case WM_LBUTTONDOWN: case WM_LBUTTONUP: case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN: case WM_RBUTTONUP: case WM_MOUSEHOVER: case WM_CONTEXTMENU:
      return " " + point();
    case WM_MOUSEWHEEL: return " " + std::to_string(GET_WHEEL_DELTA_WPARAM(w)) + " " + point();
    // Nonclient mouse messages carry the hit-test code in wParam: 2 is HTCAPTION, 20 is HTCLOSE.
    case WM_NCMOUSEMOVE: case WM_NCLBUTTONDOWN: case WM_NCLBUTTONUP: return " " + std::to_string(w);
    // The low word holds the hit-test code. The cast to SHORT keeps negative codes negative, so
    // HTERROR prints as -2 and not as 65534.
    case WM_MOUSEACTIVATE: case WM_SETCURSOR: return " " + std::to_string(static_cast<SHORT>(LOWORD(l)));
    // First the state (0 inactive, 1 active, 2 activated by a click), then the high word, which is
    // nonzero for a minimised window.
    case WM_ACTIVATE: return " " + std::to_string(LOWORD(w)) + " " + std::to_string(HIWORD(w));
    case WM_NCACTIVATE: case WM_ACTIVATEAPP: return " " + std::to_string(w);
    // The other window of the focus change is in wParam here, while WM_CAPTURECHANGED below has
    // the new capture window in lParam.
    case WM_SETFOCUS: case WM_KILLFOCUS: return " " + g_rec->Name(reinterpret_cast<HWND>(w));
    case WM_CAPTURECHANGED: return " " + g_rec->Name(reinterpret_cast<HWND>(l));
    case WM_KEYDOWN: case WM_KEYUP: case WM_SYSKEYDOWN: case WM_SYSKEYUP: case WM_CHAR: case WM_SYSCHAR:
    case WM_SYSCOMMAND: {
      // A space, at most eight hexadecimal digits and the terminator take ten bytes, so nothing is
      // cut.
      char buf[16];
      std::snprintf(buf, sizeof buf, " %X", static_cast<unsigned>(w));
      return buf;
    }
    default: return "";
  }
}

// Logs first, then gives the scripted answers, then falls through to DefWindowProc. Because a
// message is logged before its default handling, the messages that this handling sends come after
// it in the log, as SYSCOMMAND comes before CLOSE.
LRESULT RecordProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (g_rec != nullptr) {
    if (g_rec->watched.count(m) && g_rec->names.count(h)) {
      g_rec->lines.push_back(g_rec->Name(h) + " " + MessageNames().at(m) + Details(m, w, l));
    }
    // Returning before DefWindowProc keeps its own hit test from answering HTCLIENT for the same
    // point.
    if (m == WM_NCHITTEST && g_rec->transparent.count(h)) return HTTRANSPARENT;
    if (m == WM_SETCURSOR && g_rec->cursorOwners.count(h)) return TRUE;
    // A capturing window still passes the press and the release on to DefWindowProc afterwards;
    // only the capture call is added.
    if (g_rec->capturers.count(h)) {
      if (m == WM_LBUTTONDOWN) SetCapture(h);
      if (m == WM_LBUTTONUP) ReleaseCapture();
    }
  }
  return DefWindowProc(h, m, w, l);
}

HCURSOR g_classCursor = nullptr;

// Runs each test with a steppable clock, two freshly registered classes and a recorder. A test
// creates windows with Make, picks messages with Watch, injects input, and compares what Take
// returns.
class InputTest : public ::testing::Test {
 protected:
  static constexpr const char* kClass = "GkInputTest";        // CS_DBLCLKS
  static constexpr const char* kPlainClass = "GkInputPlain";  // no double-clicks
  void SetUp() override {
    // With the test clock, double-click, hover and blink times move by the amounts the tests pass
    // to AdvanceTestClock. TearDown goes back to the real clock.
    gk::user::SetTestClock(100000);
    gk::user::SetActivationHandler(gk::user::ActivateOnRequest);
    g_classCursor = LoadCursor(nullptr, IDC_CROSS);
    WNDCLASSA wc{};
    wc.lpfnWndProc = RecordProc;
    wc.hCursor = g_classCursor;
    wc.style = CS_DBLCLKS;
    wc.lpszClassName = kClass;
    ASSERT_NE(RegisterClass(&wc), 0);
    // The same structure is registered a second time, without CS_DBLCLKS and under another name;
    // procedure and cursor stay as set above.
    wc.style = 0;
    wc.lpszClassName = kPlainClass;
    ASSERT_NE(RegisterClass(&wc), 0);
    g_rec = &rec_;
    InjectMouseMove(POINT{1900, 1070});  // away from every window
    // Handled here so that the move is not still waiting in the queue when the test creates its
    // first window.
    PumpUntilIdle();
  }
  // The order matters. Pending messages are handled while the recorder still exists, then it is
  // detached before the windows are destroyed, and the classes go last, since a class cannot be
  // unregistered while it still has windows.
  void TearDown() override {
    PumpUntilIdle();
    g_rec = nullptr;
    // May include windows that a test has already closed or destroyed; the result is ignored for
    // that reason.
    for (HWND h : made_) DestroyWindow(h);
    PumpUntilIdle();
    // Lets go of keys and buttons that a test left pressed, so they do not leak into the next one.
    gk::user::ReleaseAllInput();
    PumpUntilIdle();
    UnregisterClass(kClass, nullptr);
    UnregisterClass(kPlainClass, nullptr);
    gk::user::SetBeepHandler(nullptr);
    gk::user::UseRealClock();
  }
  // For a WS_CHILD style, x and y count from the parent's client area. For a popup they are screen
  // coordinates, and parent becomes the owner.
  HWND Make(const std::string& name, DWORD style, int x, int y, int w, int h, HWND parent = nullptr,
            const char* cls = kClass) {
    HWND hwnd = CreateWindowEx(0, cls, name.c_str(), style, x, y, w, h, parent, nullptr, nullptr, nullptr);
    rec_.names[hwnd] = name;
    // Children are left out because destroying their parent destroys them too.
    if (!(style & WS_CHILD)) made_.push_back(hwnd);
    return hwnd;
  }
  // Adds to the set and never clears it, so messages watched earlier in a test go on appearing in
  // later expectations.
  void Watch(std::initializer_list<UINT> messages) { rec_.watched.insert(messages); }
  // Injected input is still queued when the inject calls return, so this pumps first and then
  // hands over the lines. The swap leaves the log empty, so each call returns just what happened
  // since the last one.
  std::vector<std::string> Take() {
    PumpUntilIdle();
    std::vector<std::string> out;
    out.swap(rec_.lines);
    return out;
  }
  // Queues a press and a release at one point without pumping; the caller's Take delivers them.
  static void Click(POINT pt, MouseButton b = MouseButton::kLeft) {
    InjectMouseButtonAt(b, true, pt);
    InjectMouseButtonAt(b, false, pt);
  }
  Recorder rec_;
  std::vector<HWND> made_;
};

using Lines = std::vector<std::string>;

TEST_F(InputTest, MouseGoesToTheDeepestEnabledVisibleWindowUnderTheCursor) {
  HWND top = Make("P", WS_POPUP | WS_VISIBLE, 100, 100, 300, 200);
  Make("A", WS_CHILD | WS_VISIBLE, 10, 10, 50, 50, top);
  HWND b = Make("B", WS_CHILD | WS_VISIBLE | WS_DISABLED, 70, 10, 50, 50, top);
  Make("D", WS_CHILD | WS_VISIBLE, 130, 10, 50, 50, top);
  HWND t = Make("T", WS_CHILD | WS_VISIBLE, 130, 10, 50, 50, top);
  Make("H", WS_CHILD, 190, 10, 50, 50, top);
  // T and D have the same rectangle. T has to be in front, or D would get the point directly and
  // the transparent case would test nothing.
  SetWindowPos(t, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  rec_.transparent.insert(t);
  EXPECT_FALSE(IsWindowEnabled(b));
  Watch({WM_MOUSEMOVE});
  struct Case { POINT pt; const char* expected; };
  // P has no frame, so its client area starts at 100,100. A therefore covers 110 to 159 and turns
  // 115 into 5. The disabled B starts at 170, so 175 goes to P as 175 - 100 = 75. The last case is
  // P's last pixel, as its right and bottom edges, 400 and 300, are exclusive.
  const Case cases[] = {
      {{115, 115}, "A MOUSEMOVE 5,5"},     // a child
      {{175, 115}, "P MOUSEMOVE 75,15"},   // a disabled child leaves the point to its parent
      {{235, 115}, "D MOUSEMOVE 5,5"},     // through a transparent window to the one below
      {{295, 115}, "P MOUSEMOVE 195,15"},  // a hidden child is not there
      {{399, 299}, "P MOUSEMOVE 299,199"},
  };
  for (const Case& c : cases) {
    InjectMouseMove(c.pt);
    EXPECT_EQ(Take(), Lines{c.expected}) << c.expected;
  }
  // A window above takes the point; outside every window nothing is sent.
  Make("Q", WS_POPUP | WS_VISIBLE, 110, 110, 20, 20);
  // Q and A both start at 110,110, so the coordinates would be 5,5 for either; the name is what
  // shows that Q took the point.
  InjectMouseMove(POINT{115, 115});
  EXPECT_EQ(Take(), Lines{"Q MOUSEMOVE 5,5"});
  InjectMouseMove(POINT{50, 50});
  EXPECT_EQ(Take(), Lines{});
  // The cursor position follows the mouse even when no window receives the move.
  POINT pt;
  ASSERT_TRUE(GetCursorPos(&pt));
  EXPECT_EQ(pt.x, 50);
  EXPECT_EQ(pt.y, 50);
}

TEST_F(InputTest, FrameHitTestCaptionButtonsAndCaptionDrag) {
  HWND w = Make("W", WS_OVERLAPPEDWINDOW | WS_VSCROLL | WS_VISIBLE, 100, 100, 400, 300);
  RECT r;
  GetWindowRect(w, &r);
  // The rectangles count from the window's own corner, not the screen's, and hold for this size
  // alone.
  gk::user::NonClientLayout nc = gk::user::LayoutNonClient(
      static_cast<DWORD>(GetWindowLongPtr(w, GWL_STYLE)), 0, false, 400, 300, false, false);
  // Turns the middle of a part into a screen point. It captures r by reference, so assigning a new
  // rectangle to r later in the test moves the points it returns.
  auto centre = [&](const RECT& part) { return POINT{r.left + (part.left + part.right) / 2, r.top + (part.top + part.bottom) / 2}; };
  struct Case { POINT pt; LRESULT hit; };
  // Right and bottom are exclusive: right - 1, bottom - 1 is the last pixel of the corner, while
  // left - 1 is already outside.
  const Case cases[] = {
      {centre(nc.closeBox), HTCLOSE}, {centre(nc.maximizeBox), HTMAXBUTTON}, {centre(nc.minimizeBox), HTMINBUTTON},
      {centre(nc.icon), HTSYSMENU}, {centre(nc.title), HTCAPTION}, {centre(nc.client), HTCLIENT},
      {centre(nc.vscroll), HTVSCROLL}, {{r.left + 1, r.top + 150}, HTLEFT}, {{r.left + 200, r.top + 1}, HTTOP},
      {{r.right - 2, r.top + 150}, HTRIGHT}, {{r.left + 200, r.bottom - 1}, HTBOTTOM},
      {{r.right - 1, r.bottom - 1}, HTBOTTOMRIGHT}, {{r.left, r.top}, HTTOPLEFT}, {{r.left - 1, r.top}, HTNOWHERE},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SendMessage(w, WM_NCHITTEST, 0, MAKELPARAM(c.pt.x, c.pt.y)), c.hit) << c.pt.x << "," << c.pt.y;
  }
  // Dragging the caption moves the window; the messages of the drag stay with it.
  Watch({WM_NCLBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP});
  // The release is 10 further each way than the last move, so the final position of 60 and 40
  // shows that the release point counts as well. The 2 in the expected line is HTCAPTION. The move
  // and the release are watched but absent, since the drag consumes them.
  POINT grab = centre(nc.title);
  InjectMouseButtonAt(MouseButton::kLeft, true, grab);
  InjectMouseMove(POINT{grab.x + 50, grab.y + 30});
  InjectMouseButtonAt(MouseButton::kLeft, false, POINT{grab.x + 60, grab.y + 40});
  EXPECT_EQ(Take(), Lines{"W NCLBUTTONDOWN 2"});
  RECT moved;
  GetWindowRect(w, &moved);
  EXPECT_EQ(moved.left, r.left + 60);
  EXPECT_EQ(moved.top, r.top + 40);
  EXPECT_EQ(GetCapture(), nullptr);
  // The bottom-right corner sizes it.
  r = moved;
  // The corner is grabbed at right - 1 and released at right + 19, which is 20 wider: 400 becomes
  // 420. Downwards it is -1 to +9, so 300 becomes 310.
  InjectMouseButtonAt(MouseButton::kLeft, true, POINT{r.right - 1, r.bottom - 1});
  InjectMouseMove(POINT{r.right + 19, r.bottom + 9});
  InjectMouseButtonAt(MouseButton::kLeft, false, POINT{r.right + 19, r.bottom + 9});
  // Runs the queued drag and discards its lines; without it the window would still have its old
  // size below.
  Take();
  RECT sized;
  GetWindowRect(w, &sized);
  EXPECT_EQ(sized.right - sized.left, 420);
  EXPECT_EQ(sized.bottom - sized.top, 310);
  // A click on the close box closes the window through SC_CLOSE.
  Watch({WM_SYSCOMMAND, WM_CLOSE});
  // The close box sits at the right end of the caption, so the layout has to be computed again for
  // the new width.
  nc = gk::user::LayoutNonClient(static_cast<DWORD>(GetWindowLongPtr(w, GWL_STYLE)), 0, false, 420, 310, false, false);
  r = sized;
  Click(centre(nc.closeBox));
  // 20 is HTCLOSE and F060 is SC_CLOSE. The press is listed because the earlier Watch still holds.
  // DefWindowProc answers WM_CLOSE by destroying the window.
  EXPECT_EQ(Take(), (Lines{"W NCLBUTTONDOWN 20", "W SYSCOMMAND F060", "W CLOSE"}));
  EXPECT_FALSE(IsWindow(w));
}

TEST_F(InputTest, CaptureKeepsTheMouseThroughADragOutOfTheWindow) {
  HWND a = Make("A", WS_POPUP | WS_VISIBLE, 100, 100, 100, 100);
  Make("B", WS_POPUP | WS_VISIBLE, 300, 100, 100, 100);
  // Makes RecordProc take the capture on the press and release it on the release, as a program
  // that drags would.
  rec_.capturers.insert(a);
  Watch({WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_CAPTURECHANGED, WM_SETCURSOR});
  InjectMouseButtonAt(MouseButton::kLeft, true, POINT{150, 150});
  InjectMouseMove(POINT{350, 150});  // over B
  InjectMouseMove(POINT{1000, 900});  // over no window
  InjectMouseButtonAt(MouseButton::kLeft, false, POINT{1000, 900});
  InjectMouseMove(POINT{350, 150});
  // A press at a new point brings a move first, and each of the two is preceded by a WM_SETCURSOR
  // with HTCLIENT (1). While A has the capture no WM_SETCURSOR is sent and coordinates still count
  // from A: 350 - 100 = 250 over B, then 900,800 over nothing. After the release B gets the same
  // point as 350 - 300 = 50.
  EXPECT_EQ(Take(), (Lines{"A SETCURSOR 1", "A MOUSEMOVE 50,50", "A SETCURSOR 1", "A LBUTTONDOWN 50,50",
                           "A MOUSEMOVE 250,50", "A MOUSEMOVE 900,800", "A LBUTTONUP 900,800",
                           "A CAPTURECHANGED -", "B SETCURSOR 1", "B MOUSEMOVE 50,50"}));
  // Taking the capture from another window tells the one that had it.
  SetCapture(a);
  EXPECT_EQ(GetCapture(), a);
  HWND other = Make("C", WS_POPUP | WS_VISIBLE, 500, 100, 10, 10);
  // SetCapture returns the previous holder.
  EXPECT_EQ(SetCapture(other), a);
  EXPECT_EQ(Take(), Lines{"A CAPTURECHANGED C"});
  // Hiding the capture window lets the capture go.
  ShowWindow(other, SW_HIDE);
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(InputTest, DoubleClickOnlyForCsDblclksClassesWithinTimeAndDistance) {
  HWND dbl = Make("D", WS_POPUP | WS_VISIBLE, 100, 100, 100, 100);
  HWND plain = Make("P", WS_POPUP | WS_VISIBLE, 300, 100, 100, 100, nullptr, kPlainClass);
  (void)dbl;
  (void)plain;
  Watch({WM_LBUTTONDOWN, WM_LBUTTONDBLCLK});
  // delay is in milliseconds between the two clicks and dx is the sideways distance between them;
  // second is the line expected for the second press.
  struct Case { POINT first; int delay; int dx; const char* second; };
  const Case cases[] = {
      {{150, 150}, 100, 0, "D LBUTTONDBLCLK 50,50"},
      {{150, 150}, 500, 2, "D LBUTTONDBLCLK 52,50"},  // the limits themselves still count
      {{150, 150}, 501, 0, "D LBUTTONDOWN 50,50"},    // too late
      {{150, 150}, 100, 3, "D LBUTTONDOWN 53,50"},    // too far
      {{350, 150}, 100, 0, "P LBUTTONDOWN 50,50"},    // the class does not ask for them
  };
  EXPECT_EQ(GetDoubleClickTime(), 500u);
  for (const Case& c : cases) {
    // Longer than the double-click time, so the first click of a case cannot pair up with the last
    // click of the case before.
    gk::user::AdvanceTestClock(2000);
    Click(c.first);
    // Delivers the first click and drops its line, leaving the second click alone in the
    // comparison.
    Take();
    gk::user::AdvanceTestClock(c.delay);
    Click(POINT{c.first.x + c.dx, c.first.y});
    EXPECT_EQ(Take(), Lines{c.second}) << c.second;
  }
  // A third click starts again.
  gk::user::AdvanceTestClock(2000);
  // The clock does not move between these clicks, so time alone would allow another pair. The
  // double-click uses up the first two, and the third is a plain press again.
  Click(POINT{150, 150});
  Click(POINT{150, 150});
  Click(POINT{150, 150});
  EXPECT_EQ(Take(), (Lines{"D LBUTTONDOWN 50,50", "D LBUTTONDBLCLK 50,50", "D LBUTTONDOWN 50,50"}));
}

TEST_F(InputTest, WheelGoesToTheWindowUnderTheCursorAndOnToItsParents) {
  HWND top = Make("P", WS_POPUP | WS_VISIBLE, 100, 100, 300, 200);
  Make("A", WS_CHILD | WS_VISIBLE, 10, 10, 50, 50, top);
  HWND b = Make("B", WS_CHILD | WS_VISIBLE, 100, 10, 50, 50, top);
  HWND c = Make("C", WS_CHILD | WS_VISIBLE | WS_DISABLED, 10, 100, 50, 50, top);
  // The focus is deliberately on B, away from the mouse, so that a wheel message sent to A shows
  // that the cursor position decides and not the focus.
  SetFocus(b);
  EXPECT_EQ(GetFocus(), b);
  Watch({WM_MOUSEWHEEL});
  InjectMouseMove(POINT{120, 120});  // over A
  gk::user::InjectWheel(-WHEEL_DELTA);
  // A does not handle the wheel, so DefWindowProc passes it to the parent and both are logged. The
  // point is in screen coordinates, hence the same 120,120 for both windows.
  EXPECT_EQ(Take(), (Lines{"A MOUSEWHEEL -120 120,120", "P MOUSEWHEEL -120 120,120"}));
  // Over a disabled child its parent takes it; outside every window the focus window.
  InjectMouseMove(POINT{120, 210});
  gk::user::InjectWheel(WHEEL_DELTA);
  EXPECT_EQ(Take(), (Lines{"P MOUSEWHEEL 120 120,210"}));
  InjectMouseMove(POINT{900, 700});
  gk::user::InjectWheel(-WHEEL_DELTA);
  // The focus is still on B, and the message climbs from there to P in the same way.
  EXPECT_EQ(Take(), (Lines{"B MOUSEWHEEL -120 900,700", "P MOUSEWHEEL -120 900,700"}));
  (void)c;
}

TEST_F(InputTest, ClickingBetweenTwoWindowsMovesActivationAndFocus) {
  HWND a = Make("A", WS_POPUP | WS_VISIBLE | WS_CAPTION, 100, 100, 200, 200);
  HWND b = Make("B", WS_POPUP | WS_VISIBLE | WS_CAPTION, 400, 100, 200, 200);
  EXPECT_EQ(GetActiveWindow(), b);  // showing activated it
  EXPECT_EQ(GetFocus(), b);
  HWND child = Make("C", WS_CHILD | WS_VISIBLE, 10, 10, 50, 50, a);
  Watch({WM_MOUSEACTIVATE, WM_ACTIVATE, WM_NCACTIVATE, WM_SETFOCUS, WM_KILLFOCUS, WM_LBUTTONDOWN, WM_ACTIVATEAPP});
  InjectMouseButtonAt(MouseButton::kLeft, true, POINT{200, 200});
  // The clicked window is asked first, then the old window is deactivated, the new one activated
  // by click (2), the focus moved, and the press delivered last. A's client area starts 3 right
  // and 27 below its corner: 200 - 100 - 3 = 97 and 200 - 100 - 27 = 73. No ACTIVATEAPP appears,
  // because both windows belong to the same program.
  EXPECT_EQ(Take(), (Lines{"A MOUSEACTIVATE 1", "B NCACTIVATE 0", "B ACTIVATE 0 0", "A NCACTIVATE 1",
                           "A ACTIVATE 2 0", "B KILLFOCUS A", "A SETFOCUS B", "A LBUTTONDOWN 97,73"}));
  EXPECT_EQ(GetActiveWindow(), a);
  EXPECT_EQ(GetForegroundWindow(), a);
  EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), b);  // raised above B
  // A click on a child of the active window activates nothing; focus moves as the
  // program says.
  InjectMouseButtonAt(MouseButton::kLeft, false, POINT{200, 200});
  // C starts at 10,10 in A's client area, so its corner is at 113,137 on the screen and 118,142 is
  // its point 5,5.
  InjectMouseButtonAt(MouseButton::kLeft, true, POINT{118, 142});
  EXPECT_EQ(Take(), Lines{"C LBUTTONDOWN 5,5"});
  EXPECT_EQ(SetFocus(child), a);
  EXPECT_EQ(Take(), (Lines{"A KILLFOCUS C", "C SETFOCUS A"}));
  // Back to B: the focus in A's tree goes.
  InjectMouseButtonAt(MouseButton::kLeft, false, POINT{118, 142});
  InjectMouseButtonAt(MouseButton::kLeft, true, POINT{500, 200});
  EXPECT_EQ(Take(), (Lines{"B MOUSEACTIVATE 1", "A NCACTIVATE 0", "A ACTIVATE 0 0", "B NCACTIVATE 1",
                           "B ACTIVATE 2 0", "C KILLFOCUS B", "B SETFOCUS C", "B LBUTTONDOWN 97,73"}));
  // Another program takes the desktop's focus, then gives it back to B.
  gk::user::InjectActivation(nullptr);
  // Both top-level windows hear ACTIVATEAPP, also A, which was not active; the child C does not.
  // On the way back, below, ACTIVATEAPP comes before the activation instead of after it, and the
  // state is 1 since no click was involved.
  EXPECT_EQ(Take(), (Lines{"B NCACTIVATE 0", "B ACTIVATE 0 0", "B ACTIVATEAPP 0", "A ACTIVATEAPP 0", "B KILLFOCUS -"}));
  EXPECT_EQ(GetForegroundWindow(), nullptr);
  gk::user::InjectActivation(b);
  EXPECT_EQ(Take(), (Lines{"B ACTIVATEAPP 1", "A ACTIVATEAPP 1", "B NCACTIVATE 1", "B ACTIVATE 1 0", "B SETFOCUS -"}));
  // Hiding the active window activates another one.
  ShowWindow(b, SW_HIDE);
  EXPECT_EQ(GetActiveWindow(), a);
  // A minimised window is active without the focus.
  ShowWindow(b, SW_SHOW);
  EXPECT_EQ(GetFocus(), b);
  Take();
  ShowWindow(a, SW_SHOWMINIMIZED);
  EXPECT_EQ(GetActiveWindow(), a);
  EXPECT_EQ(GetFocus(), nullptr);
  // Minimising sends other watched messages too, so just the one line is looked up: active (1)
  // with the minimised flag set.
  std::vector<std::string> lines = Take();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "A ACTIVATE 1 1"), lines.end());
  // A dialog still hidden can give its control the focus before it shows.
  HWND dialog = Make("D", WS_POPUP | WS_CAPTION, 200, 200, 100, 100, b);
  HWND control = Make("E", WS_CHILD | WS_VISIBLE, 5, 5, 20, 20, dialog);
  EXPECT_EQ(SetFocus(control), dialog);  // activating it gave the dialog the focus first
  EXPECT_EQ(GetActiveWindow(), dialog);
  // Showing the dialog must not move the focus from the control back to the dialog itself.
  ShowWindow(dialog, SW_SHOW);
  EXPECT_EQ(GetFocus(), control);
  // Destroying it gives the activation back to its owner.
  DestroyWindow(dialog);
  EXPECT_EQ(GetActiveWindow(), b);
}

TEST_F(InputTest, ADisabledOwnerStaysBehindItsModalDialog) {
  HWND owner = Make("O", WS_POPUP | WS_VISIBLE | WS_CAPTION, 100, 100, 300, 300);
  Make("B", WS_CHILD | WS_VISIBLE, 200, 200, 80, 40, owner);  // under the click: disabled with its owner
  // The handler captures nothing, so the counter has to be static, and it is reset by hand in case
  // the test runs more than once in a process.
  static int beeps;
  beeps = 0;
  gk::user::SetBeepHandler([](UINT) { ++beeps; });
  EnableWindow(owner, FALSE);
  EXPECT_EQ(GetFocus(), nullptr);  // a disabled window keeps no focus
  HWND dialog = Make("D", WS_POPUP | WS_VISIBLE | WS_CAPTION, 150, 150, 100, 100, owner);
  EXPECT_EQ(GetActiveWindow(), dialog);
  Watch({WM_MOUSEACTIVATE, WM_ACTIVATE, WM_SETCURSOR, WM_LBUTTONDOWN});
  // The point lies outside the dialog, which ends at 250, and on the child B. Only the owner was
  // disabled, but B is not given the click either.
  Click(POINT{350, 350});  // on the owner
  // The -2 is HTERROR, the code for a window that cannot take the input. No MOUSEACTIVATE or press
  // is delivered, and the three WM_SETCURSOR messages produce a single beep.
  EXPECT_EQ(Take(), (Lines{"O SETCURSOR -2", "O SETCURSOR -2", "O SETCURSOR -2"}));  // move, press, release
  EXPECT_EQ(beeps, 1);
  EXPECT_EQ(GetActiveWindow(), dialog);
  EXPECT_EQ(SetActiveWindow(owner), nullptr);
  EXPECT_EQ(GetActiveWindow(), dialog);
  EXPECT_FALSE(SetForegroundWindow(owner));
  // The dialog ends: the owner is enabled again and takes the activation back.
  EnableWindow(owner, TRUE);
  DestroyWindow(dialog);
  EXPECT_EQ(GetActiveWindow(), owner);
  EXPECT_EQ(GetFocus(), owner);
}

TEST_F(InputTest, KeysAndTypedTextReachTheFocusWindow) {
  HWND w = Make("W", WS_POPUP | WS_VISIBLE, 100, 100, 100, 100);
  ASSERT_EQ(GetFocus(), w);
  Watch({WM_KEYDOWN, WM_KEYUP, WM_CHAR, WM_SYSKEYDOWN, WM_SYSKEYUP, WM_SYSCHAR});
  // Typed text arrives as characters, one per code point, whatever the script.
  gk::user::InjectText("a\xD0\x96\xF0\x9F\x98\x80");  // a, Cyrillic Zhe, an emoji
  EXPECT_EQ(Take(), (Lines{"W CHAR 61", "W CHAR 416", "W CHAR 1F600"}));
  // C3 announces a two-byte character, but "(" cannot continue it. The broken byte becomes U+FFFD
  // and the bracket is kept as 28.
  gk::user::InjectText("\xC3(");  // a cut sequence
  EXPECT_EQ(Take(), (Lines{"W CHAR FFFD", "W CHAR 28"}));
  // Keys become characters through TranslateMessage, with the shift state of the moment.
  InjectKey('A', true);
  InjectKey('A', false);
  InjectKey(VK_LSHIFT, true);
  InjectKey('1', true);
  InjectKey('1', false);
  InjectKey(VK_LSHIFT, false);
  // The left shift key is reported as the general VK_SHIFT (10) and yields no character. The key
  // '1' gives 21, the exclamation mark, because shift is down.
  EXPECT_EQ(Take(), (Lines{"W KEYDOWN 41", "W CHAR 61", "W KEYUP 41", "W KEYDOWN 10", "W KEYDOWN 31", "W CHAR 21",
                           "W KEYUP 31", "W KEYUP 10"}));
  // Repeat counts and the lParam bits.
  std::vector<LPARAM> params;
  // A hook procedure cannot capture, so it reaches the local vector through this static pointer.
  static std::vector<LPARAM>* seen;
  seen = &params;
  HHOOK hook = SetWindowsHookEx(
      WH_GETMESSAGE,
      [](int code, WPARAM wParam, LPARAM lParam) -> LRESULT {
        auto* msg = reinterpret_cast<MSG*>(lParam);
        // A message that is looked at without being removed passes the hook as well; counting only
        // removals keeps it from being noted twice.
        if (wParam == PM_REMOVE && (msg->message == WM_KEYDOWN || msg->message == WM_KEYUP)) {
          seen->push_back(msg->lParam);
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
      },
      nullptr, GetCurrentThreadId());
  InjectKey(VK_LEFT, true, 3);
  InjectKey(VK_LEFT, true);
  // Nothing has been pumped since the press, so this state follows the injected keys and not the
  // messages handled.
  EXPECT_LT(GetAsyncKeyState(VK_LEFT), 0);
  InjectKey(VK_LEFT, false);
  // The hook sees the messages as they are fetched, so they have to be pumped before it is
  // removed.
  Take();
  UnhookWindowsHookEx(hook);
  // The low 16 bits are the repeat count, 3 for the first press. 01000000 marks an extended key,
  // 40000000 that the key was already down, and 80000000 a release; the last value has all three
  // plus a count of 1.
  EXPECT_EQ(params, (std::vector<LPARAM>{0x01000003, 0x41000001, static_cast<LPARAM>(0xC1000001u)}));
  EXPECT_EQ(GetKeyState(VK_LEFT), 0);
  // With a Russian layout the key of "ч" carries that letter with Alt (a mnemonic's).
  gk::user::SetLayoutLetter('X', 0x447);
  InjectKey(VK_MENU, true);
  InjectKey('X', true);
  InjectKey('X', false);
  InjectKey(VK_MENU, false);
  // Taken before the letter is reset, since characters are made while the messages are pumped. The
  // reset lets the later Alt+X give 78, the ordinary "x", again.
  const Lines russian = Take();
  gk::user::SetLayoutLetter('X', 0);
  EXPECT_NE(std::find(russian.begin(), russian.end(), "W SYSCHAR 447"), russian.end()) << ::testing::PrintToString(russian);
  // Alt turns keys into system keys; Alt+F4 closes the window.
  Watch({WM_SYSCOMMAND, WM_CLOSE});
  InjectKey(VK_MENU, true);
  InjectKey('X', true);
  InjectKey('X', false);
  InjectKey(VK_F4, true);
  InjectKey(VK_F4, false);
  InjectKey(VK_MENU, false);
  // F4 (73) with Alt becomes SC_CLOSE (F060) and then WM_CLOSE. The window is gone by then, so the
  // releases of F4 and Alt do not appear.
  EXPECT_EQ(Take(), (Lines{"W SYSKEYDOWN 12", "W SYSKEYDOWN 58", "W SYSCHAR 78", "W SYSKEYUP 58", "W SYSKEYDOWN 73",
                           "W SYSCOMMAND F060", "W CLOSE"}));
  EXPECT_FALSE(IsWindow(w));
}

TEST_F(InputTest, AMouseHookSeesEveryMouseMessageOfItsThread) {
  HWND w = Make("W", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200);
  // The hook lambdas cannot capture, so what they share with the test is static and has to be
  // reset at the start.
  static std::vector<std::string> hooked;
  static bool drop;
  hooked.clear();
  drop = false;
  static HHOOK first, second;
  first = SetWindowsHookEx(
      WH_MOUSE,
      [](int code, WPARAM wParam, LPARAM lParam) -> LRESULT {
        auto* info = reinterpret_cast<MOUSEHOOKSTRUCT*>(lParam);
        // The point is in screen coordinates, unlike the client coordinates that RecordProc logs
        // for a move.
        hooked.push_back(MessageNames().at(static_cast<UINT>(wParam)) + " " + g_rec->Name(info->hwnd) + " " +
                         std::to_string(info->pt.x) + "," + std::to_string(info->pt.y));
        LRESULT next = CallNextHookEx(first, code, wParam, lParam);
        // The message is noted and passed down the chain in either case; drop changes nothing but
        // the answer.
        return drop ? 1 : next;
      },
      nullptr, GetCurrentThreadId());
  // A hook of another thread hears nothing of this one.
  static int otherCalls;
  otherCalls = 0;
  // The hook is tied to the id of this short thread. Joining it makes sure that the hook is
  // installed before input is injected.
  std::thread([] {
    second = SetWindowsHookEx(WH_MOUSE, [](int, WPARAM, LPARAM) -> LRESULT { return ++otherCalls, 0; }, nullptr,
                              GetCurrentThreadId());
  }).join();
  // The list covers the mouse messages injected below, so that the window's log and the hook's log
  // can be compared entry by entry.
  Watch({WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_NCMOUSEMOVE, WM_MOUSEWHEEL, WM_RBUTTONDOWN, WM_RBUTTONUP});
  InjectMouseMove(POINT{200, 200});
  Click(POINT{200, 200});
  InjectMouseMove(POINT{200, 110});  // the caption
  gk::user::InjectWheel(WHEEL_DELTA);
  Click(POINT{210, 210}, MouseButton::kRight);
  std::vector<std::string> got = Take();
  ASSERT_EQ(hooked.size(), got.size());
  for (size_t i = 0; i < got.size(); ++i) {
    // Both name the same message and window.
    std::string hookedName = hooked[i].substr(0, hooked[i].find(' '));
    EXPECT_NE(got[i].find(hookedName), std::string::npos) << got[i] << " / " << hooked[i];
    EXPECT_EQ(got[i].substr(0, 2), "W ");
  }
  EXPECT_EQ(hooked.front(), "MOUSEMOVE W 200,200");
  EXPECT_EQ(otherCalls, 0);
  // A hook that answers nonzero keeps the message from the window.
  drop = true;
  InjectMouseMove(POINT{220, 220});
  EXPECT_EQ(Take(), Lines{});
  EXPECT_TRUE(UnhookWindowsHookEx(first));
  // The hook's thread ended long ago, yet the hook stays registered until it is removed here.
  EXPECT_TRUE(UnhookWindowsHookEx(second));
  EXPECT_FALSE(UnhookWindowsHookEx(first));
  hooked.clear();
  InjectMouseMove(POINT{230, 220});
  // The client area starts 4 right and 28 below the window's corner: 230 - 100 - 4 = 126 and 220 -
  // 100 - 28 = 92.
  EXPECT_EQ(Take(), Lines{"W MOUSEMOVE 126,92"});
  EXPECT_TRUE(hooked.empty());
  (void)w;
}

TEST_F(InputTest, HoverAndLeaveTrackingOnTheTimerClock) {
  HWND w = Make("W", WS_POPUP | WS_VISIBLE, 100, 100, 100, 100);
  Watch({WM_MOUSEHOVER, WM_MOUSELEAVE});
  InjectMouseMove(POINT{150, 150});
  PumpUntilIdle();
  // HOVER_DEFAULT amounts to 400 ms here: nothing has come after 300 + 99, and one more
  // millisecond brings the hover. It reports the latest position, 51,51, not the one at the time
  // of the request.
  TRACKMOUSEEVENT tme{sizeof tme, TME_HOVER | TME_LEAVE, w, HOVER_DEFAULT};
  ASSERT_TRUE(TrackMouseEvent(&tme));
  gk::user::AdvanceTestClock(300);
  InjectMouseMove(POINT{151, 151});  // within the hover rectangle: the rest goes on
  gk::user::AdvanceTestClock(99);
  EXPECT_EQ(Take(), Lines{});
  gk::user::AdvanceTestClock(1);
  EXPECT_EQ(Take(), Lines{"W MOUSEHOVER 51,51"});
  gk::user::AdvanceTestClock(1000);
  EXPECT_EQ(Take(), Lines{});  // once per request
  InjectMouseMove(POINT{250, 150});
  EXPECT_EQ(Take(), Lines{"W MOUSELEAVE"});
  // Asked for while the mouse is elsewhere, the leave comes at once.
  ASSERT_TRUE(TrackMouseEvent(&tme));
  EXPECT_EQ(Take(), Lines{"W MOUSELEAVE"});
}

TEST_F(InputTest, SetCursorAsksTheParentFirstThenUsesTheClassCursor) {
  static HCURSOR shown;
  shown = nullptr;
  gk::user::SetCursorHandler([](HCURSOR c) { shown = c; });
  HWND top = Make("P", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200);
  HWND child = Make("C", WS_CHILD | WS_VISIBLE, 10, 10, 50, 50, top);
  // Clears the cursor, so that the class cursor found below must have been set by the move.
  SetCursor(nullptr);
  // Lies in P's client area but below C, which ends at 188, so the parent itself is asked.
  InjectMouseMove(POINT{150, 200});
  PumpUntilIdle();
  EXPECT_EQ(GetCursor(), g_classCursor);
  EXPECT_EQ(shown, g_classCursor);
  InjectMouseMove(POINT{100, 200});  // the left sizing edge
  PumpUntilIdle();
  EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_SIZEWE));
  // A parent that answers TRUE decides for its children.
  rec_.cursorOwners.insert(top);
  // P answers TRUE without setting a cursor. If the cursor stays null over C, the class cursor was
  // not applied.
  SetCursor(nullptr);
  RECT r;
  GetWindowRect(child, &r);
  InjectMouseMove(POINT{r.left + 5, r.top + 5});
  PumpUntilIdle();
  EXPECT_EQ(GetCursor(), nullptr);
  // ShowCursor hides it from the screen without forgetting it.
  SetCursor(g_classCursor);
  // ShowCursor keeps a count and returns it; the cursor is visible while the count is zero or
  // more.
  EXPECT_EQ(ShowCursor(FALSE), -1);
  EXPECT_EQ(shown, nullptr);
  EXPECT_EQ(ShowCursor(TRUE), 0);
  EXPECT_EQ(shown, g_classCursor);
  // TearDown does not reset this handler, so the test does.
  gk::user::SetCursorHandler(nullptr);
}

TEST_F(InputTest, ContextMenuFromTheRightButtonAndTheKeyboard) {
  HWND top = Make("P", WS_POPUP | WS_VISIBLE, 100, 100, 300, 200);
  HWND child = Make("C", WS_CHILD | WS_VISIBLE, 10, 10, 50, 50, top);
  Watch({WM_CONTEXTMENU});
  Click(POINT{115, 115}, MouseButton::kRight);
  // DefWindowProc turns the right button's release into the message and passes it from C to its
  // parent. The point stays in screen coordinates, so both lines agree.
  EXPECT_EQ(Take(), (Lines{"C CONTEXTMENU 115,115", "P CONTEXTMENU 115,115"}));
  // The keyboard's context menu goes to the focus window, so C has to have the focus to be first
  // in the chain.
  SetFocus(child);
  InjectKey(VK_SHIFT, true);
  InjectKey(VK_F10, true);
  InjectKey(VK_F10, false);
  InjectKey(VK_SHIFT, false);
  InjectKey(VK_APPS, true);
  InjectKey(VK_APPS, false);
  // Two requests, one by Shift+F10 and one by the menu key, each climbing from C to P. The point
  // -1,-1 says that no mouse position belongs to them.
  EXPECT_EQ(Take(), (Lines{"C CONTEXTMENU -1,-1", "P CONTEXTMENU -1,-1", "C CONTEXTMENU -1,-1", "P CONTEXTMENU -1,-1"}));
}

TEST_F(InputTest, InputForAWindowOfAnotherThreadIsRoutedThere) {
  std::atomic<HWND> other{nullptr};
  std::atomic<bool> stop{false};
  // Written on the window's thread and read on the test's, hence atomic; static because the window
  // procedure cannot capture.
  static std::atomic<int> moves;
  moves = 0;
  std::thread t([&] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
      // Counts just the move to x = 5, which is 705 - 700, so a stray move elsewhere does not
      // disturb the result.
      if (m == WM_MOUSEMOVE && GET_X_LPARAM(l) == 5) ++moves;
      return DefWindowProc(h, m, w, l);
    };
    wc.lpszClassName = "GkInputOtherThread";
    RegisterClass(&wc);
    HWND h = CreateWindowEx(0, "GkInputOtherThread", "", WS_POPUP | WS_VISIBLE, 700, 700, 50, 50, nullptr, nullptr,
                            nullptr, nullptr);
    // Published once the window exists; the test waits for it before injecting the move.
    other = h;
    // A window's messages are handled on the thread that created it, so this thread has to keep
    // pumping until told to stop.
    while (!stop) {
      PumpUntilIdle();
      std::this_thread::yield();
    }
    // A window can be destroyed only by its own thread, and the class can go only after its
    // window.
    DestroyWindow(h);
    UnregisterClass("GkInputOtherThread", nullptr);
  });
  while (other == nullptr) std::this_thread::yield();
  InjectMouseMove(POINT{705, 705});
  // Waits in steps of a millisecond, 10000 at most, so a move that is never delivered fails the
  // test instead of hanging it.
  for (int i = 0; i < 10000 && moves == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  stop = true;
  // The thread uses other and stop by reference, so it has to end before they go out of scope.
  t.join();
  EXPECT_EQ(moves, 1);
}

TEST_F(InputTest, CaretBlinksOnTheTimerClockAndGoesWithItsWindow) {
  HWND w = Make("W", WS_POPUP | WS_VISIBLE, 100, 100, 100, 100);
  static std::vector<bool> blinks;
  blinks.clear();
  // Called on each change of the caret; the states collected are checked as one sequence below.
  gk::user::SetCaretHandler([](const gk::user::CaretState&, const gk::user::CaretState& after) {
    blinks.push_back(after.on);
  });
  // A width of 0 asks for the border width, which makes the caret one pixel wide: from 10 to 11.
  // Its height of 16 from y = 20 ends at 36.
  ASSERT_TRUE(CreateCaret(w, nullptr, 0, 16));
  EXPECT_FALSE(gk::user::GetCaretState().shown);
  ASSERT_TRUE(SetCaretPos(10, 20));
  ASSERT_TRUE(ShowCaret(w));
  gk::user::CaretState s = gk::user::GetCaretState();
  EXPECT_TRUE(s.on);
  EXPECT_EQ(s.rect.left, 10);
  EXPECT_EQ(s.rect.right, 11);  // the border width
  EXPECT_EQ(s.rect.bottom, 36);
  const UINT blink = GetCaretBlinkTime();
  // Pumping after each single interval lets every blink be handled before the next is due.
  for (int i = 0; i < 3; ++i) {
    gk::user::AdvanceTestClock(blink);
    PumpUntilIdle();
  }
  // Made hidden, moved, shown, then three blinks.
  EXPECT_EQ(blinks, (std::vector<bool>{false, false, true, false, true, false}));
  HideCaret(w);
  HideCaret(w);
  ShowCaret(w);
  EXPECT_FALSE(gk::user::GetCaretState().shown);  // hides are counted
  ShowCaret(w);
  EXPECT_TRUE(gk::user::GetCaretState().on);
  DestroyWindow(w);
  EXPECT_EQ(gk::user::GetCaretState().hwnd, nullptr);
  // The caret went with its window, so there is none left to destroy.
  EXPECT_FALSE(DestroyCaret());
  gk::user::SetCaretHandler(nullptr);
}

// A desktop clipboard that the test plays.
class FakeDesktop : public gk::user::ClipboardBridge {
 public:
  // Hands pending text over once: it is cleared on the way out, so a second call returns false
  // until the test sets new text.
  bool TakeDesktopText(std::string* text) override {
    if (pending.empty()) return false;
    *text = pending;
    pending.clear();
    return true;
  }
  void OfferText(const std::string& text) override { offered = text; }
  std::string pending;
  std::string offered;
};

// The clipboard has to be open. The block still belongs to the clipboard, so it is copied under
// the lock and not freed. Both formats are read as char strings, because the test below stores its
// bytes that way under CF_UNICODETEXT too.
std::string ClipboardText(UINT format) {
  HANDLE block = GetClipboardData(format);
  if (block == nullptr) return "<none>";
  std::string text(static_cast<const char*>(GlobalLock(block)));
  GlobalUnlock(block);
  return text;
}

TEST(ClipboardTest, TextRoundTripsInBothFormatsAndThroughTheDesktop) {
  const std::string text = "Привет, clipboard 😀";
  EXPECT_EQ(SetClipboardData(CF_TEXT, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_CLIPBOARD_NOT_OPEN);
  FakeDesktop desktop;
  // The clipboard is given the address of a local object, so the bridge has to be taken away again
  // before the test returns.
  gk::user::SetClipboardBridge(&desktop);
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_FALSE(OpenClipboard(nullptr));  // open already
  ASSERT_TRUE(EmptyClipboard());
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
  // size() counts bytes and not characters, which matters for this multi-byte text; the extra byte
  // holds the terminator.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
  std::memcpy(GlobalLock(block), text.c_str(), text.size() + 1);
  GlobalUnlock(block);
  // After a successful call the clipboard owns the block, so the test neither frees nor changes
  // it.
  EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, block), block);
  ASSERT_TRUE(CloseClipboard());
  EXPECT_EQ(desktop.offered, text);
  // One block was stored, under CF_UNICODETEXT; the clipboard offers it as CF_TEXT by itself.
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_EQ(ClipboardText(CF_TEXT), text);
  EXPECT_EQ(ClipboardText(CF_UNICODETEXT), text);
  EXPECT_EQ(ClipboardText(2), "<none>");
  ASSERT_TRUE(CloseClipboard());
  // Another program copies: the next opening sees its text.
  desktop.pending = "from the desktop";
  // Desktop text already counts as available before the clipboard is opened.
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_EQ(ClipboardText(CF_TEXT), "from the desktop");
  ASSERT_TRUE(CloseClipboard());
  gk::user::SetClipboardBridge(nullptr);
  // Removes the text left behind, so that a later test does not find it on the clipboard.
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  CloseClipboard();
}

}  // namespace
