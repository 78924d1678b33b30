// The range controls: the scroll bar control, the up-down control and the trackbar,
// driven by injected mouse and keys on the test clock, checked by what their parent
// hears and by their pictures in both looks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/gdi/look.h"
#include "platform/base/rect.h"
#include "platform/controls/scrollbar.h"
#include "platform/controls/trackbar.h"
#include "platform/controls/updown.h"
#include "platform/gdi/penbrush.h"
#include "platform/gdi/shapes.h"
#include "platform/gdi/syscolor.h"
#include "platform/user/focus.h"
#include "platform/user/input.h"
#include "platform/user/message.h"
#include "platform/user/notify.h"
#include "platform/user/paint.h"
#include "platform/user/scrollbar.h"
#include "platform/user/surface.h"
#include "platform/user/timer.h"
#include "platform/user/window.h"
#include "platform/user/windowpos.h"
#include "tests/support/golden.h"

namespace {

using gk::user::InjectKey;
using gk::user::InjectMouseButtonAt;
using gk::user::InjectMouseMove;
using gk::user::MouseButton;
using gk::user::PumpUntilIdle;

// What the parent windows have heard, oldest first. ParentProc appends, Take empties it between
// checks, and TearDown clears whatever is left so that nothing reaches the next test.
std::vector<std::string> g_log;
// While true, ParentProc answers UDN_DELTAPOS with 1, which tells the up-down control to drop the
// step it proposes.
bool g_refuseDelta = false;

std::string Str(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

// A scroll entry reads "v" or "h", the scroll code, then the high word of wParam. The codes are
// the Win32 ones: 0 and 1 a line back and forward, 3 a page forward, 4 thumb position, 5 thumb
// track, 6 and 7 the two ends, 8 end of scroll. lParam is not logged, so an entry does not tell
// which control sent it.
LRESULT CALLBACK ParentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_VSCROLL:
    case WM_HSCROLL:
      // The position has only 16 bits here, so the tests mask what they expect with 0xFFFF: 70001
      // is logged as 4465.
      g_log.push_back(std::string(message == WM_VSCROLL ? "v " : "h ") + std::to_string(LOWORD(wParam)) + " " +
                      std::to_string(HIWORD(wParam)));
      return 0;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (header->code == UDN_DELTAPOS) {
        const auto* nm = reinterpret_cast<const NMUPDOWN*>(lParam);
        // iPos is the position before the step, so one step up from 70000 logs "delta 70000 1".
        g_log.push_back("delta " + std::to_string(nm->iPos) + " " + std::to_string(nm->iDelta));
        return g_refuseDelta ? 1 : 0;
      }
      g_log.push_back(header->code == NM_RELEASEDCAPTURE ? "released" : "notify");
      return 0;
    }
    default: break;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

// A stand-in for an edit field: a white box that keeps its text.
LRESULT CALLBACK BoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // The text stays with DefWindowProc and is not drawn, so the pictures do not show a buddy's
  // number. BeginPaint also validates the window; without it WM_PAINT would keep coming.
  if (message == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT r;
    GetClientRect(hwnd, &r);
    FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW));
    FrameRect(dc, &r, GetSysColorBrush(COLOR_3DSHADOW));
    EndPaint(hwnd, &ps);
    return 0;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

class RangeControlTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    gk::controls::RegisterScrollBarClass();
    gk::controls::RegisterUpDownClass();
    gk::controls::RegisterTrackbarClass();
    WNDCLASSA wc{};
    wc.lpfnWndProc = ParentProc;
    wc.lpszClassName = "GkRangeParent";
    // A system colour used as a class background is passed as its index plus one, which keeps
    // index 0 apart from a null brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_3DFACE + 1);
    RegisterClass(&wc);
    wc.lpfnWndProc = BoxProc;
    wc.lpszClassName = "GkRangeBox";
    RegisterClass(&wc);
  }
  void SetUp() override {
    gk::user::SetTestClock(0);
    g_refuseDelta = false;
    // A popup at 0,0 without border or caption: a child's coordinates in it are screen points too,
    // so the tests can inject the mouse at the child's own position plus an offset.
    parent_ = CreateWindowEx(0, "GkRangeParent", "", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr,
                             nullptr, nullptr);
    PumpUntilIdle();
  }
  void TearDown() override {
    DestroyWindow(parent_);
    PumpUntilIdle();
    gk::user::UseRealClock();
    // Cleared last, because destroying the window and pumping can still add entries.
    g_log.clear();
  }
  HWND Child(const char* cls, DWORD style, int x, int y, int w, int h, int id = 5) {
    // For a WS_CHILD window the menu argument carries the child id.
    HWND hwnd = CreateWindowEx(0, cls, "", WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent_,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    EXPECT_NE(hwnd, nullptr);
    PumpUntilIdle();
    return hwnd;
  }
  static void Press(POINT pt, bool down) {
    InjectMouseButtonAt(MouseButton::kLeft, down, pt);
    PumpUntilIdle();
  }
  static void Click(POINT pt) {
    Press(pt, true);
    Press(pt, false);
    gk::user::AdvanceTestClock(1000);  // no double-click with the next one
    PumpUntilIdle();
  }
  // Down and up are both injected before the pump, so a key's scroll code and its end of scroll
  // land in the log together.
  static void Key(UINT vk) {
    InjectKey(vk, true);
    InjectKey(vk, false);
    PumpUntilIdle();
  }
  static void Wait(uint64_t ms) {
    gk::user::AdvanceTestClock(ms);
    PumpUntilIdle();
  }
  // Swapping leaves g_log empty, so each check sees only what was heard since the previous Take.
  static std::vector<std::string> Take() {
    std::vector<std::string> taken;
    taken.swap(g_log);
    return taken;
  }
  HWND parent_ = nullptr;
};

using Log = std::vector<std::string>;

TEST_F(RangeControlTest, ScrollBarControlSendsToItsParentAndTracksWideRanges) {
  HWND bar = Child(WC_SCROLLBAR, SBS_VERT, 10, 10, 17, 100);
  int lo = -1, hi = -1;
  // Starting from -1 shows that the call really writes both ends of a new control's empty range.
  GetScrollRange(bar, SB_CTL, &lo, &hi);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 0);
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_POS, 0, 100000, 0, 0, 0};
  SetScrollInfo(bar, SB_CTL, &si, TRUE);
  Take();

  // The bar covers y 10 to 110 and its arrows are 17 pixels high, so y 105 is on the lower one.
  Click({18, 105});  // the down arrow
  EXPECT_EQ(Take(), (Log{"v 1 0", "v 8 0"}));
  // The channel's 66 pixels hold a 17-pixel thumb: 49 pixels of room.
  Press({18, 35}, true);
  InjectMouseMove({18, 35 + 33});
  Press({18, 35 + 33}, false);
  // Adding 24, half of 49 rounded down, rounds to the nearest position: 33 pixels give 67347,
  // logged as 1811 in 16 bits.
  const int pos = (33 * 100000 + 24) / 49;
  EXPECT_EQ(Take(), (Log{"v 5 " + std::to_string(pos & 0xFFFF), "v 4 " + std::to_string(pos & 0xFFFF), "v 8 0"}));
  // The control leaves moving to its parent.
  EXPECT_EQ(GetScrollPos(bar, SB_CTL), 0);
  // The test plays the parent's part and stores the position. SIF_ALL then reads it back in full,
  // beyond what the 16-bit message could carry.
  SetScrollPos(bar, SB_CTL, pos, TRUE);
  si.fMask = SIF_ALL;
  GetScrollInfo(bar, SB_CTL, &si);
  EXPECT_EQ(si.nPos, pos);
  EXPECT_EQ(si.nTrackPos, pos);

  // Keys with the focus; SB_ENDSCROLL when the key goes up.
  SetFocus(bar);
  // The position is now 67347, yet line, page and end codes still carry 0: only the thumb codes
  // bring a position.
  Key(VK_DOWN);
  Key(VK_HOME);
  Key(VK_NEXT);
  EXPECT_EQ(Take(), (Log{"v 1 0", "v 8 0", "v 6 0", "v 8 0", "v 3 0", "v 8 0"}));
  // Disabled arrows do nothing.
  EXPECT_TRUE(EnableScrollBar(bar, SB_CTL, ESB_DISABLE_DOWN));
  Click({18, 105});
  EXPECT_TRUE(Take().empty());
}

