// Popup menus shown by TrackPopupMenu and driven by injected mouse and keys: what is
// chosen, the messages the owner hears, submenus, access keys and WM_MENUCHAR,
// owner-drawn items, placement on the screen, and pictures in both looks
// (tests/data/menus/, see the README there).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/gdi/look.h"
#include "platform/user/menuwindow.h"
#include "platform/user/surface.h"
#include "tests/platform/menu_owner.h"
#include "tests/support/golden.h"

namespace {

using gk::test::MenuOwner;
using gk::user::InjectMouseMove;
using Lines = std::vector<std::string>;

// Runs real popup menu loops from inside a test. TrackPopupMenu does not return until the menu
// closes, so a test first queues steps with owner_.Script, then calls Track, and the steps run
// while the menu is open. The last step has to close the menu or choose from it. Afterwards Take
// hands over the lines the owner logged and empties the log for the next run. The shared menu has
// commands 11 and 12 at positions 0 and 1, a separator at 2, the grayed 13 at 3 and a submenu with
// 21 and 22 at 4.
class MenuLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gk::gdi::SetActiveLook(gk::gdi::Look::kFlat);
    // With the test clock, menu delays pass when a test advances it, not while the machine is
    // busy.
    gk::user::SetTestClock(1000);
    menu_ = CreatePopupMenu();
    AppendMenu(menu_, MF_STRING, 11, "&Открыть\tCtrl+O");
    AppendMenu(menu_, MF_STRING, 12, "&Сохранить");
    AppendMenu(menu_, MF_SEPARATOR, 0, nullptr);
    AppendMenu(menu_, MF_STRING | MF_GRAYED, 13, "Печать");
    sub_ = CreatePopupMenu();
    AppendMenu(sub_, MF_STRING, 21, "&Первый");
    AppendMenu(sub_, MF_STRING, 22, "&Второй");
    AppendMenu(menu_, MF_POPUP, reinterpret_cast<UINT_PTR>(sub_), "&Недавние");
  }
  void TearDown() override {
    // The submenu belongs to menu_ since it was appended, so this one call destroys both.
    DestroyMenu(menu_);
    gk::user::UseRealClock();
    gk::gdi::SetActiveLook(gk::gdi::LookFromSettings());
  }
  // Gives the item's screen rectangle. It works only while that menu is showing, so steps call it
  // when they run, not when they are queued.
  RECT Item(HMENU menu, UINT pos) {
    RECT r{};
    EXPECT_TRUE(GetMenuItemRect(owner_.hwnd, menu, pos, &r)) << pos;
    return r;
  }
  // The result depends on the flags: with TPM_RETURNCMD it is the chosen command or 0, otherwise
  // it tells whether tracking succeeded.
  BOOL Track(UINT flags = 0, int x = 150, int y = 150) { return TrackPopupMenu(menu_, flags, x, y, 0, owner_.hwnd, nullptr); }

  MenuOwner owner_;
  HMENU menu_ = nullptr;
  HMENU sub_ = nullptr;
};

