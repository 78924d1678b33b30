// Class-library property sheets: a CPropertySheetEx wizard of CPropertyPageEx pages
// walked forward and back by injected clicks with the virtuals called in order, and a
// child CPropertySheet inside a window that gains and loses pages while it is up.
#include "platform/afx/propsheet.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/controls/commctrl.h"
#include "platform/controls/tab.h"
#include "platform/user/input.h"
#include "tests/platform/controls_parent.h"
#include "tests/support/idle_script.h"

namespace {

// Points at the running fixture's log and is null outside a test, when Log drops its entries.
std::vector<std::string>* g_log = nullptr;
void Log(const std::string& entry) {
  if (g_log) g_log->push_back(entry);
}

// A wizard page that writes down every virtual call.
class LoggingPage : public CPropertyPageEx {
 public:
  // buttons is the PSWIZB_ set the page asks for whenever it becomes active; the child sheet's
  // pages pass 0 for it and for the title ids.
  LoggingPage(const char* name, UINT templateId, UINT captionId, UINT titleId, UINT subTitleId, DWORD buttons)
      : CPropertyPageEx(templateId, captionId, titleId, subTitleId), name_(name), buttons_(buttons) {}

  BOOL OnInitDialog() override {
    Log(name_ + ":init");
    return CPropertyPageEx::OnInitDialog();
  }
  BOOL OnSetActive() override {
    Log(name_ + ":set");
    // The sheet must be the page's parent, bound to its own CPropertySheet object, for the cast to
    // find it. Buttons are set on each activation because they belong to the sheet, not to the
    // page.
    dynamic_cast<CPropertySheet*>(GetParent())->SetWizardButtons(buttons_);
    return CPropertyPageEx::OnSetActive();
  }
  BOOL OnKillActive() override {
    Log(name_ + ":kill");
    return CPropertyPageEx::OnKillActive();
  }
  LRESULT OnWizardNext() override {
    Log(name_ + ":next");
    // The comma expression clears the flag and answers -1, which keeps the wizard on this page, so
    // a refusal works once and the next click goes through.
    return refuseNext ? (refuseNext = false, -1) : CPropertyPageEx::OnWizardNext();
  }
  LRESULT OnWizardBack() override {
    Log(name_ + ":back");
    return CPropertyPageEx::OnWizardBack();
  }
  BOOL OnWizardFinish() override {
    Log(name_ + ":finish");
    return CPropertyPageEx::OnWizardFinish();
  }
  BOOL OnQueryCancel() override {
    Log(name_ + ":cancel?");
    return CPropertyPageEx::OnQueryCancel();
  }
  void OnReset() override {
    Log(name_ + ":reset");
    CPropertyPageEx::OnReset();
  }

  bool refuseNext = false;

 private:
  std::string name_;
  DWORD buttons_;
};

class AfxPropSheetTest : public gk::test::ControlParentTest {
 protected:
  void SetUp() override {
    ControlParentTest::SetUp();
    InitCommonControls();
    script_ = std::make_unique<gk::test::IdleScript>();
    g_log = &log_;
  }
  // Undoes SetUp in reverse, cutting off the log before the rest is taken down, since g_log points
  // into this fixture.
  void TearDown() override {
    g_log = nullptr;
    script_.reset();
    ControlParentTest::TearDown();
  }
  static void Click(HWND hwnd) { gk::test::IdleScript::Click(hwnd); }
  // Joins the entries with spaces and empties the log, so a check covers exactly the calls since
  // the last Take, such as "mode:init mode:set".
  std::string Take() {
    std::string all;
    for (const std::string& entry : log_) all += (all.empty() ? "" : " ") + entry;
    log_.clear();
    return all;
  }

