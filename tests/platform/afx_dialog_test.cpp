// Dialog objects: the modal run over the class library's loop (owner, idle, Enter on
// the default button, ContinueModal, EndDialog during initialisation), modeless
// dialogs, and command-state updates of dialog controls.
#include "platform/afx/dialog.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <string>
#include <vector>

#include "platform/controls/button.h"
#include "platform/afx/menu.h"
#include "platform/afx/thread.h"
#include "platform/controls/commctrl.h"
#include "platform/user/input.h"

namespace {

using gk::res::DialogItem;
using gk::res::DialogTemplate;

constexpr int kGo = 100;       // push button with an update handler
constexpr int kLabel = 101;    // static whose text the update sets
constexpr int kOption = 102;   // auto check box checked by the update
constexpr int kRouted = 103;   // push button whose handler routes on
constexpr int kPlain = 104;    // push button without any handler
constexpr int kClicked = 105;  // push button with a click handler only

// Every control gets the same size, 50 by 14 dialog units; callers vary only class, text, id,
// style and place.
DialogItem Item(const char* cls, const char* text, int id, DWORD style, int16_t x, int16_t y) {
  DialogItem item;
  item.className = cls;
  item.text = text;
  item.id = id;
  item.style = WS_CHILD | WS_VISIBLE | style;
  item.x = x, item.y = y, item.cx = 50, item.cy = 14;
  return item;
}

// The order of the items is also the tab order, which the navigation test relies on. DS_SETFONT
// makes the point size and face name count.
DialogTemplate Template() {
  DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT;
  t.caption = "Проба";
  t.pointSize = 8;
  t.faceName = "MS Sans Serif";
  t.cx = 200, t.cy = 120;
  t.items = {
      Item("Button", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 4, 4),
      Item("Button", "Отмена", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 60, 4),
      Item("Button", "Go", kGo, BS_PUSHBUTTON | WS_TABSTOP, 4, 24),
      Item("Static", "old", kLabel, 0, 60, 24),
      Item("Button", "Option", kOption, BS_AUTOCHECKBOX | WS_TABSTOP, 4, 44),
      Item("Button", "Routed", kRouted, BS_PUSHBUTTON | WS_TABSTOP, 60, 44),
      Item("Button", "Plain", kPlain, BS_PUSHBUTTON | WS_TABSTOP, 4, 64),
      Item("Button", "Clicked", kClicked, BS_PUSHBUTTON | WS_TABSTOP, 60, 64),
  };
  return t;
}

// A dialog that records what happens to it and can be steered through its public fields, which a
// test sets before creating or running it. The log takes initialisation, first idle calls, updates
// of kGo and OK; the other handlers stay silent, so the tests can compare the whole log.
class CProbeDialog : public CDialog {
 public:
  std::vector<std::string> log;
  int continueCalls = 0;
  // -1 means no limit; 0 makes the very first call answer FALSE.
  int continueLimit = -1;     // ContinueModal answers FALSE after this many calls
  int endInInit = 0;          // EndDialog(endInInit) from OnInitDialog when nonzero
  bool pressEnterAtIdle = false;
  bool goEnabled = false;
  bool moveInInit = false;  // OnInitDialog places the dialog itself at (10, 20)
  HWND owner = nullptr;
  RECT shownAt{};           // the window rectangle at the first idle time

  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    log.push_back("init");
    if (moveInInit) SetWindowPos(nullptr, 10, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (endInInit != 0) EndDialog(endInInit);
    // Puts a message in the queue so that the modal loop has something to handle and gets to ask
    // ContinueModal.
    if (continueLimit >= 0) PostMessage(WM_USER);
    return TRUE;
  }
  void OnOK() override {
    log.push_back("ok");
    CDialog::OnOK();
  }
  BOOL ContinueModal() override {
    ++continueCalls;
    // The call is counted before the comparison: with limit 0 the first call makes the count 1,
    // and 1 > 0 ends the loop.
    if (continueLimit >= 0 && continueCalls > continueLimit) return FALSE;
    return CDialog::ContinueModal();
  }

