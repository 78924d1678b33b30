// Dialogs from templates: sizes in dialog units, creation, keyboard navigation by
// injected keys, the default button, the modal loop with its owner and the deferred
// EndDialog.
#include "platform/user/dialog.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/base/rect.h"
#include "platform/controls/button.h"
#include "platform/controls/commctrl.h"
#include "platform/dialogs/messageboxdialog.h"
#include "platform/kernel/globalmem.h"
#include "platform/user/clipboard.h"
#include "platform/gdi/drawdefs.h"
#include "platform/gdi/font.h"
#include "platform/gdi/gdiobject.h"
#include "platform/resources/resourceloaders.h"
#include "platform/resources/templates.h"
#include "platform/user/focus.h"
#include "platform/user/input.h"
#include "platform/user/messagebox.h"
#include "platform/user/screen.h"
#include "platform/user/windowpos.h"
#include "platform/user/windowtree.h"

namespace gk::res {
extern const ModuleTable kTestResources;
}

namespace {

using gk::res::DialogItem;
using gk::res::DialogTemplate;
using gk::user::InjectKey;
using gk::user::InjectText;
using gk::user::PumpUntilIdle;

constexpr char kButton[] = "DlgTestButton";
constexpr char kEdit[] = "DlgTestEdit";
constexpr char kStatic[] = "DlgTestStatic";
constexpr char kFrame[] = "DlgTestFrame";
constexpr DWORD kWantReturn = 0x1000;  // the stand-in edit then keeps Enter

struct Log {
  std::vector<std::string> commands;  // "id" of every WM_COMMAND the dialogs heard
  std::vector<HWND> fonts;            // controls that got WM_SETFONT with the dialog's font
  int selects = 0;                    // EM_SETSEL select-alls
  std::function<void(HWND)> idle;     // the owner's WM_ENTERIDLE
};
Log* g_log = nullptr;

// Stand-ins for the standard controls: what the dialog manager asks of them.
LRESULT ButtonProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  const DWORD style = static_cast<DWORD>(GetWindowLongPtr(h, GWL_STYLE));
  switch (m) {
    case WM_GETDLGCODE:
      switch (style & 0xF) {
        case 0: return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        case 1: return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        case 4: case 9: return DLGC_BUTTON | DLGC_RADIOBUTTON;
        default: return DLGC_BUTTON;
      }
    case 0x00F4:  // BM_SETSTYLE
      SetWindowLongPtr(h, GWL_STYLE, (style & ~0xFu) | (w & 0xF));
      return 0;
    case 0x00F0: return GetWindowLongPtr(h, GWLP_USERDATA);  // BM_GETCHECK
    case 0x00F1: SetWindowLongPtr(h, GWLP_USERDATA, static_cast<LONG_PTR>(w)); return 0;  // BM_SETCHECK
    case 0x00F5:  // BM_CLICK
      if ((style & 0xF) == 9) {
        for (HWND o = GetNextDlgGroupItem(GetParent(h), h, FALSE); o != h; o = GetNextDlgGroupItem(GetParent(h), o, FALSE))
          SetWindowLongPtr(o, GWLP_USERDATA, 0);
        SetWindowLongPtr(h, GWLP_USERDATA, 1);
      }
      SendMessage(GetParent(h), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(h), 0), reinterpret_cast<LPARAM>(h));
      return 0;
    case WM_LBUTTONUP:
      SendMessage(h, 0x00F5, 0, 0);
      return 0;
    case WM_SETFONT:
      if (g_log && reinterpret_cast<HFONT>(w) == reinterpret_cast<HFONT>(SendMessage(GetParent(h), WM_GETFONT, 0, 0)))
        g_log->fonts.push_back(h);
      return 0;
  }
  return DefWindowProc(h, m, w, l);
}

LRESULT EditProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    case WM_GETDLGCODE: {
      LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
      const MSG* msg = reinterpret_cast<const MSG*>(l);
      if ((GetWindowLongPtr(h, GWL_STYLE) & kWantReturn) && msg && msg->message == WM_KEYDOWN && w == VK_RETURN)
        code |= DLGC_WANTALLKEYS;
      return code;
    }
    case 0x00B1: if (g_log && w == 0 && l == -1) ++g_log->selects; return 0;  // EM_SETSEL
    case WM_CHAR: {
      std::string text(256, '\0');
      text.resize(static_cast<size_t>(GetWindowText(h, text.data(), 256)));
      if (w >= 0x20 && w < 0x80) text += static_cast<char>(w);
      SetWindowText(h, text.c_str());
      return 0;
    }
    case WM_KEYDOWN:
      if (w == VK_RETURN && g_log) g_log->commands.push_back("edit-enter");
      return 0;
    case WM_SETFONT: if (g_log) g_log->fonts.push_back(h); return 0;
  }
  return DefWindowProc(h, m, w, l);
}

