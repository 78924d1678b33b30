/*
 * These tests drive the list box through its window messages and through injected mouse and key
 * input, and read back its answers, the notifications its parent got and its painted pictures. The
 * fixture's helpers turn message calls into plain values, and the base fixture supplies the parent
 * window, the input and the records of what the parent heard. Those records grow until a test
 * clears them, so the place of a clear decides which actions an expectation covers. Input goes to
 * the focused list, so key presses depend on the click or focus call before them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/controls/listbox.h"
#include "platform/gdi/look.h"
#include "platform/user/focus.h"
#include "platform/user/scrollbar.h"
#include "platform/user/timer.h"
#include "tests/platform/list_parent.h"

namespace {

class ListBoxTest : public gk::test::ListParentTest {
 protected:
  // The height comes before the width, the reverse of Child, so List(parent, style, 80) makes a
  // list 160 wide and 80 high. Its control id is 7.
  HWND List(HWND parent, DWORD style, int h = 100, int w = 160) {
    return Child(parent, WC_LISTBOX, style, 10, 10, w, h, 7);
  }
  // The item and its terminator must fit in 256 bytes. A bad index answers LB_ERR, which is -1 and
  // fails the expectation, and the zeroed buffer then reads as an empty string.
  static std::string Text(HWND list, int i) {
    char buffer[256] = {0};
    EXPECT_GE(SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buffer)), 0);
    return buffer;
  }
  // The point is in the list's client coordinates, as ClickAt wants it. The item has to be
  // scrolled into view, or its rectangle lies outside the client area.
  static POINT Centre(HWND list, int i) {
    RECT r{};
    EXPECT_NE(SendMessage(list, LB_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r)), LB_ERR);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  // At most 64 indices are read. LB_ERR is negative, so it is raised to 0 and gives an empty
  // vector instead of a bad range.
  static std::vector<int> Selected(HWND list) {
    int items[64];
    const int n = static_cast<int>(SendMessage(list, LB_GETSELITEMS, 64, reinterpret_cast<LPARAM>(items)));
    return std::vector<int>(items, items + std::max(0, n));
  }
  // No selection comes back as LB_ERR, which the tests compare as -1.
  static int Cur(HWND list) { return static_cast<int>(SendMessage(list, LB_GETCURSEL, 0, 0)); }
};

TEST_F(ListBoxTest, SortedItemsFallIntoPlaceAndSearchesIgnoreCase) {
  HWND parent = Parent(100, 100, 300, 200);
  HWND list = List(parent, LBS_SORT | LBS_NOTIFY);
  Add(list, LB_ADDSTRING, {"яблоко", "Banana", "apple", "ёж", "ель", "жук", "2 штуки", "10 штук", "co-op", "coop",
                           "_x", "Apple"});
  // Digits are compared as characters, so "10" precedes "2". Upper and lower case differ only as a
  // tie-break, with "apple" before "Apple", and the hyphen puts "co-op" just after "coop". The
  // letter ё stands on its own after е: were they equal, "ёж" would precede "ель", since ж comes
  // before л.
  const std::vector<std::string> order = {"_x",  "10 штук", "2 штуки", "apple", "Apple", "Banana",
                                          "coop", "co-op",  "ель",     "ёж",    "жук",   "яблоко"};
  ASSERT_EQ(SendMessage(list, LB_GETCOUNT, 0, 0), static_cast<LRESULT>(order.size()));
  for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(Text(list, static_cast<int>(i)), order[i]) << i;
  // The length counts bytes, so it is compared with the size of the same literal and not with a
  // number of letters.
  EXPECT_EQ(SendMessage(list, LB_GETTEXTLEN, 11, 0), static_cast<LRESULT>(std::string("яблоко").size()));

  // The search begins with the item following the index in after, so -1 begins at the top.
  struct Search {
    UINT message;
    int after;
    const char* text;
    LRESULT found;
  };
  // Searches wrap round. After 3, "ap" meets item 4 first; after 4, it runs through 5 to 11,
  // starts over and stops at 3. An empty string matches the first item, "app" is a prefix and so
  // no exact match, and a start of 100, past the end, still finds item 10.
  const Search searches[] = {
      {LB_FINDSTRING, -1, "ap", 3},     {LB_FINDSTRING, 3, "ap", 4},          {LB_FINDSTRING, 4, "AP", 3},
      {LB_FINDSTRING, -1, "Ё", 9},      {LB_FINDSTRING, -1, "ЯБ", 11},        {LB_FINDSTRING, -1, "zz", LB_ERR},
      {LB_FINDSTRING, -1, "", 0},       {LB_FINDSTRINGEXACT, -1, "APPLE", 3}, {LB_FINDSTRINGEXACT, 3, "apple", 4},
      {LB_FINDSTRINGEXACT, -1, "app", LB_ERR}, {LB_FINDSTRINGEXACT, 100, "Жук", 10},
  };
  for (const Search& s : searches)
    EXPECT_EQ(SendMessage(list, s.message, static_cast<WPARAM>(s.after), reinterpret_cast<LPARAM>(s.text)), s.found)
        << s.text << " after " << s.after;

  // Choosing by message tells the parent nothing.
  EXPECT_EQ(SendMessage(list, LB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("ж")), 10);
  EXPECT_EQ(Cur(list), 10);
  EXPECT_EQ(SendMessage(list, LB_SETCURSEL, 2, 0), 2);
  // An index past the last item answers LB_ERR and also drops the selection made just before, so
  // the next line sees -1 and not 2.
  EXPECT_EQ(SendMessage(list, LB_SETCURSEL, 99, 0), LB_ERR);
  EXPECT_EQ(Cur(list), -1);
  EXPECT_TRUE(commands_.empty());

  // Inserting at a place does not sort; item values follow their items.
  EXPECT_EQ(SendMessage(list, LB_INSERTSTRING, 0, reinterpret_cast<LPARAM>("zzz")), 0);
  // An index of -1 appends. The twelve items and "zzz" occupy 0 to 12, so the new one lands at 13.
  // LB_ADDSTRING would have sorted it in.
  EXPECT_EQ(SendMessage(list, LB_INSERTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("aaa")), 13);
  EXPECT_EQ(SendMessage(list, LB_SETITEMDATA, 1, 77), TRUE);
  // The answer is the number of items left, 14 - 1. The item that held 77 moves from index 1 to 0
  // and takes its value along.
  EXPECT_EQ(SendMessage(list, LB_DELETESTRING, 0, 0), 13);
  EXPECT_EQ(SendMessage(list, LB_GETITEMDATA, 0, 0), 77);
  EXPECT_EQ(SendMessage(list, LB_DELETESTRING, 40, 0), LB_ERR);
  EXPECT_EQ(SendMessage(list, LB_GETTEXT, 40, reinterpret_cast<LPARAM>(nullptr)), LB_ERR);
  SendMessage(list, LB_RESETCONTENT, 0, 0);
  EXPECT_EQ(SendMessage(list, LB_GETCOUNT, 0, 0), 0);
  EXPECT_EQ(SendMessage(list, LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("a")), LB_ERR);
}

TEST_F(ListBoxTest, MouseKeysAndTypingInASingleSelectionList) {
  HWND parent = Parent(100, 100, 300, 200);
  HWND list = List(parent, LBS_NOTIFY | WS_VSCROLL | WS_BORDER, 80);
  Add(list, LB_ADDSTRING, {"Альфа", "Бета", "Гамма", "Дельта", "Эпсилон", "Дзета", "Эта", "Тета", "Йота", "Каппа"});
  const std::vector<WORD> none;

  ClickAt(list, Centre(list, 1));
  EXPECT_EQ(GetFocus(), list);
  // The focus arrives before the selection changes, and the parent hears the two in that order.
  EXPECT_EQ(Codes(), (std::vector<WORD>{LBN_SETFOCUS, LBN_SELCHANGE}));
  EXPECT_EQ(Cur(list), 1);
  commands_.clear();
  // The pause keeps this click from pairing with the last one into a double click, which would add
  // LBN_DBLCLK.
  gk::user::AdvanceTestClock(1000);
  ClickAt(list, Centre(list, 1));  // the same item again: no change
  EXPECT_EQ(Codes(), none);
  gk::user::AdvanceTestClock(1000);
  ClickAt(list, Centre(list, 2), true);
  // The first click of the pair selects item 2 and the second reports the double click, so there
  // is one LBN_SELCHANGE and not two.
  EXPECT_EQ(Codes(), (std::vector<WORD>{LBN_SELCHANGE, LBN_DBLCLK}));
  commands_.clear();

  Press(VK_DOWN);
  EXPECT_EQ(Cur(list), 3);
  Press(VK_END);
  EXPECT_EQ(Cur(list), 9);
  // Whole rows in the list. With a row height of 15, for instance, 80 / 15 gives 5, and End leaves
  // item 5 on top so that items 5 to 9 are in view.
  const int rows = 80 / static_cast<int>(SendMessage(list, LB_GETITEMHEIGHT, 0, 0));
  EXPECT_EQ(SendMessage(list, LB_GETTOPINDEX, 0, 0), 10 - rows);
  Press(VK_HOME);
  EXPECT_EQ(Cur(list), 0);
  EXPECT_EQ(SendMessage(list, LB_GETTOPINDEX, 0, 0), 0);
  Press(VK_HOME);  // already there
  // Down, End and the first Home each moved the selection; the second Home did not, and so sent
  // nothing.
  EXPECT_EQ(Codes(), (std::vector<WORD>(3, LBN_SELCHANGE)));

  // Typing: a character goes on to the next item it begins; more within a second
  // narrow the search; after a pause the search starts again.
  struct Typed {
    // The pause is in milliseconds of the test clock and is spent before the text is typed.
    const char* text;
    uint64_t pauseBefore;
    int selected;
  };
  // From item 0, "д" finds 3 and, after a pause, 5. Then "э" goes on to 6 and next wraps round to
  // 4. The "т" follows with no pause, so the search is for "эт" and finds 6. Nothing begins with
  // "ю", so the selection stays, and "к" finds 9.
  const Typed typing[] = {{"д", 0, 3}, {"д", 1500, 5}, {"э", 1500, 6}, {"э", 1500, 4},
                           {"т", 0, 6},   {"ю", 1500, 6}, {"к", 1500, 9}};
  for (const Typed& t : typing) {
    gk::user::AdvanceTestClock(t.pauseBefore);
    gk::user::InjectText(t.text);
    gk::user::PumpUntilIdle();
    EXPECT_EQ(Cur(list), t.selected) << t.text;
  }

  // The wheel scrolls without selecting; the scroll bar follows the top item.
  SendMessage(list, LB_SETTOPINDEX, 0, 0);
  commands_.clear();
  gk::user::InjectWheel(-WHEEL_DELTA);
  gk::user::PumpUntilIdle();
  EXPECT_EQ(SendMessage(list, LB_GETTOPINDEX, 0, 0), 3);
  SCROLLINFO si{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
  ASSERT_TRUE(GetScrollInfo(list, SB_VERT, &si));
  // The range ends at the last index, 9 for ten items. With the page size counted in rows, the
  // furthest position is 9 - rows + 1, the same limit that LB_SETTOPINDEX meets below.
  EXPECT_EQ(si.nMax, 9);
  EXPECT_EQ(si.nPage, static_cast<UINT>(rows));
  EXPECT_EQ(si.nPos, 3);
  EXPECT_EQ(SendMessage(list, LB_SETTOPINDEX, 9, 0), LB_OKAY);
  EXPECT_EQ(SendMessage(list, LB_GETTOPINDEX, 0, 0), 10 - rows);  // never past the last page

  SetFocus(parent);
  // The record was cleared before the wheel turned, so a lone LBN_KILLFOCUS also shows that
  // scrolling reported nothing.
  EXPECT_EQ(Codes(), (std::vector<WORD>{LBN_KILLFOCUS}));

  // Without LBS_NOTIFY the parent hears nothing.
  HWND quiet = Child(parent, WC_LISTBOX, 0, 180, 10, 100, 80, 8);
  Add(quiet, LB_ADDSTRING, {"один", "два"});
  commands_.clear();
  ClickAt(quiet, Centre(quiet, 1));
  EXPECT_EQ(Cur(quiet), 1);
  // The click moved both the focus and the selection, and neither was reported.
  EXPECT_EQ(Codes(), none);
}

TEST_F(ListBoxTest, MultipleAndExtendedSelections) {
  HWND parent = Parent(100, 100, 400, 200);
  HWND multi = List(parent, LBS_MULTIPLESEL | LBS_NOTIFY, 120);
  Add(multi, LB_ADDSTRING, {"a", "b", "c", "d", "e", "f"});
  ClickAt(multi, Centre(multi, 0));
  ClickAt(multi, Centre(multi, 2));
  // A click toggles its item here, so the second click on item 0 takes it out again and leaves the
  // caret there.
  ClickAt(multi, Centre(multi, 0));
  EXPECT_EQ(Selected(multi), (std::vector<int>{2}));
  Press(VK_DOWN);  // moves the caret only
  EXPECT_EQ(Selected(multi), (std::vector<int>{2}));
  EXPECT_EQ(SendMessage(multi, LB_GETCARETINDEX, 0, 0), 1);
  // Space toggles the item under the caret, now 1, and leaves item 2 alone.
  Press(VK_SPACE);
  EXPECT_EQ(Selected(multi), (std::vector<int>{1, 2}));
  EXPECT_EQ(SendMessage(multi, LB_GETSELCOUNT, 0, 0), 2);
  EXPECT_EQ(SendMessage(multi, LB_SETCURSEL, 1, 0), LB_ERR);
  // An index of -1 applies the state to all six items.
  EXPECT_EQ(SendMessage(multi, LB_SETSEL, TRUE, -1), LB_OKAY);
  EXPECT_EQ(SendMessage(multi, LB_GETSELCOUNT, 0, 0), 6);

  HWND ext = Child(parent, WC_LISTBOX, LBS_EXTENDEDSEL | LBS_NOTIFY, 200, 10, 160, 120, 9);
  Add(ext, LB_ADDSTRING, {"a", "b", "c", "d", "e", "f"});
  commands_.clear();
  ClickAt(ext, Centre(ext, 1));
  // The plain click on 1 set the anchor, and Shift selects from there to the clicked item.
  ClickWith(ext, Centre(ext, 4), {VK_SHIFT});
  EXPECT_EQ(Selected(ext), (std::vector<int>{1, 2, 3, 4}));
  ClickWith(ext, Centre(ext, 2), {VK_CONTROL});
  EXPECT_EQ(Selected(ext), (std::vector<int>{1, 3, 4}));
  // A plain click drops the other items and moves the anchor to 0, from which the two Shift+Down
  // presses extend.
  ClickAt(ext, Centre(ext, 0));
  EXPECT_EQ(Selected(ext), (std::vector<int>{0}));
  Chord(VK_SHIFT, VK_DOWN);
  Chord(VK_SHIFT, VK_DOWN);
  EXPECT_EQ(Selected(ext), (std::vector<int>{0, 1, 2}));
  Chord(VK_CONTROL, VK_DOWN);  // the caret alone
  EXPECT_EQ(Selected(ext), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(SendMessage(ext, LB_GETCARETINDEX, 0, 0), 3);
  // One LBN_SELCHANGE per change the user made, the focus moving over first.
  EXPECT_EQ(std::vector<WORD>(commands_.begin(), commands_.begin() + 2),
            (std::vector<WORD>{LBN_KILLFOCUS, LBN_SETFOCUS}));
  // Four clicks and two Shift+Down presses make six; Ctrl+Down moved only the caret and adds none.
  EXPECT_EQ(std::count(commands_.begin(), commands_.end(), LBN_SELCHANGE), 6);
}

TEST_F(ListBoxTest, OwnerDrawnItemsAreMeasuredComparedDrawnAndDeleted) {
  HWND parent = Parent(100, 100, 400, 200);
  // This must be set before items are added, because each is measured on its way in. The heights
  // come out as 24, 28 and 32.
  growByItem_ = true;
  HWND variable = List(parent, LBS_OWNERDRAWVARIABLE | LBS_NOINTEGRALHEIGHT, 150);
  // Without LBS_HASSTRINGS the lParam is the item's value itself and not a pointer to text.
  for (LPARAM data : {1, 2, 3}) SendMessage(variable, LB_ADDSTRING, 0, data);
  EXPECT_EQ(measured_, (std::vector<UINT>{0, 1, 2}));
  RECT r{};
  SendMessage(variable, LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&r));
  EXPECT_EQ(r.top, 24 + 28);
  EXPECT_EQ(r.bottom, 24 + 28 + 32);
  // Item 2 covers 52 to 84, so y = 60 hits it and the high word is 0. In the next check y = 140
  // lies below the last item, and the high word turns 1.
  EXPECT_EQ(SendMessage(variable, LB_ITEMFROMPOINT, 0, MAKELPARAM(5, 60)), MAKELONG(2, 0));
  EXPECT_EQ(HIWORD(SendMessage(variable, LB_ITEMFROMPOINT, 0, MAKELPARAM(5, 140))), 1);
  ULONG_PTR value = 0;
  // An item without a string gives its value to LB_GETTEXT, so the buffer must hold a ULONG_PTR,
  // and the answer is its size.
  EXPECT_EQ(SendMessage(variable, LB_GETTEXT, 1, reinterpret_cast<LPARAM>(&value)),
            static_cast<LRESULT>(sizeof value));
  EXPECT_EQ(value, 2u);
  gk::user::PumpUntilIdle();
  ASSERT_GE(drawn_.size(), 3u);
  EXPECT_EQ(drawn_.back().CtlType, ODT_LISTBOX);
  EXPECT_EQ(drawn_.back().itemData, 3u);
  EXPECT_EQ(drawn_.back().rcItem.bottom, 84);
  SendMessage(variable, LB_DELETESTRING, 0, 0);
  SendMessage(variable, LB_RESETCONTENT, 0, 0);
  // Deleting one item reports 1, and emptying the list reports the two that were left.
  EXPECT_EQ(deleted_, (std::vector<ULONG_PTR>{1, 2, 3}));

  // Sorted without strings: the parent orders the items.
  growByItem_ = false;
  measured_.clear();
  HWND sorted = Child(parent, WC_LISTBOX, LBS_OWNERDRAWFIXED | LBS_SORT, 200, 10, 160, 100, 9);
  EXPECT_EQ(measured_.size(), 1u);  // once, for every item
  EXPECT_EQ(SendMessage(sorted, LB_GETITEMHEIGHT, 0, 0), 20);
  for (LPARAM data : {30, 10, 20}) SendMessage(sorted, LB_ADDSTRING, 0, data);
  EXPECT_GT(compared_, 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(SendMessage(sorted, LB_GETITEMDATA, static_cast<WPARAM>(i), 0), 10 * (i + 1));
  EXPECT_EQ(SendMessage(sorted, LB_FINDSTRING, static_cast<WPARAM>(-1), 20), 1);  // by value
  // Item heights stop at 255, so 300 is refused.
  EXPECT_EQ(SendMessage(sorted, LB_SETITEMHEIGHT, 0, MAKELPARAM(300, 0)), LB_ERR);
}

TEST_F(ListBoxTest, WholeItemsOnlyUnlessAskedOtherwise) {
  HWND parent = Parent(100, 100, 400, 200);
  HWND integral = List(parent, WS_BORDER, 101);
  HWND free = Child(parent, WC_LISTBOX, WS_BORDER | LBS_NOINTEGRALHEIGHT, 200, 10, 160, 101, 9);
  const int h = static_cast<int>(SendMessage(integral, LB_GETITEMHEIGHT, 0, 0));
  ASSERT_GT(h, 0);
  RECT c{};
  GetClientRect(integral, &c);
  EXPECT_EQ(c.bottom % h, 0);
  // Rounding down costs less than one row. With rows of 16, the 99 pixels inside the border become
  // 96, which is above 99 - 16 = 83.
  EXPECT_GT(c.bottom, 101 - 2 - h);
  GetClientRect(free, &c);
  EXPECT_EQ(c.bottom, 101 - 2);
}

TEST_F(ListBoxTest, PicturesOfBothLooks) {
  for (gk::gdi::Look look : {gk::gdi::Look::kFlat, gk::gdi::Look::kClassic}) {
    gk::test::LookScope scope(look);
    HWND parent = Parent(100, 100, 380, 130);
    HWND single = Child(parent, WC_LISTBOX, WS_BORDER | WS_VSCROLL, 10, 10, 110, 110, 7);
    Add(single, LB_ADDSTRING, {"Маленький", "Средний", "Большой", "Огромный", "Свой размер", "Исходный", "Вдвое",
                               "Втрое", "Впятеро"});
    SendMessage(single, LB_SETCURSEL, 2, 0);
    HWND ext = Child(parent, WC_LISTBOX, WS_BORDER | LBS_EXTENDEDSEL, 130, 10, 110, 110, 8);
    Add(ext, LB_ADDSTRING, {"JPEG", "PNG", "TIFF", "BMP", "GIF"});
    SendMessage(ext, LB_SETSEL, TRUE, 1);
    SendMessage(ext, LB_SETSEL, TRUE, 3);
    HWND drawn = Child(parent, WC_LISTBOX, WS_BORDER | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS, 250, 10, 120, 110, 9);
    const std::pair<const char*, COLORREF> colours[] = {
        {"Красный", RGB(220, 40, 40)}, {"Зелёный", RGB(40, 160, 60)}, {"Синий", RGB(40, 80, 220)}};
    for (const auto& [name, colour] : colours) {
      const int i = static_cast<int>(SendMessage(drawn, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name)));
      // The string took the lParam of LB_ADDSTRING, so the colour travels as item data, set at the
      // index the call returned.
      SendMessage(drawn, LB_SETITEMDATA, static_cast<WPARAM>(i), static_cast<LPARAM>(colour));
    }
    SendMessage(drawn, LB_SETCURSEL, 1, 0);
    SetFocus(single);
    gk::user::PumpUntilIdle();
    EXPECT_TRUE(gk::test::MatchesGolden(gk::user::GetWindowSurface(parent),
                                        std::string("controls/listbox-") + gk::test::LookName(look) + ".png"));
    DestroyWindow(parent);
    // The parent is destroyed within the pass, so its entry leaves made_ too. This drops the last
    // entry, which must still be the parent.
    made_.pop_back();
  }
}

}  // namespace
