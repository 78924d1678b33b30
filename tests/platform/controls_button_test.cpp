// The Button class: each kind clicked by the mouse, by Space and by BM_CLICK, its
// checks, states, notifications and owner drawing, and pictures of every kind and
// state in both looks (tests/data/controls/, see the README there).
#include <gtest/gtest.h>

#include <vector>

#include "platform/controls/button.h"
#include "platform/gdi/icons.h"
#include "platform/user/focus.h"
#include "platform/user/input.h"
#include "platform/user/resimages.h"
#include "tests/platform/control_host.h"
#include "tests/support/golden.h"

namespace {

using gk::test::ControlHost;

constexpr UINT kKeyUp = 0x0101;
constexpr WPARAM kSpace = 0x20;

// The WORD casts keep negative coordinates usable: -3 is packed as 65533, and the receiver reads
// the word back as signed.
LPARAM At(int x, int y) { return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)); }

// Sent straight to the button, past the input queue and hit testing, so the point is in client
// coordinates and the host need not be visible. The 1 in wParam says that the left button is held.
void MouseClick(HWND b, int x, int y) {
  SendMessage(b, WM_LBUTTONDOWN, 1, At(x, y));
  SendMessage(b, WM_LBUTTONUP, 0, At(x, y));
}

void SpaceClick(HWND b) {
  SendMessage(b, WM_KEYDOWN, kSpace, 1);
  // The two top bits of lParam mark a key that was down and is now being released, as a real
  // key-up message has them.
  SendMessage(b, kKeyUp, kSpace, static_cast<LPARAM>(0xC0000001u));
}

// What one click of each kind does to its check, by each way of clicking.
TEST(Button, EveryKindClicksAndChecks) {
  struct Case {
    DWORD style;
    std::vector<LRESULT> checks;  // after each of three clicks
  };
  // The kinds without AUTO stay at 0, since changing the check is left to the parent.
  // BS_AUTO3STATE goes 0, 1, 2, 0, and an automatic radio button stays at 1 however often it is
  // clicked.
  const std::vector<Case> cases = {
      {BS_PUSHBUTTON, {0, 0, 0}},      {BS_DEFPUSHBUTTON, {0, 0, 0}},      {BS_CHECKBOX, {0, 0, 0}},
      {BS_AUTOCHECKBOX, {1, 0, 1}},    {BS_3STATE, {0, 0, 0}},             {BS_AUTO3STATE, {1, 2, 0}},
      {BS_RADIOBUTTON, {0, 0, 0}},     {BS_AUTORADIOBUTTON, {1, 1, 1}},    {BS_OWNERDRAW, {0, 0, 0}},
      {BS_AUTOCHECKBOX | BS_PUSHLIKE, {1, 0, 1}},
  };
  for (int way = 0; way < 3; ++way) {
    for (const Case& c : cases) {
      // A new host for each kind and way starts with no commands and an unchecked button, so no
      // result depends on the case before.
      ControlHost host;
      HWND b = host.Add(WC_BUTTON, "Кнопка", c.style | WS_GROUP, 10, 10, 80, 24, 42);
      for (size_t i = 0; i < c.checks.size(); ++i) {
        if (way == 0) MouseClick(b, 5, 5);
        if (way == 1) SpaceClick(b);
        if (way == 2) SendMessage(b, BM_CLICK, 0, 0);
        EXPECT_EQ(SendMessage(b, BM_GETCHECK, 0, 0), c.checks[i]) << "style " << c.style << " way " << way;
      }
      // Three clicks give three notifications for each kind, also where the check does not move.
      // ASSERT stops here before the list is indexed.
      ASSERT_EQ(host.commands.size(), 3u) << "style " << c.style << " way " << way;
      EXPECT_EQ(host.commands[0].id, 42);
      EXPECT_EQ(host.commands[0].code, BN_CLICKED);
      EXPECT_EQ(host.commands[0].from, b);
      EXPECT_EQ(SendMessage(b, BM_GETSTATE, 0, 0) & BST_PUSHED, 0);
    }
  }
}

