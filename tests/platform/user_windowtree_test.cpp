// The window tree: z-order and tab order, topmost windows and owners, parents and
// owners, SetParent, enumeration, hit testing, control ids, and the observers.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/rect.h"
#include "platform/base/winerror.h"
#include "platform/user/message.h"
#include "platform/user/window.h"
#include "platform/user/windowpos.h"
#include "platform/user/windowtree.h"

namespace {

// Builds small window trees through the window API and reads them back to check order, ownership,
// visibility, hit testing and notifications. Windows are created with Make, changed with calls
// such as SetWindowPos, SetParent or ShowWindow, and then compared through ChildOrder, TopOrder or
// direct queries. The fixture registers one window class before each test and unregisters it
// afterwards. The activation handler and the window observers live outside the fixture, so a test
// that installs one has to take it out again. Many expectations build on the order left by the
// previous step, so the steps inside a test cannot be rearranged freely.
class WindowTreeTest : public ::testing::Test {
 protected:
  static constexpr const char* kClass = "GkWindowTreeTest";
  void SetUp() override {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = kClass;
    ASSERT_NE(RegisterClass(&wc), 0);
    // Starts without a handler, even if an earlier test left its own behind.
    gk::user::SetActivationHandler(nullptr);
  }
  void TearDown() override {
    // Windows go before the class, because Win32 requires a class to have no windows left when it
    // is unregistered. An owned window may already have gone with its owner, which is created and
    // so destroyed first.
    for (HWND h : made_) DestroyWindow(h);
    UnregisterClass(kClass, nullptr);
  }
  // For a WS_CHILD style, parent is the real parent and id the control id, passed in the menu
  // argument as Win32 expects. For other styles parent names the owner, and id stays 0 so that no
  // menu is given.
  HWND Make(DWORD style, int x, int y, int w, int h, HWND parent = nullptr, int id = 0, DWORD exStyle = 0) {
    HWND hwnd = CreateWindowEx(exStyle, kClass, "", style, x, y, w, h, parent,
                               reinterpret_cast<HMENU>(static_cast<LONG_PTR>(id)), nullptr, nullptr);
    // Children are left out because they are destroyed with their parent. A child that is later
    // detached from its parent must be added to made_ by the test.
    if (!(style & WS_CHILD)) made_.push_back(hwnd);
    return hwnd;
  }
  // The children of a window from the top, as their ids.
  static std::vector<int> ChildOrder(HWND parent) {
    std::vector<int> ids;
    // Walks direct children only, and hidden ones count too: the children in the z-order test are
    // created without WS_VISIBLE.
    for (HWND h = GetWindow(parent, GW_CHILD); h != nullptr; h = GetWindow(h, GW_HWNDNEXT)) {
      ids.push_back(GetDlgCtrlID(h));
    }
    return ids;
  }
  // The z-order of some top-level windows, from the top.
  static std::vector<HWND> TopOrder(const std::vector<HWND>& mine) {
    std::vector<HWND> order;
    for (HWND h = GetTopWindow(nullptr); h != nullptr; h = GetWindow(h, GW_HWNDNEXT)) {
      // The walk covers the top-level windows of the desktop, so windows the test did not name are
      // dropped and only the relative order of its own remains.
      if (std::find(mine.begin(), mine.end(), h) != mine.end()) order.push_back(h);
    }
    return order;
  }
  std::vector<HWND> made_;
};

TEST_F(WindowTreeTest, ChildZOrderIsTabOrder) {
  HWND dlg = Make(WS_POPUP, 0, 0, 300, 200);
  HWND c1 = Make(WS_CHILD, 0, 0, 10, 10, dlg, 1);
  Make(WS_CHILD, 0, 0, 10, 10, dlg, 2);
  HWND c3 = Make(WS_CHILD, 0, 0, 10, 10, dlg, 3);
  EXPECT_EQ(ChildOrder(dlg), (std::vector<int>{1, 2, 3}));  // creation order
  EXPECT_EQ(GetWindow(c1, GW_HWNDLAST), c3);
  EXPECT_EQ(GetWindow(c3, GW_HWNDFIRST), c1);
  // The first sibling has nothing before it; the walk does not wrap round.
  EXPECT_EQ(GetWindow(c1, GW_HWNDPREV), nullptr);
  // A control that takes a placeholder's place goes in after the window before it.
  SetWindowPos(c3, c1, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(ChildOrder(dlg), (std::vector<int>{1, 3, 2}));
  // From 1, 3, 2 the move to the top gives 2, 1, 3, and the move to the bottom below restores 1,
  // 3, 2.
  SetWindowPos(GetDlgItem(dlg, 2), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(ChildOrder(dlg), (std::vector<int>{2, 1, 3}));
  SetWindowPos(GetDlgItem(dlg, 2), HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(ChildOrder(dlg), (std::vector<int>{1, 3, 2}));
  // HWND_TOPMOST means the top for a child; SWP_NOZORDER keeps the place.
  SetWindowPos(GetDlgItem(dlg, 2), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  // The flag makes HWND_TOP ignored. Without it the order would become 3, 2, 1 instead of staying
  // 2, 1, 3.
  SetWindowPos(c3, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
  EXPECT_EQ(ChildOrder(dlg), (std::vector<int>{2, 1, 3}));
  // Only a sibling can be the window to go after.
  HWND other = Make(WS_POPUP, 0, 0, 10, 10);
  EXPECT_FALSE(SetWindowPos(c3, other, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // The old id is returned, and lookups by id follow the new one at once.
  EXPECT_EQ(SetDlgCtrlID(c3, 7), 3);
  EXPECT_EQ(GetDlgItem(dlg, 7), c3);
  EXPECT_EQ(GetDlgItem(dlg, 3), nullptr);
  EXPECT_EQ(GetDlgCtrlID(dlg), 0);
}

TEST_F(WindowTreeTest, TopmostBandAndOwnedWindowsAboveOwners) {
  HWND a = Make(WS_POPUP, 0, 0, 10, 10);
  HWND b = Make(WS_POPUP, 0, 0, 10, 10);
  HWND owned = Make(WS_POPUP, 0, 0, 10, 10, a);
  HWND topmost = Make(WS_POPUP, 0, 0, 10, 10, nullptr, 0, WS_EX_TOPMOST);
  std::vector<HWND> mine{a, b, owned, topmost};
  // A new window enters at the top of its band, so the normal band reads in reverse order of
  // creation: owned, b, a.
  EXPECT_EQ(TopOrder(mine), (std::vector<HWND>{topmost, owned, b, a}));
  // Raising the owner brings its owned window along, above it.
  SetWindowPos(a, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  EXPECT_EQ(TopOrder(mine), (std::vector<HWND>{topmost, owned, a, b}));
  // HWND_TOP never leaves the band; HWND_TOPMOST joins the topmost band with the owned window.
  SetWindowPos(b, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  // b rises over both owned and a, but stops below the topmost window.
  EXPECT_EQ(TopOrder(mine), (std::vector<HWND>{topmost, b, owned, a}));
  SetWindowPos(a, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  // a enters at the top of the topmost band with owned above it, which pushes the older topmost
  // window to third place. Only b stays in the normal band.
  EXPECT_EQ(TopOrder(mine), (std::vector<HWND>{owned, a, topmost, b}));
  // The style bit spreads to the owned window although only its owner was named in the call.
  EXPECT_TRUE(GetWindowLongPtr(owned, GWL_EXSTYLE) & WS_EX_TOPMOST);
  SetWindowPos(a, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  // Leaving the topmost band puts the pair at the top of the normal band, above b, and not back
  // where it was before.
  EXPECT_EQ(TopOrder(mine), (std::vector<HWND>{topmost, owned, a, b}));
  // Going after a topmost window keeps a window in its own band.
  SetWindowPos(b, topmost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  // The nearest place after a topmost window that b can take is the top of the normal band, so it
  // passes owned and a.
  EXPECT_EQ(TopOrder(mine), (std::vector<HWND>{topmost, b, owned, a}));
  EXPECT_FALSE(GetWindowLongPtr(b, GWL_EXSTYLE) & WS_EX_TOPMOST);
}

TEST_F(WindowTreeTest, TooltipShownTopmostAndHiddenBehindItsOwner) {
  HWND owner = Make(WS_POPUP | WS_VISIBLE, 0, 0, 300, 300);
  HWND other = Make(WS_POPUP | WS_VISIBLE, 0, 0, 300, 300);
  HWND tip = Make(WS_POPUP | WS_BORDER, 0, 0, 0, 0, owner, 0, WS_EX_TOOLWINDOW);
  std::vector<HWND> mine{owner, other, tip};
  // Installed once the windows exist, so it watches only the calls below. FAIL() returns from the
  // function it stands in, so the lambda has to return void.
  gk::user::SetActivationHandler([](HWND) { FAIL() << "a tooltip is never activated"; });
  SetWindowLongPtr(tip, GWL_EXSTYLE, GetWindowLongPtr(tip, GWL_EXSTYLE) | WS_EX_TOPMOST);
  // One call places, sizes and shows the window; the bottom edge checked below is 50 + 30 = 80.
  SetWindowPos(tip, HWND_TOP, 40, 50, 120, 30, SWP_SHOWWINDOW | SWP_NOACTIVATE);
  EXPECT_TRUE(IsWindowVisible(tip));
  EXPECT_EQ(TopOrder(mine).front(), tip);
  RECT r;
  GetWindowRect(tip, &r);
  EXPECT_EQ(r.left, 40);
  EXPECT_EQ(r.bottom, 80);
  ShowWindow(tip, SW_HIDE);
  SetWindowLongPtr(tip, GWL_EXSTYLE, GetWindowLongPtr(tip, GWL_EXSTYLE) & ~WS_EX_TOPMOST);
  // The topmost bit is cleared first, so that the tip can go behind an owner in the normal band.
  SetWindowPos(tip, owner, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_HIDEWINDOW);
  EXPECT_FALSE(IsWindowVisible(tip));
  // An explicit request may put an owned window below its owner; the rule that keeps it above does
  // not undo this.
  EXPECT_EQ(TopOrder(mine), (std::vector<HWND>{other, owner, tip}));
  gk::user::SetActivationHandler(nullptr);
}

TEST_F(WindowTreeTest, ParentsAndOwners) {
  HWND main = Make(WS_POPUP | WS_CAPTION, 0, 0, 300, 200);
  HWND child = Make(WS_CHILD, 0, 0, 10, 10, main, 5);
  HWND grand = Make(WS_CHILD, 0, 0, 5, 5, child, 6);
  HWND popup = Make(WS_POPUP, 0, 0, 10, 10, child);  // owned by the child's top-level window
  HWND nested = Make(WS_POPUP, 0, 0, 10, 10, popup);
  // Style 0 is a plain overlapped window, without WS_POPUP or WS_CHILD.
  HWND overlapped = Make(0, 0, 0, 200, 100, main);
  EXPECT_EQ(GetParent(child), main);
  EXPECT_EQ(GetParent(popup), main);
  EXPECT_EQ(GetParent(overlapped), nullptr);  // owned, but not a popup
  EXPECT_EQ(GetWindow(overlapped, GW_OWNER), main);
  EXPECT_EQ(GetWindow(child, GW_OWNER), nullptr);
  EXPECT_EQ(GetParent(main), nullptr);
  // GA_PARENT names the desktop for a top-level window, where GetParent gives null.
  EXPECT_EQ(GetAncestor(main, GA_PARENT), GetDesktopWindow());
  EXPECT_EQ(GetAncestor(grand, GA_PARENT), child);
  EXPECT_EQ(GetAncestor(grand, GA_ROOT), main);
  // The walk goes over owners as well as parents: nested, popup, main.
  EXPECT_EQ(GetAncestor(nested, GA_ROOTOWNER), main);
  // The walk takes the same steps as GetParent, which is null here, so it ends at the window
  // itself despite its owner.
  EXPECT_EQ(GetAncestor(overlapped, GA_ROOTOWNER), overlapped);
  EXPECT_TRUE(IsChild(main, grand));
  // IsChild follows parents only, so owning a window does not make it a descendant.
  EXPECT_FALSE(IsChild(main, popup));
  EXPECT_EQ(GetWindowLongPtr(popup, GWLP_HWNDPARENT), reinterpret_cast<LONG_PTR>(main));
  // For a top-level window this index writes the owner, so nested now hangs directly on main
  // instead of on popup.
  SetWindowLongPtr(nested, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(main));
  EXPECT_EQ(GetWindow(nested, GW_OWNER), main);
  EXPECT_EQ(GetWindow(main, GW_ENABLEDPOPUP), main);  // none of them is visible

  // Visibility needs every parent; destroying the owner takes the owned windows with it.
  ShowWindow(grand, SW_SHOW);
  ShowWindow(child, SW_SHOW);
  EXPECT_FALSE(IsWindowVisible(grand));
  // Shows main without asking for activation. grand was already marked as shown and becomes
  // visible only now that its whole chain is.
  ShowWindow(main, SW_SHOWNA);
  EXPECT_TRUE(IsWindowVisible(grand));
  DestroyWindow(main);
  for (HWND h : {child, grand, popup, nested, overlapped}) EXPECT_FALSE(IsWindow(h));
}

TEST_F(WindowTreeTest, SetParentMovesAWindowBetweenParents) {
  HWND p1 = Make(WS_POPUP | WS_VISIBLE, 0, 0, 300, 200);
  HWND p2 = Make(WS_POPUP | WS_VISIBLE, 400, 0, 300, 200);
  HWND first = Make(WS_CHILD, 0, 0, 5, 5, p2, 1);
  HWND c = Make(WS_CHILD | WS_VISIBLE, 10, 20, 30, 40, p1, 2);
  HWND inner = Make(WS_CHILD, 0, 0, 5, 5, c, 3);
  EXPECT_EQ(SetParent(c, p2), p1);
  EXPECT_EQ(GetParent(c), p2);
  EXPECT_EQ(GetWindow(p1, GW_CHILD), nullptr);
  // The window enters at the top of its new siblings, before the one that was there already.
  EXPECT_EQ(ChildOrder(p2), (std::vector<int>{2, 1}));
  EXPECT_TRUE(IsWindowVisible(c));
  RECT r;
  GetWindowRect(c, &r);
  EXPECT_EQ(r.left, 410);  // the same numbers in the new parent's client area
  EXPECT_EQ(r.top, 20);
  // inner is a child of c, so this would close a loop in the tree. The refused call changes
  // nothing: the next SetParent still reports p2 as the old parent.
  EXPECT_EQ(SetParent(c, inner), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(SetParent(c, nullptr), p2);
  EXPECT_EQ(GetAncestor(c, GA_PARENT), GetDesktopWindow());
  // Created as a child, c was not recorded by Make, and now it has no parent window in the test to
  // be destroyed with.
  made_.push_back(c);
  EXPECT_EQ(GetWindow(first, GW_HWNDPREV), nullptr);
}

TEST_F(WindowTreeTest, EnumerationIsDepthFirstInZOrder) {
  HWND dlg = Make(WS_POPUP, 0, 0, 300, 200);
  HWND a = Make(WS_CHILD, 0, 0, 5, 5, dlg, 1);
  Make(WS_CHILD, 0, 0, 5, 5, a, 11);
  Make(WS_CHILD, 0, 0, 5, 5, a, 12);
  Make(WS_CHILD, 0, 0, 5, 5, dlg, 2);
  Make(WS_CHILD, 0, 0, 5, 5, dlg, 3);
  // The callback has to convert to a plain function pointer and so can capture nothing; its state
  // travels through the LPARAM.
  struct Seen {
    std::vector<int> ids;
    int stopAt;
  } seen{{}, 2};
  EnumChildWindows(
      dlg,
      [](HWND h, LPARAM l) -> BOOL {
        auto* s = reinterpret_cast<Seen*>(l);
        s->ids.push_back(GetDlgCtrlID(h));
        if (GetDlgCtrlID(h) == 1) DestroyWindow(GetDlgItem(h, 12));  // skipped from now on
        // Returning FALSE at id 2 ends the enumeration, so 3 is never reached. 12 is missing
        // because it was destroyed while 1 was being visited.
        return GetDlgCtrlID(h) != s->stopAt;
      },
      reinterpret_cast<LPARAM>(&seen));
  EXPECT_EQ(seen.ids, (std::vector<int>{1, 11, 2}));

  std::vector<HWND> tops;
  EXPECT_TRUE(EnumThreadWindows(
      GetWindowThreadProcessId(dlg, nullptr),
      [](HWND h, LPARAM l) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(l)->push_back(h);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&tops)));
  EXPECT_NE(std::find(tops.begin(), tops.end(), dlg), tops.end());
  // Only top-level windows are listed, so a child of the same thread does not appear.
  EXPECT_EQ(std::find(tops.begin(), tops.end(), a), tops.end());
}

TEST_F(WindowTreeTest, HitTesting) {
  HWND back = Make(WS_POPUP | WS_VISIBLE, 50, 50, 500, 500);
  HWND dlg = Make(WS_POPUP | WS_CAPTION | WS_VISIBLE, 100, 100, 300, 200);  // client at (103, 127)
  // Children created earlier lie higher, so at client point (10, 10) the order from the top is
  // hidden, disabled, panel.
  HWND hidden = Make(WS_CHILD, 0, 0, 100, 100, dlg, 1);
  HWND disabled = Make(WS_CHILD | WS_VISIBLE | WS_DISABLED, 0, 0, 50, 50, dlg, 2);
  HWND panel = Make(WS_CHILD | WS_VISIBLE, 0, 0, 200, 150, dlg, 3);
  HWND button = Make(WS_CHILD | WS_VISIBLE, 60, 60, 20, 20, panel, 4);
  // The hidden child is passed over, but the disabled one still covers panel and hands the hit to
  // its parent.
  EXPECT_EQ(WindowFromPoint(POINT{103 + 10, 127 + 10}), dlg);  // over the disabled child
  // button spans 60 to 80 in panel, which starts at the client origin, so (70, 70) falls inside it
  // and the deepest window wins.
  EXPECT_EQ(WindowFromPoint(POINT{103 + 70, 127 + 70}), button);
  EXPECT_EQ(WindowFromPoint(POINT{103 + 150, 127 + 10}), panel);
  EXPECT_EQ(WindowFromPoint(POINT{103 + 250, 127 + 10}), dlg);
  EXPECT_EQ(WindowFromPoint(POINT{110, 105}), dlg);  // the caption
  EXPECT_EQ(WindowFromPoint(POINT{60, 60}), back);
  EXPECT_EQ(WindowFromPoint(POINT{5000, 60}), nullptr);
  struct Case {
    POINT pt;
    UINT flags;
    HWND expected;
  } cases[] = {
      {{10, 10}, CWP_ALL, hidden},
      {{10, 10}, CWP_SKIPINVISIBLE, disabled},
      {{10, 10}, CWP_SKIPINVISIBLE | CWP_SKIPDISABLED, panel},
      {{70, 70}, CWP_SKIPINVISIBLE, panel},  // direct children only
      {{250, 10}, CWP_ALL, dlg},
      {{10, -5}, CWP_ALL, nullptr},  // outside the client area
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChildWindowFromPointEx(dlg, c.pt, c.flags), c.expected) << c.pt.x << "," << c.pt.y << " " << c.flags;
  }
  // Without flags nothing is skipped, the same as CWP_ALL.
  EXPECT_EQ(ChildWindowFromPoint(dlg, POINT{10, 10}), hidden);
  ShowWindow(dlg, SW_HIDE);
  // button still has its own visible style, but with dlg hidden the hit falls through to the
  // window behind.
  EXPECT_EQ(WindowFromPoint(POINT{103 + 70, 127 + 70}), back);
}

TEST_F(WindowTreeTest, ActivationRequestsAndTheLastActivePopup) {
  HWND main = Make(WS_POPUP, 0, 0, 300, 200);
  HWND child = Make(WS_CHILD, 0, 0, 5, 5, main);
  HWND dialog = Make(WS_POPUP, 0, 0, 100, 100, main);
  ShowWindow(main, SW_SHOW);
  // Requests are recorded even though no activation handler is set in this test.
  EXPECT_EQ(gk::user::LastActivationRequest(), main);
  ShowWindow(child, SW_SHOW);  // children are never activated
  SetWindowPos(dialog, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW | SWP_NOACTIVATE);
  EXPECT_EQ(gk::user::LastActivationRequest(), main);
  // A popup shown without activation does not count, so the answer is the window itself.
  EXPECT_EQ(GetLastActivePopup(main), main);
  ShowWindow(dialog, SW_SHOWNORMAL);
  EXPECT_EQ(gk::user::LastActivationRequest(), dialog);
  EXPECT_EQ(GetLastActivePopup(main), dialog);
  EXPECT_EQ(GetWindow(main, GW_ENABLEDPOPUP), dialog);
  ShowWindow(dialog, SW_HIDE);
  // Hiding the popup takes it out of the answer, which falls back to the owner.
  EXPECT_EQ(GetLastActivePopup(main), main);
}

TEST_F(WindowTreeTest, ObserversSeeChangesInScreenCoordinates) {
  struct Recorder : gk::user::WindowObserver {
    std::vector<gk::user::WindowChange> changes;
    void OnWindowChanged(const gk::user::WindowChange& c) override { changes.push_back(c); }
  } recorder;
  HWND top = Make(WS_POPUP | WS_VISIBLE, 100, 100, 300, 200);
  HWND child = Make(WS_CHILD | WS_VISIBLE, 10, 10, 20, 20, top);
  // Added after both windows exist, so their creation is not among the recorded changes.
  gk::user::AddWindowObserver(&recorder);
  // The FALSE repaint argument is what adds the no-redraw flag checked below.
  MoveWindow(child, 30, 10, 20, 20, FALSE);
  ShowWindow(child, SW_HIDE);
  SetWindowText(top, "title");
  gk::user::RemoveWindowObserver(&recorder);
  // Made after the observer is removed, so it must not be counted in the three changes.
  MoveWindow(child, 0, 0, 20, 20, TRUE);
  // An ASSERT, because the lines below index the vector and must not run if it is shorter.
  ASSERT_EQ(recorder.changes.size(), 3u);
  const auto& moved = recorder.changes[0];
  EXPECT_EQ(moved.hwnd, child);
  EXPECT_EQ(moved.root, top);
  EXPECT_EQ(moved.what, gk::user::kWindowMoved | gk::user::kWindowNoRedraw);
  // The parent's left edge plus the child's own position: 100 + 10 = 110 before the move and 100 +
  // 30 = 130 after it.
  EXPECT_EQ(moved.oldRect.left, 110);
  EXPECT_EQ(moved.newRect.left, 130);
  EXPECT_EQ(recorder.changes[1].what, gk::user::kWindowHidden);
  EXPECT_EQ(recorder.changes[2].what, gk::user::kWindowCaptionChanged);

  // Windows of a thread that ends go without messages, but the observers hear of it.
  recorder.changes.clear();
  gk::user::AddWindowObserver(&recorder);
  HWND orphan = nullptr;
  // The window is left undestroyed on purpose, so that the end of its thread removes it. The join
  // has to come before orphan and the recorded changes are read here.
  std::thread([&] {
    orphan = CreateWindowEx(0, kClass, "", WS_POPUP, 0, 0, 5, 5, nullptr, nullptr, nullptr, nullptr);
  }).join();
  gk::user::RemoveWindowObserver(&recorder);
  EXPECT_FALSE(IsWindow(orphan));
  ASSERT_FALSE(recorder.changes.empty());
  // Only the last change is checked, since the observer was already listening when the window was
  // created.
  EXPECT_EQ(recorder.changes.back().hwnd, orphan);
  EXPECT_EQ(recorder.changes.back().what, gk::user::kWindowDestroyed);
}

}  // namespace
