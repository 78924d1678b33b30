// A window's own scroll bars: the numbers and the rules that show or hide a bar, the
// messages the mouse sends (arrows, channel, thumb, auto-repeat on the test clock,
// 32-bit track positions), and their pictures in both looks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/gdi/look.h"
#include "platform/base/rect.h"
#include "platform/user/input.h"
#include "platform/user/message.h"
#include "platform/user/paint.h"
#include "platform/user/scrollbar.h"
#include "platform/user/surface.h"
#include "platform/user/timer.h"
#include "platform/user/window.h"
#include "platform/user/windowpos.h"
#include "tests/support/golden.h"

namespace {

using gk::user::InjectMouseButtonAt;
using gk::user::InjectMouseMove;
using gk::user::MouseButton;
using gk::user::PumpUntilIdle;

std::vector<std::string> g_log;
int g_line = 1;  // how far SB_LINE* moves

std::string Str(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

const char* CodeName(WORD code) {
  static const char* const names[] = {"LINEUP", "LINEDOWN", "PAGEUP", "PAGEDOWN", "THUMBPOSITION",
                                      "THUMBTRACK", "TOP", "BOTTOM", "ENDSCROLL"};
  return code <= SB_ENDSCROLL ? names[code] : "?";
}

// Scrolls as a scroll view does: moves the position and logs what it heard.
LRESULT CALLBACK ScrollingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_VSCROLL || message == WM_HSCROLL) {
    const int bar = message == WM_VSCROLL ? SB_VERT : SB_HORZ;
    SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
    GetScrollInfo(hwnd, bar, &si);
    const WORD code = LOWORD(wParam);
    std::string line = std::string(bar == SB_VERT ? "v " : "h ") + CodeName(code);
    if (code == SB_THUMBTRACK || code == SB_THUMBPOSITION) {
      line += " " + std::to_string(HIWORD(wParam)) + " " + std::to_string(si.nTrackPos);
    }
    g_log.push_back(line);
    int pos = si.nPos;
    switch (code) {
      case SB_LINEUP: pos -= g_line; break;
      case SB_LINEDOWN: pos += g_line; break;
      case SB_PAGEUP: pos -= static_cast<int>(si.nPage); break;
      case SB_PAGEDOWN: pos += static_cast<int>(si.nPage); break;
      case SB_THUMBTRACK: pos = si.nTrackPos; break;
      default: break;
    }
    SetScrollPos(hwnd, bar, pos, TRUE);
    return 0;
  }
  if (message == WM_SIZE) {
    g_log.push_back("size " + std::to_string(LOWORD(lParam)) + "x" + std::to_string(HIWORD(lParam)));
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

class ScrollBarTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = ScrollingProc;
    wc.lpszClassName = "GkScrollBarTest";
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    RegisterClass(&wc);
  }
  void SetUp() override {
    gk::user::SetTestClock(0);
    g_line = 1;
  }
  void TearDown() override {
    if (hwnd_ != nullptr) DestroyWindow(hwnd_);
    PumpUntilIdle();
    gk::user::UseRealClock();
    g_log.clear();
  }
  // 200 x 150 at (100, 100) with a thin border: the vertical bar is x 282..298 on the
  // screen, y 101..231, the horizontal one y 232..248.
  HWND Make(DWORD bars) {
    hwnd_ = CreateWindowEx(0, "GkScrollBarTest", "bars", WS_POPUP | WS_VISIBLE | WS_BORDER | bars, 100, 100, 200,
                           150, nullptr, nullptr, nullptr, nullptr);
    PumpUntilIdle();
    g_log.clear();
    return hwnd_;
  }
  static void Click(POINT pt) {
    InjectMouseButtonAt(MouseButton::kLeft, true, pt);
    InjectMouseButtonAt(MouseButton::kLeft, false, pt);
    PumpUntilIdle();
  }
  static void Wait(uint64_t ms) {
    gk::user::AdvanceTestClock(ms);
    PumpUntilIdle();
  }
  static void SetBar(HWND hwnd, int bar, int min, int max, UINT page, int pos) {
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, min, max, page, pos, 0};
    SetScrollInfo(hwnd, bar, &si, TRUE);
  }
  HWND hwnd_ = nullptr;
};

