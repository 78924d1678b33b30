// The progress bar: its range, position and steps, and its pictures in both looks
// (tests/data/controls/, see the README there), the marquee running on the test clock.
#include <gtest/gtest.h>

#include "platform/controls/progress.h"
#include "platform/user/input.h"
#include "platform/user/timer.h"
#include "tests/platform/control_host.h"
#include "tests/support/golden.h"

namespace {

using gk::test::ControlHost;

TEST(Progress, RangePositionAndSteps) {
  ControlHost host;
  HWND bar = host.Add(PROGRESS_CLASS, "", 0, 0, 0, 100, 14);
  PBRANGE range{};
  // The answer is the low limit, since wParam is TRUE, while the structure receives both limits.
  EXPECT_EQ(SendMessage(bar, PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(&range)), 0);
  EXPECT_EQ(range.iHigh, 100);
  EXPECT_EQ(SendMessage(bar, PBM_GETSTEP, 0, 0), 10);
  EXPECT_EQ(SendMessage(bar, PBM_SETPOS, 40, 0), 0);
  // PBM_SETPOS answers the position it replaces, here 40, so the clamping of 250 to 100 shows only
  // in the next read.
  EXPECT_EQ(SendMessage(bar, PBM_SETPOS, 250, 0), 40);
  EXPECT_EQ(SendMessage(bar, PBM_GETPOS, 0, 0), 100);  // kept inside the range
  EXPECT_EQ(SendMessage(bar, PBM_DELTAPOS, static_cast<WPARAM>(-30), 0), 100);
  EXPECT_EQ(SendMessage(bar, PBM_GETPOS, 0, 0), 70);
  EXPECT_EQ(SendMessage(bar, PBM_SETSTEP, 20, 0), 10);
  EXPECT_EQ(SendMessage(bar, PBM_STEPIT, 0, 0), 70);
  // The step takes 90 to 110, which is 10 past the end, and the excess counts from the start,
  // giving 10 and not 0.
  EXPECT_EQ(SendMessage(bar, PBM_STEPIT, 0, 0), 90);
  EXPECT_EQ(SendMessage(bar, PBM_GETPOS, 0, 0), 10);  // past the end: from the start again
  // The 16-bit range answers the old one; the new one pulls the position in.
  EXPECT_EQ(SendMessage(bar, PBM_SETRANGE, 0, MAKELPARAM(20, 50)), MAKELONG(0, 100));
  // The position was 10, below the new low limit of 20.
  EXPECT_EQ(SendMessage(bar, PBM_GETPOS, 0, 0), 20);
  SendMessage(bar, PBM_SETRANGE32, static_cast<WPARAM>(-100000), 100000);
  // These limits do not fit in 16 bits, so they show that PBM_SETRANGE32 keeps full values. No
  // structure is passed, and wParam picks the limit to answer.
  EXPECT_EQ(SendMessage(bar, PBM_GETRANGE, TRUE, 0), -100000);
  EXPECT_EQ(SendMessage(bar, PBM_GETRANGE, FALSE, 0), 100000);
  SendMessage(bar, PBM_SETPOS, static_cast<WPARAM>(-200000), 0);
  EXPECT_EQ(SendMessage(bar, PBM_GETPOS, 0, 0), -100000);
}

// The clock is set to 0 before a marquee starts, so the number of ticks, and with it the picture,
// is the same on every run.
void ProgressSheet(gk::gdi::Look look) {
  gk::test::LookScope scope(look);
  gk::user::SetTestClock(0);
  ControlHost host(330, 110);
  auto add = [&](DWORD style, int pos, int x, int y, int w, int h) {
    HWND bar = host.Add(PROGRESS_CLASS, "", style, x, y, w, h);
    SendMessage(bar, PBM_SETPOS, static_cast<WPARAM>(pos), 0);
    return bar;
  };
  add(0, 0, 5, 5, 150, 16);
  add(0, 37, 5, 26, 150, 16);
  add(0, 100, 5, 47, 150, 16);
  add(PBS_SMOOTH, 50, 5, 68, 150, 16);
  add(PBS_VERTICAL, 60, 165, 5, 18, 100);
  add(PBS_VERTICAL | PBS_SMOOTH, 25, 190, 5, 18, 100);
  HWND marquee = add(PBS_MARQUEE, 0, 5, 89, 150, 16);
  SendMessage(marquee, PBM_SETMARQUEE, TRUE, 30);
  // Ten ticks of the marquee timer.
  for (int i = 0; i < 10; ++i) {
    // Each tick is pumped on its own: a single jump of 300 ms would not deliver ten timer
    // messages, as pending ones merge.
    gk::user::AdvanceTestClock(30);
    gk::user::PumpUntilIdle();
  }
  // This bar starts after the first ten ticks and gets 15, while the earlier marquee goes on to
  // 25. Its interval of 0 asks for the default.
  HWND running = add(PBS_MARQUEE | PBS_VERTICAL, 0, 215, 5, 18, 100);
  SendMessage(running, PBM_SETMARQUEE, TRUE, 0);
  for (int i = 0; i < 15; ++i) {
    gk::user::AdvanceTestClock(30);
    gk::user::PumpUntilIdle();
  }
  gk::test::MemorySheet sheet(240, 110, GetSysColor(COLOR_BTNFACE));
  host.Render(sheet);
  EXPECT_TRUE(gk::test::MatchesGolden(sheet.surface(), std::string("controls/progress-") + gk::test::LookName(look) + ".png"));
  gk::user::UseRealClock();
}

TEST(Progress, EveryStateFlat) { ProgressSheet(gk::gdi::Look::kFlat); }
TEST(Progress, EveryStateClassic) { ProgressSheet(gk::gdi::Look::kClassic); }

}  // namespace