LRESULT StaticProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_GETDLGCODE) return DLGC_STATIC;
  if (m == WM_SETFONT) return 0;
  return DefWindowProc(h, m, w, l);
}

LRESULT FrameProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_ENTERIDLE && g_log && g_log->idle) {
    auto idle = g_log->idle;
    idle(reinterpret_cast<HWND>(l));
    return 0;
  }
  return DefWindowProc(h, m, w, l);
}

INT_PTR RecordingProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_COMMAND && g_log) {
    g_log->commands.push_back(std::to_string(LOWORD(w)));
    return TRUE;
  }
  if (m == WM_APP) {  // answers through DWLP_MSGRESULT
    SetWindowLongPtr(h, DWLP_MSGRESULT, 42);
    return TRUE;
  }
  return m == WM_INITDIALOG ? TRUE : FALSE;
}

DialogItem Item(const char* cls, const char* text, int id, DWORD style, int16_t x, int16_t y, int16_t cx, int16_t cy) {
  DialogItem item;
  item.className = cls;
  item.text = text;
  item.id = id;
  item.style = WS_CHILD | WS_VISIBLE | style;
  item.x = x, item.y = y, item.cx = cx, item.cy = cy;
  return item;
}

DialogTemplate Dialog(DWORD style, std::vector<DialogItem> items) {
  DialogTemplate t;
  t.style = style | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU;
  t.pointSize = 8;
  t.faceName = "MS Shell Dlg";
  t.caption = "Проба";
  t.x = 10, t.y = 10, t.cx = 200, t.cy = 120;
  t.items = std::move(items);
  return t;
}

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSA wc{};
    const std::pair<const char*, WNDPROC> classes[] = {
        {kButton, ButtonProc}, {kEdit, EditProc}, {kStatic, StaticProc}, {kFrame, FrameProc}};
    for (auto [name, proc] : classes) {
      wc.lpfnWndProc = proc;
      wc.lpszClassName = name;
      ASSERT_NE(RegisterClass(&wc), 0);
    }
    g_log = &log_;
  }
  void TearDown() override {
    for (HWND h : made_) DestroyWindow(h);
    PumpUntilIdle();
    gk::user::ReleaseAllInput();
    PumpUntilIdle();
    g_log = nullptr;
    for (const char* name : {kButton, kEdit, kStatic, kFrame}) UnregisterClass(name, nullptr);
  }
  HWND Make(const DialogTemplate& t, HWND parent = nullptr, DLGPROC proc = RecordingProc, LPARAM param = 0) {
    HWND h = CreateDialogIndirectParam(nullptr, &t, parent, proc, param);
    if (h != nullptr && parent == nullptr) made_.push_back(h);
    return h;
  }
  HWND Frame() {
    HWND h = CreateWindowEx(0, kFrame, "Главное", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 400, 300, nullptr, nullptr,
                            nullptr, nullptr);
    made_.push_back(h);
    return h;
  }
  // A modeless dialog's loop: every message through IsDialogMessage.
  static void Pump(HWND dialog) {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (!IsDialogMessage(dialog, &msg)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
      }
    }
  }
  static void Press(HWND dialog, UINT vk, UINT modifier = 0) {
    if (modifier) InjectKey(modifier, true);
    InjectKey(vk, true);
    InjectKey(vk, false);
    if (modifier) InjectKey(modifier, false);
    Pump(dialog);
  }
  std::vector<std::string> TakeCommands() {
    std::vector<std::string> out;
    out.swap(log_.commands);
    return out;
  }
  Log log_;
  std::vector<HWND> made_;
};

using Strings = std::vector<std::string>;

