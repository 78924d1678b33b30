// The zoomable picture view: zoom steps and limits, anchored zooming, fit, the wheel,
// panning, the progress strip, and its pictures.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "controls/ZoomImageView.h"
#include "platform/controls/commctrl.h"
#include "platform/afx/winapp.h"
#include "platform/display/headlesspresenter.h"
#include "platform/gdi/drawdefs.h"
#include "platform/user/cursor.h"
#include "platform/user/resimages.h"
#include "platform/user/input.h"
#include "platform/user/message.h"
#include "platform/user/timer.h"
#include "platform/user/window.h"
#include "platform/user/windowpos.h"
#include "tests/support/window_golden.h"

namespace {

using gk::user::PumpUntilIdle;

// An opaque RGB picture: a colour ramp with a dark diagonal, so scaling shows.
CRasterImage Opaque(int w, int h) {
  // Returned by value; the tests keep the picture in a variable of their own and hand the view
  // only its address.
  CRasterImage image;
  EXPECT_EQ(image.CreateRgb(w, h), 0);
  for (int y = 0; y < h; ++y) {
    BYTE* row = image.GetBits() + static_cast<ptrdiff_t>(y) * image.GetStride();
    for (int x = 0; x < w; ++x) {
      // The value x * h - y * w is 0 on the diagonal from the top left to the bottom right.
      // Allowing up to w + h either side gives a dark band of roughly one pixel each way, whatever
      // the proportions.
      const bool line = std::abs(x * h - y * w) < w + h;
      // x stays below w, so the ramp ends just under 255 and the cast to BYTE loses nothing: in a
      // 40 pixel row the last value is 255 * 39 / 40 = 248.
      row[3 * x + 0] = line ? 30 : static_cast<BYTE>(255 * x / w);
      row[3 * x + 1] = line ? 30 : static_cast<BYTE>(255 * y / h);
      row[3 * x + 2] = line ? 30 : 160;
    }
  }
  return image;
}

// An ARGB picture: a red disc fading out towards its edge, clear around it.
CRasterImage Transparent(int w, int h) {
  CRasterImage image;
  EXPECT_EQ(image.CreateArgb(w, h), 0);
  // The shorter side sets the radius, so the disc fits inside a picture that is not square.
  const double r = std::min(w, h) / 2.0;
  for (int y = 0; y < h; ++y) {
    BYTE* row = image.GetBits() + static_cast<ptrdiff_t>(y) * image.GetStride();
    for (int x = 0; x < w; ++x) {
      // Distance from the middle in units of the radius, measured from the centre of the pixel
      // (hence 0.5), so the disc is symmetrical for even sizes too.
      const double d = std::hypot(x + 0.5 - w / 2.0, y + 0.5 - h / 2.0) / r;
      row[4 * x + 0] = 40;
      row[4 * x + 1] = 40;
      row[4 * x + 2] = 220;
      // The fade is quadratic: alpha 255 in the middle, 191 at half the radius, 0 at the edge. The
      // d >= 1 branch keeps the negative values beyond the edge away from the BYTE cast. The
      // colour bytes stay the same at every alpha; they are not multiplied by it.
      row[4 * x + 3] = d >= 1 ? 0 : static_cast<BYTE>(255 * (1 - d * d));
    }
  }
  return image;
}

// Keeps each notification as a (new zoom, old zoom) pair, in the order of arrival, so tests can
// check both how often the listener was told and what it was told.
struct ZoomLog : CZoomListener {
  void OnZoomChanged(double now, double old) override { changes.push_back({now, old}); }
  std::vector<std::pair<double, double>> changes;
};

TEST(ZoomImageView, StepsLimitsAndTexts) {
  CRasterImage image = Opaque(40, 30);
  struct Step {
    double from;
    int direction;
    double to;  // equal to `from`: nothing happens and nobody is told
  };
  // Direction 0 enlarges and 1 reduces. A zoom between two steps goes to the neighbouring step on
  // that side: 0.3 becomes 1/3 or 0.25, and 9.5 becomes 10. At 10 and 0.1 there is no further
  // step.
  const Step steps[] = {
      {1.0, 0, 1.5},       {1.0, 1, 2.0 / 3}, {10.0, 0, 10.0}, {0.1, 1, 0.1},
      {0.3, 0, 1.0 / 3},   {0.3, 1, 0.25},    {9.5, 0, 10.0},  {1.5, 1, 1.0},
  };
  for (const Step& s : steps) {
    CZoomImageView view;
    ZoomLog log;
    view.SetImage(&image);
    view.SetZoom(s.from);
    // Attached only after SetZoom, so the log holds nothing but the step under test.
    view.m_pZoomListener = &log;
    view.StepZoom(s.direction);
    EXPECT_DOUBLE_EQ(view.GetZoom(), s.to) << s.from << " " << s.direction;
    EXPECT_EQ(log.changes.size(), s.to == s.from ? 0u : 1u) << s.from << " " << s.direction;
    if (!log.changes.empty()) EXPECT_EQ(log.changes[0], std::make_pair(s.to, s.from));
    // The content size is rounded per side, not truncated: at 0.25 the 40 x 30 picture becomes 10
    // x 8, since 7.5 rounds up.
    EXPECT_EQ(view.GetContentSize(), CSize(std::lround(40 * s.to), std::lround(30 * s.to)));
  }

  struct Text {
    double zoom;
    const char* text;
  };
  // The percentage is rounded to the nearest whole number, so 2/3 reads 67% while 0.66 reads 66%.
  for (const Text& t : {Text{0.66, "66%"}, Text{1.0 / 3, "33%"}, Text{2.0 / 3, "67%"}, Text{0.1, "10%"},
                        Text{10.0, "1000%"}, Text{0.25, "25%"}}) {
    EXPECT_STREQ(CZoomImageView::FormatZoomPercent(t.zoom), t.text) << t.zoom;
  }
  // Every zoom that reaches the view is clamped, so its drawing step is never 0.
  for (double z : {0.0, -3.0, 0.001, std::nan(""), 1e300}) {
    const double c = CZoomImageView::ClampZoom(z);
    // NaN fails both comparisons, so this also proves that a NaN input comes out as an ordinary
    // number.
    EXPECT_TRUE(c >= 0.1 && c <= 10.0) << z;
    CZoomImageView view;
    view.SetImage(&image);
    view.SetZoom(z);
    EXPECT_EQ(view.GetZoom(), c) << z;
  }
  // Without pixels the factor is only stored; with zooming off nothing changes at all.
  CZoomImageView empty;
  ZoomLog log;
  empty.m_pZoomListener = &log;
  empty.SetZoom(4.0);
  EXPECT_EQ(empty.GetZoom(), 4.0);
  empty.StepZoom(0);  // no picture: no step
  EXPECT_EQ(empty.GetZoom(), 4.0);
  EXPECT_TRUE(log.changes.empty());
  CZoomImageView locked;
  locked.SetImage(&image);
  locked.m_bZoomPan = false;
  locked.SetZoom(3.0);
  locked.StepZoom(0);
  // The factor is still 1.0, the one a new view starts with: neither the direct SetZoom nor the
  // step got through.
  EXPECT_EQ(locked.GetZoom(), 1.0);
}

// Previews in a top-level window on the headless presenter.
class PreviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitCommonControls();
    // From here time moves only through AdvanceTestClock, which makes the double click and
    // progress strip timings repeatable.
    gk::user::SetTestClock(1000);
    gk::user::InjectMouseMove(POINT{1270, 790});  // away from every window
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "PreviewTestParent";
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    RegisterClass(&wc);
    parent_ = CreateWindowEx(0, "PreviewTestParent", "Просмотр", WS_POPUP | WS_VISIBLE, 100, 100, 640, 420, nullptr,
                             nullptr, nullptr, nullptr);
    PumpUntilIdle();
  }
  void TearDown() override {
    // The window goes before its class, because a class cannot be unregistered while a window of
    // it exists. Destroying the parent takes the previews, its children, along.
    DestroyWindow(parent_);
    PumpUntilIdle();
    gk::user::ReleaseAllInput();
    UnregisterClass("PreviewTestParent", nullptr);
    // The test clock is shared by the process, so it is put back for the tests that follow.
    gk::user::UseRealClock();
  }
  // A preview over a placeholder static at `r` (parent client coordinates), 200 x 150
  // outside, 198 x 148 inside its border unless told otherwise.
  CPreviewWnd* Make(int id, RECT r = RECT{10, 10, 210, 160}) {
    // For a child window the menu argument carries the control id, which CreateFromDlgItem then
    // looks up.
    CreateWindowEx(0, "STATIC", "", WS_CHILD | WS_VISIBLE, r.left, r.top, r.right - r.left, r.bottom - r.top, parent_,
                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    CPreviewWnd* view = CPreviewWnd::CreateFromDlgItem(CWnd::FromHandle(parent_), id);
    EXPECT_NE(view, nullptr);
    view->m_bCenter = true;
    view->OnInitialUpdate();
    return view;
  }
  POINT ScreenOf(CWnd* view, POINT client) {
    view->ClientToScreen(&client);
    return client;
  }

  // As a fixture member it exists before SetUp creates the parent window; the picture comparison
  // reads the result from it.
  gk::display::HeadlessPresenter presenter_;
  HWND parent_ = nullptr;
};

