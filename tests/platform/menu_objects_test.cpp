// Menu objects (items by position and by command, states, item information, menus from
// templates), the system menu of top-level windows opened by the caption's icon and by
// Alt+Space, accelerator tables, and the class library's CMenu.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/afx/cmdui.h"
#include "platform/afx/wnd.h"
#include "platform/resources/resources.h"
#include "platform/user/accel.h"
#include "platform/user/nonclient.h"
#include "tests/platform/menu_owner.h"

namespace gk::res {
// Checks menus and accelerators from plain handles up to the class library. The handle tests need
// no window: they build a menu, change it and read it back. Where a menu is shown through
// MenuOwner, steps are queued before the input or call that opens it, and the owner's log is read
// afterwards. The CMenu tests go through the same menus by way of message maps and wrapper
// objects, where it matters which object owns a handle and which wrappers are temporary. The table
// declared here supplies the menu and accelerator resources.
extern const ModuleTable kTestResources;
}

namespace {

using gk::test::MenuOwner;
using Lines = std::vector<std::string>;

// The flags decide whether item is a position or a command id. Texts are cut to the 64-byte
// buffer, terminator included.
std::string Text(HMENU m, UINT item, UINT flags) {
  char buffer[64];
  GetMenuString(m, item, buffer, sizeof buffer, flags);
  return buffer;
}

TEST(MenuObjects, ItemsByPositionAndByCommandWithTheirStates) {
  HMENU m = CreatePopupMenu(), sub = CreatePopupMenu();
  ASSERT_TRUE(AppendMenu(m, MF_STRING, 1, "Один"));
  ASSERT_TRUE(AppendMenu(m, MF_SEPARATOR, 0, nullptr));
  ASSERT_TRUE(AppendMenu(sub, MF_STRING | MF_CHECKED, 5, "Вложенный"));
  ASSERT_TRUE(AppendMenu(sub, MF_STRING, 6, "Ещё"));
  ASSERT_TRUE(AppendMenu(m, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), "Подменю"));
  ASSERT_TRUE(InsertMenu(m, 1, MF_BYCOMMAND | MF_STRING, 2, "Ноль"));  // before command 1
  // The order is now 2, 1, separator, submenu, and the positions used below depend on it.
  EXPECT_EQ(GetMenuItemCount(m), 4);
  EXPECT_EQ(GetMenuItemID(m, 0), 2u);
  EXPECT_EQ(GetMenuItemID(m, 3), static_cast<UINT>(-1));  // opens a submenu
  EXPECT_EQ(GetSubMenu(m, 3), sub);
  // For an item that opens a submenu, the high byte holds the number of items in it, here 2, and
  // the low byte the flags.
  EXPECT_EQ(GetMenuState(m, 3, MF_BYPOSITION), (2u << 8) | MF_POPUP);
  EXPECT_EQ(GetMenuState(m, 2, MF_BYPOSITION), MF_SEPARATOR);
  EXPECT_EQ(GetMenuState(m, 99, MF_BYCOMMAND), static_cast<UINT>(-1));
  // By command, the submenus are searched too.
  EXPECT_EQ(Text(m, 5, MF_BYCOMMAND), "Вложенный");
  // An item with a submenu has no command id of its own and is found by its submenu handle
  // instead, cut to UINT.
  EXPECT_EQ(Text(m, static_cast<UINT>(reinterpret_cast<UINT_PTR>(sub)), MF_BYCOMMAND), "Подменю");
  // CheckMenuItem and EnableMenuItem return the state from before the call, so each pair of calls
  // here also proves that the first one took effect.
  EXPECT_EQ(CheckMenuItem(m, 5, MF_BYCOMMAND | MF_UNCHECKED), MF_CHECKED);
  EXPECT_EQ(CheckMenuItem(m, 5, MF_BYCOMMAND | MF_CHECKED), MF_UNCHECKED);
  EXPECT_EQ(EnableMenuItem(m, 1, MF_BYCOMMAND | MF_GRAYED), static_cast<BOOL>(MF_ENABLED));
  EXPECT_EQ(EnableMenuItem(m, 1, MF_BYCOMMAND | MF_ENABLED), static_cast<BOOL>(MF_GRAYED));
  EXPECT_EQ(CheckMenuItem(m, 77, MF_BYCOMMAND), static_cast<DWORD>(-1));
  // Checking 6 as a radio item clears the others in the range 5 to 6, and 5 was checked until now.
  EXPECT_TRUE(CheckMenuRadioItem(sub, 5, 6, 6, MF_BYCOMMAND));
  EXPECT_EQ(GetMenuState(sub, 5, MF_BYCOMMAND) & MF_CHECKED, 0u);
  EXPECT_EQ(GetMenuState(sub, 6, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
  // Texts are cut to the buffer without halving a character; null asks the length.
  char small[4];
  // The text has four Cyrillic letters of two bytes each. A 4-byte buffer leaves 3 bytes beside
  // the terminator, which is room for one whole letter, so 2 bytes are copied.
  EXPECT_EQ(GetMenuString(m, 0, small, sizeof small, MF_BYPOSITION), 2);
  EXPECT_EQ(std::string(small), "Н");
  EXPECT_EQ(GetMenuString(m, 0, nullptr, 0, MF_BYPOSITION), 8);
  // Default item: one per menu, a disabled one only when asked.
  EXPECT_EQ(GetMenuDefaultItem(m, FALSE, 0), static_cast<UINT>(-1));
  EXPECT_TRUE(SetMenuDefaultItem(m, 1, FALSE));
  // The last argument makes 0 a position, so the default moves from command 1 to command 2.
  EXPECT_TRUE(SetMenuDefaultItem(m, 0, TRUE));
  EXPECT_EQ(GetMenuDefaultItem(m, FALSE, 0), 2u);
  EXPECT_EQ(GetMenuState(m, 1, MF_BYCOMMAND) & MF_DEFAULT, 0u);
  EnableMenuItem(m, 2, MF_BYCOMMAND | MF_GRAYED);
  // The default item is still set, but it is grayed, so it is reported only with GMDI_USEDISABLED.
  // The second argument asks for a position, hence 0 below and not 2.
  EXPECT_EQ(GetMenuDefaultItem(m, TRUE, 0), static_cast<UINT>(-1));
  EXPECT_EQ(GetMenuDefaultItem(m, TRUE, GMDI_USEDISABLED), 0u);
  // ModifyMenu replaces, RemoveMenu keeps the submenu alive, DeleteMenu destroys it.
  EXPECT_TRUE(ModifyMenu(m, 0, MF_BYPOSITION | MF_STRING, 3, "Три"));
  EXPECT_EQ(Text(m, 3, MF_BYCOMMAND), "Три");
  EXPECT_TRUE(RemoveMenu(m, 3, MF_BYPOSITION));
  EXPECT_TRUE(IsMenu(sub));
  // Back at position 3, so the deletion below hits the submenu item again.
  EXPECT_TRUE(AppendMenu(m, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), "Снова"));
  // m already holds sub, so accepting this would make each menu contain the other.
  EXPECT_FALSE(AppendMenu(sub, MF_POPUP, reinterpret_cast<UINT_PTR>(m), "Петля"));  // no cycles
  EXPECT_TRUE(DeleteMenu(m, 3, MF_BYPOSITION));
  EXPECT_FALSE(IsMenu(sub));
  EXPECT_FALSE(DeleteMenu(m, 42, MF_BYCOMMAND));
  // Destroying a menu destroys what it holds.
  HMENU sub2 = CreatePopupMenu();
  AppendMenu(m, MF_POPUP, reinterpret_cast<UINT_PTR>(sub2), "Ещё одно");
  EXPECT_TRUE(DestroyMenu(m));
  EXPECT_FALSE(IsMenu(m));
  EXPECT_FALSE(IsMenu(sub2));
  EXPECT_FALSE(DestroyMenu(m));
  // A destroyed handle gives -1, which tells it apart from an empty menu with 0 items.
  EXPECT_EQ(GetMenuItemCount(m), -1);
}

TEST(MenuObjects, ItemInformationForEveryMask) {
  HMENU m = CreatePopupMenu(), sub = CreatePopupMenu();
  // These are not real bitmaps; the values are only stored and compared, and nothing here draws
  // them.
  HBITMAP checked = reinterpret_cast<HBITMAP>(0x77), unchecked = reinterpret_cast<HBITMAP>(0x78);
  MENUITEMINFOA in{};
  in.cbSize = sizeof in;
  // The mask names the fields that count in the call; the rest of the structure is ignored.
  // Reading back with the same mask checks them one for one.
  in.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_CHECKMARKS | MIIM_DATA | MIIM_STRING;
  in.fType = MFT_RADIOCHECK;
  in.fState = MFS_CHECKED | MFS_DEFAULT;
  in.wID = 9;
  in.hSubMenu = sub;
  in.hbmpChecked = checked;
  in.hbmpUnchecked = unchecked;
  in.dwItemData = 0xABCD;
  in.dwTypeData = const_cast<LPSTR>("Пункт");
  ASSERT_TRUE(InsertMenuItem(m, 0, TRUE, &in));
  MENUITEMINFOA out{};
  out.cbSize = sizeof out;
  out.fMask = in.fMask;
  char text[32];
  out.dwTypeData = text;
  // Before the call cch is the size of the buffer, after it the length of the text: five letters
  // of two bytes give 10.
  out.cch = sizeof text;
  ASSERT_TRUE(GetMenuItemInfo(m, 0, TRUE, &out));
  EXPECT_EQ(out.fType, MFT_RADIOCHECK);
  EXPECT_EQ(out.fState, MFS_CHECKED | MFS_DEFAULT);
  EXPECT_EQ(out.wID, 9u);
  EXPECT_EQ(out.hSubMenu, sub);
  EXPECT_EQ(out.hbmpChecked, checked);
  EXPECT_EQ(out.hbmpUnchecked, unchecked);
  EXPECT_EQ(out.dwItemData, 0xABCDu);
  EXPECT_EQ(std::string(text), "Пункт");
  EXPECT_EQ(out.cch, 10u);
  // Owner-drawn through MIIM_FTYPE keeps the text (the owner may still read it).
  MENUITEMINFOA od{};
  od.cbSize = sizeof od;
  od.fMask = MIIM_FTYPE | MIIM_BITMAP;
  od.fType = MFT_OWNERDRAW;
  od.hbmpItem = checked;
  ASSERT_TRUE(SetMenuItemInfo(m, 0, TRUE, &od));
  EXPECT_EQ(Text(m, 0, MF_BYPOSITION), "Пункт");
  out.fMask = MIIM_FTYPE | MIIM_BITMAP | MIIM_STRING;
  // With no buffer, the call reports only the length, which shows that the text outlived the
  // change to owner-drawn.
  out.dwTypeData = nullptr;
  ASSERT_TRUE(GetMenuItemInfo(m, 0, TRUE, &out));
  EXPECT_EQ(out.fType, MFT_OWNERDRAW);
  EXPECT_EQ(out.hbmpItem, checked);
  EXPECT_EQ(out.cch, 10u);
  EXPECT_FALSE(GetMenuItemInfo(m, 5, TRUE, &out));
  EXPECT_FALSE(SetMenuItemInfo(m, 0, TRUE, nullptr));
  EXPECT_TRUE(SetMenuItemBitmaps(m, 0, MF_BYPOSITION, nullptr, nullptr));
  DestroyMenu(m);
}

TEST(MenuObjects, MenusFromTheResourceTemplate) {
  HINSTANCE module = GkModuleFromTable(&gk::res::kTestResources);
  HMENU bar = LoadMenu(module, MAKEINTRESOURCE(400));
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(GetMenuItemCount(bar), 2);
  HMENU file = GetSubMenu(bar, 0);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(Text(bar, 0, MF_BYPOSITION), "&Файл");
  EXPECT_EQ(GetMenuItemCount(file), 4);
  EXPECT_EQ(Text(file, 1, MF_BYCOMMAND), "&Открыть...\tCtrl+O");
  EXPECT_EQ(GetMenuState(file, 1, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
  EXPECT_EQ(GetMenuState(file, 2, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);
  // Here 1 is a position and names a separator, while in the lines above it is a command id.
  EXPECT_EQ(GetMenuState(file, 1, MF_BYPOSITION) & MF_SEPARATOR, MF_SEPARATOR);
  // The search starts at the bar but goes down through the submenus, so the caller need not know
  // where command 3 sits.
  EXPECT_EQ(Text(bar, 3, MF_BYCOMMAND), "Deep");
  DestroyMenu(bar);
  EXPECT_EQ(LoadMenu(module, MAKEINTRESOURCE(4242)), nullptr);
}

TEST(SystemMenu, ItemsFollowTheStylesAndGoWithTheWindow) {
  MenuOwner overlapped(WS_OVERLAPPEDWINDOW);
  HMENU sys = GetSystemMenu(overlapped.hwnd, FALSE);
  ASSERT_NE(sys, nullptr);
  // The window keeps one copy of the menu, so asking again must not make a second one that would
  // lose changes.
  EXPECT_EQ(GetSystemMenu(overlapped.hwnd, FALSE), sys);
  // The 0 stands for the separator, whose id the loop does not compare.
  const std::vector<UINT> ids = {SC_RESTORE, SC_MOVE, SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE, 0, SC_CLOSE};
  ASSERT_EQ(GetMenuItemCount(sys), static_cast<int>(ids.size()));
  for (size_t i = 0; i < ids.size(); ++i)
    if (ids[i]) EXPECT_EQ(GetMenuItemID(sys, static_cast<int>(i)), ids[i]);
  EXPECT_EQ(GetMenuDefaultItem(sys, FALSE, 0), SC_CLOSE);
  EXPECT_EQ(GetMenuState(sys, SC_RESTORE, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);  // not minimised or maximised
  EXPECT_EQ(GetMenuState(sys, SC_MAXIMIZE, MF_BYCOMMAND) & MF_GRAYED, 0u);
  // A dialog-like window: move and close only.
  MenuOwner dialog(WS_POPUP | WS_CAPTION | WS_SYSMENU);
  HMENU small = GetSystemMenu(dialog.hwnd, FALSE);
  ASSERT_EQ(GetMenuItemCount(small), 3);
  EXPECT_EQ(GetMenuItemID(small, 0), SC_MOVE);
  // Revert throws the copy away; a destroyed window takes its menu along.
  EXPECT_EQ(GetSystemMenu(dialog.hwnd, TRUE), nullptr);
  EXPECT_FALSE(IsMenu(small));
  {
    // The inner scope ends the window's life while its menu handle is kept for the check below.
    MenuOwner gone(WS_OVERLAPPEDWINDOW);
    small = GetSystemMenu(gone.hwnd, FALSE);
  }
  EXPECT_FALSE(IsMenu(small));
}

TEST(SystemMenu, CaptionIconAndAltSpaceOpenItAndItsCommandsArrive) {
  gk::user::SetTestClock(1000);
  MenuOwner window(WS_OVERLAPPEDWINDOW, RECT{100, 100, 500, 400});
  HMENU sys = GetSystemMenu(window.hwnd, FALSE);
  // The standard menu takes positions 0 to 6, so this separator becomes 7 and the new command 8,
  // which the step below clicks.
  AppendMenu(sys, MF_SEPARATOR, 0, nullptr);
  AppendMenu(sys, MF_STRING, 16, "&О программе Glimmerkit...");
  const gk::user::NonClientLayout nc =
      gk::user::LayoutNonClient(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, false, 400, 300, false, false);
  // The layout counts from the window's corner, so the window's screen position of 100,100 is
  // added. The size 400 by 300 passed to the layout must match the rectangle of the window.
  const POINT icon{100 + (nc.icon.left + nc.icon.right) / 2, 100 + (nc.icon.top + nc.icon.bottom) / 2};
  // The rectangle exists only while the menu is showing, so the step calls this when it runs.
  auto itemOf = [&](UINT pos) {
    RECT r{};
    EXPECT_TRUE(GetMenuItemRect(window.hwnd, sys, pos, &r));
    return MenuOwner::Centre(r);
  };
  // The icon opens it below itself; clicking the appended item sends its command.
  RECT opened{};
  window.Script({[&](HWND w) {
                   GetWindowRect(w, &opened);
                   MenuOwner::Click(itemOf(8));
                 }});
  MenuOwner::Click(icon);
  Lines lines = window.Take();
  EXPECT_EQ(opened.left, 100 + nc.icon.left);
  EXPECT_EQ(opened.top, 100 + nc.icon.bottom);
  // The second number is 1 because this popup is a window menu; an ordinary popup logs 0.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "popup 0 1"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "select 16 a080"), lines.end());  // MF_MOUSESELECT | MF_SYSMENU | MF_HILITE
  // A choice from the system menu arrives as WM_SYSCOMMAND even for an appended item. The system
  // uses the low four bits of such ids itself, and 16 leaves them clear.
  EXPECT_EQ(lines.back(), "syscommand 16");
  // A double click on the icon closes the window.
  MenuOwner::Click(icon);
  MenuOwner::Click(icon);
  lines = window.Take();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "syscommand 61536");  // SC_CLOSE
  EXPECT_EQ(lines.back(), "close");
  // Alt+Space opens it from the keyboard with the first item selected; the access key of
  // "Закрыть" closes the window through SC_CLOSE.
  window.Script({[](HWND) { gk::user::InjectText("з"); }});
  gk::user::InjectKey(VK_MENU, true);
  MenuOwner::Key(VK_SPACE);
  gk::user::InjectKey(VK_MENU, false);
  lines = window.Take();
  // The 0 marks a loop that was not started by TrackPopupMenu.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "enter 0"), lines.end());
  // 2081 is MF_SYSMENU, MF_HILITE and MF_GRAYED in hexadecimal. MF_MOUSESELECT is absent because
  // the keyboard made the selection.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "select 61728 2081"), lines.end());  // SC_RESTORE (grayed) selected first
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "syscommand 61536");  // SC_CLOSE
  EXPECT_EQ(lines.back(), "close");
  gk::user::UseRealClock();
}

TEST(Accelerators, TablesTranslateKeysIntoCommands) {
  MenuOwner owner;
  HINSTANCE module = GkModuleFromTable(&gk::res::kTestResources);
  HACCEL table = LoadAccelerators(module, MAKEINTRESOURCE(500));
  ASSERT_NE(table, nullptr);
  // Injected keys through a loop that translates before it dispatches.
  auto press = [&](std::vector<UINT> modifiers, UINT vk, const char* text = nullptr) {
    for (UINT m : modifiers) gk::user::InjectKey(m, true);
    if (text) gk::user::InjectText(text);
    else MenuOwner::Key(vk);
    for (UINT m : modifiers) gk::user::InjectKey(m, false);
    MSG msg{};
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      // A translated key has already become a command; dispatching it too would handle it twice.
      if (TranslateAccelerator(owner.hwnd, table, &msg)) continue;
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
    std::vector<std::string> out;
    for (const std::string& l : owner.Take())
      if (l.rfind("command", 0) == 0 || l.rfind("syscommand", 0) == 0) out.push_back(l);
    return out;
  };
  // The 1 in the high word marks an accelerator; a menu choice has 0 there.
  EXPECT_EQ(press({VK_CONTROL}, 'F'), (Lines{"command 1010 1"}));
  EXPECT_EQ(press({}, 'F'), Lines{});
  EXPECT_EQ(press({VK_SHIFT, VK_MENU}, 'A'), (Lines{"command 22 1"}));
  EXPECT_EQ(press({}, VK_F1), (Lines{"command 1086 1"}));
  // This entry matches the typed character, not a virtual key, so the press is made with text.
  EXPECT_EQ(press({}, 0, "a"), (Lines{"command 21 1"}));
  // A made table; a command that is a disabled item of the system menu is not sent, one
  // that is an enabled item there comes as WM_SYSCOMMAND.
  MenuOwner captioned(WS_OVERLAPPEDWINDOW);
  const ACCEL made[] = {{FVIRTKEY | FCONTROL, 'M', static_cast<unsigned short>(SC_MAXIMIZE)},
                        {FVIRTKEY | FCONTROL, 'R', static_cast<unsigned short>(SC_RESTORE)}};
  HACCEL mine = CreateAcceleratorTable(made, 2);
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(CopyAcceleratorTable(mine, nullptr, 0), 2);
  MSG down{captioned.hwnd, WM_KEYDOWN, 'R', 0, 0, {0, 0}};
  // The messages below are built by hand and carry no modifiers. TranslateAccelerator looks at the
  // key state, so Ctrl has to be down and pumped through first.
  gk::user::InjectKey(VK_CONTROL, true);
  gk::user::PumpUntilIdle();
  // The key still counts as translated although nothing is sent, so a caller's loop would not pass
  // it on as ordinary input.
  EXPECT_TRUE(TranslateAccelerator(captioned.hwnd, mine, &down));  // SC_RESTORE is grayed now
  down.wParam = 'M';
  EXPECT_TRUE(TranslateAccelerator(captioned.hwnd, mine, &down));
  gk::user::InjectKey(VK_CONTROL, false);
  gk::user::PumpUntilIdle();
  // The grayed SC_RESTORE left no trace, and 61488 is SC_MAXIMIZE, 0xF030 in hexadecimal.
  EXPECT_EQ(captioned.Take(), (Lines{"syscommand 61488"}));  // SC_MAXIMIZE only
  EXPECT_TRUE(DestroyAcceleratorTable(mine));
  EXPECT_FALSE(DestroyAcceleratorTable(mine));
  EXPECT_EQ(CopyAcceleratorTable(mine, nullptr, 0), 0);
  EXPECT_EQ(CreateAcceleratorTable(made, 0), nullptr);
  EXPECT_TRUE(DestroyAcceleratorTable(table));  // a resource table stays
  // Destroying a table loaded from resources reports success, yet its six entries can still be
  // read, unlike those of the made table above.
  EXPECT_EQ(CopyAcceleratorTable(table, nullptr, 0), 6);
}

// Keeps what its menu handlers were given, for the test to compare, and chooses an item by
// answering WM_MENUCHAR.
class MenuWnd : public CWnd {
 public:
  // The starting values differ from the ones expected later, 0 and FALSE, so a handler that never
  // ran is noticed.
  UINT initIndex = 99;
  BOOL initSystem = TRUE;
  CMenu* initMenu = nullptr;
  UINT charSeen = 0;

 protected:
  afx_msg void OnInitMenuPopup(CMenu* popup, UINT index, BOOL sysMenu) {
    initMenu = popup;
    initIndex = index;
    initSystem = sysMenu;
  }
  afx_msg LRESULT OnMenuChar(UINT ch, UINT, CMenu*) {
    charSeen = ch;
    // Position 1 is the item with id 6 in the test's menu, which is why tracking returns 6.
    return MAKELRESULT(1, MNC_EXECUTE);
  }
  // WM_ENTERIDLE arrives while the menu loop waits for input, so the letter is typed with the menu
  // already open. No script is needed here.
  afx_msg LRESULT OnIdle(WPARAM, LPARAM) {
    gk::user::InjectText("x");
    return 0;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(MenuWnd, CWnd)
  ON_WM_INITMENUPOPUP()
  ON_WM_MENUCHAR()
  ON_MESSAGE(WM_ENTERIDLE, OnIdle)
END_MESSAGE_MAP()

TEST(CMenuObject, MessageMapEntriesOfTheMenuMessages) {
  MenuWnd wnd;
  ASSERT_TRUE(wnd.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP | WS_VISIBLE, 100, 100, 200, 100, nullptr, nullptr));
  gk::user::InjectActivation(wnd.m_hWnd);  // typed text goes to the active window
  gk::user::PumpUntilIdle();
  CMenu menu;
  menu.CreatePopupMenu();
  // Owner-drawn items have no text to take an access key from, so the typed letter has to go to
  // OnMenuChar.
  menu.AppendMenu(MF_OWNERDRAW, 5, nullptr);
  menu.AppendMenu(MF_OWNERDRAW, 6, nullptr);
  EXPECT_EQ(menu.TrackPopupMenu(TPM_RETURNCMD, 120, 120, &wnd), 6);
  // The handler gets the very object that owns the handle, not a temporary wrapper around it.
  EXPECT_EQ(wnd.initMenu, &menu);
  EXPECT_EQ(wnd.initIndex, 0u);
  EXPECT_FALSE(wnd.initSystem);
  EXPECT_EQ(wnd.charSeen, static_cast<UINT>('x'));
  wnd.DestroyWindow();
}

// Command-state updates of menu items, as a dialog runs them when a popup opens.
class UpdatingWnd : public CWnd {
 public:
  // Set by the test before the update runs, because OnUpdateGone changes the menu through it.
  CMenu* menu = nullptr;
  std::vector<UINT> visited;

 protected:
  void Seen(CCmdUI* ui) { visited.push_back(ui->m_nID); }
  afx_msg void OnUpdateOff(CCmdUI* ui) { Seen(ui); ui->Enable(FALSE); }
  afx_msg void OnUpdateCheck(CCmdUI* ui) { Seen(ui); ui->SetCheck(1); }
  afx_msg void OnUpdateRadio(CCmdUI* ui) { Seen(ui); ui->SetRadio(TRUE); }
  afx_msg void OnUpdateText(CCmdUI* ui) { Seen(ui); ui->SetText("Новый текст"); }
  afx_msg void OnUpdateGone(CCmdUI* ui) {
    Seen(ui);
    // The first deletion moves this item down by one, so its index is stale and the second
    // deletion goes by command id. In the test 5 is at index 5 and 10 at index 4.
    menu->DeleteMenu(ui->m_nIndex - 1, MF_BYPOSITION);  // the item before it
    menu->DeleteMenu(5, MF_BYCOMMAND);                 // and itself
  }
  afx_msg void OnUpdateSub(CCmdUI* ui) { Seen(ui); ui->Enable(FALSE); }
  afx_msg void OnUpdateLast(CCmdUI* ui) { Seen(ui); }
  // Does nothing on purpose: that a handler for command 6 exists is enough to keep the item
  // enabled.
  afx_msg void OnHandled() {}
  DECLARE_MESSAGE_MAP()
};

// Commands 7 and 10 have no entry at all, and 6 has a command handler but no update handler. The
// test relies on these gaps.
BEGIN_MESSAGE_MAP(UpdatingWnd, CWnd)
  ON_UPDATE_COMMAND_UI(1, OnUpdateOff)
  ON_UPDATE_COMMAND_UI(2, OnUpdateCheck)
  ON_UPDATE_COMMAND_UI(3, OnUpdateRadio)
  ON_UPDATE_COMMAND_UI(4, OnUpdateText)
  ON_UPDATE_COMMAND_UI(5, OnUpdateGone)
  ON_UPDATE_COMMAND_UI(8, OnUpdateSub)
  ON_UPDATE_COMMAND_UI(9, OnUpdateLast)
  ON_COMMAND(6, OnHandled)
END_MESSAGE_MAP()

TEST(CMenuObject, CommandStateUpdatesOfTheItems) {
  UpdatingWnd wnd;
  CMenu menu, sub;
  menu.CreatePopupMenu();
  sub.CreatePopupMenu();
  sub.AppendMenu(MF_STRING, 8, "Восьмой");
  for (UINT id : {1u, 2u, 3u, 4u, 10u, 5u, 6u, 7u}) menu.AppendMenu(MF_STRING, id, ("Пункт " + std::to_string(id)).c_str());
  menu.AppendMenu(MF_SEPARATOR);
  // Detach gives the handle up to the parent menu; otherwise sub's destructor would destroy a menu
  // that the parent still holds.
  menu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(sub.Detach()), "Подменю");
  menu.AppendMenu(MF_STRING, SC_CLOSE, "Закрыть");
  menu.AppendMenu(MF_STRING, 9, "Последний");
  wnd.menu = &menu;
  // TRUE asks for items without any handler to be disabled, which is what grays 7.
  AfxUpdateMenuCommandUI(&menu, &wnd, TRUE);
  // Every item once, in order; 5 took 10 and itself away and 6 still came next.
  EXPECT_EQ(wnd.visited, (std::vector<UINT>{1, 2, 3, 4, 5, 8, 9}));
  EXPECT_EQ(menu.GetMenuState(1, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);
  EXPECT_EQ(menu.GetMenuState(2, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
  MENUITEMINFOA info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_FTYPE | MIIM_STATE;
  // The 3 is a command id, as the position argument is left at its default.
  menu.GetMenuItemInfo(3, &info);
  EXPECT_EQ(info.fType & MFT_RADIOCHECK, MFT_RADIOCHECK);
  EXPECT_EQ(info.fState & MFS_CHECKED, MFS_CHECKED);
  CString text;
  menu.GetMenuString(4, text, MF_BYCOMMAND);
  EXPECT_EQ(std::string(text), "Новый текст");
  EXPECT_EQ(menu.GetMenuState(10, MF_BYCOMMAND), static_cast<UINT>(-1));
  EXPECT_EQ(menu.GetMenuState(6, MF_BYCOMMAND) & MF_GRAYED, 0u);        // a command handler
  EXPECT_EQ(menu.GetMenuState(7, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);  // none at all
  EXPECT_EQ(menu.GetMenuState(SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED, 0u);  // system commands stay
  // With 10 and 5 gone, the positions are 1, 2, 3, 4, 6, 7, separator, submenu, so the submenu's
  // item is at 7.
  EXPECT_EQ(menu.GetMenuState(7, MF_BYPOSITION) & MF_GRAYED, MF_GRAYED);  // the submenu's item, by its first id
  // Found by command inside the submenu: the update grayed the item that opens it, not the item
  // within.
  EXPECT_EQ(menu.GetMenuState(8, MF_BYCOMMAND) & MF_GRAYED, 0u);
  CMenu::DeleteTempMap();
}

TEST(CMenuObject, WrapsHandlesAndShowsThePopup) {
  // Starts from an empty map, so that the count of temporary wrappers below is exact.
  CMenu::DeleteTempMap();
  MenuOwner owner;
  CWnd* wnd = CWnd::FromHandle(owner.hwnd);
  {
    CMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    EXPECT_EQ(CMenu::FromHandle(menu.m_hMenu), &menu);
    EXPECT_FALSE(menu.CreatePopupMenu());  // holds one already
    CMenu sub;
    sub.CreatePopupMenu();
    sub.AppendMenu(MF_STRING, 7, "Седьмой");
    menu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(sub.Detach()), "Меню");
    CMenu* first = menu.GetSubMenu(0);
    ASSERT_NE(first, nullptr);
    // One wrapper was made for the submenu. The one for menu itself is permanent and does not
    // count.
    EXPECT_EQ(gk::afx::TemporaryMenuCount(), 1u);
    CString text;
    // Seven Cyrillic letters of two bytes each give 14.
    EXPECT_EQ(first->GetMenuString(0, text, MF_BYPOSITION), 14);
    EXPECT_EQ(std::string(text), "Седьмой");
    EXPECT_EQ(first->CheckMenuItem(7, MF_CHECKED), MF_UNCHECKED);
    owner.Script({[](HWND) { MenuOwner::Key(VK_DOWN); }, [](HWND) { MenuOwner::Key(VK_RETURN); }});
    EXPECT_EQ(first->TrackPopupMenu(TPM_RETURNCMD, 150, 150, wnd), 7);
    HMENU held = menu.m_hMenu;
    // Deletes the wrapper objects, so first must not be used after this line; the menu handles
    // stay alive.
    CMenu::DeleteTempMap();
    EXPECT_EQ(gk::afx::TemporaryMenuCount(), 0u);
    EXPECT_TRUE(IsMenu(held));
    CMenu other;
    // Two objects owning one handle would both destroy it, so a handle with a permanent owner is
    // refused.
    EXPECT_FALSE(other.Attach(held));  // bound to `menu`
  }
  // The destructor destroyed the menu and its submenu; the system menu comes temporary.
  CMenu* sys = wnd->GetSystemMenu(FALSE);
  EXPECT_EQ(sys, nullptr);  // a WS_POPUP window without WS_SYSMENU has none
  // Also drops the temporary wrapper that FromHandle made for the owner, so wnd is not valid
  // afterwards.
  CWnd::DeleteTempMap();
}

}  // namespace
