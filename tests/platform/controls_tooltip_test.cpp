/*
 * Checks when a tooltip shows and hides, where it stands and what text it carries. The fixture
 * builds a parent, a child window as the tool and the tip, and each test registers a tool of one
 * of three sorts: a window watched by the tip itself, a tracked tip placed by messages, or a
 * rectangle fed with relayed mouse messages. Delays run on a test clock, so Wait moves time
 * forward and then lets the due timers run. Text may be fixed or fetched from the parent, which
 * onNotify_ answers.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/gdi/look.h"
#include "platform/controls/tooltip.h"
#include "platform/user/paint.h"
#include "platform/user/screen.h"
#include "platform/user/surface.h"
#include "platform/user/windowtree.h"
#include "tests/platform/controls_parent.h"
#include "tests/support/golden.h"

namespace {

class TooltipTest : public gk::test::ControlParentTest {
 protected:
  // The tool is a child at 20, 20 of the parent at 100, 100. The tip exists without any tool until
  // a test calls one of the Add methods or sends TTM_ADDTOOL itself.
  void SetUp() override {
    ControlParentTest::SetUp();
    gk::controls::RegisterTooltipClass();
    parent_ = MakeParent(100, 100, 300, 200);
    tool_ = CreateWindowEx(0, kParentClass, "tool", WS_CHILD | WS_VISIBLE, 20, 20, 100, 50, parent_, nullptr,
                           nullptr, nullptr);
    tip_ = CreateWindowEx(0, TOOLTIPS_CLASS, nullptr, TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                          CW_USEDEFAULT, parent_, nullptr, nullptr, nullptr);
    ASSERT_NE(tip_, nullptr);
    // The tip is owned by parent_, and destroying an owner takes its owned windows with it, so the
    // tip goes in front of its owner in the list.
    made_.insert(made_.begin(), tip_);
    EXPECT_TRUE(GetWindowLongPtr(tip_, GWL_EXSTYLE) & WS_EX_TOPMOST);
    onNotify_ = [this](NMHDR* header) -> LRESULT {
      if (header->code == TTN_GETDISPINFO) {
        auto* info = reinterpret_cast<NMTTDISPINFOA*>(header);
        // The tool was added with its window handle as the id, so the request must carry that
        // handle.
        EXPECT_EQ(header->idFrom, reinterpret_cast<UINT_PTR>(tool_));
        std::strcpy(info->szText, "Подсказка");
      }
      return 0;
    };
  }
  // With TTF_IDISHWND the id is the tool's window, and TTF_SUBCLASS lets the tip see that window's
  // mouse messages without relaying. The callback text makes the tip ask parent_ with
  // TTN_GETDISPINFO, so the handler set in SetUp is needed.
  void AddWindowTool() {
    TOOLINFOA info{};
    info.cbSize = sizeof info;
    info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    info.hwnd = parent_;
    info.uId = reinterpret_cast<UINT_PTR>(tool_);
    info.lpszText = LPSTR_TEXTCALLBACK;
    ASSERT_TRUE(SendMessage(tip_, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&info)));
  }
  // Such a tip ignores the cursor and the delays: TTM_TRACKACTIVATE shows and hides it, and
  // TTF_ABSOLUTE puts it exactly at the point given. The pair of parent_ and id 7 names the tool
  // in later messages.
  void AddTrackTool() {
    TOOLINFOA info{};
    info.cbSize = sizeof info;
    info.uFlags = TTF_TRACK | TTF_ABSOLUTE;
    info.hwnd = parent_;
    info.uId = 7;
    info.lpszText = const_cast<char*>("Трек");
    ASSERT_TRUE(SendMessage(tip_, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&info)));
  }
  // Nothing really sleeps. The pump after the clock step is what delivers the timers that have
  // become due.
  void Wait(uint64_t ms) {
    gk::user::AdvanceTestClock(ms);
    gk::user::PumpUntilIdle();
  }
  // Takes screen coordinates, unlike ClickAt, which takes client ones.
  static void MoveTo(POINT pt) {
    gk::user::InjectMouseMove(pt);
    gk::user::PumpUntilIdle();
  }
  RECT TipRect() const {
    RECT r{};
    GetWindowRect(tip_, &r);
    return r;
  }
  int Count(UINT code) const { return static_cast<int>(std::count(codes_.begin(), codes_.end(), code)); }
  HWND parent_ = nullptr, tool_ = nullptr, tip_ = nullptr;
};

TEST_F(TooltipTest, AppearsAfterTheInitialDelayBelowTheCursorAndHidesOnLeave) {
  AddWindowTool();
  SendMessage(tip_, TTM_SETDELAYTIME, TTDT_INITIAL, 300);
  MoveTo(POINT{150, 150});  // inside the tool (screen 120..220, 120..170)
  MoveTo(POINT{152, 151});
  // The clock stands still during the moves, so 290 ms is short of the 300 ms delay and the next
  // 20 ms take it to 310.
  Wait(290);
  EXPECT_FALSE(IsWindowVisible(tip_));
  Wait(20);
  ASSERT_TRUE(IsWindowVisible(tip_));
  EXPECT_EQ(Count(TTN_SHOW), 1);
  const RECT r = TipRect();
  // The place comes from the last cursor position, 152, 151, not from where the cursor entered the
  // tool.
  EXPECT_EQ(r.left, 152);
  EXPECT_EQ(r.top, 151 + gk::controls::kTipBelowCursor);
  EXPECT_GT(r.right - r.left, 40);

  // Leaving the tool hides it and tells the tool's window.
  MoveTo(POINT{350, 250});
  Wait(200);
  EXPECT_FALSE(IsWindowVisible(tip_));
  EXPECT_EQ(Count(TTN_POP), 1);

  // The auto-pop delay hides a tip the cursor rests on; a click hides it too.
  SendMessage(tip_, TTM_SETDELAYTIME, TTDT_AUTOPOP, 1000);
  MoveTo(POINT{160, 140});
  Wait(310);
  ASSERT_TRUE(IsWindowVisible(tip_));
  Wait(1000);
  EXPECT_FALSE(IsWindowVisible(tip_));
  // TTM_POPUP shows the tip at once, with no delay to wait for.
  SendMessage(tip_, TTM_POPUP, 0, 0);
  EXPECT_TRUE(IsWindowVisible(tip_));
  // Client point 40, 20 is screen point 160, 140, where the cursor already rests, so it is the
  // button and not a movement that hides the tip.
  ClickAt(tool_, POINT{40, 20});
  EXPECT_FALSE(IsWindowVisible(tip_));

  // Deactivated, it shows nothing.
  SendMessage(tip_, TTM_ACTIVATE, FALSE, 0);
  // The cursor leaves and enters again, so that the tool would get a fresh chance to show its tip;
  // the wait is far longer than the initial delay.
  MoveTo(POINT{350, 250});
  MoveTo(POINT{150, 150});
  Wait(1000);
  EXPECT_FALSE(IsWindowVisible(tip_));
}

TEST_F(TooltipTest, ATrackingTipFollowsTrackPositionAndStaysOnTheWorkArea) {
  AddTrackTool();
  TOOLINFOA info{};
  info.cbSize = sizeof info;
  info.hwnd = parent_;
  info.uId = 7;
  // The position is given before the tip is shown, so it must appear there at once.
  SendMessage(tip_, TTM_TRACKPOSITION, 0, MAKELPARAM(50, 60));
  SendMessage(tip_, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&info));
  ASSERT_TRUE(IsWindowVisible(tip_));
  EXPECT_EQ(TipRect().left, 50);
  EXPECT_EQ(TipRect().top, 60);
  SendMessage(tip_, TTM_TRACKPOSITION, 0, MAKELPARAM(400, 300));
  EXPECT_EQ(TipRect().left, 400);
  EXPECT_EQ(TipRect().top, 300);

  RECT work{};
  SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
  // Placed here, the tip would stick out on both sides. It is pushed back until its right and
  // bottom edges meet those of the work area.
  SendMessage(tip_, TTM_TRACKPOSITION, 0, MAKELPARAM(work.right - 5, work.bottom - 3));
  const RECT r = TipRect();
  EXPECT_EQ(r.right, work.right);
  EXPECT_EQ(r.bottom, work.bottom);

  // Text changes and what GETTOOLINFO answers.
  info.lpszText = const_cast<char*>("Другой текст подсказки");
  SendMessage(tip_, TTM_UPDATETIPTEXT, 0, reinterpret_cast<LPARAM>(&info));
  // The new text is longer than the one measured in r, so the visible tip must have been sized
  // again.
  EXPECT_GT(TipRect().right - TipRect().left, r.right - r.left);
  char text[80] = {0};
  TOOLINFOA got{};
  got.cbSize = sizeof got;
  got.hwnd = parent_;
  got.uId = 7;
  // The caller supplies the buffer. The text needs 43 bytes in UTF-8 with its end mark, well
  // within the 80.
  got.lpszText = text;
  ASSERT_TRUE(SendMessage(tip_, TTM_GETTOOLINFO, 0, reinterpret_cast<LPARAM>(&got)));
  EXPECT_STREQ(text, "Другой текст подсказки");
  EXPECT_EQ(got.uFlags, TTF_TRACK | TTF_ABSOLUTE);
  // The parent is right but no tool has this id, so the query fails.
  got.uId = 8;
  EXPECT_FALSE(SendMessage(tip_, TTM_GETTOOLINFO, 0, reinterpret_cast<LPARAM>(&got)));

  SendMessage(tip_, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&info));
  EXPECT_FALSE(IsWindowVisible(tip_));
  SendMessage(tip_, TTM_DELTOOL, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(SendMessage(tip_, TTM_GETTOOLCOUNT, 0, 0), 0);
}

// The tool is a rectangle in the client coordinates of parent_, added without TTF_SUBCLASS, so the
// tip learns of the mouse only from relay.
TEST_F(TooltipTest, RelayedMessagesAndToolRectangles) {
  TOOLINFOA info{};
  info.cbSize = sizeof info;
  info.hwnd = parent_;
  info.uId = 3;
  info.rect = RECT{150, 20, 250, 60};
  info.lpszText = const_cast<char*>("Прямоугольник");
  SendMessage(tip_, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&info));
  // Sets the delays together; the initial one becomes the value itself, so waiting 200 ms is just
  // enough.
  SendMessage(tip_, TTM_SETDELAYTIME, TTDT_AUTOMATIC, 200);
  auto relay = [&](int x, int y) {
    MSG msg{parent_, WM_MOUSEMOVE, 0, MAKELPARAM(x, y), 0, {0, 0}};
    SendMessage(tip_, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&msg));
  };
  // The cursor is really moved to the point that is relayed, client 160, 30 being screen 260, 130,
  // so both sources agree.
  gk::user::InjectMouseMove(POINT{100 + 160, 100 + 30});
  relay(160, 30);
  Wait(200);
  EXPECT_TRUE(IsWindowVisible(tip_));
  // Moved away from the rectangle: the tool's rectangle moves with NEWTOOLRECT.
  info.rect = RECT{0, 100, 50, 150};
  SendMessage(tip_, TTM_NEWTOOLRECT, 0, reinterpret_cast<LPARAM>(&info));
  // The same point as before, which the moved rectangle no longer holds, so the message hides the
  // tip.
  relay(160, 30);
  EXPECT_FALSE(IsWindowVisible(tip_));
  gk::user::InjectMouseMove(POINT{100 + 10, 100 + 110});
  relay(10, 110);
  Wait(200);
  EXPECT_TRUE(IsWindowVisible(tip_));
  SendMessage(tip_, TTM_POP, 0, 0);
  EXPECT_FALSE(IsWindowVisible(tip_));
}

// A tracked tip needs neither cursor nor delay. Only the tip's own surface is compared, so its
// place on the screen does not matter, and it is hidden between rounds so that each look starts
// with a fresh showing.
TEST_F(TooltipTest, PicturesOfBothLooks) {
  AddTrackTool();
  TOOLINFOA info{};
  info.cbSize = sizeof info;
  info.hwnd = parent_;
  info.uId = 7;
  for (const char* look : {"0", "1"}) {
    gk::gdi::SetActiveLook(std::string(look) == "1" ? gk::gdi::Look::kClassic : gk::gdi::Look::kFlat);
    SendMessage(tip_, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&info));
    gk::user::PumpUntilIdle();
    EXPECT_TRUE(gk::test::MatchesGolden(gk::user::GetWindowSurface(tip_),
                                        std::string("controls/tooltip-") + (look[0] == '1' ? "classic" : "flat") +
                                            ".png"));
    SendMessage(tip_, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&info));
  }
}

}  // namespace
