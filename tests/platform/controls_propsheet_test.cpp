// Property sheets: a modal wizard walked by injected clicks and keys (pages that pass
// themselves over, refuse to be left and change the buttons), a tabbed sheet's Apply,
// OK and Cancel, and a tabbed child sheet inside a dialog that gains and loses pages;
// pictures of wizard pages of the program with and without the header band and of
// the child sheet, in both looks.
#include "platform/controls/propsheet.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/rect.h"
#include "platform/controls/button.h"
#include "platform/controls/tab.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/gdiobject.h"
#include "platform/gdi/look.h"
#include "platform/resources/templates.h"
#include "platform/user/dialog.h"
#include "platform/user/focus.h"
#include "platform/user/input.h"
#include "platform/user/messagebox.h"
#include "platform/user/paint.h"
#include "platform/user/surface.h"
#include "platform/user/timer.h"
#include "platform/user/windowpos.h"
#include "platform/user/windowtree.h"
#include "tests/platform/control_host.h"
#include "tests/platform/controls_parent.h"
#include "tests/support/golden.h"
#include "tests/support/idle_script.h"

namespace {

using gk::res::DialogItem;
using gk::res::DialogTemplate;

// The id of the check box that PageTemplate adds on request and that the wizard's second page
// watches.
constexpr int kCheck = 100;

// What a test page does: its name in the log, its answers to the notifications and
// to its own controls' commands.
struct PageScript {
  std::string name;
  // Must be set, since PageProc writes to it without a check. Pages of one sheet share a log, so
  // it shows the order across pages.
  std::vector<std::string>* log = nullptr;
  // The value returned becomes the page's answer to the sheet. When the function is empty, the
  // answer is 0.
  std::function<LRESULT(HWND page, UINT code)> answer;
  // Gets the control's id alone, without the notification code, so it runs for whatever WM_COMMAND
  // the page receives.
  std::function<void(HWND page, int id)> command;
  std::function<void(HWND page)> init;
};

// The short names used in the logs. A code outside the list shows as "?", so an unexpected
// notification makes a log comparison fail.
std::string CodeName(UINT code) {
  switch (code) {
    case PSN_SETACTIVE: return "set";
    case PSN_KILLACTIVE: return "kill";
    case PSN_WIZBACK: return "back";
    case PSN_WIZNEXT: return "next";
    case PSN_WIZFINISH: return "finish";
    case PSN_APPLY: return "apply";
    case PSN_RESET: return "reset";
    case PSN_QUERYCANCEL: return "cancel?";
    case PSN_HELP: return "help";
  }
  return "?";
}

// The procedure shared by the test pages. The sheet passes the page's PROPSHEETPAGE with
// WM_INITDIALOG, its lParam holds the PageScript, and the window keeps that pointer for later
// messages. Each notification is logged under the script's name and then answered by the script.
INT_PTR PageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* psp = reinterpret_cast<PROPSHEETPAGEA*>(lParam);
    SetWindowLongPtr(page, DWLP_USER, psp->lParam);
    auto* script = reinterpret_cast<PageScript*>(psp->lParam);
    script->log->push_back(script->name + ":init");
    if (script->init) script->init(page);
    return TRUE;
  }
  auto* script = reinterpret_cast<PageScript*>(GetWindowLongPtr(page, DWLP_USER));
  // Messages such as WM_SETFONT reach a dialog procedure before WM_INITDIALOG, when no script is
  // stored yet.
  if (script == nullptr) return FALSE;
  if (message == WM_NOTIFY) {
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    EXPECT_EQ(header->hwndFrom, GetParent(page));
    // Logged before the answer runs, so the entry is there even when the answer destroys the
    // sheet.
    script->log->push_back(script->name + ":" + CodeName(header->code));
    // A dialog procedure's return value says only whether the message was handled. The answer
    // itself goes through DWLP_MSGRESULT, and TRUE below tells the sheet to look there.
    SetWindowLongPtr(page, DWLP_MSGRESULT, script->answer ? script->answer(page, header->code) : 0);
    return TRUE;
  }
  if (message == WM_COMMAND && script->command) {
    script->command(page, LOWORD(wParam));
    return TRUE;
  }
  return FALSE;
}

// Builds a page in memory, its sizes in dialog units. The edit field comes first in the tab order,
// so it is where the focus is expected to land. The caption is the page's title, which a tabbed
// sheet puts on its tab.
DialogTemplate PageTemplate(const char* caption, int16_t cx, int16_t cy, bool withCheck) {
  DialogTemplate t;
  t.style = DS_SETFONT | WS_CHILD | WS_DISABLED | WS_CAPTION;
  t.cx = cx;
  t.cy = cy;
  t.caption = caption;
  t.pointSize = 8;
  t.faceName = "MS Sans Serif";
  DialogItem edit;
  edit.className = "Edit";
  edit.id = 101;
  edit.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER;
  edit.x = 10, edit.y = 10, edit.cx = 100, edit.cy = 14;
  t.items.push_back(edit);
  if (withCheck) {
    DialogItem check;
    check.className = "Button";
    check.text = "Готово к продолжению";
    check.id = kCheck;
    check.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;
    check.x = 10, check.y = 30, check.cx = 120, check.cy = 10;
    t.items.push_back(check);
  }
  return t;
}

