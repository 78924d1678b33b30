// Views as children of a dialog: a scroll view made through its run-time class over a
// placeholder, painting in content coordinates, its bars over a range far beyond 16
// bits (thumb, arrows, wheel, positions set by the program), the bars following the
// content size, and the view deleting itself with its window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/afx/view.h"
#include "platform/controls/commctrl.h"
#include "platform/resources/templates.h"
#include "platform/user/dialog.h"
#include "platform/user/focus.h"
#include "platform/user/input.h"
#include "platform/user/nonclient.h"
#include "platform/user/screen.h"
#include "platform/user/surface.h"
#include "platform/user/timer.h"
#include "platform/user/windowpos.h"

namespace {

using gk::user::InjectMouseButtonAt;
using gk::user::InjectMouseMove;
using gk::user::MouseButton;
using gk::user::PumpUntilIdle;

constexpr int kLineHeight = 20;
constexpr int kLines = 40000;
constexpr int kPlaceholder = 1000;

bool g_viewDeleted = false;

// Line i of the content is a band of its own colour: red and green hold the number.
COLORREF LineColour(int line) { return RGB(line & 0xFF, (line >> 8) & 0xFF, 200); }

class CLinesView : public CScrollView {
  DECLARE_DYNCREATE(CLinesView)

 public:
  int lines = kLines;
  int initialUpdates = 0;

  ~CLinesView() override { g_viewDeleted = true; }

  void OnInitialUpdate() override {
    ++initialUpdates;
    CScrollView::OnInitialUpdate();
    CRect client;
    GetClientRect(&client);
    SetScrollSizes(MM_TEXT, CSize(100, lines * kLineHeight), CSize(0, client.Height()),
                   CSize(0, kLineHeight));
  }

  void OnDraw(CDC* dc) override {
    CRect box;
    dc->GetClipBox(&box);  // content coordinates
    const int first = std::max(0, static_cast<int>(box.top) / kLineHeight);
    const int last = std::min(lines - 1, static_cast<int>(box.bottom) / kLineHeight);
    for (int line = first; line <= last; ++line) {
      dc->FillSolidRect(box.left, line * kLineHeight, box.Width(), kLineHeight, LineColour(line));
    }
  }

 protected:
  CLinesView() = default;
};

IMPLEMENT_DYNCREATE(CLinesView, CScrollView)

INT_PTR PlainDialogProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

class AfxView : public ::testing::Test {
 protected:
  void SetUp() override {
    InitCommonControls();
    gk::user::SetTestClock(100000);
    gk::user::SetActivationHandler(gk::user::ActivateOnRequest);
    InjectMouseMove(POINT{1900, 1070});
    PumpUntilIdle();
    g_viewDeleted = false;

    gk::res::DialogTemplate t;
    t.style = DS_SETFONT | WS_POPUP | WS_CAPTION | WS_VISIBLE;
    t.pointSize = 8;
    t.faceName = "MS Shell Dlg";
    t.caption = "Просмотр";
    t.x = 10, t.y = 10, t.cx = 200, t.cy = 140;
    gk::res::DialogItem item;
    item.className = "Static";
    item.id = kPlaceholder;
    item.style = WS_CHILD | WS_VISIBLE;
    item.x = 7, item.y = 7, item.cx = 150, item.cy = 120;
    t.items.push_back(item);
    dialog_ = CreateDialogIndirectParam(nullptr, &t, nullptr, PlainDialogProc, 0);
    ASSERT_NE(dialog_, nullptr);
    PumpUntilIdle();
  }

  void TearDown() override {
    if (dialog_ != nullptr) DestroyWindow(dialog_);
    PumpUntilIdle();
    gk::user::ReleaseAllInput();
    PumpUntilIdle();
    CWnd::DeleteTempMap();
    CDC::DeleteTempMap();
    gk::user::UseRealClock();
  }

  // The view in place of the placeholder, as the program's dialogs make theirs.
  CLinesView* MakeView() {
    HWND placeholder = GetDlgItem(dialog_, kPlaceholder);
    CRect rect;
    GetWindowRect(placeholder, &rect);
    MapWindowPoints(nullptr, dialog_, reinterpret_cast<LPPOINT>(&rect), 2);
    DestroyWindow(placeholder);
    CObject* made = RUNTIME_CLASS(CLinesView)->CreateObject();
    EXPECT_TRUE(made->IsKindOf(RUNTIME_CLASS(CView)));
    auto* view = static_cast<CLinesView*>(made);
    EXPECT_TRUE(view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP, rect,
                             CWnd::FromHandle(dialog_), kPlaceholder));
    view->OnInitialUpdate();
    PumpUntilIdle();
    return view;
  }