TEST_F(PreviewTest, ThePlaceholderIsReplacedInItsPlace) {
  CPreviewWnd* view = Make(1015);
  EXPECT_EQ(view->GetDlgCtrlID(), 1015);
  EXPECT_EQ(GetDlgItem(parent_, 1015), view->GetSafeHwnd());
  EXPECT_TRUE(view->GetStyle() & WS_BORDER);
  CRect r;
  view->GetClientRect(&r);
  EXPECT_EQ(r, CRect(0, 0, 198, 148));
  // An id with no control behind it gives a null pointer instead of a new window.
  EXPECT_EQ(CPreviewWnd::CreateFromDlgItem(CWnd::FromHandle(parent_), 4242), nullptr);
}

TEST_F(PreviewTest, ZoomAboutAnAnchorKeepsThatPointAtTheCentre) {
  CPreviewWnd* view = Make(1015);
  CRasterImage image = Opaque(400, 300);
  view->SetImage(&image);
  // Half of the 198 x 148 client area.
  const POINT centre{99, 74};
  struct Case {
    double zoom;
    POINT anchor;
  };
  // For zoom 2 and anchor (50, 40): scrolled to (100, 80), the anchor lies on image point (150,
  // 120), which is (300, 240) in the enlarged content. Bringing it to the centre needs position
  // (201, 166), inside the limits of 602 and 452. The other cases also stay inside their limits,
  // so clamping does not disturb the comparison.
  for (const Case& c : {Case{2.0, {50, 40}}, Case{3.0, {150, 100}}, Case{1.5, {10, 10}}, Case{5.0, {197, 147}},
                        Case{0.8, {99, 74}}}) {
    view->SetZoom(1.0);
    // Scrolling comes after the reset to 1.0, because changing the zoom can move the position left
    // by the previous case.
    view->ScrollTo(100, 80);
    POINT before = c.anchor;
    view->ClientToImage(before);
    view->SetZoom(c.zoom, c.anchor);
    POINT after = centre;
    view->ClientToImage(after);
    // One pixel of tolerance, since positions and image points are whole numbers.
    EXPECT_NEAR(after.x, before.x, 1) << c.zoom;
    EXPECT_NEAR(after.y, before.y, 1) << c.zoom;
  }
  // At the limits: a point at the top left cannot come to the centre; the position stops at 0.
  view->SetZoom(1.0);
  view->ScrollTo(0, 0);
  // Centring this point would need position 10 - 99 = -89 on the horizontal axis.
  view->SetZoom(2.0, POINT{5, 5});
  EXPECT_EQ(view->GetPosition(), CPoint(0, 0));
  // A picture narrower than the view keeps the horizontal position at 0.
  CRasterImage tall = Opaque(60, 400);
  view->SetImage(&tall);
  // At zoom 2 the content is 120 pixels wide in a 198 pixel view, so there is nothing to scroll
  // sideways, while its 800 pixel height still scrolls.
  view->SetZoom(2.0, POINT{150, 140});
  EXPECT_EQ(view->GetPosition().x, 0);
  EXPECT_GT(view->GetPosition().y, 0);
  // No anchor: the position only keeps to its limits.
  view->ScrollTo(0, 300);
  view->SetZoom(1.0, CZoomImageView::kNoAnchor);
  // Position 300 was valid at zoom 2, where the limit is 652, but at zoom 1 the content is 400
  // high and the limit drops to 252.
  EXPECT_EQ(view->GetPosition(), CPoint(0, 400 - 148));
}