 protected:
  afx_msg LRESULT OnKick(WPARAM wParam, LPARAM count) {
    // Count 0 marks the first call of an idle period. The state is logged before the base class
    // runs the command updates, which is why "idle" precedes "update go" in the log.
    if (count == 0) {
      GetWindowRect(&shownAt);
      log.push_back(std::string("idle ") + (IsWindowVisible() ? "shown" : "hidden") +
                    (owner != nullptr && !::IsWindowEnabled(owner) ? " owner-disabled" : ""));
      if (pressEnterAtIdle) {
        // Cleared first so that a later idle period does not press Enter again. The injected keys
        // are handled only after this handler has returned, so the updates still run before OK.
        pressEnterAtIdle = false;
        gk::user::InjectKey(VK_RETURN, true);
        gk::user::InjectKey(VK_RETURN, false);
      }
    }
    return CDialog::OnKickIdle(wParam, count);
  }
  afx_msg void OnUpdateGo(CCmdUI* ui) {
    log.push_back("update go");
    ui->Enable(goEnabled);
  }
  afx_msg void OnUpdateLabel(CCmdUI* ui) { ui->SetText(goEnabled ? "ready" : "waiting"); }
  afx_msg void OnUpdateOption(CCmdUI* ui) { ui->SetCheck(goEnabled ? 1 : 0); }
  // Enable alone would count as handling the update; ContinueRouting takes that back, so DoUpdate
  // answers FALSE.
  afx_msg void OnUpdateRouted(CCmdUI* ui) {
    ui->Enable(FALSE);
    ui->ContinueRouting();
  }
  // Empty on purpose: its entry in the message map is what keeps the button enabled when buttons
  // without a handler are disabled.
  afx_msg void OnClicked() {}
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CProbeDialog, CDialog)
  ON_MESSAGE(WM_KICKIDLE, OnKick)
  ON_UPDATE_COMMAND_UI(kGo, OnUpdateGo)
  ON_UPDATE_COMMAND_UI(kLabel, OnUpdateLabel)
  ON_UPDATE_COMMAND_UI(kOption, OnUpdateOption)
  ON_UPDATE_COMMAND_UI(kRouted, OnUpdateRouted)
  ON_BN_CLICKED(kClicked, OnClicked)
END_MESSAGE_MAP()

class AfxDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    InitCommonControls();
    ownerWnd_ = CreateWindowEx(0, AfxRegisterWndClass(0), "owner", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                               nullptr, nullptr, nullptr);
    ASSERT_NE(ownerWnd_, nullptr);
    // The window is made with the plain API and only lent to owner_, so TearDown detaches it
    // before destroying it.
    owner_.Attach(ownerWnd_);
  }
  void TearDown() override {
    owner_.Detach();
    DestroyWindow(ownerWnd_);
    CWnd::DeleteTempMap();
  }

  // The dialogs are given its address, so it is a member and outlives every run in a test.
  DialogTemplate t_ = Template();
  HWND ownerWnd_ = nullptr;
  CWnd owner_;
};

TEST_F(AfxDialog, ModalRunDisablesTheOwnerShowsAtIdleAndEndsOnEnter) {
  CProbeDialog dialog;
  dialog.owner = ownerWnd_;
  dialog.pressEnterAtIdle = true;
  ASSERT_TRUE(dialog.InitModalIndirect(&t_, &owner_));
  EXPECT_EQ(dialog.DoModal(), IDOK);
  // The loop's idle time ran the command-state updates before Enter ended the run.
  EXPECT_EQ(dialog.log, (std::vector<std::string>{"init", "idle shown owner-disabled", "update go", "ok"}));
  EXPECT_EQ(dialog.m_hWnd, nullptr);
  EXPECT_TRUE(IsWindowEnabled(ownerWnd_));
  // Activation returns to the owner only if it is enabled again before the dialog's window goes; a
  // disabled window would be passed over.
  EXPECT_EQ(GetActiveWindow(), ownerWnd_);
}

// An owned dialog opens centred on its owner, unless its initialisation placed it.
TEST_F(AfxDialog, AnOwnedDialogOpensCentredOnItsOwnerUnlessItPlacedItself) {
  // The owner's centre is at 100 + 800 / 2 = 500 across and 80 + 600 / 2 = 380 down.
  SetWindowPos(ownerWnd_, nullptr, 100, 80, 800, 600, SWP_NOZORDER | SWP_NOACTIVATE);
  for (const bool placed : {false, true}) {
    CProbeDialog dialog;
    dialog.moveInInit = placed;
    dialog.pressEnterAtIdle = true;
    ASSERT_TRUE(dialog.InitModalIndirect(&t_, &owner_));
    EXPECT_EQ(dialog.DoModal(), IDOK);
    const RECT& r = dialog.shownAt;
    if (placed) {
      EXPECT_EQ(r.left, 10);
      EXPECT_EQ(r.top, 20);
    } else {
      // One pixel of slack, as halving an odd size rounds.
      EXPECT_LE(std::abs((r.left + r.right) / 2 - 500), 1);
      EXPECT_LE(std::abs((r.top + r.bottom) / 2 - 380), 1);
    }
  }
}

