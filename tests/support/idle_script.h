// Driving a modal loop from inside: a visible top-level window that owns the modal
// window under test and, each time that window's loop runs out of messages
// (WM_ENTERIDLE), runs the next step of a script. Steps only inject input or send
// messages and check what the previous ones caused; the loop under test then handles
// what they queued, as it would a user's. When the steps run out while the loop still
// runs, the test fails and the modal window is destroyed, which ends any loop.
// Uses the test clock (each step moves it on, so two clicks never make a double click).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/user/dialog.h"
#include "platform/user/input.h"
#include "platform/user/timer.h"
#include "platform/user/window.h"
#include "platform/user/windowpos.h"

namespace gk::test {

class IdleScript {
 public:
  IdleScript() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = "GkIdleScriptOwner";
    RegisterClass(&wc);
    owner = CreateWindowEx(0, "GkIdleScriptOwner", "owner", WS_POPUP | WS_VISIBLE, 0, 0, 1600, 1000, nullptr,
                           nullptr, nullptr, nullptr);
    SetWindowLongPtr(owner, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~IdleScript() { DestroyWindow(owner); }
  IdleScript(const IdleScript&) = delete;
  IdleScript& operator=(const IdleScript&) = delete;

  // A new script for the next modal run.
  void Run(std::vector<std::function<void()>> script) {
    steps = std::move(script);
    at = 0;
    dialog = nullptr;
  }
  bool Done() const { return at == steps.size(); }

  // Presses the middle of a window with the left button.
  static void Click(HWND hwnd) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    const POINT at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    gk::user::InjectMouseButtonAt(gk::user::MouseButton::kLeft, true, at);
    gk::user::InjectMouseButtonAt(gk::user::MouseButton::kLeft, false, at);
  }
  static void Key(UINT vk) {
    gk::user::InjectKey(vk, true);
    gk::user::InjectKey(vk, false);
  }

  HWND owner = nullptr;
  HWND dialog = nullptr;  // the window whose loop ran dry last
  std::vector<std::function<void()>> steps;
  size_t at = 0;

 private:
  static LRESULT Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<IdleScript*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
    if (message == WM_ENTERIDLE && self != nullptr) {
      self->dialog = reinterpret_cast<HWND>(lParam);
      gk::user::AdvanceTestClock(1000);
      if (self->at < self->steps.size()) {
        self->steps[self->at++]();
      } else {
        ADD_FAILURE() << "the script ran out while the modal loop still ran";
        DestroyWindow(self->dialog);
      }
      PostMessage(hwnd, WM_NULL, 0, 0);  // something for the loop to take, so it runs dry again
      return 0;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
  }
};

}  // namespace gk::test