TEST_F(RangeControlTest, TrackbarDragPageAndKeys) {
  HWND track = Child(TRACKBAR_CLASS, TBS_AUTOTICKS, 10, 10, 200, 30);
  EXPECT_EQ(SendMessage(track, TBM_GETRANGEMAX, 0, 0), 100);
  EXPECT_EQ(SendMessage(track, TBM_GETPAGESIZE, 0, 0), 20);
  SendMessage(track, TBM_SETRANGEMIN, FALSE, 0);
  SendMessage(track, TBM_SETRANGEMAX, TRUE, 200000);
  SendMessage(track, TBM_SETPAGESIZE, 0, 50000);
  // Past the maximum, so the position is held at 200000.
  SendMessage(track, TBM_SETPOS, TRUE, 300000);
  EXPECT_EQ(SendMessage(track, TBM_GETPOS, 0, 0), 200000);
  SendMessage(track, TBM_SETPOS, TRUE, 0);
  RECT thumb;
  SendMessage(track, TBM_SETTHUMBLENGTH, 10, 0);  // only with TBS_FIXEDLENGTH
  EXPECT_EQ(SendMessage(track, TBM_GETTHUMBLENGTH, 0, 0), 20);
  SendMessage(track, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
  // The thumb is 11 pixels wide and starts 8 in, which puts its middle at x 13. With 8 pixels kept
  // at both ends, 200 - 16 - 11 leaves the 173 pixels of travel used below.
  EXPECT_EQ(Str(thumb), "8,3,19,23");

  // Dragged by 50 of 173 pixels: every new position, then the end and the release.
  Press({10 + 13, 20}, true);
  InjectMouseMove({10 + 13 + 25, 20});
  InjectMouseMove({10 + 13 + 50, 20});
  Press({10 + 13 + 50, 20}, false);
  // Adding 86 rounds to the nearest position: 25 pixels give 28902 and 50 give 57803.
  const int half = (25 * 200000 + 86) / 173, pos = (50 * 200000 + 86) / 173;
  EXPECT_EQ(Take(), (Log{"h 5 " + std::to_string(half & 0xFFFF), "h 5 " + std::to_string(pos & 0xFFFF),
                         "h 4 " + std::to_string(pos & 0xFFFF), "h 8 0", "released"}));
  // Unlike the scroll bar control, the trackbar moves itself without waiting for its parent.
  EXPECT_EQ(SendMessage(track, TBM_GETPOS, 0, 0), pos);

  // Held in the channel right of the thumb: a page at once, more on the clock until
  // the thumb comes to the cursor (x 150 in the control: position 164...).
  Press({10 + 150, 20}, true);
  Wait(gk::user::kFirstRepeatDelay);
  // Ten more intervals bring just one more page. From 57803 the pages lead to 107803 and 157803,
  // where the thumb spans about x 144 to 155 and covers the cursor at 150.
  for (int i = 0; i < 10; ++i) Wait(gk::user::kRepeatInterval);
  Press({10 + 150, 20}, false);
  EXPECT_EQ(Take(), (Log{"h 3 0", "h 3 0", "h 8 0", "released"}));
  EXPECT_EQ(SendMessage(track, TBM_GETPOS, 0, 0), pos + 100000);

  // Keys: Home and End reach the ends, arrows move a line.
  Key(VK_HOME);
  Key(VK_RIGHT);
  Key(VK_END);
  Key(VK_LEFT);
  EXPECT_EQ(Take(), (Log{"h 6 0", "h 8 0", "h 1 0", "h 8 0", "h 7 0", "h 8 0", "h 0 0", "h 8 0"}));
  EXPECT_EQ(SendMessage(track, TBM_GETPOS, 0, 0), 199999);

  // A vertical one speaks WM_VSCROLL, the minimum at the top.
  HWND vertical = Child(TRACKBAR_CLASS, TBS_VERT | TBS_NOTICKS, 250, 10, 30, 120, 6);
  // Below the thumb, which rests at the top, so one default page of 20 is added.
  Click({265, 10 + 110});
  EXPECT_EQ(Take(), (Log{"v 3 0", "v 8 0", "released"}));
  EXPECT_EQ(SendMessage(vertical, TBM_GETPOS, 0, 0), 20);
}

TEST_F(RangeControlTest, UpDownAsksMovesAndAccelerates) {
  HWND box = Child("GkRangeBox", 0, 10, 100, 60, 20, 7);
  // UDS_AUTOBUDDY takes the sibling created just before, so the box has to come first.
  // UDS_ALIGNRIGHT then cuts the control's 16 pixels from the box's right side: 10 to 70 becomes
  // 10 to 54.
  HWND spin = Child(UPDOWN_CLASS, UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_AUTOBUDDY | UDS_ARROWKEYS, 0, 0, 16, 20, 8);
  EXPECT_EQ(reinterpret_cast<HWND>(SendMessage(spin, UDM_GETBUDDY, 0, 0)), box);
  RECT r;
  GetWindowRect(spin, &r);
  EXPECT_EQ(Str(r), "54,100,70,120");
  GetWindowRect(box, &r);
  EXPECT_EQ(Str(r), "10,100,54,120");

  SendMessage(spin, UDM_SETRANGE32, 0, 100000);
  SendMessage(spin, UDM_SETPOS32, 0, 70000);
  char text[32];
  GetWindowText(box, text, sizeof text);
  EXPECT_STREQ(text, "70000");
  Take();
  Click({62, 105});  // up
  EXPECT_EQ(Take(), (Log{"delta 70000 1", "v 4 " + std::to_string(70001 & 0xFFFF), "v 8 " + std::to_string(70001 & 0xFFFF)}));
  // The buddy's text counts: typed in, it is where the next step starts.
  SetWindowText(box, "500");
  Click({62, 115});  // down
  EXPECT_EQ(SendMessage(spin, UDM_GETPOS32, 0, 0), 499);
  // Refused by the parent: nothing moves.
  g_refuseDelta = true;
  Click({62, 105});
  EXPECT_EQ(SendMessage(spin, UDM_GETPOS32, 0, 0), 499);
  g_refuseDelta = false;
  // Drops the entries of the last two clicks, so that the held press starts with an empty log.
  Take();

  // Held: repeats on the clock, the step growing after 2 and 5 seconds.
  Press({62, 105}, true);
  Wait(gk::controls::kUpDownFirstDelay);
  Wait(2000 - gk::controls::kUpDownFirstDelay);
  Wait(gk::controls::kUpDownInterval);
  Press({62, 105}, false);
  const Log log = Take();
  // An ASSERT, since the index size() - 3 below would wrap around on a shorter log.
  ASSERT_GE(log.size(), 6u);
  EXPECT_EQ(log[0], "delta 499 1");
  // The last three entries are the final delta, its "v 4" and the "v 8" of the release. That delta
  // holds the position before the step, hence the final position less 5.
  EXPECT_EQ(log[log.size() - 3], "delta " + std::to_string(SendMessage(spin, UDM_GETPOS32, 0, 0) - 5) + " 5");
  EXPECT_EQ(log.back().substr(0, 4), "v 8 ");

  // Arrow keys in the buddy press the arrows.
  SetFocus(box);
  // Read back instead of written as a number, because it depends on how many repeats the delay
  // constants allowed.
  const int before = static_cast<int>(SendMessage(spin, UDM_GETPOS32, 0, 0));
  Key(VK_UP);
  EXPECT_EQ(SendMessage(spin, UDM_GETPOS32, 0, 0), before + 1);
  EXPECT_EQ(Take().back(), "v 8 " + std::to_string((before + 1) & 0xFFFF));

  // 16-bit range messages; wrapping past the end; the old default of 100 to 0.
  SendMessage(spin, UDM_SETRANGE, 0, MAKELPARAM(10, 0));
  EXPECT_EQ(SendMessage(spin, UDM_GETRANGE, 0, 0), MAKELONG(10, 0));
  SendMessage(spin, UDM_SETPOS, 0, MAKELPARAM(10, 0));
  // Already at the upper end and without UDS_WRAP, so the click leaves it at 10. Once the style is
  // added, the same click goes round to 0.
  Click({62, 105});
  EXPECT_EQ(SendMessage(spin, UDM_GETPOS, 0, 0), MAKELONG(10, 0));
  SetWindowLong(spin, GWL_STYLE, GetWindowLong(spin, GWL_STYLE) | UDS_WRAP);
  Click({62, 105});
  EXPECT_EQ(SendMessage(spin, UDM_GETPOS, 0, 0), MAKELONG(0, 0));

  // No buddy and no range set, so the defaults show: lower end 100, upper end 0. With the ends
  // reversed, stepping up counts down, from 50 to 49.
  HWND alone = Child(UPDOWN_CLASS, 0, 200, 10, 16, 30, 9);
  int lo = 0, hi = 0;
  SendMessage(alone, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lo), reinterpret_cast<LPARAM>(&hi));
  EXPECT_EQ(lo, 100);
  EXPECT_EQ(hi, 0);
  SendMessage(alone, UDM_SETPOS32, 0, 50);
  Take();
  Click({208, 12});  // up: toward the upper end, 0
  EXPECT_EQ(Take(), (Log{"delta 50 -1", "v 4 49", "v 8 49"}));
}