TEST_F(AfxDialog, ContinueModalFalseOrEndDialogDuringInitEndTheRun) {
  struct Case {
    // The two cases below: limit 0 stops at the first question, and DoModal answers -1 because no
    // EndDialog gave a result. With EndDialog(7) during initialisation, DoModal answers 7 and
    // ContinueModal is never asked.
    int continueLimit;
    int endInInit;
    INT_PTR result;
    int continueCalls;
  };
  // FALSE after the first message ends the loop without a result; EndDialog from
  // OnInitDialog ends the run before the loop starts.
  for (const Case& c : {Case{0, 0, -1, 1}, Case{-1, 7, 7, 0}}) {
    CProbeDialog dialog;
    dialog.continueLimit = c.continueLimit;
    dialog.endInInit = c.endInInit;
    ASSERT_TRUE(dialog.InitModalIndirect(&t_, &owner_));
    EXPECT_EQ(dialog.DoModal(), c.result) << c.endInInit;
    EXPECT_EQ(dialog.continueCalls, c.continueCalls) << c.endInInit;
    EXPECT_EQ(dialog.m_hWnd, nullptr);
    EXPECT_TRUE(IsWindowEnabled(ownerWnd_));
  }
}

TEST_F(AfxDialog, IdleUpdatesSetControlsThroughTheirHandlers) {
  CProbeDialog dialog;
  ASSERT_TRUE(dialog.CreateIndirect(&t_, &owner_));
  dialog.ShowWindow(SW_SHOW);
  // The window handle is kept rather than the object pointer, since idle time may free temporary
  // objects.
  HWND go = dialog.GetDlgItem(kGo)->m_hWnd;
  auto text = [&](int id) {
    CString s;
    dialog.GetDlgItemText(id, s);
    return std::string(static_cast<LPCTSTR>(s));
  };

  // The thread's idle time updates its main window's controls.
  CWinThread thread(nullptr, nullptr);
  thread.m_pMainWnd = &dialog;
  thread.OnIdle(0);
  EXPECT_FALSE(IsWindowEnabled(go));
  EXPECT_EQ(text(kLabel), "waiting");
  EXPECT_EQ(dialog.IsDlgButtonChecked(kOption), 0u);
  dialog.goEnabled = true;
  thread.OnIdle(0);
  // The thread object must not keep pointing at a dialog that is about to be destroyed.
  thread.m_pMainWnd = nullptr;
  EXPECT_TRUE(IsWindowEnabled(go));
  EXPECT_EQ(text(kLabel), "ready");
  EXPECT_EQ(dialog.IsDlgButtonChecked(kOption), 1u);

  // A handler that routes on has not handled the update; with disabling, push buttons
  // without any handler go grey, and buttons with a click handler or toggling
  // themselves stay.
  CCmdUI ui;
  // Builds by hand the update that UpdateDialogControls makes for each control: the id selects the
  // handler, m_pOther is the window it acts on.
  ui.m_nID = kRouted;
  ui.m_pOther = dialog.GetDlgItem(kRouted);
  EXPECT_FALSE(ui.DoUpdate(&dialog, FALSE));
  dialog.UpdateDialogControls(&dialog, TRUE);
  EXPECT_FALSE(dialog.GetDlgItem(kPlain)->IsWindowEnabled());
  EXPECT_TRUE(dialog.GetDlgItem(kClicked)->IsWindowEnabled());
  EXPECT_TRUE(dialog.GetDlgItem(kOption)->IsWindowEnabled());
  // The probe's own map has no entry for IDOK; the handler that keeps it enabled comes from the
  // base class.
  EXPECT_TRUE(dialog.GetDlgItem(IDOK)->IsWindowEnabled());

  // Modeless: EndDialog hides, DestroyWindow ends.
  dialog.EndDialog(IDOK);
  EXPECT_FALSE(dialog.IsWindowVisible());
  EXPECT_TRUE(dialog.DestroyWindow());
  EXPECT_EQ(dialog.m_hWnd, nullptr);
}

