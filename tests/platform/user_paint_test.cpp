// Invalid areas, WM_PAINT and its order, window contexts and their clipping, scrolling,
// and the pictures of painted windows with their frames.
#include <gtest/gtest.h>

#include "platform/gdi/look.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/base/rect.h"
#include "platform/gdi/penbrush.h"
#include "platform/gdi/rgn.h"
#include "platform/gdi/shapes.h"
#include "platform/gdi/surface.h"
#include "platform/gdi/syscolor.h"
#include "platform/gdi/dcstate.h"
#include "platform/user/message.h"
#include "platform/user/paint.h"
#include "platform/user/scroll.h"
#include "platform/user/surface.h"
#include "platform/user/timer.h"
#include "platform/user/window.h"
#include "platform/user/windowdc.h"
#include "platform/user/windowpos.h"
#include "tests/support/golden.h"

namespace {

// What the windows of these tests were told, in order.
std::vector<std::string> g_log;

// Gives the edges as "left,top,right,bottom", so rectangles can be compared as text and a failed
// expectation prints its numbers.
std::string Str(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

// The buffer starts zeroed, so a window without a title yields an empty string; titles beyond 63
// characters are cut.
std::string Name(HWND hwnd) {
  char text[64] = {};
  GetWindowText(hwnd, text, sizeof text);
  return text;
}

// Window procedure of both test classes. It records the messages under test and still lets
// DefWindowProc erase the background and draw the frame, so the log and the pixels can be checked
// together.
LRESULT CALLBACK LoggingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // BeginPaint sends WM_ERASEBKGND itself, so the "erase" entry stands before the "paint"
      // entry. The " erase" suffix would appear only if fErase were still set afterwards, that is,
      // if the background had not been erased.
      BeginPaint(hwnd, &ps);
      g_log.push_back("paint " + Name(hwnd) + " " + Str(ps.rcPaint) + (ps.fErase ? " erase" : ""));
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND: g_log.push_back("erase " + Name(hwnd)); break;
    case WM_NCPAINT: g_log.push_back("ncpaint " + Name(hwnd)); break;
    case WM_USER: g_log.push_back("user"); return 0;
    case WM_TIMER: g_log.push_back("timer"); return 0;
    default: break;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

struct Presented {
  HWND window;
  std::vector<RECT> rects;
};

class RecordingPresenter : public gk::user::SurfacePresenter {
 public:
  // Keeps its own copy of the rectangles, so a test can read them after the call has returned.
  void OnSurfaceChanged(HWND topLevel, const std::vector<RECT>& rects) override { calls.push_back({topLevel, rects}); }
  std::vector<Presented> calls;
};

class PaintTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = LoggingProc;
    wc.lpszClassName = "GkPaintTest";
    // A system colour index serves as a class brush only with 1 added, since otherwise index 0
    // would look like a null brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    RegisterClass(&wc);
    // The same structure is registered a second time under another name, differing only in
    // CS_HREDRAW.
    wc.style = CS_HREDRAW;
    wc.lpszClassName = "GkPaintTestHRedraw";
    RegisterClass(&wc);
  }
  void TearDown() override {
    for (HWND h : made_) DestroyWindow(h);
    gk::user::SetSurfacePresenter(nullptr);
    // Cleared after the windows are destroyed, so whatever their destruction logs does not reach
    // the next test.
    g_log.clear();
  }
  HWND Make(const char* name, DWORD style, int x, int y, int w, int h, HWND parent = nullptr, DWORD exStyle = 0,
            const char* cls = "GkPaintTest") {
    HWND hwnd = CreateWindowEx(exStyle, cls, name, style, x, y, w, h, parent, nullptr, nullptr, nullptr);
    EXPECT_NE(hwnd, nullptr);
    // Only windows without a parent are remembered; children go when their parent is destroyed.
    if (parent == nullptr) made_.push_back(hwnd);
    return hwnd;
  }
  // Dispatches until the queue is empty; the log then holds what happened.
  static void Pump() {
    MSG msg;
    // WM_PAINT keeps coming back while an update region is not empty. The limit of 1000 turns a
    // window that is never validated into a failed test instead of an endless loop.
    for (int i = 0; i < 1000 && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE); ++i) DispatchMessage(&msg);
  }
  // Gets the first paints of new windows, or leftovers of an earlier step, out of the way so that
  // the log starts empty.
  static void Settle() {
    Pump();
    g_log.clear();
  }
  std::vector<HWND> made_;
};