RECT ClientRectOf(HWND child) {
  RECT r{};
  GetWindowRect(child, &r);
  MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

TEST_F(DialogTest, TemplateBecomesWindowsSizedInDialogUnits) {
  const LONG base = GetDialogBaseUnits();
  const int bx = LOWORD(base), by = HIWORD(base);
  DialogTemplate t = Dialog(DS_MODALFRAME | DS_CENTER,
                            {Item(kStatic, "&Имя:", -1, 0, 7, 9, 40, 8),
                             Item(kEdit, "", 10, WS_TABSTOP | WS_BORDER, 50, 7, 143, 14),
                             Item(kButton, "OK", IDOK, WS_TABSTOP | 1, 89, 99, 50, 14)});
  HWND dlg = Make(t, nullptr, RecordingProc, 77);
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(gk::user::DialogBaseUnits(dlg).cx, bx);
  EXPECT_EQ(gk::user::DialogBaseUnits(dlg).cy, by);

  WNDCLASSA dialogClass{};
  ASSERT_TRUE(GetClassInfo(nullptr, "#32770", &dialogClass));
  EXPECT_EQ(dialogClass.cbWndExtra, DLGWINDOWEXTRA);
  EXPECT_TRUE(GetWindowLongPtr(dlg, GWL_EXSTYLE) & WS_EX_DLGMODALFRAME);
  EXPECT_FALSE(IsWindowVisible(dlg));  // no WS_VISIBLE in the template

  RECT client{};
  GetClientRect(dlg, &client);
  EXPECT_EQ(client.right, MulDiv(200, bx, 4));
  EXPECT_EQ(client.bottom, MulDiv(120, by, 8));
  const RECT edit = ClientRectOf(GetDlgItem(dlg, 10));
  EXPECT_EQ(edit.left, MulDiv(50, bx, 4));
  EXPECT_EQ(edit.top, MulDiv(7, by, 8));
  EXPECT_EQ(edit.right, MulDiv(193, bx, 4));
  EXPECT_EQ(edit.bottom, MulDiv(21, by, 8));
  RECT mapped{89, 99, 139, 113};
  ASSERT_TRUE(MapDialogRect(dlg, &mapped));
  const RECT ok = ClientRectOf(GetDlgItem(dlg, IDOK));
  EXPECT_TRUE(EqualRect(&mapped, &ok));

  // DS_CENTER: the middle of the work area.
  RECT work{}, window{};
  SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
  GetWindowRect(dlg, &window);
  EXPECT_LE(std::abs((window.left + window.right) - (work.left + work.right)), 1);
  EXPECT_LE(std::abs((window.top + window.bottom) - (work.top + work.bottom)), 1);

  // Every control heard the dialog's font; the dialog answers with it.
  EXPECT_EQ(reinterpret_cast<HGDIOBJ>(SendMessage(dlg, WM_GETFONT, 0, 0)), GetStockObject(DEFAULT_GUI_FONT));
  EXPECT_EQ(log_.fonts.size(), 2u);  // the two stand-ins that log it

  // DWLP_MSGRESULT carries a procedure's own answer.
  EXPECT_EQ(SendMessage(dlg, WM_APP, 0, 0), 42);
  EXPECT_EQ(SendMessage(dlg, DM_GETDEFID, 0, 0), MAKELONG(IDOK, DC_HASDEFID));
}

TEST_F(DialogTest, FontSizeChildDialogsAndFailures) {
  DialogTemplate big = Dialog(0, {Item(kButton, "x", 1, 0, 4, 8, 40, 16)});
  big.pointSize = 16;
  big.faceName = "Arial";
  HWND dlg = Make(big);
  ASSERT_NE(dlg, nullptr);
  const SIZE units = gk::user::DialogBaseUnits(dlg);
  EXPECT_GT(units.cy, HIWORD(GetDialogBaseUnits()) + 5);  // a 16-point font makes bigger units
  const RECT r = ClientRectOf(GetDlgItem(dlg, 1));
  EXPECT_EQ(r.left, units.cx);
  EXPECT_EQ(r.bottom - r.top, 2 * units.cy);

  // A child dialog: no caption, a control parent, in its parent's client coordinates.
  DialogTemplate page = Dialog(DS_CONTROL | WS_CHILD | WS_VISIBLE, {Item(kEdit, "", 5, WS_TABSTOP, 0, 0, 20, 10)});
  page.style &= ~WS_POPUP;
  page.x = 4, page.y = 8;
  HWND child = Make(page, dlg);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(GetParent(child), dlg);
  EXPECT_FALSE(GetWindowLongPtr(child, GWL_STYLE) & WS_CAPTION);
  EXPECT_TRUE(GetWindowLongPtr(child, GWL_EXSTYLE) & WS_EX_CONTROLPARENT);
  const RECT cr = ClientRectOf(child);
  EXPECT_EQ(cr.left, LOWORD(GetDialogBaseUnits()));

  // A class nobody registered fails the dialog, unless DS_NOFAILCREATE leaves it out.
  DialogTemplate bad = Dialog(0, {Item("NoSuchClass", "", 1, 0, 0, 0, 10, 10), Item(kButton, "b", 2, 0, 0, 0, 9, 9)});
  EXPECT_EQ(Make(bad), nullptr);
  bad.style |= DS_NOFAILCREATE;
  HWND lenient = Make(bad);
  ASSERT_NE(lenient, nullptr);
  EXPECT_EQ(GetDlgItem(lenient, 1), nullptr);
  EXPECT_NE(GetDlgItem(lenient, 2), nullptr);

  // By resource name: made from the program's resources, or nothing for a missing one.
  HINSTANCE module = GkModuleFromTable(&gk::res::kTestResources);
  HWND named = CreateDialogParam(module, "Settings", nullptr, RecordingProc, 0);
  ASSERT_NE(named, nullptr);
  made_.push_back(named);
  RECT client{};
  GetClientRect(named, &client);
  EXPECT_EQ(client.right, MulDiv(50, LOWORD(GetDialogBaseUnits()), 4));
  EXPECT_EQ(CreateDialogParam(module, "Missing", nullptr, RecordingProc, 0), nullptr);
  EXPECT_EQ(DialogBoxParam(module, "Missing", nullptr, RecordingProc, 0), -1);
}

// A dialog of every kind of stop: an edit, a radio group, a child dialog with its own
// edit, three push buttons, and a label in front of an edit that keeps Enter.
DialogTemplate NavigationDialog() {
  return Dialog(WS_VISIBLE, {
      Item(kEdit, "", 10, WS_TABSTOP | WS_GROUP, 4, 4, 60, 12),
      Item(kButton, "&Один", 21, WS_TABSTOP | WS_GROUP | 9, 4, 20, 60, 10),
      Item(kButton, "&Два", 22, 9, 4, 32, 60, 10),
      Item(kButton, "Три", 23, 9, 4, 44, 60, 10),
      Item(kButton, "OK", IDOK, WS_TABSTOP | WS_GROUP | 1, 4, 100, 40, 14),
      Item(kButton, "Отмена", IDCANCEL, WS_TABSTOP, 48, 100, 40, 14),
      Item(kButton, "&Apply", 100, WS_TABSTOP, 92, 100, 40, 14),
      Item(kStatic, "&Имя:", -1, WS_GROUP, 100, 4, 30, 8),
      Item(kEdit, "", 30, WS_TABSTOP | kWantReturn, 132, 4, 60, 12),
  });
}

HWND AddPage(HWND dlg) {
  DialogTemplate page;
  page.style = DS_CONTROL | WS_CHILD | WS_VISIBLE | WS_GROUP;
  page.x = 100, page.y = 40, page.cx = 80, page.cy = 40;
  page.items = {Item(kEdit, "", 40, WS_TABSTOP, 2, 2, 60, 12)};
  HWND child = CreateDialogIndirectParam(nullptr, &page, dlg, RecordingProc, 0);
  // Between the radio buttons and OK in z-order.
  SetWindowPos(child, GetDlgItem(dlg, 23), 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  return child;
}

TEST_F(DialogTest, TabOrderThroughNestedDialogsAndArrowsInsideGroups) {
  HWND dlg = Make(NavigationDialog());
  ASSERT_NE(dlg, nullptr);
  HWND page = AddPage(dlg);
  Pump(dlg);
  EXPECT_EQ(GetFocus(), GetDlgItem(dlg, 10));  // the first tab stop, its text selected
  EXPECT_GE(log_.selects, 1);
  EXPECT_EQ(SendMessage(dlg, WM_QUERYUISTATE, 0, 0), UISF_HIDEACCEL | UISF_HIDEFOCUS);

  const std::vector<HWND> order = {GetDlgItem(dlg, 21), GetDlgItem(page, 40), GetDlgItem(dlg, IDOK),
                                   GetDlgItem(dlg, IDCANCEL), GetDlgItem(dlg, 100), GetDlgItem(dlg, 30),
                                   GetDlgItem(dlg, 10)};
  for (HWND expected : order) {
    Press(dlg, VK_TAB);
    EXPECT_EQ(GetFocus(), expected) << GetDlgCtrlID(expected);
  }
  EXPECT_EQ(SendMessage(dlg, WM_QUERYUISTATE, 0, 0), UISF_HIDEACCEL);  // Tab showed the focus
  HWND later = AddPage(dlg);  // a page made now (a wizard's next step) shows it too
  EXPECT_EQ(SendMessage(later, WM_QUERYUISTATE, 0, 0), UISF_HIDEACCEL);
  DestroyWindow(later);
  Press(dlg, VK_TAB, VK_SHIFT);
  EXPECT_EQ(GetFocus(), GetDlgItem(dlg, 30));
  EXPECT_EQ(GetNextDlgTabItem(dlg, nullptr, TRUE), GetDlgItem(dlg, 30));
  // Hidden and disabled stops are passed over.
  EnableWindow(GetDlgItem(dlg, IDCANCEL), FALSE);
  ShowWindow(GetDlgItem(dlg, 100), SW_HIDE);
  EXPECT_EQ(GetNextDlgTabItem(dlg, GetDlgItem(dlg, IDOK), FALSE), GetDlgItem(dlg, 30));
  EnableWindow(GetDlgItem(dlg, IDCANCEL), TRUE);
  ShowWindow(GetDlgItem(dlg, 100), SW_SHOW);
  // The edit inside a composite control goes on from that control, both ways.
  HWND inner = CreateWindowEx(0, kEdit, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 20, 10,
                              GetDlgItem(dlg, IDCANCEL), nullptr, nullptr, nullptr);
  SetFocus(inner);
  Press(dlg, VK_TAB);
  EXPECT_EQ(GetFocus(), GetDlgItem(dlg, 100));
  EXPECT_EQ(GetNextDlgTabItem(dlg, inner, TRUE), GetDlgItem(dlg, IDOK));
  DestroyWindow(inner);

  // Arrows walk the radio group, checking each, and wrap inside it.
  SendMessage(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dlg, 21)), TRUE);
  const int downs[] = {22, 23, 21};
  for (int id : downs) {
    Press(dlg, VK_DOWN);
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), id);
    for (int r = 21; r <= 23; ++r) EXPECT_EQ(IsDlgButtonChecked(dlg, r), r == id ? 1u : 0u) << id << " " << r;
  }
  Press(dlg, VK_UP);
  EXPECT_EQ(GetDlgCtrlID(GetFocus()), 23);
  // The edit wants arrows: they stay with it.
  SendMessage(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dlg, 10)), TRUE);
  Press(dlg, VK_DOWN);
  EXPECT_EQ(GetDlgCtrlID(GetFocus()), 10);
}