  // The line whose band shows at a row of the view's client area, from the dialog's
  // pixels on the screen; -1 for any other colour.
  int LineAt(const CLinesView* view, int clientY) const {
    POINT pt{5, clientY};
    ClientToScreen(view->m_hWnd, &pt);
    RECT frame;
    GetWindowRect(dialog_, &frame);
    std::vector<DWORD> pixels;
    int w = 0, h = 0;
    if (!gk::user::CopyWindowSurface(dialog_, &pixels, &w, &h)) return -2;
    const DWORD p = pixels[static_cast<size_t>(pt.y - frame.top) * w + (pt.x - frame.left)];
    if ((p & 0xFF) != 200) return -1;
    return static_cast<int>(((p >> 16) & 0xFF) | (((p >> 8) & 0xFF) << 8));
  }

  // The view shows the lines its position says, from the top row to the bottom one.
  void ExpectShowsPosition(const CLinesView* view) const {
    const int pos = view->GetScrollPosition().y;
    CRect client;
    view->GetClientRect(&client);
    EXPECT_EQ(LineAt(view, 0), pos / kLineHeight) << pos;
    EXPECT_EQ(LineAt(view, kLineHeight - pos % kLineHeight), pos / kLineHeight + 1) << pos;
    EXPECT_EQ(LineAt(view, client.bottom - 1), (pos + client.bottom - 1) / kLineHeight) << pos;
  }

  static int TrackPos(const CWnd* view) {
    SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
    GetScrollInfo(view->m_hWnd, SB_VERT, &si);
    return si.nTrackPos;
  }

  HWND dialog_ = nullptr;
};

TEST_F(AfxView, ScrollViewChildOfADialogScrollsAFortyThousandLineRangeWithTheThumbAndWheel) {
  CLinesView* view = MakeView();
  EXPECT_EQ(view->initialUpdates, 1);
  EXPECT_EQ(view->GetDlgCtrlID(), kPlaceholder);
  CRect client;
  view->GetClientRect(&client);
  const int limit = kLines * kLineHeight - client.Height();
  // Only the vertical bar: the content is as wide as the client area with that bar.
  EXPECT_NE(view->GetStyle() & WS_VSCROLL, 0u);
  EXPECT_EQ(view->GetStyle() & WS_HSCROLL, 0u);
  SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
  GetScrollInfo(view->m_hWnd, SB_VERT, &si);
  EXPECT_EQ(si.nMax, kLines * kLineHeight - 1);
  EXPECT_EQ(si.nPage, static_cast<UINT>(client.Height()));
  EXPECT_EQ(view->GetScrollLimit(SB_VERT), limit);
  EXPECT_EQ(view->GetScrollPosition(), CPoint(0, 0));
  ExpectShowsPosition(view);

  // The bar lies inside the border along the right edge: arrows of one bar width, the
  // shortest thumb at the top of the channel.
  CRect frame;
  view->GetWindowRect(&frame);
  const int barX = frame.right - 1 - gk::user::kScrollBar / 2;
  const int channelTop = frame.top + 1 + gk::user::kScrollBar;
  const int channelBottom = frame.bottom - 1 - gk::user::kScrollBar;
  const POINT grab{barX, channelTop + gk::user::kMinThumb / 2};

  // Dragging the thumb half way scrolls while it moves, to positions past 16 bits.
  InjectMouseButtonAt(MouseButton::kLeft, true, grab);
  InjectMouseMove({barX, grab.y + (channelBottom - channelTop) / 2});
  PumpUntilIdle();
  const int tracked = view->GetScrollPosition().y;
  EXPECT_GT(tracked, 0xFFFF);
  EXPECT_EQ(tracked, TrackPos(view));
  const int64_t moved = (channelBottom - channelTop) / 2, room = channelBottom - channelTop - gk::user::kMinThumb;
  EXPECT_NEAR(tracked, limit * moved / room, limit / room);
  ExpectShowsPosition(view);
  InjectMouseButtonAt(MouseButton::kLeft, false, {barX, grab.y + (channelBottom - channelTop) / 2});
  PumpUntilIdle();
  EXPECT_EQ(view->GetScrollPosition().y, tracked);  // letting go changes nothing
  EXPECT_EQ(view->GetDeviceScrollPosition().y, GetScrollPos(view->m_hWnd, SB_VERT));

  // The wheel scrolls the focused view by three lines a notch, down for a notch toward
  // the user; a notch's part by that part of three lines.
  view->SetFocus();
  gk::user::InjectWheel(-WHEEL_DELTA);
  PumpUntilIdle();
  EXPECT_EQ(view->GetScrollPosition().y, tracked + 3 * kLineHeight);
  gk::user::InjectWheel(2 * WHEEL_DELTA);
  PumpUntilIdle();
  EXPECT_EQ(view->GetScrollPosition().y, tracked - 3 * kLineHeight);
  gk::user::InjectWheel(-WHEEL_DELTA / 3);
  PumpUntilIdle();
  EXPECT_EQ(view->GetScrollPosition().y, tracked - 2 * kLineHeight);
  ExpectShowsPosition(view);

  // The down arrow moves one line, the channel below the thumb one page.
  gk::user::AdvanceTestClock(1000);
  InjectMouseButtonAt(MouseButton::kLeft, true, {barX, frame.bottom - 1 - gk::user::kScrollBar / 2});
  InjectMouseButtonAt(MouseButton::kLeft, false, {barX, frame.bottom - 1 - gk::user::kScrollBar / 2});
  PumpUntilIdle();
  EXPECT_EQ(view->GetScrollPosition().y, tracked - kLineHeight);
  gk::user::AdvanceTestClock(1000);
  InjectMouseButtonAt(MouseButton::kLeft, true, {barX, channelBottom - 2});
  InjectMouseButtonAt(MouseButton::kLeft, false, {barX, channelBottom - 2});
  PumpUntilIdle();
  EXPECT_EQ(view->GetScrollPosition().y, tracked - kLineHeight + client.Height());
  ExpectShowsPosition(view);

  // Dragging past the end stops at the last page; the last line shows at the bottom.
  gk::user::AdvanceTestClock(1000);
  const int thumbTop = channelTop + static_cast<int>((int64_t{channelBottom - channelTop - gk::user::kMinThumb} *
                                                      view->GetScrollPosition().y + limit / 2) / limit);
  InjectMouseButtonAt(MouseButton::kLeft, true, {barX, thumbTop + 2});
  InjectMouseMove({barX, frame.bottom + 300});
  InjectMouseButtonAt(MouseButton::kLeft, false, {barX, frame.bottom + 300});
  PumpUntilIdle();
  EXPECT_EQ(view->GetScrollPosition().y, limit);
  EXPECT_EQ(LineAt(view, client.bottom - 1), kLines - 1);
  ExpectShowsPosition(view);

  // Bar messages and positions from the program.
  view->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_TOP, 0), 0);
  EXPECT_EQ(view->GetScrollPosition().y, 0);
  ExpectShowsPosition(view);
  view->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_BOTTOM, 0), 0);
  EXPECT_EQ(view->GetScrollPosition().y, limit);
  view->ScrollToPosition(CPoint(50, 123457));  // no horizontal bar: x stays 0
  PumpUntilIdle();
  EXPECT_EQ(view->GetScrollPosition(), CPoint(0, 123457));
  ExpectShowsPosition(view);
  view->ScrollToPosition(CPoint(0, -5));
  EXPECT_EQ(view->GetScrollPosition().y, 0);
  EXPECT_FALSE(view->OnScrollBy(CSize(0, -kLineHeight)));  // nothing above the top

  // The window goes with the dialog, and the view with its window.
  DestroyWindow(dialog_);
  dialog_ = nullptr;
  EXPECT_TRUE(g_viewDeleted);
}