// The sheet is given pointers to the template and the script, so both must outlive it. The tests
// keep them as locals declared before the sheet runs.
PROPSHEETPAGEA IndirectPage(const DialogTemplate* t, PageScript* script, DWORD flags = 0) {
  PROPSHEETPAGEA p{};
  p.dwSize = sizeof p;
  p.dwFlags = PSP_DLGINDIRECT | flags;
  p.pResource = t;
  p.pfnDlgProc = PageProc;
  p.lParam = reinterpret_cast<LPARAM>(script);
  return p;
}

// Takes the template from the program's resources by its id. A header flag is set only together
// with its string, so a page without a title passes no null pointer as one.
PROPSHEETPAGEA ProgramPage(int id, PageScript* script, DWORD flags, const char* title = nullptr,
                           const char* subtitle = nullptr) {
  PROPSHEETPAGEA p{};
  p.dwSize = sizeof p;
  p.dwFlags = flags | (title ? PSP_USEHEADERTITLE : 0) | (subtitle ? PSP_USEHEADERSUBTITLE : 0);
  p.pszTemplate = MAKEINTRESOURCE(id);
  p.pfnDlgProc = PageProc;
  p.lParam = reinterpret_cast<LPARAM>(script);
  p.pszHeaderTitle = title;
  p.pszHeaderSubTitle = subtitle;
  return p;
}

// Runs sheets under an IdleScript, whose steps act on the open sheet from inside its modal loop.
// The pages log into one list, and Take reads it out between steps.
class PropSheetTest : public gk::test::ControlParentTest {
 protected:
  void SetUp() override {
    ControlParentTest::SetUp();
    InitCommonControls();  // the host dialog's placeholder is a tab control
    script_ = std::make_unique<gk::test::IdleScript>();
    owner_ = script_->owner;
  }
  void TearDown() override {
    // Undone in the reverse order of SetUp: the script goes first, while the base fixture's window
    // class and test clock are still in place.
    script_.reset();
    ControlParentTest::TearDown();
  }
  static void Click(HWND hwnd) { gk::test::IdleScript::Click(hwnd); }
  static void Key(UINT vk) { gk::test::IdleScript::Key(vk); }
  HWND Sheet() const { return script_->dialog; }
  HWND Item(int id) const { return GetDlgItem(Sheet(), id); }
  // The sheet gives the active page as a window, so a second message turns that window into an
  // index.
  int Current() const {
    HWND page = reinterpret_cast<HWND>(SendMessage(Sheet(), PSM_GETCURRENTPAGEHWND, 0, 0));
    return static_cast<int>(SendMessage(Sheet(), PSM_HWNDTOINDEX, reinterpret_cast<WPARAM>(page), 0));
  }
  // Joins the entries with spaces and empties the log, so each expectation covers just what
  // happened since the last call. Two pages starting up read as "1:init 1:set 2:init 2:set".
  std::string Take() {
    std::string all;
    for (const std::string& entry : log_) all += (all.empty() ? "" : " ") + entry;
    log_.clear();
    return all;
  }

  std::unique_ptr<gk::test::IdleScript> script_;
  HWND owner_ = nullptr;
  std::vector<std::string> log_;
};