TEST_F(DialogTest, DefaultButtonFollowsFocusEnterAndEscapeAndMnemonics) {
  HWND dlg = Make(NavigationDialog());
  ASSERT_NE(dlg, nullptr);
  Pump(dlg);
  auto isDefault = [&](int id) { return (GetWindowLongPtr(GetDlgItem(dlg, id), GWL_STYLE) & 0xF) == 1; };
  Press(dlg, VK_RETURN);  // in the first edit: the default button
  Press(dlg, VK_ESCAPE);
  EXPECT_EQ(TakeCommands(), (Strings{"1", "2"}));

  SendMessage(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dlg, IDCANCEL)), TRUE);
  EXPECT_TRUE(isDefault(IDCANCEL));
  EXPECT_FALSE(isDefault(IDOK));
  Press(dlg, VK_RETURN);  // the focused push button
  EXPECT_EQ(TakeCommands(), (Strings{"2"}));
  Press(dlg, VK_TAB, VK_SHIFT);  // back to OK
  EXPECT_TRUE(isDefault(IDOK));
  EXPECT_FALSE(isDefault(IDCANCEL));

  // DM_SETDEFID: Enter from an edit clicks the new default.
  SendMessage(dlg, DM_SETDEFID, 100, 0);
  EXPECT_EQ(SendMessage(dlg, DM_GETDEFID, 0, 0), MAKELONG(100, DC_HASDEFID));
  SendMessage(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dlg, 10)), TRUE);
  EXPECT_TRUE(isDefault(100));
  EXPECT_FALSE(isDefault(IDOK));
  Press(dlg, VK_RETURN);
  EXPECT_EQ(TakeCommands(), (Strings{"100"}));
  // A disabled Cancel: Esc does nothing.
  EnableWindow(GetDlgItem(dlg, IDCANCEL), FALSE);
  Press(dlg, VK_ESCAPE);
  EXPECT_TRUE(TakeCommands().empty());
  EnableWindow(GetDlgItem(dlg, IDCANCEL), TRUE);

  // Alt+A clicks "&Apply" and shows the cues.
  Press(dlg, 'A', VK_MENU);
  EXPECT_EQ(TakeCommands(), (Strings{"100"}));
  EXPECT_EQ(SendMessage(dlg, WM_QUERYUISTATE, 0, 0), 0);
  // The bare letter from a button: the label "&Имя:" hands the focus to its edit,
  // whose Enter stays its own (WM_GETDLGCODE).
  SendMessage(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dlg, IDOK)), TRUE);
  InjectText("и");
  Pump(dlg);
  EXPECT_EQ(GetDlgCtrlID(GetFocus()), 30);
  Press(dlg, VK_RETURN);
  EXPECT_EQ(TakeCommands(), (Strings{"edit-enter"}));
  // In an edit the letters are text; a radio button's mnemonic focuses and checks it.
  InjectText("z");
  Pump(dlg);
  char text[16];
  GetDlgItemText(dlg, 30, text, sizeof text);
  EXPECT_STREQ(text, "z");
  Press(dlg, 'D', VK_MENU);  // no control has "&D": nothing happens
  EXPECT_EQ(GetDlgCtrlID(GetFocus()), 30);
  SendMessage(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dlg, IDOK)), TRUE);
  InjectText("Д");
  Pump(dlg);
  EXPECT_EQ(GetDlgCtrlID(GetFocus()), 22);
  EXPECT_EQ(IsDlgButtonChecked(dlg, 22), 1u);
}