  std::unique_ptr<gk::test::IdleScript> script_;
  std::vector<std::string> log_;
};

TEST_F(AfxPropSheetTest, AWizardOfExPagesWalksForwardAndBackWithTheVirtualsInOrder) {
  // The start-up wizard's two pages and the batch wizard's last one.
  LoggingPage mode("mode", 226, 1241, 1243, 1245, PSWIZB_NEXT);
  LoggingPage images("images", 203, 1241, 1247, 1249, PSWIZB_BACK | PSWIZB_NEXT);
  LoggingPage process("process", 216, 1223, 1216, 1221, PSWIZB_BACK | PSWIZB_FINISH);
  CWnd ownerWnd;
  // Binds the script's existing owner window to a local object; the Detach at the end keeps that
  // object's destructor from destroying a window it did not make.
  ASSERT_TRUE(ownerWnd.Attach(script_->owner));
  CPropertySheetEx sheet(1241u, &ownerWnd);
  sheet.AddPage(&mode);
  sheet.AddPage(&images);
  sheet.AddPage(&process);
  sheet.m_psh.dwFlags |= PSH_WIZARD97;
  EXPECT_EQ(sheet.GetPageCount(), 3);
  EXPECT_EQ(sheet.GetPageIndex(&images), 1);
  images.refuseNext = true;

  // Looks the handle up on each call, because the sheet has no window until DoModal makes one, and
  // the second run has a new one.
  auto button = [&](int id) { return ::GetDlgItem(sheet.m_hWnd, id); };
  // The steps are handed over before DoModal, which does not return until the sheet closes. A step
  // checks what the click of the step before it caused, then makes the next click.
  script_->Run({
      [&] {
        EXPECT_EQ(Take(), "mode:init mode:set");
        EXPECT_EQ(script_->dialog, sheet.m_hWnd);
        EXPECT_EQ(CWnd::FromHandlePermanent(sheet.m_hWnd), &sheet);
        EXPECT_EQ(sheet.GetActivePage(), &mode);
        EXPECT_EQ(CWnd::FromHandlePermanent(mode.m_hWnd), &mode);
        EXPECT_EQ(::GetParent(mode.m_hWnd), sheet.m_hWnd);
        EXPECT_EQ(images.m_hWnd, nullptr);  // not made before it is shown
        EXPECT_FALSE(::IsWindowEnabled(button(ID_WIZBACK)));
        Click(button(ID_WIZNEXT));
      },
      [&] {
        EXPECT_EQ(Take(), "mode:next mode:kill images:init images:set");
        EXPECT_EQ(sheet.GetActiveIndex(), 1);
        EXPECT_FALSE(::IsWindowVisible(mode.m_hWnd));
        Click(button(ID_WIZNEXT));  // the page keeps the wizard where it is
      },
      [&] {
        EXPECT_EQ(Take(), "images:next");
        EXPECT_EQ(sheet.GetActivePage(), &images);
        Click(button(ID_WIZNEXT));
      },
      [&] {
        EXPECT_EQ(Take(), "images:next images:kill process:init process:set");
        EXPECT_TRUE(::IsWindowVisible(button(ID_WIZFINISH)));
        Click(button(ID_WIZBACK));
      },
      [&] {
        // No init here: the images window was hidden, not destroyed, when the wizard moved on.
        EXPECT_EQ(Take(), "process:back process:kill images:set");
        Click(button(ID_WIZBACK));
      },
      [&] {
        EXPECT_EQ(Take(), "images:back images:kill mode:set");
        EXPECT_EQ(sheet.GetActivePage(), &mode);
        // A jump from the program asks neither OnWizardNext nor OnWizardBack; only kill and set
        // follow.
        sheet.SetActivePage(&process);
      },
      [&] {
        EXPECT_EQ(Take(), "mode:kill process:set");
        Click(button(ID_WIZFINISH));
      },
  });
  EXPECT_EQ(sheet.DoModal(), ID_WIZFINISH);
  EXPECT_EQ(Take(), "process:finish");
  EXPECT_TRUE(script_->Done());
  EXPECT_EQ(sheet.m_hWnd, nullptr);
  EXPECT_EQ(mode.m_hWnd, nullptr);
  EXPECT_EQ(process.m_hWnd, nullptr);
  EXPECT_TRUE(::IsWindowEnabled(script_->owner));

  // Again, cancelled on its first page: the page is made anew.
  script_->Run({[&] {
    EXPECT_EQ(Take(), "mode:init mode:set");
    Click(button(IDCANCEL));
  }});
  // The first run ended on process, so the start page is chosen again before the new window
  // exists.
  sheet.SetActivePage(0);
  EXPECT_EQ(sheet.DoModal(), IDCANCEL);
  // Only mode was made in this run, so only it is asked and reset.
  EXPECT_EQ(Take(), "mode:cancel? mode:reset");
  ownerWnd.Detach();
}

TEST_F(AfxPropSheetTest, AChildSheetGainsAndLosesPagesWhileUp) {
  LoggingPage frame("frame", 111, 0, 0, 0, 0);
  LoggingPage mask("mask", 106, 0, 0, 0, 0);
  LoggingPage shadow("shadow", 105, 0, 0, 0, 0);
  HWND host = MakeParent(100, 100, 420, 320);
  CWnd hostWnd;
  ASSERT_TRUE(hostWnd.Attach(host));
  CPropertySheet sheet(static_cast<LPCTSTR>(""), &hostWnd);
  sheet.AddPage(&frame);
  sheet.AddPage(&mask);
  // Create returns with the sheet up, so this test needs no script and checks the log directly.
  ASSERT_TRUE(sheet.Create(&hostWnd, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0));
  EXPECT_EQ(::GetParent(sheet.m_hWnd), host);
  EXPECT_EQ(Take(), "frame:init frame:set");
  CWnd* tab = sheet.GetTabControl();
  ASSERT_NE(tab, nullptr);

  // The tab appears at once, but shadow's window waits for its first activation, as the init entry
  // below shows.
  sheet.AddPage(&shadow);
  EXPECT_EQ(tab->SendMessage(TCM_GETITEMCOUNT), 3);
  EXPECT_TRUE(sheet.SetActivePage(&shadow));
  EXPECT_EQ(Take(), "frame:kill shadow:init shadow:set");

  // Shadow moves from index 2 to 1 and stays active; the next Take shows that no page was called
  // for it.
  sheet.RemovePage(&frame);  // before the active page
  EXPECT_EQ(frame.m_hWnd, nullptr);
  EXPECT_EQ(sheet.GetActivePage(), &shadow);
  EXPECT_EQ(sheet.GetActiveIndex(), 1);

  sheet.RemovePage(&shadow);  // the active page: its neighbour comes up
  EXPECT_EQ(shadow.m_hWnd, nullptr);
  EXPECT_EQ(Take(), "mask:init mask:set");
  EXPECT_EQ(sheet.GetActivePage(), &mask);
  EXPECT_EQ(sheet.GetPageCount(), 1);
  EXPECT_EQ(tab->SendMessage(TCM_GETITEMCOUNT), 1);

  // A modified page enables Apply (hidden in a child sheet, but kept in step).
  HWND apply = ::GetDlgItem(sheet.m_hWnd, ID_APPLY_NOW);
  EXPECT_FALSE(::IsWindowEnabled(apply));
  mask.SetModified();
  EXPECT_TRUE(::IsWindowEnabled(apply));
  mask.SetModified(FALSE);
  EXPECT_FALSE(::IsWindowEnabled(apply));

  HWND sheetWindow = sheet.m_hWnd;
  sheet.DestroyWindow();
  EXPECT_FALSE(::IsWindow(sheetWindow));
  EXPECT_EQ(mask.m_hWnd, nullptr);
  hostWnd.Detach();
}

}  // namespace