TEST_F(MenuLoopTest, ClickChoosesTheItemAndTheOwnerHearsTheWholeSequence) {
  owner_.Script({[&](HWND) { InjectMouseMove(MenuOwner::Centre(Item(menu_, 1))); },
                 [&](HWND) { MenuOwner::Click(MenuOwner::Centre(Item(menu_, 1))); }});
  EXPECT_TRUE(Track());
  // The flags are hexadecimal: 8080 is MF_MOUSESELECT with MF_HILITE. The 1 after enter and exit
  // marks a loop started by TrackPopupMenu. The command comes after the exit because it is posted,
  // not sent from within the loop.
  EXPECT_EQ(owner_.Take(), (Lines{"enter 1", "init", "popup 0 0", "select 12 8080", "unpopup", "select end",
                                  "exit 1", "command 12 0"}));
  // The menu window went with the loop.
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(MenuLoopTest, WhatEndsTheLoopWithoutACommand) {
  struct Case {
    const char* what;
    MenuOwner::Step step;
  };
  const std::vector<Case> cases = {
      {"click outside", [](HWND) { MenuOwner::Click(POINT{10, 10}); }},
      {"escape", [](HWND) { MenuOwner::Key(VK_ESCAPE); }},
      {"alt", [](HWND) { MenuOwner::Key(VK_MENU); }},
  };
  // With the menu opened at 150,150, the click at 10,10 is outside it. A chosen item would log a
  // command after the exit line, so an exit line in last place proves that nothing was chosen.
  for (const Case& c : cases) {
    owner_.Script({c.step});
    EXPECT_TRUE(Track()) << c.what;
    const Lines lines = owner_.Take();
    // Stops here on an empty log, because back() on an empty vector is undefined.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "exit 1") << c.what;
  }
  // A grayed item and a separator are not chosen; the menu stays open until Esc.
  owner_.Script({[&](HWND) { MenuOwner::Click(MenuOwner::Centre(Item(menu_, 3))); },
                 [&](HWND) { MenuOwner::Click(MenuOwner::Centre(Item(menu_, 2))); },
                 [](HWND) { MenuOwner::Key(VK_ESCAPE); }});
  EXPECT_TRUE(Track());
  EXPECT_EQ(owner_.Take().back(), "exit 1");
}

TEST_F(MenuLoopTest, FlagsReturnTheCommandSilenceTheOwnerAndChooseTheButton) {
  // The button is captured by value, since the returned step runs after this lambda has ended.
  auto clickSecond = [&](gk::user::MouseButton b) {
    return [&, b](HWND) { MenuOwner::Click(MenuOwner::Centre(Item(menu_, 1)), b); };
  };
  owner_.Script({clickSecond(gk::user::MouseButton::kLeft)});
  EXPECT_EQ(Track(TPM_RETURNCMD | TPM_NONOTIFY), 12);
  EXPECT_TRUE(owner_.Take().empty());  // no notifications and no posted command
  // The right button chooses only with TPM_RIGHTBUTTON.
  owner_.Script({clickSecond(gk::user::MouseButton::kRight), [](HWND) { MenuOwner::Key(VK_ESCAPE); }});
  // The right click is ignored here, so the queued Esc is what ends the loop and gives 0.
  EXPECT_EQ(Track(TPM_RETURNCMD), 0);
  owner_.Take();
  owner_.Script({clickSecond(gk::user::MouseButton::kRight)});
  EXPECT_EQ(Track(TPM_RETURNCMD | TPM_RIGHTBUTTON), 12);
  owner_.Take();
  // Bad arguments.
  EXPECT_FALSE(TrackPopupMenu(reinterpret_cast<HMENU>(0x999), 0, 0, 0, 0, owner_.hwnd, nullptr));
  // No steps are queued for these two calls, so they have to fail without entering a loop that
  // nothing would end.
  EXPECT_FALSE(TrackPopupMenu(menu_, 0, 0, 0, 0, nullptr, nullptr));
}

TEST_F(MenuLoopTest, HoverOpensTheSubmenuAfterTheDelayAndLeavingClosesIt) {
  HWND subWindow = nullptr;
  // The steps alternate between moving the mouse and advancing the clock, because hovering only
  // starts the delay. The pointer rests on item 4, 400 ms pass and the submenu opens; it moves to
  // item 0, another 400 ms pass and the submenu closes. Then one click opens it again and one
  // inside it chooses 22.
  owner_.Script({
      [&](HWND) { InjectMouseMove(MenuOwner::Centre(Item(menu_, 4))); },
      [&](HWND w) {
        RECT r{};
        EXPECT_FALSE(GetMenuItemRect(owner_.hwnd, sub_, 0, &r));  // not before the delay
        gk::user::AdvanceTestClock(400);
        (void)w;
      },
      [&](HWND w) {
        subWindow = w;  // the deepest menu window is the submenu's
        InjectMouseMove(MenuOwner::Centre(Item(menu_, 0)));
      },
      [&](HWND) { gk::user::AdvanceTestClock(400); },
      [&](HWND w) {
        EXPECT_FALSE(IsWindow(subWindow));
        RECT r{};
        EXPECT_FALSE(GetMenuItemRect(owner_.hwnd, sub_, 0, &r));
        // A press opens it at once; a click in it chooses.
        MenuOwner::Click(MenuOwner::Centre(Item(menu_, 4)));
        (void)w;
      },
      [&](HWND) { MenuOwner::Click(MenuOwner::Centre(Item(sub_, 1))); },
  });
  EXPECT_TRUE(Track());
  const Lines lines = owner_.Take();
  // The submenu at position 4 is announced twice, once for the hover and once for the press.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "popup 4 0"), 2);
  EXPECT_EQ(lines.back(), "command 22 0");
  // IsWindow is also false for null, so without this check the next line would pass even if the
  // submenu had never opened.
  ASSERT_NE(subWindow, nullptr);
  EXPECT_FALSE(IsWindow(subWindow));
}

TEST_F(MenuLoopTest, KeyboardMovesOpensClosesAndChooses) {
  struct Case {
    std::vector<UINT> keys;
    int command;  // 0: closed without one
  };
  // Positions explain the results. Three Downs go 0, 1, then over the separator to the grayed 3,
  // where Enter does nothing. Up with nothing selected wraps to the submenu at 4; Enter opens it
  // on 21 and Down moves to 22. In the fourth case Home returns to position 0 after Left has
  // closed the submenu, so Enter gives 11.
  const std::vector<Case> cases = {
      {{VK_DOWN, VK_RETURN}, 11},
      {{VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN}, 0},                 // the grayed item: nothing, then Esc below
      {{VK_UP, VK_RETURN, VK_DOWN, VK_RETURN}, 22},                // wraps to the submenu, Enter opens it
      {{VK_END, VK_RIGHT, VK_LEFT, VK_HOME, VK_RETURN}, 11},       // Left closes only the submenu
      {{VK_END, VK_RIGHT, VK_ESCAPE, VK_UP, VK_RETURN}, 0},  // Esc closes the submenu; up to the grayed
  };
  for (const Case& c : cases) {
    std::vector<MenuOwner::Step> steps;
    // The key is captured by value, since the loop variable is gone by the time the step runs.
    for (UINT vk : c.keys) steps.push_back([vk](HWND) { MenuOwner::Key(vk); });
    // Enter on a grayed item leaves the menu open, so these cases need an Esc for the tracking
    // call to return.
    if (c.command == 0) steps.push_back([](HWND) { MenuOwner::Key(VK_ESCAPE); });
    owner_.Script(steps);
    EXPECT_EQ(Track(TPM_RETURNCMD), c.command) << c.keys.size();
    // Every queued key was used, so the menu did not close early. A result of 0 alone would not
    // show that.
    EXPECT_EQ(owner_.next, steps.size());
    owner_.Take();
  }
}

TEST_F(MenuLoopTest, AccessKeysAndTheOwnersMenuCharAnswers) {
  // Cyrillic in either case; a submenu opens with its first item selected.
  owner_.Script({[](HWND) { gk::user::InjectText("с"); }});
  EXPECT_EQ(Track(TPM_RETURNCMD), 12);
  owner_.Script({[](HWND) { gk::user::InjectText("Н"); }, [](HWND) { MenuOwner::Key(VK_RETURN); }});
  // The upper-case letter opens the submenu with 21 already selected, so Enter chooses it without
  // a Down.
  EXPECT_EQ(Track(TPM_RETURNCMD), 21);
  owner_.Take();
  // Two items sharing a key: each press selects the next, nothing is chosen.
  AppendMenu(menu_, MF_STRING, 14, "&Сжать");
  owner_.Script({[](HWND) { gk::user::InjectText("с"); }, [](HWND) { gk::user::InjectText("с"); },
                 [](HWND) { MenuOwner::Key(VK_RETURN); }});
  // The new item sits at position 5, after the submenu. The first press selects position 1, the
  // second moves on to 5, and Enter takes 14 from there.
  EXPECT_EQ(Track(TPM_RETURNCMD), 14);
  // No item has the key: the owner is asked.
  struct Case {
    LRESULT answer;
    int command;
  };
  // The low word of an answer is an item position and the high word the action. Position 1 with
  // MNC_EXECUTE therefore chooses 12 at once, while position 0 with MNC_SELECT only highlights 11.
  const std::vector<Case> cases = {
      {MAKELRESULT(1, MNC_EXECUTE), 12}, {MAKELRESULT(0, MNC_SELECT), 11}, {MAKELRESULT(0, MNC_CLOSE), 0},
      {MAKELRESULT(0, MNC_IGNORE), 0},
  };
  for (const Case& c : cases) {
    owner_.menuCharAnswer = c.answer;
    std::vector<MenuOwner::Step> steps{[](HWND) { gk::user::InjectText("z"); }};
    // MNC_SELECT and MNC_IGNORE leave the menu open, so these answers need one more key to end the
    // loop; the other two end it themselves.
    if (HIWORD(c.answer) == MNC_SELECT) steps.push_back([](HWND) { MenuOwner::Key(VK_RETURN); });
    if (HIWORD(c.answer) == MNC_IGNORE) steps.push_back([](HWND) { MenuOwner::Key(VK_ESCAPE); });
    owner_.Take();
    owner_.Script(steps);
    EXPECT_EQ(Track(TPM_RETURNCMD), c.command) << HIWORD(c.answer);
    const Lines lines = owner_.Take();
    // 122 is the code of the typed z, and 10 is MF_POPUP in hexadecimal.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "menuchar 122 10"), lines.end()) << HIWORD(c.answer);
  }
}

TEST_F(MenuLoopTest, OwnerDrawnItemsAreMeasuredAndDrawnWithTheirStates) {
  HMENU od = CreatePopupMenu();
  // For an owner-drawn item the last argument is not a text but a value that comes back as
  // itemData, so any number will do.
  AppendMenu(od, MF_OWNERDRAW, 31, reinterpret_cast<LPCSTR>(0x1234));
  AppendMenu(od, MF_OWNERDRAW | MF_CHECKED | MF_GRAYED, 32, reinterpret_cast<LPCSTR>(0x5678));
  owner_.measuredWidth = 90;
  owner_.measuredHeight = 25;
  RECT window{};
  // The first step reads the window size and selects item 31 by keyboard. The second types a
  // letter, and the owner's answer, position 0 with MNC_EXECUTE, chooses 31.
  owner_.Script({[&](HWND w) {
                   GetWindowRect(w, &window);
                   MenuOwner::Key(VK_DOWN);
                 },
                 [&](HWND) { gk::user::InjectText("q"); }});
  owner_.menuCharAnswer = MAKELRESULT(0, MNC_EXECUTE);  // owner-drawn items come through WM_MENUCHAR
  EXPECT_EQ(TrackPopupMenu(od, TPM_RETURNCMD, 150, 150, 0, owner_.hwnd, nullptr), 31);
  ASSERT_EQ(owner_.measured.size(), 2u);
  EXPECT_EQ(owner_.measured[0].CtlType, ODT_MENU);
  EXPECT_EQ(owner_.measured[1].itemID, 32u);
  EXPECT_EQ(owner_.measured[1].itemData, 0x5678u);
  // The window holds both items at their measured height, and the check column on top
  // of the measured width.
  EXPECT_EQ(window.bottom - window.top, 2 * 25 + 2 * gk::user::MenuPopupFrame());
  EXPECT_GE(window.right - window.left, 90 + 12);
  bool plain = false, selected = false, grayedChecked = false;
  for (const DRAWITEMSTRUCT& d : owner_.drawn) {
    EXPECT_EQ(d.CtlType, ODT_MENU);
    EXPECT_EQ(reinterpret_cast<HMENU>(d.hwndItem), od);
    EXPECT_EQ(d.rcItem.bottom - d.rcItem.top, 25);
    // A later drawing of the same kind overwrites the flag, so the last one decides. ODS_NOACCEL
    // is expected until the keyboard is used and has to be gone once Down has selected the item.
    if (d.itemID == 31 && !(d.itemState & ODS_SELECTED)) plain = (d.itemState & ODS_NOACCEL) != 0 && d.itemData == 0x1234;
    if (d.itemID == 31 && (d.itemState & ODS_SELECTED)) selected = !(d.itemState & ODS_NOACCEL);  // a key was pressed
    if (d.itemID == 32) grayedChecked = (d.itemState & ODS_GRAYED) && (d.itemState & ODS_CHECKED);
  }
  EXPECT_TRUE(plain);
  EXPECT_TRUE(selected);
  EXPECT_TRUE(grayedChecked);
  DestroyMenu(od);
}

TEST_F(MenuLoopTest, StaysOnTheScreenAndKeepsOffTheExcludedRectangle) {
  RECT normal{}, corner{}, aligned{}, excluded{};
  // Builds a step that stores the menu window's rectangle through the pointer and closes the menu.
  // The rectangles are locals of the test, so they outlive the loops.
  auto grab = [](RECT* r) { return [r](HWND w) { GetWindowRect(w, r); MenuOwner::Key(VK_ESCAPE); }; };
  owner_.Script({grab(&normal)});
  Track(0, 300, 200);
  owner_.Script({grab(&corner)});
  Track(0, 1915, 1035);  // the work area ends at 1920 x 1040
  owner_.Script({grab(&aligned)});
  // The two flags make the given point the bottom right corner of the menu instead of its top
  // left.
  Track(TPM_RIGHTALIGN | TPM_BOTTOMALIGN, 300, 200);
  // The point 300,200 lies inside this rectangle, so the menu cannot stay there. TPM_VERTICAL
  // gives priority to moving it up or down, and it ends at the lower edge, 260.
  TPMPARAMS params{sizeof(TPMPARAMS), RECT{250, 150, 350, 260}};
  owner_.Script({grab(&excluded)});
  TrackPopupMenuEx(menu_, TPM_VERTICAL, 300, 200, owner_.hwnd, &params);
  const int w = normal.right - normal.left, h = normal.bottom - normal.top;
  EXPECT_EQ(normal.left, 300);
  EXPECT_EQ(normal.top, 200);
  EXPECT_EQ(corner.right, 1915);  // flipped to the other side of the point
  EXPECT_EQ(corner.bottom, 1035);
  EXPECT_EQ(aligned.right, 300);
  EXPECT_EQ(aligned.bottom, 200);
  EXPECT_EQ(excluded.top, 260);  // below the excluded rectangle
  EXPECT_EQ(excluded.right - excluded.left, w);
  EXPECT_EQ(excluded.bottom - excluded.top, h);
}

TEST_F(MenuLoopTest, PicturesOfBothLooks) {
  HMENU m = CreatePopupMenu();
  AppendMenu(m, MF_STRING | MF_CHECKED, 41, "&Показывать подписи");
  AppendMenu(m, MF_STRING, 42, "Крупные &значки\tCtrl+1");
  CheckMenuRadioItem(m, 42, 43, 42, MF_BYCOMMAND);
  AppendMenu(m, MF_STRING, 43, "&Мелкие значки\tCtrl+2");
  AppendMenu(m, MF_SEPARATOR, 0, nullptr);
  AppendMenu(m, MF_STRING | MF_DEFAULT, 44, "&Открыть");
  AppendMenu(m, MF_STRING | MF_GRAYED, 45, "&Удалить\tDel");
  HMENU s = CreatePopupMenu();
  AppendMenu(s, MF_STRING, 46, "Первый");
  AppendMenu(m, MF_POPUP, reinterpret_cast<UINT_PTR>(s), "&Сортировка");
  for (gk::gdi::Look look : {gk::gdi::Look::kFlat, gk::gdi::Look::kClassic}) {
    gk::gdi::SetActiveLook(look);
    const std::string name = std::string("menus/popup-") + (look == gk::gdi::Look::kFlat ? "flat" : "classic") + ".png";
    // The first Down selects 41 and the second 42, so the picture has a highlighted item as well
    // as plain ones.
    owner_.Script({[](HWND) { MenuOwner::Key(VK_DOWN); }, [](HWND) { MenuOwner::Key(VK_DOWN); },
                   [&](HWND w) {
                     // EXPECT lets the step go on after a mismatch, so Esc is still sent and the
                     // loop ends.
                     EXPECT_TRUE(gk::test::MatchesGolden(gk::user::GetWindowSurface(w), name));
                     MenuOwner::Key(VK_ESCAPE);
                   }});
    TrackPopupMenu(m, 0, 150, 150, 0, owner_.hwnd, nullptr);
  }
  // The submenu goes with it. The look is left as the loop set it, since TearDown restores the one
  // from the settings.
  DestroyMenu(m);
}

}  // namespace
