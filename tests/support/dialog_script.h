// Driving a modal dialog from a test: an owner window whose WM_ENTERIDLE (sent by the
// dialog's modal loop whenever its queue runs dry) runs the next step of a script with
// the dialog's window. A script that runs out cancels the dialog, so a test that went
// wrong ends instead of waiting.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/base/rect.h"
#include "platform/controls/tree.h"
#include "platform/gdi/look.h"
#include "platform/user/dialog.h"
#include "platform/user/focus.h"
#include "platform/user/input.h"
#include "platform/user/messagebox.h"
#include "platform/user/paint.h"
#include "platform/user/surface.h"
#include "platform/user/window.h"
#include "platform/user/windowpos.h"
#include "platform/user/windowtree.h"
#include "tests/support/golden.h"

namespace gk::test {

class DialogScript {
 public:
  using Step = std::function<void(HWND dialog)>;

  DialogScript() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = "DialogScriptOwner";
    RegisterClass(&wc);
    owner = CreateWindowEx(0, "DialogScriptOwner", "Владелец", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 300, 200,
                           nullptr, nullptr, nullptr, nullptr);
    SetWindowLongPtr(owner, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetActiveWindow(owner);
    gk::user::PumpUntilIdle();
  }
  ~DialogScript() {
    DestroyWindow(owner);
    gk::user::PumpUntilIdle();
    gk::user::ReleaseAllInput();
  }
  DialogScript(const DialogScript&) = delete;
  DialogScript& operator=(const DialogScript&) = delete;

  // The steps of the next dialog.
  void Run(std::vector<Step> steps) {
    steps_ = std::move(steps);
    next_ = 0;
    ranOut = false;
  }

  static void Key(UINT vk) {
    gk::user::InjectKey(vk, true);
    gk::user::InjectKey(vk, false);
  }
  static void Chord(UINT modifier, UINT vk) {
    gk::user::InjectKey(modifier, true);
    Key(vk);
    gk::user::InjectKey(modifier, false);
  }
  // Replaces the focused edit's text by typing.
  static void Type(const std::string& text) {
    Chord(VK_CONTROL, 'A');
    Key(VK_DELETE);
    gk::user::InjectText(text);
  }
  static void Click(POINT screen, bool ctrl = false, bool twice = false) {
    if (ctrl) gk::user::InjectKey(VK_CONTROL, true);
    for (int i = 0; i < (twice ? 2 : 1); ++i) {
      gk::user::InjectMouseButtonAt(gk::user::MouseButton::kLeft, true, screen);
      gk::user::InjectMouseButtonAt(gk::user::MouseButton::kLeft, false, screen);
    }
    if (ctrl) gk::user::InjectKey(VK_CONTROL, false);
  }
  static POINT Centre(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
  static POINT CentreOf(HWND hwnd) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    return Centre(r);
  }

  // The same for a control of `dialog` by id: its centre on the screen, its text
  // replaced by typing (the focus put there first), and its text.
  static POINT CentreOfItem(HWND dialog, int id) { return CentreOf(GetDlgItem(dialog, id)); }
  static void TypeInto(HWND dialog, int id, const std::string& text) {
    SetFocus(GetDlgItem(dialog, id));
    Type(text);
  }
  static std::string ItemText(HWND dialog, int id) {
    char text[512] = {};
    GetDlgItemText(dialog, id, text, sizeof text);
    return text;
  }

  // The text of a tree control's selected item.
  static std::string TreeSelection(HWND tree) {
    TVITEMA item{};
    char text[256] = {};
    item.mask = TVIF_TEXT;
    item.hItem = reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
    item.pszText = text;
    item.cchTextMax = sizeof text;
    SendMessage(tree, TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&item));
    return text;
  }
  // The window drawn anew in `look` and compared with a golden (see golden.h); the
  // look is put back afterwards.
  static ::testing::AssertionResult PictureInLook(HWND window, gk::gdi::Look look, const std::string& golden) {
    const gk::gdi::Look before = gk::gdi::ActiveLook();
    gk::gdi::SetActiveLook(look);
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    ::testing::AssertionResult result = gk::test::MatchesGolden(gk::user::GetWindowSurface(window), golden);
    gk::gdi::SetActiveLook(before);
    return result;
  }

  HWND owner = nullptr;
  bool ranOut = false;  // the dialog outlived its script
  // What the owner does with WM_SYSCOMMAND (wParam), as a main window opening a
  // dialog from its system menu would: true when it took the command, false (or
  // unset) for the default handling.
  std::function<bool(WPARAM)> onSysCommand;

 private:
  static LRESULT Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<DialogScript*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
    if (message == WM_ENTERIDLE && self) {
      HWND dialog = reinterpret_cast<HWND>(lParam);
      if (self->next_ < self->steps_.size()) {
        self->steps_[self->next_++](dialog);
      } else {
        self->ranOut = true;
        PostMessage(dialog, WM_COMMAND, IDCANCEL, 0);
      }
      PostMessage(dialog, WM_NULL, 0, 0);  // the loop comes back here after the step's input
      return 0;
    }
    if (message == WM_SYSCOMMAND && self && self->onSysCommand && self->onSysCommand(wParam)) return 0;
    return DefWindowProc(hwnd, message, wParam, lParam);
  }

  std::vector<Step> steps_;
  size_t next_ = 0;
};

}  // namespace gk::test