TEST_F(PreviewTest, FitForLandscapePortraitTinyAndNoRoom) {
  CPreviewWnd* view = Make(1015);
  struct Fit {
    int w, h;
    double zoom;
  };
  // The fit is the smaller of 198 / w and 148 / h, held to the zoom limits. The 2 x 2 picture
  // would need 74 and gets 10.
  for (const Fit& f : {Fit{400, 100, 198.0 / 400}, Fit{100, 400, 148.0 / 400}, Fit{2, 2, 10.0}, Fit{198, 148, 1.0}}) {
    CRasterImage image = Opaque(f.w, f.h);
    view->SetImage(&image);
    EXPECT_DOUBLE_EQ(view->GetFitZoom(), f.zoom) << f.w << "x" << f.h;
    // The picture ends with this pass of the loop and the view was given its address, so it is
    // detached first.
    view->SetImage(nullptr);
  }
  // Without a picture, or without room (a window squeezed to nothing), the zoom stays.
  view->SetZoom(2.0);
  EXPECT_EQ(view->GetFitZoom(), 2.0);
  CRasterImage image = Opaque(400, 300);
  view->SetImage(&image);
  // The border takes one pixel on each side, so a 2 x 2 window has an empty client area.
  view->MoveWindow(10, 10, 2, 2);
  EXPECT_EQ(view->GetFitZoom(), 2.0);
}