// The real push buttons: one that looked default because it had the focus gives the
// look back to the dialog's default button when the focus goes into an edit by a click
// (a plain SetFocus, not the dialog's own navigation), and keeps it for another button.
TEST_F(DialogTest, DefaultLookGoesBackWhenAFocusedButtonLosesTheFocusToAnEdit) {
  gk::controls::RegisterButtonClass();
  HWND dlg = Make(Dialog(DS_MODALFRAME, {Item(kEdit, "", 10, WS_TABSTOP | WS_BORDER, 4, 4, 60, 12),
                                         Item("Button", "OK", IDOK, WS_TABSTOP | 1, 4, 40, 40, 14),
                                         Item("Button", "Отмена", IDCANCEL, WS_TABSTOP, 50, 40, 40, 14),
                                         Item("Button", "Ещё", 100, WS_TABSTOP, 96, 40, 40, 14)}));
  ASSERT_NE(dlg, nullptr);
  Pump(dlg);
  constexpr LONG_PTR kPush = 0, kDefPush = 1;  // BS_PUSHBUTTON, BS_DEFPUSHBUTTON
  auto kind = [&](int id) { return GetWindowLongPtr(GetDlgItem(dlg, id), GWL_STYLE) & 0xF; };
  SendMessage(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dlg, IDCANCEL)), TRUE);
  ASSERT_EQ(kind(IDCANCEL), kDefPush);
  ASSERT_EQ(kind(IDOK), kPush);
  SetFocus(GetDlgItem(dlg, 100));  // to another button: nothing moves
  EXPECT_EQ(kind(IDCANCEL), kDefPush);
  SendMessage(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dlg, IDCANCEL)), TRUE);
  SetFocus(GetDlgItem(dlg, 10));
  EXPECT_EQ(kind(IDOK), kDefPush);
  EXPECT_EQ(kind(IDCANCEL), kPush);
  EXPECT_EQ(kind(100), kPush);
}