TEST_F(PropSheetTest, AWizardWalksForwardAndBackByClicksAndKeys) {
  const DialogTemplate t1 = PageTemplate("Первый", 200, 100, false);
  const DialogTemplate t2 = PageTemplate("Второй", 200, 100, true);
  const DialogTemplate t3 = PageTemplate("Третий", 230, 120, false);
  // The steps change this and skipSecond while the sheet runs; the page answers capture them by
  // reference and see the new values.
  int refusals = 1;
  bool skipSecond = true;
  PageScript s1{"1", &log_,
                [&](HWND page, UINT code) -> LRESULT {
                  // This page posts its buttons where the others send theirs, so the change takes
                  // effect only once the message loop runs.
                  if (code == PSN_SETACTIVE) PostMessage(GetParent(page), PSM_SETWIZBUTTONS, 0, PSWIZB_NEXT);
                  // Returns TRUE, which refuses to leave the page, and uses up the one refusal.
                  // The first click on Next stays here and the second goes on.
                  if (code == PSN_KILLACTIVE && refusals > 0) return refusals--, TRUE;
                  return 0;
                },
                {}};
  PageScript s2{"2", &log_,
                [&](HWND page, UINT code) -> LRESULT {
                  // An answer of -1 passes the page over in the direction of travel: forward to
                  // page 3, back to page 1.
                  if (code == PSN_SETACTIVE && skipSecond) return -1;
                  // Only Back is enabled, so Next stays grey until the check box is ticked.
                  if (code == PSN_SETACTIVE) SendMessage(GetParent(page), PSM_SETWIZBUTTONS, 0, PSWIZB_BACK);
                  return 0;
                },
                [&](HWND page, int id) {
                  if (id != kCheck) return;
                  // The box has already toggled itself when its command arrives, so this reads the
                  // new state.
                  const bool ready = IsDlgButtonChecked(page, kCheck) == BST_CHECKED;
                  SendMessage(GetParent(page), PSM_SETWIZBUTTONS, 0, PSWIZB_BACK | (ready ? PSWIZB_NEXT : 0));
                }};
  PageScript s3{"3", &log_,
                [&](HWND page, UINT code) -> LRESULT {
                  if (code == PSN_SETACTIVE) SendMessage(GetParent(page), PSM_SETWIZBUTTONS, 0, PSWIZB_BACK | PSWIZB_FINISH);
                  return 0;
                },
                {}};
  // The third page makes itself lower, as a page fitting a picture does; the sheet keeps that.
  s3.init = [](HWND page) { SetWindowPos(page, nullptr, 0, 0, 300, 60, SWP_NOMOVE | SWP_NOZORDER); };
  // The pages hold the address of each script, not a copy, so the answer given to s3 further down
  // still takes effect.
  PROPSHEETPAGEA pages[] = {IndirectPage(&t1, &s1), IndirectPage(&t2, &s2), IndirectPage(&t3, &s3)};
  PROPSHEETHEADERA h{};
  h.dwSize = sizeof h;
  h.dwFlags = PSH_PROPSHEETPAGE | PSH_WIZARD97;
  h.hwndParent = owner_;
  h.pszCaption = "Мастер";
  h.nPages = 3;
  h.ppsp = pages;
  // A header bitmap of pure red, to be found in the header band.
  std::vector<DWORD> red(20 * 20, 0x00FF0000);
  h.dwFlags |= PSH_HEADER | PSH_USEHBMHEADER;
  h.hbmHeader = CreateBitmap(20, 20, 1, 32, red.data());
  // Counts pure red pixels in the right half of the top 60 rows of the client area. The surface
  // includes the frame, so the rows start at the client area's offset within the window. A 20 by
  // 20 bitmap drawn once at its own size gives 400.
  auto redInBand = [&] {
    std::vector<DWORD> px;
    int w = 0, ht = 0;
    gk::user::CopyWindowSurface(Sheet(), &px, &w, &ht);
    RECT client{};
    GetClientRect(Sheet(), &client);
    POINT origin{0, 0};
    ClientToScreen(Sheet(), &origin);
    RECT window{};
    GetWindowRect(Sheet(), &window);
    const int top = origin.y - window.top;
    int n = 0;
    for (int y = top; y < top + 60 && y < ht; ++y)
      for (int x = w / 2; x < w; ++x) n += (px[static_cast<size_t>(y * w + x)] & 0xFFFFFF) == 0xFF0000;
    return n;
  };

  // Kept to show later that going back brings up the same window and not a new one.
  HWND pageOneWindow = nullptr;
  // The steps are handed over here and run once PropertySheetA enters its loop. Each step checks
  // what the input at the end of the step before brought about.
  script_->Run({
      [&] {
        EXPECT_EQ(Take(), "1:init 1:set");
        EXPECT_FALSE(IsWindowEnabled(owner_));  // disabled while the sheet runs
        EXPECT_FALSE(IsWindowEnabled(Item(ID_WIZBACK)));
        EXPECT_TRUE(IsWindowEnabled(Item(ID_WIZNEXT)));
        EXPECT_FALSE(IsWindowVisible(Item(ID_WIZFINISH)));
        pageOneWindow = reinterpret_cast<HWND>(SendMessage(Sheet(), PSM_GETCURRENTPAGEHWND, 0, 0));
        // Every page has the largest template's size.
        RECT r{};
        GetClientRect(pageOneWindow, &r);
        // The largest template is 230 by 120 dialog units, that of page 3. The sheet's font
        // decides how many pixels that is, so the sheet does the conversion.
        RECT big{0, 0, 230, 120};
        MapDialogRect(Sheet(), &big);
        EXPECT_EQ(r.right, big.right);
        EXPECT_EQ(r.bottom, big.bottom);
        EXPECT_EQ(GetFocus(), GetDlgItem(pageOneWindow, 101));  // the page's first control
        EXPECT_EQ(redInBand(), 20 * 20);
        Click(Item(ID_WIZNEXT));  // refused by the page
      },
      [&] {
        // The click asks the page twice, first for Next and then for leave to go. The refusal came
        // at the second question, so page 2 was not even created.
        EXPECT_EQ(Take(), "1:next 1:kill");
        EXPECT_EQ(Current(), 0);
        Key(VK_RETURN);  // Next is the default button; page 2 passes itself over
      },
      [&] {
        // Page 2 is created before it can decline, so its init appears although it is not shown.
        EXPECT_EQ(Take(), "1:next 1:kill 2:init 2:set 3:init 3:set");
        EXPECT_EQ(Current(), 2);
        EXPECT_FALSE(IsWindowVisible(pageOneWindow));
        EXPECT_TRUE(IsWindowVisible(Item(ID_WIZFINISH)));
        EXPECT_FALSE(IsWindowVisible(Item(ID_WIZNEXT)));
        Click(Item(ID_WIZBACK));  // over page 2 again, back to page 1
      },
      [&] {
        // There is no init this time: pages once made keep their windows while they are hidden.
        EXPECT_EQ(Take(), "3:back 3:kill 2:set 1:set");
        EXPECT_EQ(Current(), 0);
        EXPECT_EQ(reinterpret_cast<HWND>(SendMessage(Sheet(), PSM_GETCURRENTPAGEHWND, 0, 0)), pageOneWindow);
        skipSecond = false;
        Click(Item(ID_WIZNEXT));
      },
      [&] {
        EXPECT_EQ(Take(), "1:next 1:kill 2:set");
        EXPECT_EQ(Current(), 1);
        EXPECT_FALSE(IsWindowEnabled(Item(ID_WIZNEXT)));
        Click(Item(ID_WIZNEXT));  // disabled: nothing happens
      },
      [&] {
        EXPECT_EQ(Take(), "");
        HWND page = reinterpret_cast<HWND>(SendMessage(Sheet(), PSM_GETCURRENTPAGEHWND, 0, 0));
        Click(GetDlgItem(page, kCheck));  // the page enables Next
      },
      [&] {
        EXPECT_TRUE(IsWindowEnabled(Item(ID_WIZNEXT)));
        Click(Item(ID_WIZNEXT));
      },
      [&] {
        EXPECT_EQ(Take(), "2:next 2:kill 3:set");
        EXPECT_EQ(Current(), 2);
        RECT own{};
        GetClientRect(reinterpret_cast<HWND>(SendMessage(Sheet(), PSM_GETCURRENTPAGEHWND, 0, 0)), &own);
        EXPECT_EQ(own.bottom, 60);
        Key(VK_ESCAPE);  // Cancel: asked, and refused below
      },
      [&] {
        EXPECT_EQ(Take(), "3:cancel?");
        // A page built from memory is identified by its template's address, as one from the
        // resources is by its number.
        EXPECT_EQ(SendMessage(Sheet(), PSM_IDTOINDEX, 0, reinterpret_cast<LPARAM>(&t2)), 1);
        Key(VK_RETURN);  // Finish is the default now
      },
  });
  // The capture copies the old answer before the assignment replaces it, so the new function can
  // call it without calling itself. TRUE to PSN_QUERYCANCEL keeps the sheet open.
  s3.answer = [&, first = s3.answer](HWND page, UINT code) -> LRESULT {
    if (code == PSN_QUERYCANCEL) return TRUE;
    return first(page, code);
  };
  // Finish makes the result positive, while a cancelled sheet returns 0, as the later tests
  // expect.
  EXPECT_EQ(PropertySheetA(&h), 1);
  // Finish sends the page PSN_WIZFINISH and no PSN_KILLACTIVE.
  EXPECT_EQ(Take(), "3:finish");
  EXPECT_TRUE(script_->Done());
  EXPECT_TRUE(IsWindowEnabled(owner_));
  DeleteObject(h.hbmHeader);  // the caller's bitmap stays the caller's
}