TEST_F(PreviewTest, WheelZoomsAtTheCursorAndTheLeftButtonPans) {
  CPreviewWnd* view = Make(1015);
  CRasterImage image = Opaque(400, 300);
  view->SetImage(&image);
  ZoomLog log;
  view->m_pZoomListener = &log;
  const POINT over = ScreenOf(view, POINT{120, 90});
  gk::user::InjectMouseMove(over);
  gk::user::InjectWheel(WHEEL_DELTA);
  PumpUntilIdle();
  EXPECT_DOUBLE_EQ(view->GetZoom(), 1.5);
  EXPECT_EQ(GetCursor(), ::LoadCursor(AfxGetInstanceHandle(), MAKEINTRESOURCE(kPanCursorId)));
  // Two notches back go from 1.5 through 1.0 to 2/3; with the notch forward that makes the three
  // changes counted below.
  gk::user::InjectWheel(-WHEEL_DELTA);
  gk::user::InjectWheel(-WHEEL_DELTA);
  PumpUntilIdle();
  EXPECT_DOUBLE_EQ(view->GetZoom(), 2.0 / 3);
  EXPECT_EQ(log.changes.size(), 3u);

  // Dragging moves the content with the cursor, within the limits.
  view->SetZoom(2.0, CZoomImageView::kNoAnchor);
  view->ScrollTo(100, 100);
  const POINT start = ScreenOf(view, POINT{100, 70});
  gk::user::InjectMouseMove(start);
  gk::user::InjectMouseButtonAt(gk::user::MouseButton::kLeft, true, start);
  gk::user::InjectMouseMove(POINT{start.x - 30, start.y - 20});
  gk::user::InjectMouseMove(POINT{start.x - 50, start.y + 10});
  gk::user::InjectMouseButtonAt(gk::user::MouseButton::kLeft, false, POINT{start.x - 50, start.y + 10});
  PumpUntilIdle();
  // The position moves against the cursor, by the whole distance from the press: 50 left and 10
  // down turn (100, 100) into (150, 90).
  EXPECT_EQ(view->GetPosition(), CPoint(150, 90));
  // The release of the button must also give up the mouse capture.
  EXPECT_EQ(GetCapture(), nullptr);
  gk::user::AdvanceTestClock(1000);  // a new press, not a double click
  gk::user::InjectMouseButtonAt(gk::user::MouseButton::kLeft, true, start);
  gk::user::InjectMouseMove(POINT{start.x - 2000, start.y - 2000});
  gk::user::InjectMouseButtonAt(gk::user::MouseButton::kLeft, false, POINT{start.x - 2000, start.y - 2000});
  PumpUntilIdle();
  // The picture at zoom 2 is 800 x 600, so the far corner is the limit however far the cursor
  // goes.
  EXPECT_EQ(view->GetPosition(), CPoint(800 - 198, 600 - 148));

  // With zooming and panning off the wheel and the button do nothing.
  view->m_bZoomPan = false;
  gk::user::AdvanceTestClock(1000);
  gk::user::InjectWheel(WHEEL_DELTA);
  gk::user::InjectMouseButtonAt(gk::user::MouseButton::kLeft, true, start);
  gk::user::InjectMouseMove(POINT{start.x + 40, start.y});
  gk::user::InjectMouseButtonAt(gk::user::MouseButton::kLeft, false, POINT{start.x + 40, start.y});
  PumpUntilIdle();
  EXPECT_EQ(view->GetZoom(), 2.0);
  // A working pan would have taken 40 from the horizontal position, leaving 562.
  EXPECT_EQ(view->GetPosition(), CPoint(800 - 198, 600 - 148));
}