// Reads a pixel as 0xRRGGBB with the top byte masked off. That is the reverse of COLORREF's byte
// order: a fill with RGB(255, 0, 0) reads as 0xFF0000 here.
DWORD At(HWND top, int x, int y) { return gk::user::GetWindowSurface(top).Pixel32(x, y) & 0xFFFFFF; }

void FillWithDC(HDC dc, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  // Far larger than any window here and starting at negative coordinates, so only the clipping of
  // the context decides which pixels change.
  RECT all{-1000, -1000, 1000, 1000};
  FillRect(dc, &all, brush);
  DeleteObject(brush);
}

TEST_F(PaintTest, AnInvalidatedRectangleGivesOnePaintAfterPostedMessagesAndParentsFirst) {
  HWND top = Make("top", WS_POPUP | WS_VISIBLE, 100, 100, 200, 150);
  HWND child = Make("child", WS_CHILD | WS_VISIBLE, 20, 30, 50, 40, top);
  Pump();
  // Shown windows paint once each, parent first, with erasing.
  EXPECT_EQ(g_log, (std::vector<std::string>{"erase top", "paint top 0,0,200,150", "erase child",
                                             "paint child 0,0,50,40"}));
  g_log.clear();
  RecordingPresenter presenter;
  // Installed after the first paints, so the calls counted below come from the next invalidation
  // alone.
  gk::user::SetSurfacePresenter(&presenter);

  // Posted messages first, then WM_PAINT, then a timer that is due.
  gk::user::SetTestClock(0);
  SetTimer(top, 1, 10, nullptr);
  // The timer was set for 10 ms at time 0, so at 20 it is already due while the paint and the
  // posted message wait.
  gk::user::AdvanceTestClock(20);
  // Lies to the right of the child, which spans x 20 to 70, so only the parent has to paint.
  RECT r{120, 10, 160, 60};
  InvalidateRect(top, &r, TRUE);
  PostMessage(top, WM_USER, 0, 0);
  EXPECT_NE(GetQueueStatus(QS_PAINT), 0u);
  MSG msg;
  for (int i = 0; i < 4 && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE); ++i) DispatchMessage(&msg);
  // The timer goes before the real clock returns, or it could fire again during the later pumps.
  KillTimer(top, 1);
  gk::user::UseRealClock();
  EXPECT_EQ(g_log, (std::vector<std::string>{"user", "erase top", "paint top 120,10,160,60", "timer"}));
  ASSERT_EQ(presenter.calls.size(), 1u);
  EXPECT_EQ(presenter.calls[0].window, top);
  ASSERT_EQ(presenter.calls[0].rects.size(), 1u);
  EXPECT_EQ(Str(presenter.calls[0].rects[0]), "120,10,160,60");
  EXPECT_EQ(GetQueueStatus(QS_PAINT), 0u);

  // Child first in time, parent first in painting; without erasing no WM_ERASEBKGND.
  g_log.clear();
  RECT c{0, 0, 10, 10};
  InvalidateRect(child, &c, FALSE);
  RECT p{0, 0, 5, 5};
  InvalidateRect(top, &p, FALSE);
  Pump();
  EXPECT_EQ(g_log, (std::vector<std::string>{"paint top 0,0,5,5", "paint child 0,0,10,10"}));

  // A parent's invalidation reaches the child it would paint over (no WS_CLIPCHILDREN).
  g_log.clear();
  // The child's origin is (20,30), so this area is 10,10,20,20 in the child's own coordinates.
  RECT over{30, 40, 40, 50};
  InvalidateRect(top, &over, FALSE);
  Pump();
  EXPECT_EQ(g_log, (std::vector<std::string>{"paint top 30,40,40,50", "paint child 10,10,20,20"}));

  // A child that painted while its parent's paint was owed paints again after it.
  g_log.clear();
  InvalidateRect(top, nullptr, TRUE);
  HWND late = Make("late", WS_CHILD | WS_VISIBLE, 100, 60, 40, 30, top);
  // Paints the new child at once, ahead of the parent's queued paint. The parent then erases its
  // whole client area, the child's pixels included, so the child has to be painted a second time.
  UpdateWindow(late);
  Pump();
  EXPECT_EQ(g_log, (std::vector<std::string>{"erase late", "paint late 0,0,40,30", "erase top", "paint top 0,0,200,150",
                                             "erase child", "paint child 0,0,50,40", "erase late",
                                             "paint late 0,0,40,30"}));
}