TEST_F(ScrollBarTest, NumbersAreLimitedByTheRangeAndThePage) {
  HWND hwnd = Make(WS_VSCROLL);
  // A window's bar starts at 0 to 100.
  int lo = -1, hi = -1;
  EXPECT_TRUE(GetScrollRange(hwnd, SB_VERT, &lo, &hi));
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 100);

  struct Case {
    int min, max;
    UINT page;
    int pos;
    int wantPos;
    UINT wantPage;
  };
  const Case cases[] = {
      {0, 999, 100, 950, 900, 100},       // the last page ends at the maximum
      {0, 999, 100, -5, 0, 100},          // never below the minimum
      {-50, 50, 0, 70, 50, 0},            // without a page the maximum itself
      {0, 9, 40, 3, 0, 10},               // a page longer than the range is cut to it
      {0, 3000000, 1000, 2500000, 2500000, 1000},  // far beyond 16 bits
  };
  for (const Case& c : cases) {
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL, c.min, c.max, c.page, c.pos, 0};
    EXPECT_EQ(SetScrollInfo(hwnd, SB_VERT, &si, FALSE), c.wantPos) << c.max;
    SCROLLINFO got{sizeof got, SIF_ALL, 0, 0, 0, 0, 0};
    ASSERT_TRUE(GetScrollInfo(hwnd, SB_VERT, &got));
    EXPECT_EQ(got.nPos, c.wantPos);
    EXPECT_EQ(got.nPage, c.wantPage);
    EXPECT_EQ(got.nTrackPos, c.wantPos);
  }
  EXPECT_EQ(SetScrollPos(hwnd, SB_VERT, 7, FALSE), 2500000);
  EXPECT_EQ(GetScrollPos(hwnd, SB_VERT), 7);
  SCROLLINFO none{sizeof none, 0, 0, 0, 0, 0, 0};
  EXPECT_FALSE(GetScrollInfo(hwnd, SB_VERT, &none));
  EXPECT_FALSE(GetScrollInfo(nullptr, SB_VERT, &none));
}

TEST_F(ScrollBarTest, ABarHidesWhenTheRangeFitsThePageAndTheClientAreaFollows) {
  HWND hwnd = Make(WS_VSCROLL);
  RECT client;
  GetClientRect(hwnd, &client);
  EXPECT_EQ(client.right, 198 - 17);

  SetBar(hwnd, SB_VERT, 0, 99, 100, 0);  // fits: the bar goes
  EXPECT_FALSE(GetWindowLong(hwnd, GWL_STYLE) & WS_VSCROLL);
  GetClientRect(hwnd, &client);
  EXPECT_EQ(client.right, 198);
  EXPECT_EQ(g_log, (std::vector<std::string>{"size 198x148"}));

  g_log.clear();
  SetBar(hwnd, SB_VERT, 0, 100, 100, 0);  // one more line than the page: back
  EXPECT_TRUE(GetWindowLong(hwnd, GWL_STYLE) & WS_VSCROLL);
  EXPECT_EQ(g_log, (std::vector<std::string>{"size 181x148"}));

  // SIF_DISABLENOSCROLL keeps a bar that is not needed, disabled: no thumb, no messages.
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_DISABLENOSCROLL, 0, 10, 50, 0, 0};
  SetScrollInfo(hwnd, SB_VERT, &si, TRUE);
  EXPECT_TRUE(GetWindowLong(hwnd, GWL_STYLE) & WS_VSCROLL);
  g_log.clear();
  Click({290, 180});
  EXPECT_TRUE(g_log.empty());

  // A range of one position, set the old way, hides the bar; ShowScrollBar brings both.
  SetScrollRange(hwnd, SB_VERT, 5, 5, TRUE);
  EXPECT_FALSE(GetWindowLong(hwnd, GWL_STYLE) & WS_VSCROLL);
  ShowScrollBar(hwnd, SB_BOTH, TRUE);
  EXPECT_EQ(GetWindowLong(hwnd, GWL_STYLE) & (WS_VSCROLL | WS_HSCROLL), WS_VSCROLL | WS_HSCROLL);
  GetClientRect(hwnd, &client);
  EXPECT_EQ(Str(client), "0,0,181,131");
  EXPECT_TRUE(EnableScrollBar(hwnd, SB_HORZ, ESB_DISABLE_BOTH));
  EXPECT_FALSE(EnableScrollBar(hwnd, SB_HORZ, ESB_DISABLE_BOTH));
}