// The first page sets the buttons while the sheet is not on the screen yet, as pages
// do in their activation: Next is still the default, and Enter at once goes on.
TEST_F(PropSheetTest, EnterOnTheFirstPageIsNextWhenThePageSetTheButtonsBeforeTheSheetShowed) {
  const DialogTemplate t1 = PageTemplate("Первый", 200, 100, false);
  const DialogTemplate t2 = PageTemplate("Второй", 200, 100, false);
  // Makes a page answer that sets the given buttons. The flags are captured by value because the
  // function outlives this call.
  auto buttons = [](DWORD flags) {
    return [flags](HWND page, UINT code) -> LRESULT {
      // Sent and not posted, so the buttons are set while the sheet is still being built.
      if (code == PSN_SETACTIVE) SendMessage(GetParent(page), PSM_SETWIZBUTTONS, 0, flags);
      return 0;
    };
  };
  PageScript s1{"1", &log_, buttons(PSWIZB_NEXT), {}};
  PageScript s2{"2", &log_, buttons(PSWIZB_BACK | PSWIZB_FINISH), {}};
  PROPSHEETPAGEA pages[] = {IndirectPage(&t1, &s1), IndirectPage(&t2, &s2)};
  PROPSHEETHEADERA h{};
  h.dwSize = sizeof h;
  h.dwFlags = PSH_PROPSHEETPAGE | PSH_WIZARD97;
  h.hwndParent = owner_;
  h.pszCaption = "Мастер";
  h.nPages = 2;
  h.ppsp = pages;
  script_->Run({
      [&] {
        EXPECT_EQ(Take(), "1:init 1:set");
        EXPECT_EQ(SendMessage(Item(ID_WIZNEXT), WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON, DLGC_DEFPUSHBUTTON);
        Key(VK_RETURN);
      },
      [&] {
        EXPECT_EQ(Take(), "1:next 1:kill 2:init 2:set");
        Key(VK_RETURN);
      },
  });
  EXPECT_EQ(PropertySheetA(&h), 1);
  EXPECT_EQ(Take(), "2:finish");
  EXPECT_TRUE(script_->Done());
}

TEST_F(PropSheetTest, ATabbedSheetAppliesAndCancelsThroughItsPages) {
  const DialogTemplate t1 = PageTemplate("Общие", 180, 90, false);
  const DialogTemplate t2 = PageTemplate("Вид", 180, 90, false);
  // Captured by reference and changed in a later step: page 2 first accepts the changes and later
  // objects.
  LRESULT applyAnswer = PSNRET_NOERROR;
  PageScript s1{"1", &log_, {}, {}};
  PageScript s2{"2", &log_, [&](HWND, UINT code) { return code == PSN_APPLY ? applyAnswer : 0; }, {}};
  PROPSHEETPAGEA pages[] = {IndirectPage(&t1, &s1), IndirectPage(&t2, &s2)};
  PROPSHEETHEADERA h{};
  h.dwSize = sizeof h;
  h.dwFlags = PSH_PROPSHEETPAGE | PSH_NOCONTEXTHELP;
  h.hwndParent = owner_;
  h.pszCaption = "Параметры";
  h.nPages = 2;
  h.ppsp = pages;

  script_->Run({
      [&] {
        EXPECT_EQ(Take(), "1:init 1:set");
        EXPECT_FALSE(IsWindowEnabled(Item(ID_APPLY_NOW)));
        HWND tab = reinterpret_cast<HWND>(SendMessage(Sheet(), PSM_GETTABCONTROL, 0, 0));
        EXPECT_EQ(SendMessage(tab, TCM_GETITEMCOUNT, 0, 0), 2);
        RECT r{};
        SendMessage(tab, TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r));
        // The tab's rectangle is in the tab control's client coordinates, while injected clicks
        // need a screen point.
        POINT at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        ClientToScreen(tab, &at);
        gk::user::InjectMouseButtonAt(gk::user::MouseButton::kLeft, true, at);
        gk::user::InjectMouseButtonAt(gk::user::MouseButton::kLeft, false, at);
      },
      [&] {
        // Changing tabs asks only for leave to go. The back and next questions belong to wizards.
        EXPECT_EQ(Take(), "1:kill 2:init 2:set");
        EXPECT_EQ(Current(), 1);
        // Apply is grey until a page reports a change, and the message names that page by its
        // window.
        SendMessage(Sheet(), PSM_CHANGED, SendMessage(Sheet(), PSM_INDEXTOHWND, 1, 0), 0);
        EXPECT_TRUE(IsWindowEnabled(Item(ID_APPLY_NOW)));
        Click(Item(ID_APPLY_NOW));
      },
      [&] {
        // The active page is first asked whether it may be left, then both pages apply in order,
        // and at last the active page is set again because the sheet stays open.
        EXPECT_EQ(Take(), "2:kill 1:apply 2:apply 2:set");
        EXPECT_FALSE(IsWindowEnabled(Item(ID_APPLY_NOW)));
        EXPECT_EQ(GetFocus(), Item(IDOK));  // off the Apply button that went grey
        gk::user::InjectKey(VK_CONTROL, true);  // Ctrl+Tab: the next tab, round to the first
        Key(VK_TAB);
      },
      [&] {
        // Ctrl stayed down over the end of the last step so that the sheet's loop saw it together
        // with Tab. It is let go here, before the click on OK.
        gk::user::InjectKey(VK_CONTROL, false);
        EXPECT_EQ(Take(), "2:kill 1:set");
        EXPECT_EQ(Current(), 0);
        applyAnswer = PSNRET_INVALID_NOCHANGEPAGE;  // OK: page 2 objects and is shown
        Click(Item(IDOK));
      },
      [&] {
        // Page 1 has applied by the time page 2 objects. The sheet stays open and moves to the
        // page that refused, although page 1 was in front.
        EXPECT_EQ(Take(), "1:kill 1:apply 2:apply 2:set");
        EXPECT_EQ(Current(), 1);
        SendMessage(Sheet(), PSM_CANCELTOCLOSE, 0, 0);
        EXPECT_FALSE(IsWindowEnabled(Item(IDCANCEL)));
        char text[32] = {0};
        GetWindowText(Item(IDOK), text, sizeof text);
        EXPECT_STREQ(text, "Закрыть");
        Key(VK_ESCAPE);  // Cancel is disabled: nothing happens
      },
      [&] {
        EXPECT_EQ(Take(), "");
        // PSM_CANCELTOCLOSE left Cancel grey, so it is enabled again to let the sheet be closed by
        // it.
        EnableWindow(Item(IDCANCEL), TRUE);
        SendMessage(Sheet(), PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
      },
  });
  EXPECT_EQ(PropertySheetA(&h), 0);
  // Only the page in front is asked about cancelling, but both are told to reset.
  EXPECT_EQ(Take(), "2:cancel? 1:reset 2:reset");
}

TEST_F(PropSheetTest, APageMayDestroyItsSheetInsideANotification) {
  const DialogTemplate t1 = PageTemplate("Общие", 180, 90, false);
  const DialogTemplate t2 = PageTemplate("Вид", 180, 90, false);
  PageScript s1{"1", &log_, {}, {}};
  PageScript s2{"2", &log_,
                [](HWND page, UINT code) -> LRESULT {
                  // The sheet is destroyed while it is still inside its own PSM_SETCURSEL. It must
                  // not touch its window or pages once this notification returns.
                  if (code == PSN_SETACTIVE) DestroyWindow(GetParent(page));
                  return 0;
                },
                {}};
  PROPSHEETPAGEA pages[] = {IndirectPage(&t1, &s1), IndirectPage(&t2, &s2)};
  PROPSHEETHEADERA h{};
  h.dwSize = sizeof h;
  h.dwFlags = PSH_PROPSHEETPAGE | PSH_MODELESS;
  h.nPages = 2;
  h.ppsp = pages;
  // A modeless sheet returns its window at once in place of a result, so no idle script is needed
  // here.
  HWND sheet = reinterpret_cast<HWND>(PropertySheetA(&h));
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(Take(), "1:init 1:set");
  SendMessage(sheet, PSM_SETCURSEL, 1, 0);
  EXPECT_FALSE(IsWindow(sheet));
  EXPECT_EQ(Take(), "1:kill 2:init 2:set");
}

// A dialog with a placeholder where a child sheet goes, laid out the way the program's
// main window lays out its option sheet.
struct HostDialog {
  HWND dialog = nullptr;
  HWND sheet = nullptr;

  // Static because the callback is a plain function that gets no pointer to the HostDialog. It
  // keeps the last sheet's window.
  static inline HWND initialized = nullptr;  // what PSCB_INITIALIZED was handed

  // Runs before the sheet's window exists, with a null window and the template still open to
  // change, and again once the window is made.
  static int CALLBACK ChildStyle(HWND hwnd, UINT message, LPARAM lParam) {
    if (message == PSCB_INITIALIZED) initialized = hwnd;
    if (message == PSCB_PRECREATE) {
      EXPECT_EQ(hwnd, nullptr);
      auto* t = reinterpret_cast<DialogTemplate*>(lParam);
      // Turns the sheet from a framed popup into a visible child, so that it can sit inside the
      // dialog. Afterwards the style of the finished window would be harder to change.
      t->style = (t->style & ~(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME)) | WS_CHILD | WS_VISIBLE | WS_TABSTOP;
    }
    return 0;
  }

  // Builds the dialog, measures the placeholder, puts the child sheet in its place and sizes the
  // sheet, its tab control and the active page, in that order. The page vector is only read during
  // the call.
  HostDialog(const std::vector<PROPSHEETPAGEA>& pages) {
    DialogTemplate t;
    t.style = DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE;
    t.x = 40, t.y = 30, t.cx = 226, t.cy = 178;
    t.caption = "Параметры обработки";
    t.pointSize = 8;
    t.faceName = "MS Sans Serif";
    DialogItem placeholder;
    placeholder.className = "SysTabControl32";
    placeholder.id = 1009;
    placeholder.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
    placeholder.x = 8, placeholder.y = 7, placeholder.cx = 210, placeholder.cy = 144;
    t.items.push_back(placeholder);
    DialogItem close;
    close.className = "Button";
    close.text = "Закрыть";
    close.id = IDCANCEL;
    close.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
    close.x = 168, close.y = 157, close.cx = 50, close.cy = 14;
    t.items.push_back(close);
    dialog = CreateDialogIndirectParam(nullptr, &t, nullptr, nullptr, 0);
    EXPECT_NE(dialog, nullptr);

    PROPSHEETHEADERA h{};
    h.dwSize = sizeof h;
    h.dwFlags = PSH_PROPSHEETPAGE | PSH_MODELESS | PSH_USECALLBACK | PSH_NOAPPLYNOW;
    h.hwndParent = dialog;
    h.nPages = static_cast<UINT>(pages.size());
    h.ppsp = pages.data();
    h.pfnCallback = ChildStyle;
    HWND holder = GetDlgItem(dialog, 1009);
    RECT r{};
    GetWindowRect(holder, &r);
    // The rectangle is in screen coordinates, and a child is placed in its parent's client area,
    // so both corners are converted. This has to be done while the placeholder still exists.
    POINT a{r.left, r.top}, b{r.right, r.bottom};
    ScreenToClient(dialog, &a);
    ScreenToClient(dialog, &b);
    DestroyWindow(holder);
    sheet = reinterpret_cast<HWND>(PropertySheetA(&h));
    EXPECT_NE(sheet, nullptr);
    // The sheet takes over the placeholder's id, so GetDlgItem(dialog, 1009) now finds it.
    SetWindowLongPtr(sheet, GWLP_ID, 1009);
    SetWindowPos(sheet, nullptr, a.x, a.y, b.x - a.x, b.y - a.y, SWP_NOZORDER | SWP_NOACTIVATE);
    HWND tab = Tab();
    SetWindowPos(tab, nullptr, 0, 0, b.x - a.x, b.y - a.y, SWP_NOZORDER | SWP_NOACTIVATE);
    if (HWND page = reinterpret_cast<HWND>(SendMessage(sheet, PSM_GETCURRENTPAGEHWND, 0, 0))) {
      RECT area{0, 0, b.x - a.x, b.y - a.y};
      // With FALSE the message turns the control's own rectangle into the area left for a page.
      // The tab control sits at 0, 0 in the sheet, so the result serves as it is for the page's
      // position.
      SendMessage(tab, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
      SetWindowPos(page, nullptr, area.left, area.top, area.right - area.left, area.bottom - area.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    }
    SetActiveWindow(dialog);
    gk::user::PumpUntilIdle();
  }
  // The sheet is a child of the dialog and goes with it.
  ~HostDialog() { DestroyWindow(dialog); }
  HWND Tab() const { return reinterpret_cast<HWND>(SendMessage(sheet, PSM_GETTABCONTROL, 0, 0)); }
  HWND Current() const { return reinterpret_cast<HWND>(SendMessage(sheet, PSM_GETCURRENTPAGEHWND, 0, 0)); }
};

TEST_F(PropSheetTest, AChildSheetInADialogGainsAndLosesPagesWhileOneIsActive) {
  // Declared before the host so that they outlive it, as the pages keep pointers to them.
  PageScript frame{"frame", &log_, {}, {}}, mask{"mask", &log_, {}, {}}, shadow{"shadow", &log_, {}, {}};
  HostDialog host({ProgramPage(111, &frame, 0), ProgramPage(106, &mask, 0)});
  HWND tab = host.Tab();
  ASSERT_NE(tab, nullptr);
  EXPECT_EQ(GetDlgCtrlID(host.sheet), 1009);
  EXPECT_EQ(HostDialog::initialized, host.sheet);
  // With this style the dialog's Tab order goes into the sheet's children and does not stop at the
  // sheet itself.
  EXPECT_TRUE(GetWindowLongPtr(host.sheet, GWL_EXSTYLE) & WS_EX_CONTROLPARENT);
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(host.sheet, IDOK)));  // a child sheet shows no buttons
  EXPECT_EQ(Take(), "frame:init frame:set");

  // The page fills the tab control's display area.
  HWND framePage = host.Current();
  RECT tabRect{}, pageRect{};
  GetWindowRect(tab, &tabRect);
  GetWindowRect(framePage, &pageRect);
  // All three rectangles are in screen coordinates, so the adjusted tab area can be compared with
  // the page directly. It is used again for the third page, since the tab control does not move.
  RECT area = tabRect;
  SendMessage(tab, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
  EXPECT_TRUE(EqualRect(&area, &pageRect));

  // Tab goes from the dialog's own button into the page.
  EXPECT_TRUE(IsChild(framePage, GetNextDlgTabItem(host.dialog, GetDlgItem(host.dialog, IDCANCEL), FALSE)));

  // Added while the frame page is active: a tab more, nothing made yet.
  PROPSHEETPAGEA third = ProgramPage(105, &shadow, PSP_USECALLBACK);
  // A function without captures is needed as the page callback, and it can reach a static variable
  // but not the local vector, so the static points at it.
  static std::vector<UINT>* callbacks = nullptr;
  std::vector<UINT> seen;
  callbacks = &seen;
  third.pfnCallback = [](HWND, UINT message, PROPSHEETPAGEA* page) -> UINT {
    EXPECT_EQ(reinterpret_cast<PageScript*>(page->lParam)->name, "shadow");
    callbacks->push_back(message);
    // A result other than zero lets the page be created.
    return 1;
  };
  HPROPSHEETPAGE shadowPage = CreatePropertySheetPageA(&third);
  ASSERT_NE(shadowPage, nullptr);
  // Once added, the page belongs to the sheet, which destroys it when it is removed.
  EXPECT_TRUE(SendMessage(host.sheet, PSM_ADDPAGE, 0, reinterpret_cast<LPARAM>(shadowPage)));
  EXPECT_EQ(SendMessage(tab, TCM_GETITEMCOUNT, 0, 0), 3);
  EXPECT_EQ(SendMessage(host.sheet, PSM_PAGETOINDEX, 0, reinterpret_cast<LPARAM>(shadowPage)), 2);
  EXPECT_EQ(Take(), "");

  // A click on its tab makes and shows it.
  RECT item{};
  SendMessage(tab, TCM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&item));
  ClickAt(tab, POINT{(item.left + item.right) / 2, (item.top + item.bottom) / 2});
  EXPECT_EQ(Take(), "frame:kill shadow:init shadow:set");
  HWND shadowWindow = host.Current();
  EXPECT_EQ(SendMessage(host.sheet, PSM_HWNDTOINDEX, reinterpret_cast<WPARAM>(shadowWindow), 0), 2);
  EXPECT_FALSE(IsWindowVisible(framePage));
  GetWindowRect(shadowWindow, &pageRect);
  EXPECT_TRUE(EqualRect(&area, &pageRect));

  // Pages before the active one go; it stays active under its new index.
  SendMessage(host.sheet, PSM_REMOVEPAGE, 0, 0);
  EXPECT_FALSE(IsWindow(framePage));
  EXPECT_EQ(host.Current(), shadowWindow);
  // Two pages follow the removed one, and their indices drop by one: this page goes from 2 to 1.
  EXPECT_EQ(SendMessage(host.sheet, PSM_HWNDTOINDEX, reinterpret_cast<WPARAM>(shadowWindow), 0), 1);
  EXPECT_EQ(SendMessage(tab, TCM_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(SendMessage(tab, TCM_GETITEMCOUNT, 0, 0), 2);

  // Removing the active page shows its neighbour.
  EXPECT_TRUE(SendMessage(host.sheet, PSM_REMOVEPAGE, 0, reinterpret_cast<LPARAM>(shadowPage)));
  EXPECT_FALSE(IsWindow(shadowWindow));
  // This page was in the sheet from the start but had not been shown, so its window is made only
  // now. No kill is logged for the removed page.
  EXPECT_EQ(Take(), "mask:init mask:set");
  EXPECT_EQ(SendMessage(host.sheet, PSM_HWNDTOINDEX, reinterpret_cast<WPARAM>(host.Current()), 0), 0);
  EXPECT_EQ(SendMessage(tab, TCM_GETCURSEL, 0, 0), 0);
  EXPECT_EQ(SendMessage(host.sheet, PSM_INDEXTOPAGE, 1, 0), 0);
  EXPECT_FALSE(DestroyPropertySheetPage(shadowPage));  // the sheet destroyed it
  // The handle's creation adds the reference, the first click on the tab creates the window, and
  // the removal releases the page.
  EXPECT_EQ(seen, (std::vector<UINT>{PSPCB_ADDREF, PSPCB_CREATE, PSPCB_RELEASE}));
}

TEST_F(PropSheetTest, PicturesOfWizardPagesAndOfAChildSheet) {
  for (gk::gdi::Look look : {gk::gdi::Look::kFlat, gk::gdi::Look::kClassic}) {
    // Declared first in the pass, so the look stays in force until the sheet and the host dialog
    // below are gone.
    gk::test::LookScope scope(look);
    const std::string name = gk::test::LookName(look);
    PageScript process{"process", &log_, {}, {}}, mode{"mode", &log_, {}, {}};
    PROPSHEETPAGEA pages[] = {
        ProgramPage(216, &process, 0, "Шаг 3 из 3", "Выберите каталог для сохранения, и запустите пакетную обработку."),
        ProgramPage(226, &mode, PSP_HIDEHEADER)};
    PROPSHEETHEADERA h{};
    h.dwSize = sizeof h;
    h.dwFlags = PSH_PROPSHEETPAGE | PSH_WIZARD97;
    h.hwndParent = owner_;
    h.pszCaption = "Мастер пакетной обработки";
    h.nPages = 2;
    h.ppsp = pages;
    script_->Run({
        [&] {
          // The buttons change in a step of their own, so the sheet can repaint before the next
          // step compares the picture.
          SendMessage(Sheet(), PSM_SETWIZBUTTONS, 0, PSWIZB_BACK | PSWIZB_DISABLEDFINISH);
        },
        [&] {
          EXPECT_TRUE(gk::test::MatchesGolden(gk::user::GetWindowSurface(Sheet()),
                                              "controls/wizard-header-" + name + ".png"));
          SendMessage(Sheet(), PSM_SETCURSEL, 1, 0);
          SendMessage(Sheet(), PSM_SETWIZBUTTONS, 0, PSWIZB_NEXT);
        },
        [&] {
          EXPECT_TRUE(gk::test::MatchesGolden(gk::user::GetWindowSurface(Sheet()),
                                              "controls/wizard-noheader-" + name + ".png"));
          // The page answers 0 to the question about cancelling, which lets the sheet close, and
          // the call below returns 0.
          Key(VK_ESCAPE);
        },
    });
    EXPECT_EQ(PropertySheetA(&h), 0);

    PageScript frame{"frame", &log_, {}, {}}, mask{"mask", &log_, {}, {}};
    HostDialog host({ProgramPage(111, &frame, 0), ProgramPage(106, &mask, 0)});
    EXPECT_TRUE(gk::test::MatchesGolden(gk::user::GetWindowSurface(host.dialog), "controls/childsheet-" + name + ".png"));
  }
}

}  // namespace
