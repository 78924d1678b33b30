// What the page tests share: a private model (registry, program folder) that the
// option pages bind to, the headless presenter in the flat look, and a test dialog
// that holds a COptionsSheet over a placeholder between two buttons, the way the
// main window holds its option sheet.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/OptionsPage.h"
#include "imaging/core/LibraryTables.h"
#include "app/OptionsSheet.h"
#include "platform/afx/ctrlwrappers.h"
#include "platform/afx/dialog.h"
#include "platform/controls/commctrl.h"
#include "platform/display/headlesspresenter.h"
#include "platform/gdi/look.h"
#include "platform/user/focus.h"
#include "platform/user/input.h"
#include "platform/user/timer.h"
#include "platform/user/windowpos.h"
#include "tests/batch/model_sandbox.h"

namespace gk::test {

// The dialog the sheets are tested in: "Перед" (kBeforeId), the placeholder
// (kPlaceholderId) and "После" (kAfterId), in this tab order.
class SheetHostDialog : public CDialog {
 public:
  static constexpr int kBeforeId = 100;
  static constexpr int kAfterId = 101;
  static constexpr int kPlaceholderId = 1009;

  // The placeholder's size in dialog units.
  explicit SheetHostDialog(int16_t width = 210, int16_t height = 150) {
    t_.extended = true;
    t_.style = DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE;
    t_.cx = static_cast<int16_t>(width + 14);
    t_.cy = static_cast<int16_t>(height + 44);
    t_.caption = "Параметры";
    t_.pointSize = 8;
    t_.faceName = "MS Sans Serif";
    t_.items.push_back(Item("Button", "Перед", kBeforeId, BS_PUSHBUTTON | WS_TABSTOP, 7, 5, 50, 14));
    t_.items.push_back(Item("Static", "", kPlaceholderId, SS_BLACKFRAME, 7, 22, width, height));
    t_.items.push_back(Item("Button", "После", kAfterId, BS_PUSHBUTTON | WS_TABSTOP, static_cast<int16_t>(width - 43),
                            static_cast<int16_t>(height + 25), 50, 14));
  }

  BOOL Make() { return CreateIndirect(&t_, nullptr); }

 private:
  static gk::res::DialogItem Item(const char* cls, const char* text, int id, uint32_t style, int16_t x, int16_t y,
                                  int16_t cx, int16_t cy) {
    gk::res::DialogItem item;
    item.className = cls;
    item.text = text;
    item.id = id;
    item.style = WS_CHILD | WS_VISIBLE | style;
    item.x = x, item.y = y, item.cx = cx, item.cy = cy;
    return item;
  }

  gk::res::DialogTemplate t_;
};

class PageTest : public ModelSandbox {
 protected:
  void SetUp() override {
    ModelSandbox::SetUp();
    ASSERT_EQ(InitImageLibrary(), 0);
    InitCommonControls();
    gk::user::SetTestClock(100000);
    gk::user::SetActivationHandler(gk::user::ActivateOnRequest);
    previousLook_ = gk::gdi::ActiveLook();
    gk::gdi::SetActiveLook(gk::gdi::Look::kFlat);
    gk::user::InjectMouseMove(POINT{1900, 1070});  // away from every window
    COptionsPage::SetModel(model.get());
  }
  void TearDown() override {
    if (host_ && host_->m_hWnd != nullptr) host_->DestroyWindow();
    host_.reset();
    gk::user::ReleaseAllInput();
    gk::user::PumpUntilIdle();
    COptionsPage::SetModel(nullptr);
    gk::gdi::SetActiveLook(previousLook_);
    gk::user::UseRealClock();
    ModelSandbox::TearDown();
  }

  // Makes the host dialog with the sheet over its placeholder.
  void ShowSheet(COptionsSheet& sheet, int16_t width = 210, int16_t height = 150) {
    host_ = std::make_unique<SheetHostDialog>(width, height);
    ASSERT_TRUE(host_->Make());
    ASSERT_TRUE(sheet.CreateFromDlgItem(SheetHostDialog::kPlaceholderId, host_.get()));
    ::SetActiveWindow(host_->m_hWnd);
    gk::user::PumpUntilIdle();
  }

  static void Click(HWND control) {
    RECT r{};
    ::GetWindowRect(control, &r);
    const POINT at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    gk::user::InjectMouseButtonAt(gk::user::MouseButton::kLeft, true, at);
    gk::user::InjectMouseButtonAt(gk::user::MouseButton::kLeft, false, at);
    gk::user::PumpUntilIdle();
  }
  static void Click(CWnd& page, int id) { Click(::GetDlgItem(page.m_hWnd, id)); }
  static void Key(UINT vk) {
    gk::user::InjectKey(vk, true);
    gk::user::InjectKey(vk, false);
  }
  // Replaces the text of an edit box by typing into it.
  static void Type(HWND edit, const std::string& text) {
    ::SetFocus(edit);
    gk::user::InjectKey(VK_CONTROL, true);
    Key('A');
    gk::user::InjectKey(VK_CONTROL, false);
    Key(VK_DELETE);
    gk::user::InjectText(text);
    gk::user::PumpUntilIdle();
  }
  // Chooses item `index` of a drop-down list by the keyboard.
  static void ChooseItem(HWND combo, int index) {
    ::SetFocus(combo);
    Key(VK_HOME);
    for (int i = 0; i < index; ++i) Key(VK_DOWN);
    gk::user::PumpUntilIdle();
  }

  static RECT ClientRectOf(HWND hwnd) {
    RECT r{};
    ::GetClientRect(hwnd, &r);
    return r;
  }

  gk::display::HeadlessPresenter presenter_;
  std::unique_ptr<SheetHostDialog> host_;

 private:
  gk::gdi::Look previousLook_ = gk::gdi::Look::kFlat;
};

// Counts the notifications it hears, standing for the main window's preview.
struct CountingListener : CChangeListener {
  int OnChanged() override {
    ++heard;
    return 0;
  }
  int heard = 0;
};

}  // namespace gk::test