TEST_F(DialogTest, InitDialogAnsweringFalseKeepsTheFocusAndAnEmptyDialogTakesItItself) {
  DLGPROC own = [](HWND h, UINT m, WPARAM, LPARAM) -> INT_PTR {
    if (m == WM_INITDIALOG) SetFocus(GetDlgItem(h, 30));
    return FALSE;  // the focus is set
  };
  HWND dlg = Make(NavigationDialog(), nullptr, own);
  ASSERT_NE(dlg, nullptr);
  PumpUntilIdle();
  EXPECT_EQ(GetFocus(), GetDlgItem(dlg, 30));
  EXPECT_EQ(GetActiveWindow(), dlg);

  HWND empty = Make(Dialog(WS_VISIBLE, {}));
  ASSERT_NE(empty, nullptr);
  SetActiveWindow(empty);
  PumpUntilIdle();
  EXPECT_EQ(GetFocus(), empty);
  EXPECT_EQ(GetNextDlgTabItem(empty, nullptr, FALSE), nullptr);
}

TEST_F(DialogTest, ItemHelpers) {
  HWND dlg = Make(NavigationDialog());
  ASSERT_NE(dlg, nullptr);
  struct Case { const char* text; BOOL isSigned; BOOL ok; UINT value; };
  const Case cases[] = {
      {" 42 ", FALSE, TRUE, 42}, {"-17", TRUE, TRUE, static_cast<UINT>(-17)}, {"-17", FALSE, FALSE, 0},
      {"4294967295", FALSE, TRUE, 4294967295u}, {"4294967296", FALSE, FALSE, 0}, {"2147483648", TRUE, FALSE, 0},
      {"", FALSE, FALSE, 0}, {"12a", FALSE, FALSE, 0},
  };
  for (const Case& c : cases) {
    SetDlgItemText(dlg, 10, c.text);
    BOOL ok = 2;
    EXPECT_EQ(GetDlgItemInt(dlg, 10, &ok, c.isSigned), c.value) << c.text;
    EXPECT_EQ(ok, c.ok) << c.text;
  }
  SetDlgItemInt(dlg, 10, static_cast<UINT>(-5), TRUE);
  char text[16];
  EXPECT_EQ(GetDlgItemText(dlg, 10, text, sizeof text), 2u);
  EXPECT_STREQ(text, "-5");
  CheckRadioButton(dlg, 21, 23, 23);
  EXPECT_EQ(IsDlgButtonChecked(dlg, 23), 1u);
  CheckRadioButton(dlg, 21, 23, 21);
  EXPECT_EQ(IsDlgButtonChecked(dlg, 23), 0u);
  EXPECT_EQ(IsDlgButtonChecked(dlg, 21), 1u);
  CheckDlgButton(dlg, 22, 1);
  EXPECT_EQ(SendDlgItemMessage(dlg, 22, 0x00F0, 0, 0), 1);
  EXPECT_EQ(GetDlgItemText(dlg, 999, text, sizeof text), 0u);
  EXPECT_STREQ(text, "");
}