TEST_F(AfxView, BarsFollowTheContentSize) {
  CLinesView* view = MakeView();
  CRect client;
  view->GetClientRect(&client);
  const int barWidth = GetSystemMetrics(SM_CXVSCROLL);
  const int barHeight = GetSystemMetrics(SM_CYHSCROLL);
  const CSize room(client.Width() + barWidth, client.Height());  // the client area without bars
  view->ScrollToPosition(CPoint(0, 5000));

  struct Case {
    CSize total;
    bool horizontal, vertical;
  };
  const Case cases[] = {
      {CSize(room.cx, room.cy), false, false},
      {CSize(room.cx + 1, room.cy - barHeight), true, false},
      {CSize(room.cx - barWidth, room.cy + 1), false, true},
      // One bar takes the room the other axis needed.
      {CSize(room.cx + 1, room.cy - barHeight + 1), true, true},
      {CSize(room.cx - barWidth + 1, room.cy + 1), true, true},
      {CSize(-5, -5), false, false},
  };
  for (const Case& c : cases) {
    view->SetScrollSizes(MM_TEXT, c.total);
    PumpUntilIdle();
    EXPECT_EQ((view->GetStyle() & WS_HSCROLL) != 0, c.horizontal) << c.total.cx << "x" << c.total.cy;
    EXPECT_EQ((view->GetStyle() & WS_VSCROLL) != 0, c.vertical) << c.total.cx << "x" << c.total.cy;
    CRect now;
    view->GetClientRect(&now);
    EXPECT_EQ(view->GetScrollLimit(SB_HORZ), c.horizontal ? c.total.cx - now.Width() : 0);
    EXPECT_EQ(view->GetScrollLimit(SB_VERT), c.vertical ? c.total.cy - now.Height() : 0);
  }
  // A position beyond the new range comes back inside it, and the view shows it.
  view->lines = kLines;
  view->OnInitialUpdate();
  view->ScrollToPosition(CPoint(0, kLines * kLineHeight));
  view->lines = 50;
  view->OnInitialUpdate();
  PumpUntilIdle();
  EXPECT_EQ(view->GetScrollPosition().y, 50 * kLineHeight - client.Height());
  ExpectShowsPosition(view);
}

}  // namespace