TEST_F(ScrollBarTest, ArrowsAndChannelSendTheirCodesAndRepeatWhileHeld) {
  HWND hwnd = Make(WS_VSCROLL);
  SetBar(hwnd, SB_VERT, 0, 999, 100, 0);
  const POINT down{290, 240}, up{290, 105};
  Click(down);
  EXPECT_EQ(g_log, (std::vector<std::string>{"v LINEDOWN", "v ENDSCROLL"}));
  EXPECT_EQ(GetScrollPos(hwnd, SB_VERT), 1);

  // Held: the first repeat after the delay, then one per interval; none once the
  // cursor leaves the arrow, again when it comes back.
  g_log.clear();
  InjectMouseButtonAt(MouseButton::kLeft, true, down);
  PumpUntilIdle();
  Wait(gk::user::kFirstRepeatDelay - 1);
  EXPECT_EQ(g_log.size(), 1u);
  Wait(1);
  Wait(gk::user::kRepeatInterval);
  Wait(gk::user::kRepeatInterval);
  EXPECT_EQ(g_log.size(), 4u);
  InjectMouseMove({290, 150});
  Wait(gk::user::kRepeatInterval);
  EXPECT_EQ(g_log.size(), 4u);
  InjectMouseMove(down);
  Wait(gk::user::kRepeatInterval);
  InjectMouseButtonAt(MouseButton::kLeft, false, down);
  PumpUntilIdle();
  EXPECT_EQ(g_log, (std::vector<std::string>{"v LINEDOWN", "v LINEDOWN", "v LINEDOWN", "v LINEDOWN", "v LINEDOWN",
                                             "v ENDSCROLL"}));
  EXPECT_EQ(GetScrollPos(hwnd, SB_VERT), 6);
  EXPECT_EQ(GetCapture(), nullptr);
  Wait(1000);
  EXPECT_EQ(g_log.size(), 6u);

  // The channel pages toward the cursor and stops when the thumb reaches it.
  g_log.clear();
  Click(up);
  EXPECT_EQ(GetScrollPos(hwnd, SB_VERT), 5);
  g_log.clear();
  InjectMouseButtonAt(MouseButton::kLeft, true, {290, 160});
  PumpUntilIdle();
  for (int i = 0; i < 20; ++i) Wait(gk::user::kFirstRepeatDelay);
  InjectMouseButtonAt(MouseButton::kLeft, false, {290, 160});
  PumpUntilIdle();
  // The channel is 114 pixels (y 118..231), the thumb 11 pixels long at pos * 103 / 900;
  // the cursor 42 pixels into the channel is under the thumb at position 305.
  EXPECT_EQ(g_log, (std::vector<std::string>{"v PAGEDOWN", "v PAGEDOWN", "v PAGEDOWN", "v ENDSCROLL"}));
  EXPECT_EQ(GetScrollPos(hwnd, SB_VERT), 305);
}