TEST_F(DialogTest, ModalDialogDisablesItsOwnerAndGivesActivationBack) {
  HWND owner = Frame();
  SetActiveWindow(owner);
  PumpUntilIdle();
  static HWND s_owner;
  static std::vector<std::string> s_seen;
  s_owner = owner;
  s_seen.clear();
  DLGPROC proc = [](HWND h, UINT m, WPARAM w, LPARAM) -> INT_PTR {
    if (m == WM_COMMAND && LOWORD(w) == IDCANCEL) {
      EndDialog(h, 5);
      s_seen.push_back(IsWindowVisible(h) && !IsWindowEnabled(s_owner) ? "ended, still up" : "gone early");
      return TRUE;
    }
    if (m == WM_DESTROY)
      s_seen.push_back(IsWindowEnabled(s_owner) && GetActiveWindow() == s_owner ? "owner back" : "owner not back");
    return m == WM_INITDIALOG;
  };
  int idles = 0;
  log_.idle = [&](HWND dlg) {
    if (idles++ > 0) return;
    s_seen.push_back(!IsWindowEnabled(s_owner) && GetActiveWindow() == dlg && GetFocus() == GetDlgItem(dlg, 10)
                         ? "owner disabled"
                         : "owner live");
    InjectKey(VK_ESCAPE, true);
    InjectKey(VK_ESCAPE, false);
  };
  DialogTemplate t = NavigationDialog();
  EXPECT_EQ(DialogBoxIndirectParam(nullptr, &t, owner, proc, 0), 5);
  EXPECT_EQ(s_seen, (Strings{"owner disabled", "ended, still up", "owner back"}));
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_EQ(GetActiveWindow(), owner);
}

TEST_F(DialogTest, EndDialogInsideANestedWaitTakesEffectWhenTheLoopResumes) {
  HWND owner = Frame();
  static std::vector<std::string> s_seen;
  s_seen.clear();
  DLGPROC proc = [](HWND h, UINT m, WPARAM w, LPARAM) -> INT_PTR {
    if (m == WM_COMMAND && LOWORD(w) == 100) {
      // A nested wait that pumps until its work is done; the work ends the dialog.
      PostMessage(h, WM_APP + 1, 0, 0);
      for (int i = 0; i < 3; ++i) {
        gk::user::PumpWaitingMessages();
        s_seen.push_back(IsWindow(h) && IsWindowVisible(h) && gk::user::DialogIsModal(h) == false ? "waiting, ended"
                                                                                                   : "waiting");
      }
      return TRUE;
    }
    if (m == WM_APP + 1) {
      EndDialog(h, 9);
      return TRUE;
    }
    return m == WM_INITDIALOG;
  };
  log_.idle = [&](HWND dlg) {
    if (GetWindowLongPtr(dlg, GWLP_USERDATA) == 0) {
      SetWindowLongPtr(dlg, GWLP_USERDATA, 1);
      PostMessage(dlg, WM_COMMAND, 100, 0);
    }
  };
  DialogTemplate t = NavigationDialog();
  EXPECT_EQ(DialogBoxIndirectParam(nullptr, &t, owner, proc, 0), 9);
  EXPECT_EQ(s_seen, (Strings{"waiting, ended", "waiting, ended", "waiting, ended"}));

  // The modal loop's own hook can end it too, after the message it dispatched.
  HWND dlg = CreateDialogIndirectParam(nullptr, &t, owner, RecordingProc, 0);
  int asked = 0;
  log_.idle = [&](HWND d) { PostMessage(d, WM_NULL, 0, 0); };
  EXPECT_EQ(gk::user::RunModalDialog(dlg, [&] { return ++asked < 3; }), 0);
  EXPECT_EQ(asked, 3);
  EXPECT_FALSE(IsWindow(dlg));
  EXPECT_TRUE(IsWindowEnabled(owner));
}

// The message box as a dialog of the standard push buttons.
class MessageBoxDialogTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    InitCommonControls();
    owner_ = Frame();
    SetActiveWindow(owner_);
    PumpUntilIdle();
  }
  // Shows a box whose first WM_ENTERIDLE runs `act`, later ones `then`.
  int Show(UINT type, std::function<void(HWND)> act, std::function<void(HWND)> then = {}) {
    int step = 0;
    log_.idle = [&](HWND box) {
      if (step++ == 0) {
        EXPECT_FALSE(IsWindowEnabled(owner_));
        act(box);
      } else if (then && step == 2) {
        then(box);
      }
    };
    const int answer = gk::dialogs::MessageBoxDialogs().Show(owner_, "Файл не найден.", "Glimmerkit", type);
    EXPECT_TRUE(IsWindowEnabled(owner_));
    EXPECT_EQ(GetActiveWindow(), owner_);
    return answer;
  }
  static void Key(UINT vk) {
    InjectKey(vk, true);
    InjectKey(vk, false);
  }
  HWND owner_ = nullptr;
};

