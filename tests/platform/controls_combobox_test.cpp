/*
 * Drives combo boxes by injected mouse and key input and by direct messages, and compares both the
 * resulting state and the exact order of the CBN_ codes. The codes gather in commands_, inherited
 * from the fixture's base; Take returns and empties them, so a step that skips it leaves its codes
 * to the next check. GetComboBoxInfo yields the list and edit windows, which the tests click and
 * question directly. Input injected by hand has to be pumped before its effect is read, and the
 * test clock is advanced between clicks so that separate clicks stay separate. The last test sends
 * the same requests through the class library's CComboBox and CListBox.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/rect.h"
#include "platform/controls/button.h"
#include "platform/controls/combobox.h"
#include "platform/controls/edit.h"
#include "platform/controls/listbox.h"
#include "platform/gdi/look.h"
#include "platform/user/focus.h"
#include "platform/user/screen.h"
#include "platform/user/timer.h"
#include "tests/platform/list_parent.h"

namespace {

class ComboBoxTest : public gk::test::ListParentTest {
 protected:
  void TearDown() override {
    ListParentTest::TearDown();
    // One test installs its own monitor layout. Without this reset the tests after it would place
    // their windows on that screen.
    gk::user::SetScreen({});
  }
  // The items are not sorted unless the style says so, and the tests rely on these indices: 0 is
  // the word, 1 is 25% and 4 is 200%. The height of 200 includes room for the open list.
  HWND Combo(HWND parent, DWORD style, int x = 10, int y = 10, int w = 150, int id = 5) {
    HWND combo = Child(parent, WC_COMBOBOX, style, x, y, w, 200, id);
    Add(combo, CB_ADDSTRING, {"Вписать", "25%", "50%", "100%", "200%"});
    return combo;
  }
  static COMBOBOXINFO Info(HWND combo) {
    COMBOBOXINFO info{};
    // The caller has to fill in the structure's size before the call, as the API requires.
    info.cbSize = sizeof info;
    EXPECT_TRUE(GetComboBoxInfo(combo, &info));
    return info;
  }
  static RECT ListRect(HWND combo) {
    RECT r{};
    GetWindowRect(Info(combo).hwndList, &r);
    return r;
  }
  // The centre of item i of the open list, in the list's client coordinates.
  static POINT ItemCentre(HWND combo, int i) {
    // Asks the list itself for the rectangle, so the point is right for either look and for any
    // item height. The item has to be scrolled into view for a click there to reach it.
    RECT r{};
    SendMessage(Info(combo).hwndList, LB_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r));
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  static void MoveOver(HWND hwnd, POINT client) {
    // Injection works in screen coordinates. The point is passed by value, so the caller's copy
    // stays in client coordinates.
    ClientToScreen(hwnd, &client);
    gk::user::InjectMouseMove(client);
    gk::user::PumpUntilIdle();
  }
  static int Cur(HWND combo) { return static_cast<int>(SendMessage(combo, CB_GETCURSEL, 0, 0)); }
  static bool Dropped(HWND combo) { return SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0) != 0; }
  static std::string TextOf(HWND hwnd) {
    char buffer[128] = {0};
    GetWindowText(hwnd, buffer, sizeof buffer);
    return buffer;
  }
  // Hands over the codes gathered since the last call and starts afresh, so each expectation
  // covers just one step.
  std::vector<WORD> Take() {
    std::vector<WORD> codes = commands_;
    commands_.clear();
    return codes;
  }
  // Moves the test clock on by a second without sleeping, so the next click is not paired with the
  // last one as a double click.
  void Pause() { gk::user::AdvanceTestClock(1000); }
};

using CodeList = std::vector<WORD>;

TEST_F(ComboBoxTest, TheMouseOpensChoosesAndCancelsADropDownList) {
  HWND parent = Parent(100, 100, 300, 250);
  HWND combo = Combo(parent, CBS_DROPDOWNLIST);
  HWND list = Info(combo).hwndList;
  SendMessage(combo, CB_SETCURSEL, 1, 0);
  // Setting the selection by message sends the parent nothing; the codes report what the user
  // does.
  EXPECT_EQ(Take(), CodeList{});

  ClickAt(combo, POINT{40, 8});
  EXPECT_EQ(Take(), (CodeList{CBN_SETFOCUS, CBN_DROPDOWN}));
  EXPECT_TRUE(Dropped(combo));
  EXPECT_TRUE(IsWindowVisible(list));
  EXPECT_TRUE(GetWindowLongPtr(list, GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_EQ(GetFocus(), combo);  // the list never takes the focus

  // Moving over the items highlights them and tells nothing; a click chooses.
  Pause();
  MoveOver(list, ItemCentre(combo, 3));
  EXPECT_EQ(Take(), CodeList{});
  // The click chooses: the change is told first, then that the choice stands, then that the list
  // has closed.
  ClickAt(list, ItemCentre(combo, 3));
  EXPECT_EQ(Take(), (CodeList{CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP}));
  EXPECT_EQ(Cur(combo), 3);
  EXPECT_FALSE(Dropped(combo));
  EXPECT_FALSE(IsWindowVisible(list));
  EXPECT_EQ(TextOf(combo), "100%");

  // Choosing the item that was selected changes nothing.
  Pause();
  ClickAt(combo, POINT{40, 8});
  Pause();
  ClickAt(list, ItemCentre(combo, 3));
  // Item 3 was selected before the list opened, so the choice is confirmed but CBN_SELCHANGE does
  // not appear.
  EXPECT_EQ(Take(), (CodeList{CBN_DROPDOWN, CBN_SELENDOK, CBN_CLOSEUP}));

  // A press outside cancels: the selection comes back.
  Pause();
  ClickAt(combo, POINT{40, 8});
  MoveOver(list, ItemCentre(combo, 0));
  // While the list is open, the current selection follows the mouse highlight. The earlier choice,
  // 3, has to be remembered so that cancelling can bring it back.
  EXPECT_EQ(Cur(combo), 0);  // highlighted while open
  Pause();
  ClickAt(parent, POINT{280, 230});
  EXPECT_EQ(Take(), (CodeList{CBN_DROPDOWN, CBN_SELENDCANCEL, CBN_CLOSEUP}));
  EXPECT_EQ(Cur(combo), 3);

  // A press on the box while open closes it and does not open it again.
  Pause();
  ClickAt(combo, POINT{40, 8});
  Pause();
  // One press has two possible meanings here, closing the open list and opening a closed one. It
  // must do only the first, so no second CBN_DROPDOWN may follow.
  ClickAt(combo, POINT{40, 8});
  EXPECT_EQ(Take(), (CodeList{CBN_DROPDOWN, CBN_SELENDCANCEL, CBN_CLOSEUP}));
  EXPECT_FALSE(Dropped(combo));

  // Pressing on the box, dragging into the list and letting go there chooses.
  Pause();
  // The press and the release are injected separately, since ClickAt would do both on the box. The
  // press is pumped before the item is measured, because the list has its final place only once it
  // is open.
  POINT at{40, 8};
  ClientToScreen(combo, &at);
  gk::user::InjectMouseButtonAt(gk::user::MouseButton::kLeft, true, at);
  gk::user::PumpUntilIdle();
  POINT item = ItemCentre(combo, 4);
  ClientToScreen(list, &item);
  gk::user::InjectMouseMove(item);
  gk::user::InjectMouseButtonAt(gk::user::MouseButton::kLeft, false, item);
  gk::user::PumpUntilIdle();
  EXPECT_EQ(Take(), (CodeList{CBN_DROPDOWN, CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP}));
  EXPECT_EQ(Cur(combo), 4);
}

TEST_F(ComboBoxTest, KeysMoveTheSelectionOpenAndCloseTheList) {
  HWND parent = Parent(100, 100, 300, 250);
  HWND combo = Combo(parent, CBS_DROPDOWNLIST);
  HWND other = Child(parent, WC_BUTTON, 0, 200, 200, 80, 24, 6);
  SetFocus(combo);
  // Throws away the focus notification, so the counts below hold key presses only.
  Take();

  Press(VK_DOWN);  // closed: at once
  EXPECT_EQ(Cur(combo), 0);
  Press(VK_DOWN);
  Press(VK_END);
  EXPECT_EQ(Cur(combo), 4);
  // The selection is already on the last item, so this fourth key adds no code and three remain.
  Press(VK_END);
  EXPECT_EQ(Take(), (CodeList{CBN_SELCHANGE, CBN_SELCHANGE, CBN_SELCHANGE}));

  // The search goes on after the current item, 4, and wraps to the top, so it finds 25% at 1
  // before it could come round to 200%.
  gk::user::InjectText("2");  // type-ahead
  gk::user::PumpUntilIdle();
  EXPECT_EQ(Cur(combo), 1);
  EXPECT_EQ(Take(), (CodeList{CBN_SELCHANGE}));

  struct Case {
    UINT held;  // 0 or VK_MENU
    UINT open;
    UINT moves;
    UINT close;
    CodeList closing;
    int selected;
  };
  // Each case starts where the last one ended. From 1, one step gives 2 and Return keeps it. From
  // 2, two steps give 4, and Escape reports a cancel but leaves 4: moves by key were already told
  // as selection changes, unlike a mouse highlight. The last case moves nothing and stays at 4.
  const Case cases[] = {
      {0, VK_F4, 1, VK_RETURN, {CBN_SELENDOK, CBN_CLOSEUP}, 2},
      {VK_MENU, VK_DOWN, 2, VK_ESCAPE, {CBN_SELENDCANCEL, CBN_CLOSEUP}, 4},
      {VK_MENU, VK_UP, 0, VK_F4, {CBN_SELENDOK, CBN_CLOSEUP}, 4},
  };
  for (const Case& c : cases) {
    if (c.held) Chord(c.held, c.open);
    else Press(c.open);
    EXPECT_TRUE(Dropped(combo));
    EXPECT_EQ(Take(), CodeList{CBN_DROPDOWN});
    // While open, the box asks the dialog for every key; otherwise Return and Escape would go to
    // the dialog's default and cancel buttons.
    EXPECT_EQ(SendMessage(combo, WM_GETDLGCODE, 0, 0) & DLGC_WANTALLKEYS, DLGC_WANTALLKEYS);
    for (UINT i = 0; i < c.moves; ++i) Press(VK_DOWN);
    // Unlike the mouse highlight, each step by key in the open list is told to the parent at once.
    EXPECT_EQ(Take(), CodeList(c.moves, CBN_SELCHANGE));
    Press(c.close);
    EXPECT_EQ(Take(), c.closing);
    EXPECT_FALSE(Dropped(combo));
    EXPECT_EQ(Cur(combo), c.selected);
  }

  // Losing the focus cancels an open list first.
  Press(VK_F4);
  // The list has to be cancelled and closed before CBN_KILLFOCUS goes out, so the parent never
  // hears of a list that is open without the focus.
  SetFocus(other);
  gk::user::PumpUntilIdle();
  EXPECT_EQ(Take(), (CodeList{CBN_DROPDOWN, CBN_SELENDCANCEL, CBN_CLOSEUP, CBN_KILLFOCUS}));
  EXPECT_FALSE(Dropped(combo));

  // By message.
  SendMessage(combo, CB_SHOWDROPDOWN, TRUE, 0);
  EXPECT_TRUE(Dropped(combo));
  // Closing by message counts as a cancel, not as a choice.
  SendMessage(combo, CB_SHOWDROPDOWN, FALSE, 0);
  EXPECT_EQ(Take(), (CodeList{CBN_DROPDOWN, CBN_SELENDCANCEL, CBN_CLOSEUP}));
}

// Dialog templates give their combo boxes WS_VSCROLL for the list: the box itself
// shows no scroll bar, its edit keeps the whole width, and the open list scrolls.
TEST_F(ComboBoxTest, TheScrollBarStyleGoesToTheList) {
  HWND parent = Parent(100, 100, 300, 250);
  for (DWORD kind : {DWORD{CBS_DROPDOWN}, DWORD{CBS_DROPDOWNLIST}}) {
    HWND combo = Combo(parent, kind | WS_VSCROLL);
    EXPECT_EQ(GetWindowLongPtr(combo, GWL_STYLE) & WS_VSCROLL, 0) << kind;
    RECT window{}, client{};
    GetWindowRect(combo, &window);
    GetClientRect(combo, &client);
    // If the box had kept the scroll bar, its client area would be narrower than its window by at
    // least that bar's width.
    EXPECT_GT(client.right, window.right - window.left - GetSystemMetrics(SM_CXVSCROLL)) << kind;
    EXPECT_NE(GetWindowLongPtr(Info(combo).hwndList, GWL_STYLE) & WS_VSCROLL, 0) << kind;
    DestroyWindow(combo);
  }
}

TEST_F(ComboBoxTest, ADropDownTypesIntoItsEditAndShowsTheChosenItem) {
  HWND parent = Parent(100, 100, 300, 250);
  HWND combo = Combo(parent, CBS_DROPDOWN | CBS_AUTOHSCROLL);
  const COMBOBOXINFO info = Info(combo);
  HWND edit = info.hwndItem;
  // With CBS_DROPDOWN the item window is a separate edit. ASSERT is used because the rest of the
  // test types into it.
  ASSERT_NE(edit, combo);
  EXPECT_GT(SendMessage(edit, EM_GETLIMITTEXT, 0, 0), 0);  // an edit control
  EXPECT_EQ(GetParent(edit), combo);

  SetFocus(combo);  // passes to the edit
  EXPECT_EQ(GetFocus(), edit);
  EXPECT_EQ(Take(), CodeList{CBN_SETFOCUS});

  gk::user::InjectText("75");
  gk::user::PumpUntilIdle();
  EXPECT_EQ(TextOf(combo), "75");
  // Two characters give two pairs: CBN_EDITUPDATE comes before CBN_EDITCHANGE for each.
  EXPECT_EQ(Take(), (CodeList{CBN_EDITUPDATE, CBN_EDITCHANGE, CBN_EDITUPDATE, CBN_EDITCHANGE}));
  SetWindowText(combo, "33%");  // not the user's typing
  EXPECT_EQ(TextOf(edit), "33%");
  EXPECT_EQ(Take(), CodeList{});

  // Text set from outside selects nothing in the list, so the first step down lands on item 0 and
  // replaces 33% in the edit.
  Press(VK_DOWN);  // closed, in the edit: the next item, shown in the edit
  EXPECT_EQ(Cur(combo), 0);
  EXPECT_EQ(TextOf(edit), "Вписать");
  EXPECT_EQ(Take(), CodeList{CBN_SELCHANGE});

  // The button opens the list; the list opens on the item the edit holds.
  SetWindowText(combo, "200%");
  Pause();
  ClickAt(combo, POINT{(info.rcButton.left + info.rcButton.right) / 2, 8});
  EXPECT_TRUE(Dropped(combo));
  EXPECT_EQ(Cur(combo), 4);
  EXPECT_EQ(GetFocus(), edit);
  Pause();
  ClickAt(info.hwndList, ItemCentre(combo, 2));
  EXPECT_EQ(Take(), (CodeList{CBN_DROPDOWN, CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP}));
  EXPECT_EQ(TextOf(edit), "50%");
  // A press in the edit does not open the list.
  Pause();
  ClickAt(edit, POINT{5, 5});
  EXPECT_FALSE(Dropped(combo));

  // The edit's limit and selection through the combo box.
  EXPECT_EQ(SendMessage(combo, CB_SETEDITSEL, 0, MAKELPARAM(1, 3)), TRUE);
  EXPECT_EQ(SendMessage(combo, CB_GETEDITSEL, 0, 0), MAKELONG(1, 3));
  // The limit is passed on to the edit and cuts typing: of six characters the first four stay.
  EXPECT_EQ(SendMessage(combo, CB_LIMITTEXT, 4, 0), TRUE);
  SetWindowText(combo, "");
  gk::user::InjectText("123456");
  gk::user::PumpUntilIdle();
  EXPECT_EQ(TextOf(edit), "1234");
  // Emptying the list empties the edit with it, although the text there was typed and not chosen.
  SendMessage(combo, CB_RESETCONTENT, 0, 0);
  EXPECT_EQ(TextOf(edit), "");
  EXPECT_EQ(SendMessage(combo, CB_GETCOUNT, 0, 0), 0);

  SetFocus(parent);
  // Only the last code is compared, because the clicks and the typing above left codes of their
  // own that were not taken.
  EXPECT_EQ(Take().back(), CBN_KILLFOCUS);
}

TEST_F(ComboBoxTest, ASimpleBoxChoosesFromItsListAndKeepsTheFocusInItsEdit) {
  HWND parent = Parent(100, 100, 300, 250);
  HWND combo = Combo(parent, CBS_SIMPLE);
  MoveWindow(combo, 10, 10, 150, 150, TRUE);
  const COMBOBOXINFO info = Info(combo);
  EXPECT_TRUE(IsWindowVisible(info.hwndList));
  // In a simple box the list is a visible child of the combo box at all times and there is no
  // button, so no code for opening or closing can be expected below.
  EXPECT_EQ(GetParent(info.hwndList), combo);
  EXPECT_EQ(info.stateButton, STATE_SYSTEM_INVISIBLE);
  // The click lands in the list, but the focus goes to the edit, and that is told before the new
  // selection.
  ClickAt(info.hwndList, ItemCentre(combo, 2));
  EXPECT_EQ(GetFocus(), info.hwndItem);
  EXPECT_EQ(Take(), (CodeList{CBN_SETFOCUS, CBN_SELCHANGE}));
  EXPECT_EQ(TextOf(info.hwndItem), "50%");
  Pause();
  ClickAt(info.hwndList, ItemCentre(combo, 3));  // the focus stays where it is
  EXPECT_EQ(Take(), CodeList{CBN_SELCHANGE});
  Pause();
  // The last argument asks for a double click: its first press selects item 1, and the second adds
  // CBN_DBLCLK.
  ClickAt(info.hwndList, ItemCentre(combo, 1), true);
  EXPECT_EQ(Take(), (CodeList{CBN_SELCHANGE, CBN_DBLCLK}));
  Press(VK_DOWN);  // the arrows of the edit move in the list
  EXPECT_EQ(Cur(combo), 2);
  EXPECT_EQ(TextOf(info.hwndItem), "50%");
  // Passes if the message is answered with zero or if the box does not report an open list; either
  // way a simple box has nothing to drop.
  EXPECT_FALSE(SendMessage(combo, CB_SHOWDROPDOWN, TRUE, 0) && Dropped(combo));
}

TEST_F(ComboBoxTest, ItemsSortAndSearchLikeAListBox) {
  HWND parent = Parent(100, 100, 300, 250);
  HWND combo = Child(parent, WC_COMBOBOX, CBS_DROPDOWNLIST | CBS_SORT, 10, 10, 150, 200, 5);
  Add(combo, CB_ADDSTRING, {"Suffix", "Prefix", "prefix", "Начало"});
  char text[32] = {0};
  // The order the sort must give: case does not separate the two spellings of the same word, and
  // Latin letters come before Cyrillic ones.
  const char* order[] = {"Prefix", "prefix", "Suffix", "Начало"};
  for (int i = 0; i < 4; ++i) {
    // The answer is the length without the final zero, counted in chars as strlen counts, so a
    // Cyrillic letter may count as more than one.
    EXPECT_EQ(SendMessage(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text)),
              static_cast<LRESULT>(strlen(order[i])));
    EXPECT_STREQ(text, order[i]);
  }
  EXPECT_EQ(SendMessage(combo, CB_GETLBTEXTLEN, 3, 0), static_cast<LRESULT>(strlen("Начало")));
  // The search starts after the given index: -1 begins at the top and finds 0, while 0 begins at
  // item 1 and finds the second spelling. Case is ignored.
  EXPECT_EQ(SendMessage(combo, CB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("PRE")), 0);
  EXPECT_EQ(SendMessage(combo, CB_FINDSTRING, 0, reinterpret_cast<LPARAM>("PRE")), 1);
  EXPECT_EQ(SendMessage(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("suffix")), 2);
  // The exact search wants the whole text, so a prefix that CB_FINDSTRING would accept fails here.
  EXPECT_EQ(SendMessage(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("Suf")), CB_ERR);
  EXPECT_EQ(SendMessage(combo, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("нач")), 3);
  EXPECT_EQ(Cur(combo), 3);
  EXPECT_EQ(TextOf(combo), "Начало");
  // The data belongs to the item, not to its index. After one insertion at the top, 99 is found at
  // 3 and the selection has moved from 3 to 4.
  EXPECT_EQ(SendMessage(combo, CB_SETITEMDATA, 2, 99), TRUE);
  EXPECT_EQ(SendMessage(combo, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>("Я")), 0);  // not sorted
  EXPECT_EQ(SendMessage(combo, CB_GETITEMDATA, 3, 0), 99);
  EXPECT_EQ(Cur(combo), 4);
  // With five items, index 9 is out of range: the call reports an error and also clears the
  // selection and the text shown.
  EXPECT_EQ(SendMessage(combo, CB_SETCURSEL, 9, 0), CB_ERR);
  EXPECT_EQ(Cur(combo), -1);
  EXPECT_EQ(TextOf(combo), "");
  EXPECT_EQ(SendMessage(combo, CB_LIMITTEXT, 5, 0), CB_ERR);  // no edit
  EXPECT_TRUE(commands_.empty());
}

TEST_F(ComboBoxTest, TheListOpensInsideTheWorkAreaNearEveryEdge) {
  // The screen is 600 high but the work area ends at 560, so a list that only respected the screen
  // would be caught.
  gk::user::SetScreen({gk::user::Monitor{RECT{0, 0, 800, 600}, RECT{0, 0, 800, 560}}});
  struct Case {
    int x, y;         // the box on the screen
    int droppedWidth;
    bool above;
    int left;         // the list's left edge
  };
  // In the third case a list of 240 starting at 700 would end at 940, so it moves left to 800 -
  // 240 = 560. In the fourth, -40 is raised to 0. In the second, only 40 pixels lie between the
  // top of the box and the end of the work area.
  const Case cases[] = {
      {20, 20, 0, false, 20},     // room below
      {20, 520, 0, true, 20},     // at the bottom of the work area: above
      {700, 20, 240, false, 560}, // wider than the room on the right: moved left
      {-40, 300, 0, false, 0},    // partly off the left edge: moved right
  };
  for (const Case& c : cases) {
    HWND parent = Parent(c.x, c.y, 150, 30);
    // Placed at the parent's corner, so the case's coordinates are those of the box itself.
    HWND combo = Combo(parent, CBS_DROPDOWNLIST, 0, 0, 150);
    Add(combo, CB_ADDSTRING, {"a", "b", "c", "d", "e", "f", "g"});
    if (c.droppedWidth) EXPECT_EQ(SendMessage(combo, CB_SETDROPPEDWIDTH, static_cast<WPARAM>(c.droppedWidth), 0), c.droppedWidth);
    SendMessage(combo, CB_SHOWDROPDOWN, TRUE, 0);
    RECT box{}, list = ListRect(combo);
    GetWindowRect(combo, &box);
    const int itemHeight = static_cast<int>(SendMessage(combo, CB_GETITEMHEIGHT, 0, 0));
    // The dropped width is a minimum: with 0 set, the list is as wide as the box, and 240 wins
    // over 150.
    EXPECT_EQ(list.right - list.left, std::max<LONG>(c.droppedWidth, box.right - box.left)) << c.x << "," << c.y;
    EXPECT_EQ(list.left, c.left) << c.x << "," << c.y;
    if (c.above) EXPECT_EQ(list.bottom, box.top) << c.y;
    else EXPECT_EQ(list.top, box.bottom) << c.y;
    EXPECT_GE(list.top, 0);
    EXPECT_LE(list.bottom, 560);
    // The 2 is the list's top and bottom border, one pixel each; what remains must divide evenly
    // into items.
    EXPECT_EQ((list.bottom - list.top - 2) % itemHeight, 0);  // whole items
    RECT reported{};
    SendMessage(combo, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&reported));
    EXPECT_TRUE(EqualRect(&reported, &list));
    SendMessage(combo, CB_SHOWDROPDOWN, FALSE, 0);
    DestroyWindow(parent);
    // The parent is already destroyed, so its entry is removed as well and no handle of a dead
    // window stays in made_.
    made_.pop_back();
  }
  // Too many items for either side: the list is cut to the larger room, in whole items.
  HWND parent = Parent(20, 200, 150, 30);
  HWND combo = Combo(parent, CBS_DROPDOWNLIST, 0, 0, 150);
  for (int i = 0; i < 40; ++i) SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("x"));
  SendMessage(combo, CB_SHOWDROPDOWN, TRUE, 0);
  const RECT list = ListRect(combo);
  EXPECT_LE(list.bottom, 560);
  EXPECT_GT(list.bottom - list.top, 300);
}

TEST_F(ComboBoxTest, AnOwnerDrawnFaceAndItemsAskTheParent) {
  HWND parent = Parent(100, 100, 300, 250);
  // Has to be set before the box is created, because it asks for its heights during creation.
  measureHeight_ = 18;
  HWND combo = Child(parent, WC_COMBOBOX, CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS, 10, 10, 150, 200, 5);
  // The parent is asked twice, with -1 for the face of the box and 0 for the items of the list;
  // the two heights can then be read by the same numbers.
  EXPECT_EQ(measured_, (std::vector<UINT>{static_cast<UINT>(-1), 0}));
  EXPECT_EQ(SendMessage(combo, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0), 18);
  EXPECT_EQ(SendMessage(combo, CB_GETITEMHEIGHT, 0, 0), 18);
  const int i = static_cast<int>(SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Синий")));
  SendMessage(combo, CB_SETITEMDATA, static_cast<WPARAM>(i), RGB(40, 80, 220));
  SendMessage(combo, CB_SETCURSEL, 0, 0);
  // Drops the requests sent so far, so what follows was drawn because of the focus.
  drawn_.clear();
  SetFocus(combo);
  gk::user::PumpUntilIdle();
  ASSERT_FALSE(drawn_.empty());
  // A reference into drawn_, so it has to be read before the list is cleared below.
  const DRAWITEMSTRUCT& face = drawn_.back();
  EXPECT_EQ(face.CtlType, ODT_COMBOBOX);
  EXPECT_EQ(face.CtlID, 5u);
  EXPECT_EQ(face.hwndItem, combo);
  EXPECT_EQ(face.itemID, 0u);
  EXPECT_EQ(face.itemData, RGB(40, 80, 220));
  EXPECT_EQ(face.itemState & (ODS_COMBOBOXEDIT | ODS_FOCUS), ODS_COMBOBOXEDIT | ODS_FOCUS);
  drawn_.clear();
  SendMessage(combo, CB_SHOWDROPDOWN, TRUE, 0);
  gk::user::PumpUntilIdle();
  bool listItem = false;
  // The list's items are reported under the combo box's handle too, so only the missing
  // ODS_COMBOBOXEDIT flag tells them from the face.
  for (const DRAWITEMSTRUCT& d : drawn_) listItem |= d.hwndItem == combo && !(d.itemState & ODS_COMBOBOXEDIT);
  EXPECT_TRUE(listItem);
}

TEST_F(ComboBoxTest, PicturesOfBothLooksClosedAndOpen) {
  for (gk::gdi::Look look : {gk::gdi::Look::kFlat, gk::gdi::Look::kClassic}) {
    gk::test::LookScope scope(look);
    HWND parent = Parent(100, 100, 340, 200);
    HWND list = Combo(parent, CBS_DROPDOWNLIST, 10, 10, 150, 1);
    SendMessage(list, CB_SETCURSEL, 3, 0);
    HWND drop = Combo(parent, CBS_DROPDOWN, 10, 45, 150, 2);
    // A text that matches no item, so the picture shows what the edit holds and not a selection.
    SetWindowText(drop, "75%");
    HWND off = Combo(parent, CBS_DROPDOWNLIST, 10, 80, 150, 3);
    SendMessage(off, CB_SETCURSEL, 0, 0);
    EnableWindow(off, FALSE);
    HWND simple = Combo(parent, CBS_SIMPLE, 180, 10, 150, 4);
    MoveWindow(simple, 180, 10, 150, 120, TRUE);
    SendMessage(simple, CB_SETCURSEL, 2, 0);
    HWND drawn = Child(parent, WC_COMBOBOX, CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS, 10, 115, 150, 200, 6);
    const int i = static_cast<int>(SendMessage(drawn, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Зелёный")));
    SendMessage(drawn, CB_SETITEMDATA, static_cast<WPARAM>(i), RGB(40, 160, 60));
    SendMessage(drawn, CB_SETCURSEL, 0, 0);
    SetFocus(list);
    gk::user::PumpUntilIdle();
    // The parent's whole rectangle on the screen: (100,100) plus 340 x 200.
    RECT area{100, 100, 440, 300};
    const std::string name = std::string("controls/combobox-") + gk::test::LookName(look);
    EXPECT_TRUE(ScreenMatches(area, {parent}, name + ".png"));
    // Open, the mouse over the second item.
    SendMessage(list, CB_SHOWDROPDOWN, TRUE, 0);
    MoveOver(Info(list).hwndList, ItemCentre(list, 1));
    // The open list is a window of its own, so it is passed along with the parent to be part of
    // the picture.
    EXPECT_TRUE(ScreenMatches(area, {parent, Info(list).hwndList}, name + "-open.png"));
    SendMessage(list, CB_SHOWDROPDOWN, FALSE, 0);
    DestroyWindow(parent);
    made_.pop_back();
  }
}

}  // namespace


#include "platform/afx/listctrls.h"

namespace {

TEST_F(ComboBoxTest, TheClassLibraryObjectsSendTheControlsMessages) {
  HWND parent = Parent(100, 100, 300, 250);
  CComboBox combo;
  ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWN | CBS_SORT, CRect(10, 10, 160, 200),
                           CWnd::FromHandle(parent), 21));
  EXPECT_EQ(combo.AddString("Суффикс"), 0);
  // Sorted before the first string, so it also gets index 0 and pushes the other to 1, which is
  // where the text is read below.
  EXPECT_EQ(combo.AddString("Префикс"), 0);
  EXPECT_EQ(combo.GetCount(), 2);
  CString text;
  combo.GetLBText(1, text);
  EXPECT_STREQ(static_cast<LPCTSTR>(text), "Суффикс");
  EXPECT_EQ(combo.GetLBTextLen(1), static_cast<int>(strlen("Суффикс")));
  EXPECT_EQ(combo.SetCurSel(1), 1);
  EXPECT_EQ(combo.GetCurSel(), 1);
  EXPECT_EQ(combo.FindStringExact(-1, "префикс"), 0);
  // A prefix is enough to select, whereas FindStringExact above needed the whole word; both ignore
  // case.
  EXPECT_EQ(combo.SelectString(-1, "Пре"), 0);
  EXPECT_EQ(combo.SetItemData(0, 5), TRUE);
  EXPECT_EQ(combo.GetItemData(0), 5u);
  EXPECT_TRUE(combo.LimitText(10));
  EXPECT_TRUE(combo.SetEditSel(0, 2));
  EXPECT_EQ(combo.GetEditSel(), static_cast<DWORD>(MAKELONG(0, 2)));
  // The answer is the width now in force, which is the one asked for since 300 is more than the
  // width of the box.
  EXPECT_EQ(combo.SetDroppedWidth(300), 300);
  combo.ShowDropDown();
  EXPECT_TRUE(combo.GetDroppedState());
  combo.ShowDropDown(FALSE);
  COMBOBOXINFO info{};
  info.cbSize = sizeof info;
  EXPECT_TRUE(combo.GetComboBoxInfo(&info));
  EXPECT_EQ(info.hwndCombo, combo.m_hWnd);
  combo.ResetContent();
  EXPECT_EQ(combo.GetCount(), 0);

  CListBox list;
  ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LBS_EXTENDEDSEL, CRect(170, 10, 290, 200), CWnd::FromHandle(parent), 22));
  for (const char* t : {"a", "b", "c"}) list.AddString(t);
  // Inserted in front, so the order is z, a, b, c, and the indices 1 and 3 selected below are a
  // and c.
  EXPECT_EQ(list.InsertString(0, "z"), 0);
  list.GetText(0, text);
  EXPECT_STREQ(static_cast<LPCTSTR>(text), "z");
  EXPECT_EQ(list.SetSel(1), LB_OKAY);
  EXPECT_EQ(list.SetSel(3), LB_OKAY);
  int items[4] = {0};
  // Returns how many indices were written, in rising order. The array has room for 4, of which two
  // are used.
  EXPECT_EQ(list.GetSelItems(4, items), 2);
  EXPECT_EQ(items[1], 3);
  BOOL outside = FALSE;
  CRect r;
  list.GetItemRect(2, &r);
  // The point lies just inside item 2, so its index comes back and the reference argument says
  // that it is not outside.
  EXPECT_EQ(list.ItemFromPoint(CPoint(r.left + 2, r.top + 2), outside), 2u);
  EXPECT_FALSE(outside);
  // The answer is the number of items left, three of the four.
  EXPECT_EQ(list.DeleteString(0), 3);
  // The windows are destroyed while their objects still exist, before the locals go out of scope.
  combo.DestroyWindow();
  list.DestroyWindow();
}

}  // namespace