TEST_F(PaintTest, UpdateRegionCallsAndRedrawFlags) {
  // A border of one pixel on each side leaves a client area of 100 x 80.
  HWND top = Make("top", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN | WS_BORDER, 0, 0, 102, 82);
  HWND child = Make("child", WS_CHILD | WS_VISIBLE, 10, 10, 20, 20, top);
  Settle();
  RECT got;
  EXPECT_FALSE(GetUpdateRect(top, &got, FALSE));

  RECT a{0, 0, 10, 10}, b{50, 50, 60, 70};
  InvalidateRect(top, &a, FALSE);
  InvalidateRect(top, &b, FALSE);
  EXPECT_TRUE(GetUpdateRect(top, &got, FALSE));
  // The update rectangle is the bounding box of both areas; the region below still knows them as
  // two separate rectangles and is therefore complex.
  EXPECT_EQ(Str(got), "0,0,60,70");
  HRGN rgn = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(GetUpdateRgn(top, rgn, FALSE), COMPLEXREGION);
  ValidateRect(top, &a);
  // With the first rectangle validated only the second is left, so the region becomes simple.
  EXPECT_EQ(GetUpdateRgn(top, rgn, FALSE), SIMPLEREGION);
  // WS_CLIPCHILDREN: the child was not reached.
  EXPECT_FALSE(GetUpdateRect(child, nullptr, FALSE));
  // A null region validates the whole client area, which also withdraws the queued WM_PAINT.
  ValidateRgn(top, nullptr);
  EXPECT_EQ(GetUpdateRgn(top, rgn, FALSE), NULLREGION);
  Pump();
  EXPECT_TRUE(g_log.empty());

  // RDW_ALLCHILDREN reaches the child anyway; RDW_NOCHILDREN never does.
  RedrawWindow(top, &a, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
  EXPECT_FALSE(GetUpdateRect(child, &got, FALSE));  // (0,0,10,10) misses the child
  Settle();
  RECT whole{0, 0, 100, 80};
  RedrawWindow(top, &whole, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
  EXPECT_TRUE(GetUpdateRect(child, &got, FALSE));
  // The child lies wholly inside the invalidated area, so all its 20 x 20 pixels are due, in its
  // own coordinates.
  EXPECT_EQ(Str(got), "0,0,20,20");
  Settle();
  RedrawWindow(top, nullptr, nullptr, RDW_INVALIDATE | RDW_NOCHILDREN);
  EXPECT_FALSE(GetUpdateRect(child, nullptr, FALSE));
  Settle();

  // Internal paint: a WM_PAINT with nothing to update; NOINTERNALPAINT takes it back.
  RedrawWindow(top, nullptr, nullptr, RDW_INTERNALPAINT);
  Pump();
  EXPECT_EQ(g_log, (std::vector<std::string>{"paint top 0,0,0,0"}));
  g_log.clear();
  RedrawWindow(top, nullptr, nullptr, RDW_INTERNALPAINT);
  RedrawWindow(top, nullptr, nullptr, RDW_NOINTERNALPAINT);
  Pump();
  EXPECT_TRUE(g_log.empty());

  // ERASENOW erases at once and leaves the paint queued; UPDATENOW paints at once;
  // the frame is drawn again with RDW_FRAME.
  RedrawWindow(top, &b, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ERASENOW);
  // Checked without pumping: the erase was sent from inside RedrawWindow.
  EXPECT_EQ(g_log, (std::vector<std::string>{"erase top"}));
  // Adds no area of its own but flushes what is pending. The background is already erased, so no
  // second "erase top" is logged.
  RedrawWindow(top, nullptr, nullptr, RDW_UPDATENOW);
  EXPECT_EQ(g_log, (std::vector<std::string>{"erase top", "paint top 50,50,60,70"}));
  EXPECT_EQ(GetQueueStatus(QS_PAINT), 0u);
  g_log.clear();
  RECT edge{-1, -1, 5, 5};  // reaches into the border
  RedrawWindow(top, &edge, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW);
  // The border part is answered by WM_NCPAINT, while the paint rectangle is cut to the client area
  // and starts at 0,0. Without RDW_ERASE nothing is erased.
  EXPECT_EQ(g_log, (std::vector<std::string>{"ncpaint top", "paint top 0,0,5,5"}));
  g_log.clear();
  RedrawWindow(top, &b, nullptr, RDW_INVALIDATE | RDW_ERASE);
  // Drops only the pending erase; the update region stays, so the paint below still covers all of
  // it.
  RedrawWindow(top, nullptr, nullptr, RDW_NOERASE);
  UpdateWindow(top);
  EXPECT_EQ(g_log, (std::vector<std::string>{"paint top 50,50,60,70"}));
  g_log.clear();
  RedrawWindow(top, &b, nullptr, RDW_INVALIDATE | RDW_FRAME);
  RedrawWindow(top, nullptr, nullptr, RDW_VALIDATE | RDW_NOFRAME);
  Pump();
  EXPECT_TRUE(g_log.empty());

  // A hidden window takes no invalidation.
  ShowWindow(child, SW_HIDE);
  // Hiding the child can leave its parent with something to repaint; this clears it before the
  // check.
  Settle();
  InvalidateRect(child, nullptr, TRUE);
  EXPECT_FALSE(GetUpdateRect(child, nullptr, FALSE));
  DeleteObject(rgn);
}

TEST_F(PaintTest, SizingInvalidatesWhatIsNewOrAllOfItWithTheClassStyle) {
  HWND plain = Make("plain", WS_POPUP | WS_VISIBLE, 0, 0, 100, 50);
  HWND redraw = Make("redraw", WS_POPUP | WS_VISIBLE, 0, 100, 100, 50, nullptr, 0, "GkPaintTestHRedraw");
  Settle();
  // Growing from 100 x 50 to 120 x 60 uncovers an L-shaped area: 20 columns on the right and 10
  // rows at the bottom.
  SetWindowPos(plain, nullptr, 0, 0, 120, 60, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  HRGN rgn = CreateRectRgn(0, 0, 0, 0);
  GetUpdateRgn(plain, rgn, FALSE);
  HRGN fresh = CreateRectRgn(0, 0, 120, 60);
  HRGN old = CreateRectRgn(0, 0, 100, 50);
  // Builds the expected L as the new rectangle minus the old one. The shape itself is compared, as
  // a bounding box would be the full 120 x 60 and hide the difference.
  CombineRgn(fresh, fresh, old, RGN_DIFF);
  EXPECT_TRUE(EqualRgn(rgn, fresh));
  // Only the height changed: CS_HREDRAW asks for nothing more.
  SetWindowPos(redraw, nullptr, 0, 0, 100, 70, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  RECT got;
  GetUpdateRect(redraw, &got, FALSE);
  EXPECT_EQ(Str(got), "0,50,100,70");
  Settle();
  // Narrowing uncovers nothing new, but the width changed, so CS_HREDRAW invalidates the whole
  // client area.
  SetWindowPos(redraw, nullptr, 0, 0, 90, 70, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  GetUpdateRect(redraw, &got, FALSE);
  EXPECT_EQ(Str(got), "0,0,90,70");
  for (HRGN h : {rgn, fresh, old}) DeleteObject(h);
}

TEST_F(PaintTest, ContextsAreClippedToTheVisibleRegionByStyle) {
  // The children span 10 to 50 and 30 to 70 on both axes. Pixel (5,5) belongs to the parent alone,
  // (15,15) to the upper child, (60,60) to the lower one and (35,35) to both.
  struct Case {
    DWORD parentStyle, siblingStyle;
    bool childCovered, lowerSiblingOverUpper;
  };
  const Case cases[] = {
      {0, 0, false, true},
      {WS_CLIPCHILDREN, 0, true, true},
      {0, WS_CLIPSIBLINGS, false, false},
  };
  for (const Case& c : cases) {
    HWND top = Make("top", WS_POPUP | WS_VISIBLE | c.parentStyle, 0, 0, 100, 100);
    // Created first: above the second in the z-order.
    HWND upper = Make("upper", WS_CHILD | WS_VISIBLE | c.siblingStyle, 10, 10, 40, 40, top);
    HWND lower = Make("lower", WS_CHILD | WS_VISIBLE | c.siblingStyle, 30, 30, 40, 40, top);
    Settle();
    HDC dc = GetDC(top);
    FillWithDC(dc, RGB(255, 0, 0));
    ReleaseDC(top, dc);
    EXPECT_EQ(At(top, 5, 5), 0xFF0000u);
    EXPECT_EQ(At(top, 15, 15), c.childCovered ? 0xFFFFFFu : 0xFF0000u) << c.parentStyle;
    dc = GetDC(lower);
    FillWithDC(dc, RGB(0, 0, 255));
    ReleaseDC(lower, dc);
    EXPECT_EQ(At(top, 60, 60), 0x0000FFu);
    // If the lower child is clipped by its sibling, the pixel keeps what the parent's fill left
    // there: red when the parent may draw over its children.
    EXPECT_EQ(At(top, 35, 35), c.lowerSiblingOverUpper ? 0x0000FFu : (c.childCovered ? 0xFFFFFFu : 0xFF0000u));
    dc = GetDC(upper);
    FillWithDC(dc, RGB(0, 255, 0));
    ReleaseDC(upper, dc);
    EXPECT_EQ(At(top, 5, 5), 0xFF0000u);
    // Nothing lies above the upper child, so its fill reaches the shared pixel whatever the styles
    // are.
    EXPECT_EQ(At(top, 35, 35), 0x00FF00u);
    DestroyWindow(top);
    // The window is already destroyed here, so TearDown must not find its handle again.
    made_.clear();
  }
  // A hidden window's context draws nothing.
  HWND top = Make("top", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50);
  // Covers the parent's whole client area, so anything drawn through its context would show at the
  // pixel checked below.
  HWND hidden = Make("hidden", WS_CHILD, 0, 0, 50, 50, top);
  Settle();
  HDC dc = GetDC(hidden);
  FillWithDC(dc, RGB(255, 0, 0));
  ReleaseDC(hidden, dc);
  EXPECT_EQ(At(top, 10, 10), 0xFFFFFFu);
}

TEST_F(PaintTest, ScrollWindowExMovesPixelsAndInvalidatesTheUncoveredStrip) {
  HWND top = Make("top", WS_POPUP | WS_VISIBLE, 0, 0, 100, 80);
  Settle();
  HDC dc = GetDC(top);
  for (int y = 0; y < 80; ++y) {
    // Each row gets its own colour, so a pixel tells which row it came from after a vertical
    // scroll.
    HBRUSH brush = CreateSolidBrush(RGB(y, 255 - y, 7));
    RECT row{0, y, 100, y + 1};
    FillRect(dc, &row, brush);
    DeleteObject(brush);
  }
  ReleaseDC(top, dc);
  struct Case {
    int dx, dy;
    bool useRect;
    RECT scroll;
    const char* strip;
  };
  const Case cases[] = {
      {0, -10, false, {}, "0,70,100,80"},
      {0, 10, false, {}, "0,0,100,10"},
      {-5, 0, true, {20, 0, 60, 80}, "55,0,60,80"},
  };
  for (const Case& c : cases) {
    std::vector<DWORD> before;
    int w, h;
    // Taken anew for each case, because the scrolls add up on the same surface.
    ASSERT_TRUE(gk::user::CopyWindowSurface(top, &before, &w, &h));
    HRGN update = CreateRectRgn(0, 0, 0, 0);
    RECT box;
    EXPECT_EQ(ScrollWindowEx(top, c.dx, c.dy, c.useRect ? &c.scroll : nullptr, nullptr, update, &box, SW_INVALIDATE),
              SIMPLEREGION);
    EXPECT_EQ(Str(box), c.strip);
    RECT got;
    GetUpdateRect(top, &got, FALSE);
    EXPECT_EQ(Str(got), c.strip);
    // Without a scroll rectangle the whole client area moves.
    const RECT moved = c.useRect ? c.scroll : RECT{0, 0, 100, 80};
    for (int y = 0; y < 80; ++y) {
      for (int x = 0; x < 100; x += 9) {
        const int sx = x - c.dx, sy = y - c.dy;
        POINT p{x, y}, s{sx, sy};
        const bool fromInside = PtInRect(&moved, s) && PtInRect(&moved, p);
        // A pixel whose source and target both lie in the moved area must equal the old pixel at
        // the source. With dy = -10, row 0 takes row 10, while row 70 would need row 80 and
        // belongs to the strip. Strip pixels are compared with themselves, leaving their content
        // open, and pixels outside the area must be unchanged.
        const DWORD want = fromInside ? before[sy * 100 + sx] : PtInRect(&moved, p) ? At(top, x, y) : before[y * 100 + x];
        ASSERT_EQ(At(top, x, y), want) << x << "," << y;
      }
    }
    // Empties the update region, or the next case's rectangle would include this strip as well.
    ValidateRect(top, nullptr);
    DeleteObject(update);
  }
  // ScrollDC answers the same strip in logical coordinates and invalidates nothing.
  dc = GetDC(top);
  RECT box;
  EXPECT_TRUE(ScrollDC(dc, 0, -4, nullptr, nullptr, nullptr, &box));
  ReleaseDC(top, dc);
  EXPECT_EQ(Str(box), "0,76,100,80");
  EXPECT_FALSE(GetUpdateRect(top, nullptr, FALSE));
}

TEST_F(PaintTest, DefaultControlColoursAndBackground) {
  HWND top = Make("top", WS_POPUP | WS_VISIBLE, 0, 0, 20, 20);
  Settle();
  HDC dc = GetDC(top);
  // The default handler returns the brush and also sets the colours in the context passed as
  // wParam, which the next checks read back.
  EXPECT_EQ(reinterpret_cast<HBRUSH>(DefWindowProc(top, WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc), 0)),
            GetSysColorBrush(COLOR_WINDOW));
  EXPECT_EQ(GetBkColor(dc), GetSysColor(COLOR_WINDOW));
  EXPECT_EQ(reinterpret_cast<HBRUSH>(DefWindowProc(top, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), 0)),
            GetSysColorBrush(COLOR_3DFACE));
  EXPECT_EQ(GetTextColor(dc), GetSysColor(COLOR_WINDOWTEXT));
  ReleaseDC(top, dc);
  // The class brush COLOR_WINDOW + 1 erased the window.
  const COLORREF window = GetSysColor(COLOR_WINDOW);
  // COLORREF holds red in its low byte, so the channels are put into the surface's order before
  // comparing.
  EXPECT_EQ(At(top, 10, 10), (DWORD{GetRValue(window)} << 16) | (DWORD{GetGValue(window)} << 8) | GetBValue(window));
}

// A small window tree: a captioned, sizable top-level window with a menu-less client
// holding a client-edged child, a bordered child and a child with a static edge and a
// vertical scroll-bar place.
HWND PaintTree() {
  // Created without the fixture's Make, so the caller has to destroy the returned window; the
  // children go with it.
  HWND top = CreateWindowEx(0, "GkPaintTest", "Просмотр", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 260, 170,
                            nullptr, nullptr, nullptr, nullptr);
  CreateWindowEx(WS_EX_CLIENTEDGE, "GkPaintTest", "a", WS_CHILD | WS_VISIBLE, 8, 8, 110, 60, top, nullptr, nullptr,
                 nullptr);
  CreateWindowEx(0, "GkPaintTest", "b", WS_CHILD | WS_VISIBLE | WS_BORDER, 128, 8, 110, 60, top, nullptr, nullptr,
                 nullptr);
  CreateWindowEx(WS_EX_STATICEDGE, "GkPaintTest", "c", WS_CHILD | WS_VISIBLE | WS_VSCROLL, 8, 76, 230, 50, top,
                 nullptr, nullptr, nullptr);
  return top;
}

TEST_F(PaintTest, PicturesOfAPaintedWindowTree) {
  struct Look {
    const char* classic;
    bool active;
    const char* golden;
  };
  const Look looks[] = {
      {"0", true, "golden/user/window_tree_flat_active.png"},
      {"0", false, "golden/user/window_tree_flat_inactive.png"},
      {"1", true, "golden/user/window_tree_classic_active.png"},
  };
  // The look is shared by the whole process, so it is saved here and put back after the loop for
  // later tests.
  const gk::gdi::Look before = gk::gdi::ActiveLook();
  for (const Look& look : looks) {
    gk::gdi::SetActiveLook(look.classic[0] == '1' ? gk::gdi::Look::kClassic : gk::gdi::Look::kFlat);
    HWND top = PaintTree();
    // Sent directly, this makes the default handler draw the caption as active or inactive without
    // changing which window really is active.
    SendMessage(top, WM_NCACTIVATE, look.active ? TRUE : FALSE, 0);
    Pump();
    // Nothing may be left to paint, or the picture would be compared half drawn.
    EXPECT_FALSE(GetUpdateRect(top, nullptr, FALSE));
    EXPECT_TRUE(gk::test::MatchesGolden(gk::user::GetWindowSurface(top), look.golden));
    DestroyWindow(top);
  }
  gk::gdi::SetActiveLook(before);
}

}  // namespace
