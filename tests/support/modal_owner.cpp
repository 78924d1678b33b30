/*
 * Runs a test's steps from inside a modal dialog's own message loop. The constructor opens the
 * owner window and keeps the object's address in the window's extra bytes, where Proc finds it
 * again. A WM_ENTERIDLE takes one step off the queue and passes it the dialog's handle; the input
 * helpers are there for steps to act on that dialog. Steps have to be queued before the dialog
 * opens, as an empty queue ends it at the first idle.
 */
#include "tests/support/modal_owner.h"

#include <gtest/gtest.h>

#include "platform/user/dialog.h"
#include "platform/user/focus.h"
#include "platform/user/input.h"
#include "platform/user/messagebox.h"
#include "platform/user/window.h"
#include "platform/user/windowpos.h"
#include "platform/user/windowtree.h"

namespace gk::test {
namespace {
constexpr char kClass[] = "GkTestModalOwner";
constexpr UINT kEmSetSel = 0x00B1;
}  // namespace

ModalOwner::ModalOwner() {
  WNDCLASSA wc{};
  wc.lpfnWndProc = Proc;
  wc.cbWndExtra = sizeof(void*);
  wc.lpszClassName = kClass;
  RegisterClass(&wc);
  hwnd_ = CreateWindowEx(0, kClass, "Glimmerkit", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 700, 500, nullptr,
                         nullptr, nullptr, nullptr);
  // Until this is set, Proc reads null, so messages sent during creation get default handling.
  SetWindowLongPtr(hwnd_, 0, reinterpret_cast<LONG_PTR>(this));
  SetActiveWindow(hwnd_);
  gk::user::PumpUntilIdle();
}

ModalOwner::~ModalOwner() {
  // Cleared first, so that messages sent by the destruction no longer reach this object.
  SetWindowLongPtr(hwnd_, 0, 0);
  DestroyWindow(hwnd_);
  gk::user::ReleaseAllInput();
  gk::user::PumpUntilIdle();
}

LRESULT ModalOwner::Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<ModalOwner*>(GetWindowLongPtr(hwnd, 0));
  if (self != nullptr && message == WM_ENTERIDLE) {
    HWND dialog = reinterpret_cast<HWND>(lParam);
    if (self->steps_.empty()) {
      ADD_FAILURE() << "the dialog is still open after the last step";
      // Without this the modal loop would wait forever instead of failing the test.
      EndDialog(dialog, IDABORT);
    } else {
      // Moved out and popped before it runs, so a step may call Queue or open another dialog
      // without destroying itself or running twice.
      ModalStep step = std::move(self->steps_.front());
      self->steps_.pop_front();
      step(dialog);
      PostMessage(dialog, WM_NULL, 0, 0);  // the loop turns again after a step that injected nothing
    }
    return 0;
  }
  if (self != nullptr && message == WM_SYSCOMMAND && self->onSysCommand) {
    self->onSysCommand(wParam);
    return 0;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

void ClickAt(POINT screen) {
  gk::user::InjectMouseButtonAt(gk::user::MouseButton::kLeft, true, screen);
  gk::user::InjectMouseButtonAt(gk::user::MouseButton::kLeft, false, screen);
}

void PressKey(UINT vk) {
  gk::user::InjectKey(vk, true);
  gk::user::InjectKey(vk, false);
}

POINT CentreOf(HWND dialog, int id) {
  HWND item = GetDlgItem(dialog, id);
  RECT r{};
  GetClientRect(item, &r);
  POINT p{r.right / 2, r.bottom / 2};
  ClientToScreen(item, &p);
  return p;
}

void TypeInto(HWND dialog, int id, const char* text) {
  SetFocus(GetDlgItem(dialog, id));
  // 0 to -1 selects the whole text, so the injected text replaces it.
  SendDlgItemMessage(dialog, id, kEmSetSel, 0, -1);
  gk::user::InjectText(text);
}

std::string TextOf(HWND dialog, int id) {
  char text[256] = {};
  GetDlgItemText(dialog, id, text, sizeof text);
  return text;
}

}  // namespace gk::test