TEST_F(MessageBoxDialogTest, EveryKindAnswersItsButtonsByKeysAndMouse) {
  struct Kind { UINT type; std::vector<int> buttons; int escape; };
  const Kind kinds[] = {
      {MB_OK, {IDOK}, IDOK},
      {MB_OKCANCEL | MB_ICONQUESTION, {IDOK, IDCANCEL}, IDCANCEL},
      {MB_YESNO | MB_ICONEXCLAMATION, {IDYES, IDNO}, 0},
      {MB_YESNOCANCEL | MB_ICONHAND, {IDYES, IDNO, IDCANCEL}, IDCANCEL},
      {MB_RETRYCANCEL | MB_ICONASTERISK, {IDRETRY, IDCANCEL}, IDCANCEL},
      {MB_ABORTRETRYIGNORE, {IDABORT, IDRETRY, IDIGNORE}, 0},
  };
  for (const Kind& k : kinds) {
    for (size_t i = 0; i < k.buttons.size(); ++i) {
      // Tab from the default button to the i-th, then Enter.
      EXPECT_EQ(Show(k.type, [&](HWND) { for (size_t t = 0; t < i; ++t) Key(VK_TAB); Key(VK_RETURN); }), k.buttons[i])
          << k.type << " key " << i;
      // A click on it.
      EXPECT_EQ(Show(k.type,
                     [&](HWND box) {
                       RECT r{};
                       GetWindowRect(GetDlgItem(box, k.buttons[i]), &r);
                       const POINT centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
                       gk::user::InjectMouseButtonAt(gk::user::MouseButton::kLeft, true, centre);
                       gk::user::InjectMouseButtonAt(gk::user::MouseButton::kLeft, false, centre);
                     }),
                k.buttons[i])
          << k.type << " click " << i;
    }
    // Esc: Cancel where there is one, OK for a lone OK, else nothing until a button.
    const int escape = Show(k.type, [](HWND) { Key(VK_ESCAPE); }, [](HWND) { Key(VK_RETURN); });
    EXPECT_EQ(escape, k.escape ? k.escape : k.buttons[0]) << k.type;
  }
  // MB_DEFBUTTONn: Enter answers that button; one past the buttons falls back to the first.
  EXPECT_EQ(Show(MB_YESNOCANCEL | MB_DEFBUTTON3, [](HWND) { Key(VK_RETURN); }), IDCANCEL);
  EXPECT_EQ(Show(MB_OKCANCEL | MB_DEFBUTTON2, [](HWND) { Key(VK_RETURN); }), IDCANCEL);
  EXPECT_EQ(Show(MB_YESNO | MB_DEFBUTTON3, [](HWND) { Key(VK_RETURN); }), IDYES);
  // Mnemonics without Alt: the buttons do not want characters.
  EXPECT_EQ(Show(MB_YESNO, [](HWND) { InjectText("н"); }), IDNO);
  EXPECT_EQ(Show(MB_ABORTRETRYIGNORE, [](HWND) { InjectText("с"); }), IDIGNORE);
}

TEST_F(MessageBoxDialogTest, BoxPlacementTopmostWrappingAndCopy) {
  std::string longText;
  for (int i = 0; i < 40; ++i) longText += "слово ";
  int answer = 0;
  RECT client{}, text{};
  bool topmost = false;
  log_.idle = [&](HWND box) {
    if (client.right != 0) return;
    GetClientRect(box, &client);
    topmost = GetWindowLongPtr(box, GWL_EXSTYLE) & WS_EX_TOPMOST;
    InjectKey(VK_CONTROL, true);
    Key('C');
    InjectKey(VK_CONTROL, false);
    Key(VK_ESCAPE);
  };
  answer = gk::dialogs::MessageBoxDialogs().Show(owner_, longText.c_str(), "Заголовок", MB_OK | MB_TOPMOST | MB_ICONHAND);
  EXPECT_EQ(answer, IDOK);
  EXPECT_TRUE(topmost);
  // Wrapped: no wider than the text width with the icon and margins, several lines high.
  EXPECT_LE(client.right, gk::dialogs::kMessageBoxTextWidth + 3 * 12 + 32);
  EXPECT_GT(client.bottom, 3 * HIWORD(GetDialogBaseUnits()) + 23);
  (void)text;
  ASSERT_TRUE(OpenClipboard(nullptr));
  HANDLE data = GetClipboardData(CF_TEXT);
  ASSERT_NE(data, nullptr);
  const std::string copied = static_cast<const char*>(GlobalLock(data));
  GlobalUnlock(data);
  CloseClipboard();
  EXPECT_EQ(copied, gk::dialogs::MessageBoxClipboardText(longText.c_str(), "Заголовок", MB_OK));
  EXPECT_NE(copied.find("Заголовок\r\n"), std::string::npos);
  EXPECT_NE(copied.find("ОК   \r\n"), std::string::npos);

  // With the recorder installed again, boxes are recorded and not shown.
  gk::DefaultMessageBoxRecorder().Clear();
  EXPECT_EQ(MessageBox(owner_, "x", "y", MB_YESNO), IDYES);
  EXPECT_EQ(gk::DefaultMessageBoxRecorder().Entries().size(), 1u);
  gk::DefaultMessageBoxRecorder().Clear();
}

}  // namespace