TEST_F(ScrollBarTest, DraggingTheThumbTracksThirtyTwoBitPositions) {
  HWND hwnd = Make(WS_HSCROLL);
  // The horizontal bar alone: y 232..248, arrows x 101..117 and 282..298, the channel
  // between (164 pixels), a thumb of 17 pixels without a page.
  SetBar(hwnd, SB_HORZ, 0, 1000000, 0, 0);
  InjectMouseButtonAt(MouseButton::kLeft, true, {105 + 17, 240});
  PumpUntilIdle();
  EXPECT_EQ(GetCapture(), hwnd);
  InjectMouseMove({105 + 17 + 65, 240});
  PumpUntilIdle();
  InjectMouseMove({105 + 17 + 65, 241});  // no change along the bar: no message
  PumpUntilIdle();
  InjectMouseMove({500, 240});  // beyond the end: the maximum
  PumpUntilIdle();
  InjectMouseButtonAt(MouseButton::kLeft, false, {500, 240});
  PumpUntilIdle();
  // 65 of 147 pixels of room: 1000000 * 65 / 147, rounded.
  const int mid = 442177;
  const std::string midLow = std::to_string(mid & 0xFFFF), maxLow = std::to_string(1000000 & 0xFFFF);
  EXPECT_EQ(g_log, (std::vector<std::string>{"h THUMBTRACK " + midLow + " " + std::to_string(mid),
                                             "h THUMBTRACK " + maxLow + " 1000000",
                                             "h THUMBPOSITION " + maxLow + " 1000000", "h ENDSCROLL"}));
  EXPECT_EQ(GetScrollPos(hwnd, SB_HORZ), 1000000);
  SCROLLINFO si{sizeof si, SIF_TRACKPOS, 0, 0, 0, 0, 0};
  GetScrollInfo(hwnd, SB_HORZ, &si);
  EXPECT_EQ(si.nTrackPos, 1000000);
  EXPECT_EQ(GetCapture(), nullptr);

  // Losing the capture in the middle of a drag ends it there.
  SetScrollPos(hwnd, SB_HORZ, 0, TRUE);
  g_log.clear();
  gk::user::AdvanceTestClock(1000);
  InjectMouseButtonAt(MouseButton::kLeft, true, {105 + 17, 240});
  InjectMouseMove({105 + 17 + 65, 240});
  PumpUntilIdle();
  ReleaseCapture();
  EXPECT_EQ(g_log, (std::vector<std::string>{"h THUMBTRACK " + midLow + " " + std::to_string(mid),
                                             "h THUMBPOSITION " + midLow + " " + std::to_string(mid), "h ENDSCROLL"}));
  GetScrollInfo(hwnd, SB_HORZ, &si);
  EXPECT_EQ(si.nTrackPos, mid);
  InjectMouseButtonAt(MouseButton::kLeft, false, {105 + 17 + 65, 240});
  PumpUntilIdle();
  EXPECT_EQ(g_log.size(), 3u);

  // The bar hidden in the middle of a drag: the release still ends it, and the track
  // position is the position again.
  SetScrollPos(hwnd, SB_HORZ, 0, TRUE);
  g_log.clear();
  gk::user::AdvanceTestClock(1000);
  InjectMouseButtonAt(MouseButton::kLeft, true, {105 + 17, 240});
  InjectMouseMove({105 + 17 + 65, 240});
  PumpUntilIdle();
  ShowScrollBar(hwnd, SB_HORZ, FALSE);
  InjectMouseButtonAt(MouseButton::kLeft, false, {105 + 17 + 65, 240});
  PumpUntilIdle();
  EXPECT_EQ(g_log.back(), "h ENDSCROLL");
  SetScrollPos(hwnd, SB_HORZ, 5, FALSE);
  GetScrollInfo(hwnd, SB_HORZ, &si);
  EXPECT_EQ(si.nTrackPos, 5);
}

TEST_F(ScrollBarTest, PicturesInBothLooks) {
  struct Look {
    const char* classic;
    const char* golden;
  };
  const Look looks[] = {{"0", "golden/user/scrollbars_flat.png"}, {"1", "golden/user/scrollbars_classic.png"}};
  for (const Look& look : looks) {
    gk::gdi::SetActiveLook(std::string(look.classic) == "1" ? gk::gdi::Look::kClassic : gk::gdi::Look::kFlat);
    HWND hwnd = CreateWindowEx(0, "GkScrollBarTest", "bars", WS_POPUP | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_HSCROLL,
                               0, 0, 160, 120, nullptr, nullptr, nullptr, nullptr);
    SetBar(hwnd, SB_VERT, 0, 99, 25, 40);
    SetBar(hwnd, SB_HORZ, 0, 9, 0, 0);
    EnableScrollBar(hwnd, SB_HORZ, ESB_DISABLE_LTUP);
    PumpUntilIdle();
    // The upper channel held down: one page up, the thumb at 15.
    InjectMouseButtonAt(MouseButton::kLeft, true, {150, 22});
    PumpUntilIdle();
    EXPECT_TRUE(gk::test::MatchesGolden(gk::user::GetWindowSurface(hwnd), look.golden));
    InjectMouseButtonAt(MouseButton::kLeft, false, {150, 22});
    PumpUntilIdle();
    DestroyWindow(hwnd);
  }
  gk::gdi::SetActiveLook(gk::gdi::LookFromSettings());
}

}  // namespace