// While the button is held, its pushed state follows the pointer in and out of the 80 x 24 client
// area, and only a release inside it counts as a click.
TEST(Button, PressDragOffAndBack) {
  ControlHost host;
  HWND b = host.Add(WC_BUTTON, "OK", BS_PUSHBUTTON, 10, 10, 80, 24, 1);
  SendMessage(b, WM_LBUTTONDOWN, 1, At(5, 5));
  EXPECT_TRUE(SendMessage(b, BM_GETSTATE, 0, 0) & BST_PUSHED);
  EXPECT_TRUE(SendMessage(b, BM_GETSTATE, 0, 0) & BST_FOCUS);
  // x = 120 is right of the 80 wide button. The press is not forgotten: coming back to (30,12)
  // pushes it in again.
  SendMessage(b, WM_MOUSEMOVE, 1, At(120, 5));
  EXPECT_FALSE(SendMessage(b, BM_GETSTATE, 0, 0) & BST_PUSHED);
  SendMessage(b, WM_MOUSEMOVE, 1, At(30, 12));
  EXPECT_TRUE(SendMessage(b, BM_GETSTATE, 0, 0) & BST_PUSHED);
  SendMessage(b, WM_MOUSEMOVE, 1, At(-3, 12));
  SendMessage(b, WM_LBUTTONUP, 0, At(-3, 12));
  EXPECT_TRUE(host.commands.empty());
  // Losing the focus while pressed lets go without a click.
  SendMessage(b, WM_LBUTTONDOWN, 1, At(5, 5));
  SendMessage(b, WM_KILLFOCUS, 0, 0);
  EXPECT_FALSE(SendMessage(b, BM_GETSTATE, 0, 0) & BST_PUSHED);
  // The release arrives after the focus loss has already ended the press, so it must not produce a
  // click.
  SendMessage(b, WM_LBUTTONUP, 0, At(5, 5));
  EXPECT_TRUE(host.commands.empty());
  // A held Space repeats without clicking; a disabled button ignores BM_CLICK.
  SendMessage(b, WM_KEYDOWN, kSpace, 1);
  // Bit 30 of lParam marks a key that was already down, which is an automatic repeat. The press,
  // the repeat and the release together make one click.
  SendMessage(b, WM_KEYDOWN, kSpace, static_cast<LPARAM>(0x40000001));
  SendMessage(b, kKeyUp, kSpace, static_cast<LPARAM>(0xC0000001u));
  EXPECT_EQ(host.commands.size(), 1u);
  EnableWindow(b, FALSE);
  SendMessage(b, BM_CLICK, 0, 0);
  EXPECT_EQ(host.commands.size(), 1u);
}