TEST_F(RangeControlTest, PicturesInBothLooks) {
  struct Look {
    const char* classic;
    const char* golden;
  };
  const Look looks[] = {{"0", "golden/controls/range_flat.png"}, {"1", "golden/controls/range_classic.png"}};
  for (const Look& look : looks) {
    // Set before the panel and its controls exist, so that they are created and painted in this
    // look.
    gk::gdi::SetActiveLook(std::string(look.classic) == "1" ? gk::gdi::Look::kClassic : gk::gdi::Look::kFlat);
    // Created after parent_ and at the same corner, so it lies on top and receives the injected
    // press.
    HWND panel = CreateWindowEx(0, "GkRangeParent", "", WS_POPUP | WS_VISIBLE, 0, 0, 240, 130, nullptr, nullptr,
                                nullptr, nullptr);
    auto make = [panel](const char* cls, DWORD style, int x, int y, int w, int h) {
      return CreateWindowEx(0, cls, "", WS_CHILD | WS_VISIBLE | style, x, y, w, h, panel, nullptr, nullptr, nullptr);
    };
    HWND hbar = make(WC_SCROLLBAR, SBS_HORZ, 8, 8, 150, 17);
    SCROLLINFO si{sizeof si, SIF_ALL, 0, 99, 30, 35, 0};
    SetScrollInfo(hbar, SB_CTL, &si, TRUE);
    HWND vbar = make(WC_SCROLLBAR, SBS_VERT, 215, 8, 17, 114);
    SetScrollInfo(vbar, SB_CTL, &si, TRUE);
    make(WC_SCROLLBAR, SBS_SIZEBOX | SBS_SIZEGRIP, 190, 105, 17, 17);
    HWND track = make(TRACKBAR_CLASS, TBS_AUTOTICKS, 8, 32, 150, 30);
    SendMessage(track, TBM_SETRANGE, TRUE, MAKELPARAM(0, 10));
    SendMessage(track, TBM_SETPOS, TRUE, 3);
    HWND vtrack = make(TRACKBAR_CLASS, TBS_VERT | TBS_BOTH | TBS_AUTOTICKS, 165, 8, 40, 90);
    SendMessage(vtrack, TBM_SETRANGE, TRUE, MAKELPARAM(0, 4));
    SendMessage(vtrack, TBM_SETPOS, TRUE, 1);
    make("GkRangeBox", 0, 8, 72, 60, 21);
    // It joins the box made just before, which decides its place; the 0, 0 given here does not.
    HWND spin = make(UPDOWN_CLASS, UDS_AUTOBUDDY | UDS_ALIGNRIGHT | UDS_SETBUDDYINT, 0, 0, 16, 21);
    SendMessage(spin, UDM_SETRANGE32, 0, 9);
    make(UPDOWN_CLASS, UDS_HORZ, 90, 72, 32, 16);
    PumpUntilIdle();
    // The horizontal trackbar's thumb held down.
    Press({8 + 8 + 5 + 40, 32 + 10}, true);
    EXPECT_TRUE(gk::test::MatchesGolden(gk::user::GetWindowSurface(panel), look.golden));
    // Released only after the comparison, since the picture shows the pressed thumb, and before
    // the panel goes, so no button stays down for the next round.
    Press({8 + 8 + 5 + 40, 32 + 10}, false);
    DestroyWindow(panel);
  }
  // The look outlives the test's windows, so the configured one is put back for the tests that
  // follow.
  gk::gdi::SetActiveLook(gk::gdi::LookFromSettings());
}

}  // namespace