TEST_F(AfxDialog, PopupMenuItemsGetTheirStateWhenThePopupOpens) {
  CProbeDialog dialog;
  ASSERT_TRUE(dialog.CreateIndirect(&t_, &owner_));
  CMenu popup;
  ASSERT_TRUE(popup.CreatePopupMenu());
  popup.AppendMenu(MF_STRING, kGo, "Go");
  popup.AppendMenu(MF_SEPARATOR);
  popup.AppendMenu(MF_STRING, kLabel, "old");
  popup.AppendMenu(MF_STRING, kOption, "Option");
  popup.AppendMenu(MF_STRING, kPlain, "Plain");
  // Sends what Windows sends just before a popup opens, so no menu has to be shown. The high word
  // of lParam tells whether it is the system menu.
  auto open = [&](BOOL sysMenu) {
    dialog.SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup.m_hMenu), MAKELPARAM(0, sysMenu));
  };
  auto text = [&](UINT id) {
    CString s;
    popup.GetMenuString(id, s, MF_BYCOMMAND);
    return std::string(static_cast<LPCTSTR>(s));
  };

  open(TRUE);  // the system menu: left alone
  EXPECT_EQ(text(kLabel), "old");
  // The same handlers that set the dialog's controls now act on menu items, so SetText changes the
  // item's string and SetCheck its check mark.
  open(FALSE);
  EXPECT_EQ(popup.GetMenuState(kGo, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);
  EXPECT_EQ(text(kLabel), "waiting");
  EXPECT_EQ(popup.GetMenuState(kOption, MF_BYCOMMAND) & MF_CHECKED, 0u);
  dialog.goEnabled = true;
  open(FALSE);
  EXPECT_EQ(popup.GetMenuState(kGo, MF_BYCOMMAND) & MF_GRAYED, 0u);
  EXPECT_EQ(text(kLabel), "ready");
  EXPECT_EQ(popup.GetMenuState(kOption, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
  EXPECT_EQ(popup.GetMenuState(kPlain, MF_BYCOMMAND) & MF_GRAYED, 0u);  // no handler: as it was
  dialog.DestroyWindow();
}

TEST_F(AfxDialog, NavigationDefaultButtonRadiosAndDialogUnits) {
  DialogTemplate t = t_;
  // WS_GROUP on the first button starts the radio group and its absence on the second keeps both
  // in it. They go into a copy, leaving the fixture's template as it was.
  t.items.push_back(Item("Button", "A", 200, BS_AUTORADIOBUTTON | WS_GROUP, 4, 84));
  t.items.push_back(Item("Button", "B", 201, BS_AUTORADIOBUTTON, 60, 84));
  CProbeDialog dialog;
  ASSERT_TRUE(dialog.CreateIndirect(&t, &owner_));
  dialog.ShowWindow(SW_SHOW);
  dialog.SetActiveWindow();

  // 0 means that no button of the range is checked.
  EXPECT_EQ(dialog.GetCheckedRadioButton(200, 201), 0);
  dialog.CheckRadioButton(200, 201, 201);
  EXPECT_EQ(dialog.GetCheckedRadioButton(200, 201), 201);

  dialog.GotoDlgCtrl(dialog.GetDlgItem(kGo));
  EXPECT_EQ(GetFocus(), dialog.GetDlgItem(kGo)->m_hWnd);
  // The label lies between the two in the template but has no WS_TABSTOP, so moving either way
  // skips it.
  dialog.NextDlgCtrl();
  EXPECT_EQ(GetFocus(), dialog.GetDlgItem(kOption)->m_hWnd);
  dialog.PrevDlgCtrl();
  EXPECT_EQ(GetFocus(), dialog.GetDlgItem(kGo)->m_hWnd);

  dialog.SetDefID(kClicked);
  // The id is in the low word; the high word carries a flag that a default button exists.
  EXPECT_EQ(LOWORD(dialog.GetDefID()), kClicked);

  // A dialog unit is a quarter of the base width and an eighth of the base height, so 4 by 8 units
  // map to exactly one base unit each way.
  CRect r(0, 0, 4, 8);
  dialog.MapDialogRect(&r);
  const SIZE units = gk::user::DialogBaseUnits(dialog.m_hWnd);
  EXPECT_EQ(r, CRect(0, 0, units.cx, units.cy));
  dialog.DestroyWindow();
}

}  // namespace