// A group runs in creation order from one WS_GROUP button up to the next, so a, b and c belong
// together and d begins another group.
TEST(Button, AutoRadioUnchecksItsGroupOnly) {
  ControlHost host;
  HWND a = host.Add(WC_BUTTON, "A", BS_AUTORADIOBUTTON | WS_GROUP, 0, 0, 80, 16, 1);
  HWND b = host.Add(WC_BUTTON, "B", BS_AUTORADIOBUTTON, 0, 20, 80, 16, 2);
  HWND c = host.Add(WC_BUTTON, "C", BS_AUTORADIOBUTTON, 0, 40, 80, 16, 3);
  HWND d = host.Add(WC_BUTTON, "D", BS_AUTORADIOBUTTON | WS_GROUP, 0, 60, 80, 16, 4);
  // Checks are set on both sides of b and beyond the group. The click on b has to clear backwards
  // to a and forwards to c, yet stop before d.
  SendMessage(a, BM_SETCHECK, BST_CHECKED, 0);
  SendMessage(c, BM_SETCHECK, BST_CHECKED, 0);
  SendMessage(d, BM_SETCHECK, BST_CHECKED, 0);
  MouseClick(b, 3, 3);
  EXPECT_EQ(SendMessage(a, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(SendMessage(b, BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(SendMessage(c, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(SendMessage(d, BM_GETCHECK, 0, 0), BST_CHECKED);
  // Tab stops at the checked one.
  EXPECT_TRUE(GetWindowLongPtr(b, GWL_STYLE) & WS_TABSTOP);
  EXPECT_FALSE(GetWindowLongPtr(a, GWL_STYLE) & WS_TABSTOP);
}

TEST(Button, StatesStylesAndNotifications) {
  ControlHost host;
  HWND b = host.Add(WC_BUTTON, "B", BS_3STATE | BS_NOTIFY, 0, 0, 80, 16, 7);
  SendMessage(b, BM_SETCHECK, BST_INDETERMINATE, 0);
  SendMessage(b, BM_SETSTATE, TRUE, 0);
  // The check and the pushed flag share one answer: 2 for indeterminate and 4 for pushed make 6.
  EXPECT_EQ(SendMessage(b, BM_GETSTATE, 0, 0), static_cast<LRESULT>(BST_INDETERMINATE | BST_PUSHED));
  SendMessage(b, BM_SETSTATE, FALSE, 0);
  SendMessage(b, WM_SETFOCUS, 0, 0);
  SendMessage(b, WM_KILLFOCUS, 0, 0);
  // With BS_NOTIFY a double click is its own notification and no BN_CLICKED comes with it. The
  // commands are then in the order of the messages: focus gained, focus lost, double click.
  SendMessage(b, WM_LBUTTONDBLCLK, 1, At(2, 2));
  ASSERT_EQ(host.commands.size(), 3u);
  EXPECT_EQ(host.commands[0].code, BN_SETFOCUS);
  EXPECT_EQ(host.commands[1].code, BN_KILLFOCUS);
  EXPECT_EQ(host.commands[2].code, BN_DOUBLECLICKED);
  // An indeterminate check on a two-state box is a check.
  HWND two = host.Add(WC_BUTTON, "2", BS_CHECKBOX, 0, 20, 80, 16, 8);
  SendMessage(two, BM_SETCHECK, BST_INDETERMINATE, 0);
  EXPECT_EQ(SendMessage(two, BM_GETCHECK, 0, 0), BST_CHECKED);
  // Without BS_NOTIFY a push button says nothing of its focus, and a double click is a press.
  HWND push = host.Add(WC_BUTTON, "P", BS_PUSHBUTTON, 0, 40, 80, 16, 9);
  // Drops what b sent earlier, so the one command counted below can only come from the push
  // button.
  host.commands.clear();
  SendMessage(push, WM_SETFOCUS, 0, 0);
  SendMessage(push, WM_LBUTTONDBLCLK, 1, At(2, 2));
  SendMessage(push, WM_LBUTTONUP, 0, At(2, 2));
  ASSERT_EQ(host.commands.size(), 1u);
  EXPECT_EQ(host.commands[0].code, BN_CLICKED);
  // Dialog codes and the default style.
  EXPECT_EQ(SendMessage(push, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON);
  // Only the type bits are replaced. The dialog code follows the new type, and window styles such
  // as WS_VISIBLE must survive.
  SendMessage(push, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
  EXPECT_EQ(SendMessage(push, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_DEFPUSHBUTTON);
  EXPECT_EQ(GetWindowLongPtr(push, GWL_STYLE) & BS_TYPEMASK, static_cast<LONG_PTR>(BS_DEFPUSHBUTTON));
  EXPECT_TRUE(GetWindowLongPtr(push, GWL_STYLE) & WS_VISIBLE);
  EXPECT_EQ(SendMessage(b, WM_GETDLGCODE, 0, 0), DLGC_BUTTON);
  HWND radio = host.Add(WC_BUTTON, "R", BS_RADIOBUTTON, 0, 60, 80, 16, 10);
  EXPECT_EQ(SendMessage(radio, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_RADIOBUTTON);
  // WS_TABSTOP is asked for on purpose: a group box drops it and answers like a static control, so
  // Tab does not stop on it.
  HWND group = host.Add(WC_BUTTON, "G", BS_GROUPBOX | WS_TABSTOP, 0, 80, 80, 40, 11);
  EXPECT_EQ(SendMessage(group, WM_GETDLGCODE, 0, 0), DLGC_STATIC);
  EXPECT_FALSE(GetWindowLongPtr(group, GWL_STYLE) & WS_TABSTOP);
  // Pictures: BM_SETIMAGE answers the one it replaces.
  HBITMAP one = gk::gdi::NewPixelSection(2, 2, std::vector<uint32_t>(4, 0xFF0000FFu).data());
  EXPECT_EQ(SendMessage(push, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(one)), 0);
  EXPECT_EQ(SendMessage(push, BM_GETIMAGE, IMAGE_BITMAP, 0), reinterpret_cast<LRESULT>(one));
  // Setting no image hands the bitmap back. The button does not own it, so the test takes it out
  // before deleting it.
  EXPECT_EQ(SendMessage(push, BM_SETIMAGE, IMAGE_BITMAP, 0), reinterpret_cast<LRESULT>(one));
  DeleteObject(one);
}

// Each Render makes the button send one WM_DRAWITEM, and the host stores them in order. Since one
// thing changes between most renders, itemAction can be checked against that change.
TEST(Button, OwnerDrawnGetsWhatChanged) {
  ControlHost host;
  HWND b = host.Add(WC_BUTTON, "", BS_OWNERDRAW, 5, 5, 40, 20, 5);
  gk::test::MemorySheet sheet(50, 30);
  host.Render(sheet);
  SendMessage(b, BM_SETSTATE, TRUE, 0);
  host.Render(sheet);
  SendMessage(b, WM_SETFOCUS, 0, 0);
  host.Render(sheet);
  SendMessage(b, WM_SETFOCUS, 0, 0);
  // Being disabled is neither a selection nor a focus change, so the fourth request asks for the
  // entire button, with ODS_DISABLED in its state.
  EnableWindow(b, FALSE);
  host.Render(sheet);
  ASSERT_EQ(host.drawn.size(), 4u);
  EXPECT_EQ(host.drawn[0].CtlType, ODT_BUTTON);
  EXPECT_EQ(host.drawn[0].CtlID, 5u);
  EXPECT_EQ(host.drawn[0].hwndItem, b);
  EXPECT_EQ(host.drawn[0].itemAction, ODA_DRAWENTIRE);
  EXPECT_EQ(host.drawn[0].itemState, 0u);
  EXPECT_EQ(host.drawn[0].rcItem.right, 40);
  EXPECT_EQ(host.drawn[1].itemAction, ODA_SELECT);
  EXPECT_EQ(host.drawn[1].itemState, ODS_SELECTED);
  EXPECT_EQ(host.drawn[2].itemAction, ODA_FOCUS);
  EXPECT_EQ(host.drawn[2].itemState, ODS_SELECTED | ODS_FOCUS);
  EXPECT_EQ(host.drawn[3].itemAction, ODA_DRAWENTIRE);
  EXPECT_TRUE(host.drawn[3].itemState & ODS_DISABLED);
  // The button covers (5,5) to (45,25) of the sheet, so this pixel is inside it. BM_SETSTATE was
  // never taken back, hence the colour for selected.
  EXPECT_EQ(GetPixel(sheet.dc, 10, 10), RGB(200, 60, 60));  // the owner drew it selected
  // Keyboard cues hidden: no focus rectangle, no access keys.
  SendMessage(b, WM_UPDATEUISTATE, MAKEWPARAM(UIS_SET, UISF_HIDEFOCUS | UISF_HIDEACCEL), 0);
  host.Render(sheet);
  EXPECT_TRUE(host.drawn.back().itemState & ODS_NOFOCUSRECT);
  EXPECT_TRUE(host.drawn.back().itemState & ODS_NOACCEL);
}

// A small picture for BS_BITMAP and BS_ICON: a blue square with a white centre.
std::vector<uint32_t> Picture(int size) {
  // Integer thirds place the centre: for size 12 it covers pixels 4 to 7, for size 16 pixels 5 to
  // 9.
  std::vector<uint32_t> px(static_cast<size_t>(size * size), 0xFF2060C0u);
  for (int y = size / 3; y < size * 2 / 3; ++y)
    for (int x = size / 3; x < size * 2 / 3; ++x) px[static_cast<size_t>(y * size + x)] = 0xFFFFFFFFu;
  return px;
}

// Every kind and state, one per cell of 110 x 30 in four columns.
void ButtonSheet(gk::gdi::Look look) {
  // Declared first, so the look is already active when the controls are created and stays so until
  // they have been drawn and destroyed.
  gk::test::LookScope scope(look);
  ControlHost host(440, 240);
  HBITMAP bitmap = gk::gdi::NewPixelSection(12, 12, Picture(12).data());
  HICON icon = gk::gdi::NewIcon(16, 16, Picture(16), true, POINT{8, 8}, false);
  int cell = 0;
  auto add = [&](const char* text, DWORD style) {
    // Cells fill row by row: cell 5 is column 1 of row 1, at (115,35). A multi-line button is 28
    // high and still fits the row of 30.
    const int x = 5 + (cell % 4) * 110, y = 5 + (cell / 4) * 30;
    ++cell;
    const bool tall = (style & BS_MULTILINE) != 0;
    return host.Add(WC_BUTTON, text, style, x, y, 100, tall ? 28 : 23);
  };
  add("&Обычная", BS_PUSHBUTTON);
  add("По умолчанию", BS_DEFPUSHBUTTON);
  SendMessage(add("Нажата", BS_PUSHBUTTON), BM_SETSTATE, TRUE, 0);
  // WM_SETFOCUS is sent instead of calling SetFocus, because only one window can hold the real
  // focus and this sheet shows a push button and a check box that both look focused.
  SendMessage(add("В фокусе", BS_PUSHBUTTON), WM_SETFOCUS, 0, 0);
  add("Недоступна", BS_PUSHBUTTON | WS_DISABLED);
  // A move with no button held puts the button in its state under the mouse; the real pointer is
  // not involved.
  SendMessage(add("Под мышью", BS_PUSHBUTTON), WM_MOUSEMOVE, 0, At(5, 5));
  add("Плоская", BS_PUSHBUTTON | BS_FLAT);
  add("Две строки текста кнопки", BS_PUSHBUTTON | BS_MULTILINE);
  add("Слева", BS_PUSHBUTTON | BS_LEFT);
  add("Справа", BS_PUSHBUTTON | BS_RIGHT);
  SendMessage(add("", BS_PUSHBUTTON | BS_BITMAP), BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap));
  SendMessage(add("", BS_PUSHBUTTON | BS_ICON), BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon));
  add("Флажок", BS_AUTOCHECKBOX);
  SendMessage(add("Отмечен", BS_AUTOCHECKBOX), BM_SETCHECK, BST_CHECKED, 0);
  SendMessage(add("Третье", BS_AUTO3STATE), BM_SETCHECK, BST_INDETERMINATE, 0);
  SendMessage(add("Нажат", BS_AUTOCHECKBOX), BM_SETSTATE, TRUE, 0);
  // BM_SETCHECK works on a disabled button too, which is how the sheet gets a mark in the disabled
  // look.
  HWND off = add("Недоступен", BS_AUTOCHECKBOX | WS_DISABLED);
  SendMessage(off, BM_SETCHECK, BST_CHECKED, 0);
  SendMessage(add("В фокусе", BS_AUTOCHECKBOX), WM_SETFOCUS, 0, 0);
  SendMessage(add("Текст слева", BS_AUTOCHECKBOX | BS_LEFTTEXT), BM_SETCHECK, BST_CHECKED, 0);
  SendMessage(add("Как кнопка", BS_AUTOCHECKBOX | BS_PUSHLIKE), BM_SETCHECK, BST_CHECKED, 0);
  // Each radio button starts its own group, so checking one cannot clear another and the cells
  // stay independent.
  add("Переключатель", BS_AUTORADIOBUTTON | WS_GROUP);
  SendMessage(add("Выбран", BS_AUTORADIOBUTTON | WS_GROUP), BM_SETCHECK, BST_CHECKED, 0);
  HWND radioOff = add("Недоступен", BS_AUTORADIOBUTTON | WS_GROUP | WS_DISABLED);
  SendMessage(radioOff, BM_SETCHECK, BST_CHECKED, 0);
  SendMessage(add("Под мышью", BS_AUTORADIOBUTTON | WS_GROUP), WM_MOUSEMOVE, 0, At(5, 5));
  // Group boxes span two rows.
  host.Add(WC_BUTTON, "Группа", BS_GROUPBOX, 5, 5 + 6 * 30, 210, 50);
  host.Add(WC_BUTTON, "Недоступна", BS_GROUPBOX | WS_DISABLED, 225, 5 + 6 * 30, 210, 50);
  gk::test::MemorySheet sheet(440, 240, GetSysColor(COLOR_BTNFACE));
  host.Render(sheet);
  EXPECT_TRUE(gk::test::MatchesGolden(sheet.surface(), std::string("controls/buttons-") + gk::test::LookName(look) + ".png"));
  // The buttons only borrow the icon and the bitmap, so both must live until the sheet has been
  // drawn.
  DestroyIcon(icon);
  DeleteObject(bitmap);
}

TEST(Button, EveryKindAndStateFlat) { ButtonSheet(gk::gdi::Look::kFlat); }
TEST(Button, EveryKindAndStateClassic) { ButtonSheet(gk::gdi::Look::kClassic); }

}  // namespace

namespace {

// Injected input: clicks at screen points, Space on the focused button.
TEST(Button, InjectedClicksAndKeys) {
  // Shown at (300,200) without a border, so a child's screen position is its own plus that corner:
  // the push button covers (310,210) to (390,234).
  ControlHost host(200, 100, true, 300, 200);
  HWND push = host.Add(WC_BUTTON, "OK", BS_PUSHBUTTON, 10, 10, 80, 24, 1);
  HWND check = host.Add(WC_BUTTON, "Флажок", BS_AUTOCHECKBOX, 10, 50, 100, 20, 2);
  auto click = [](POINT down, POINT up) {
    gk::user::InjectMouseButtonAt(gk::user::MouseButton::kLeft, true, down);
    // The queue is emptied after the press and again after the release, so the button has handled
    // the press and taken the capture before the pointer jumps to the second point.
    gk::user::PumpUntilIdle();
    gk::user::InjectMouseButtonAt(gk::user::MouseButton::kLeft, false, up);
    gk::user::PumpUntilIdle();
  };
  click(POINT{320, 220}, POINT{330, 225});
  ASSERT_EQ(host.commands.size(), 1u);
  EXPECT_EQ(host.commands[0].id, 1);
  EXPECT_EQ(GetFocus(), push);
  // Pressed, dragged off and released outside: no click, and the capture is gone.
  click(POINT{320, 220}, POINT{450, 280});
  EXPECT_EQ(host.commands.size(), 1u);
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(SendMessage(push, BM_GETSTATE, 0, 0) & BST_PUSHED, 0);
  // The check box toggles by the mouse and by Space.
  click(POINT{320, 260}, POINT{321, 260});
  EXPECT_EQ(SendMessage(check, BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(GetFocus(), check);
  // The key is held first to show that Space only pushes the box in; the check changes on release.
  gk::user::InjectKey(VK_SPACE, true);
  gk::user::PumpUntilIdle();
  EXPECT_TRUE(SendMessage(check, BM_GETSTATE, 0, 0) & BST_PUSHED);
  gk::user::InjectKey(VK_SPACE, false);
  gk::user::PumpUntilIdle();
  EXPECT_EQ(SendMessage(check, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  // Three clicks in all: one on the push button, one on the check box by mouse and one by Space.
  // The drag that ended outside added none.
  ASSERT_EQ(host.commands.size(), 3u);
  EXPECT_EQ(host.commands[2].id, 2);
  gk::user::ReleaseAllInput();
  gk::user::PumpUntilIdle();
}

}  // namespace