TEST_F(PreviewTest, TheStripShowsOnlyForRunsOfHalfASecondOrMore) {
  CPreviewWnd* view = Make(1015);
  struct Run {
    uint64_t after;  // ms from the start
    int percent;
    bool shown;
  };
  // The expected length is the elapsed time divided by the share done: 60 ms at 10% predicts 600
  // ms and shows the strip, 100 ms at 30% predicts 333 ms and does not. The run of 40 ms at 5%
  // predicts 800 ms and still stays hidden, so a long estimate alone is not enough that early.
  const Run runs[] = {{100, 30, false}, {40, 5, false}, {60, 10, true}, {30, 25, false}, {200, 30, true}};
  for (const Run& r : runs) {
    view->OnStart();
    gk::user::AdvanceTestClock(r.after);
    view->SetPos(r.percent);
    EXPECT_EQ(view->IsProgressVisible(), r.shown) << r.after << " ms, " << r.percent << "%";
    view->OnDone();
    EXPECT_FALSE(view->IsProgressVisible());
  }
  // The strip is 12 pixels high and keeps 5 pixels from the left, right and bottom edges. Its
  // rectangle can be asked for while it is hidden.
  EXPECT_EQ(view->GetProgressRect(), CRect(5, 148 - 5 - 12, 198 - 5, 148 - 5));
}

TEST_F(PreviewTest, PicturesAtThreeZoomsAndTheStrip) {
  CRasterImage opaque = Opaque(80, 60);
  CRasterImage clear = Transparent(80, 60);
  const double zooms[] = {0.25, 1.0, 4.0};
  for (int row = 0; row < 2; ++row) {
    for (int col = 0; col < 3; ++col) {
      // The columns start at 10, 215 and 420 and the rows at 10 and 145, which leaves 5 pixels
      // between the 200 x 130 views and room below them for the one at 280.
      const int x = 10 + col * 205, y = 10 + row * 135;
      CPreviewWnd* view = Make(2000 + row * 10 + col, RECT{x, y, x + 200, y + 130});
      view->SetImage(row == 0 ? &opaque : &clear);
      view->SetZoom(zooms[col]);
      // Only the 320 x 240 content at zoom 4 is larger than its view; the smaller ones have
      // nothing to scroll.
      if (zooms[col] > 1) view->ScrollTo(60, 40);
    }
  }
  CPreviewWnd* busy = Make(3000, RECT{10, 280, 410, 410});
  busy->SetImage(&opaque);
  busy->OnStart();
  // 400 ms at 40% predicts a run of one second, long enough for the strip to show.
  gk::user::AdvanceTestClock(400);
  busy->SetPos(40);
  ASSERT_TRUE(busy->IsProgressVisible());
  // Lets the pending paint messages run before the picture is compared.
  PumpUntilIdle();

  EXPECT_TRUE(gk::test::WindowMatchesGolden(presenter_, parent_, "golden/controls/zoom-previews.png"));
}

}  // namespace
