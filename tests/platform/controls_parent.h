// A top-level window that hosts controls in tests and hands their WM_NOTIFY messages
// to the test; the timer clock is the test clock and input starts away from it.
#pragma once

#include <string>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <vector>

#include "platform/gdi/look.h"
#include "platform/gdi/drawdefs.h"
#include "platform/user/focus.h"
#include "platform/user/input.h"
#include "platform/user/message.h"
#include "platform/user/timer.h"
#include "platform/user/window.h"
#include "platform/user/windowpos.h"

namespace gk::test {

class ControlParentTest : public ::testing::Test {
 protected:
  static constexpr const char* kParentClass = "GkControlParent";
  void SetUp() override {
    look_ = gk::gdi::ActiveLook();
    gk::user::SetTestClock(100000);
    gk::user::SetActivationHandler(gk::user::ActivateOnRequest);
    WNDCLASSA wc{};
    wc.lpfnWndProc = ParentProc;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_3DFACE + 1);
    wc.lpszClassName = kParentClass;
    RegisterClass(&wc);
    current_ = this;
    gk::user::InjectMouseMove(POINT{1900, 1070});
    gk::user::PumpUntilIdle();
  }
  void TearDown() override {
    gk::user::PumpUntilIdle();
    for (HWND h : made_) DestroyWindow(h);
    gk::user::ReleaseAllInput();
    gk::user::PumpUntilIdle();
    current_ = nullptr;
    UnregisterClass(kParentClass, nullptr);
    gk::user::UseRealClock();
    gk::gdi::SetActiveLook(look_);  // the look the program's tests started in
  }
  gk::gdi::Look look_ = gk::gdi::Look::kFlat;
  HWND MakeParent(int x, int y, int w, int h) {
    HWND hwnd = CreateWindowEx(0, kParentClass, "parent", WS_POPUP | WS_VISIBLE, x, y, w, h, nullptr, nullptr,
                               nullptr, nullptr);
    EXPECT_NE(hwnd, nullptr);
    made_.push_back(hwnd);
    return hwnd;
  }
  // Clicks at a point of a window's client area.
  static void ClickAt(HWND hwnd, POINT client, bool twice = false) {
    ClientToScreen(hwnd, &client);
    for (int i = 0; i < (twice ? 2 : 1); ++i) {
      gk::user::InjectMouseButtonAt(gk::user::MouseButton::kLeft, true, client);
      gk::user::InjectMouseButtonAt(gk::user::MouseButton::kLeft, false, client);
    }
    gk::user::PumpUntilIdle();
  }
  static void Press(UINT vk) {
    gk::user::InjectKey(vk, true);
    gk::user::InjectKey(vk, false);
    gk::user::PumpUntilIdle();
  }
  // Every WM_NOTIFY code the parent heard, and the test's answer to them.
  std::vector<UINT> codes_;
  std::function<LRESULT(NMHDR*)> onNotify_;
  std::vector<HWND> made_;

 private:
  static LRESULT ParentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NOTIFY && current_) {
      auto* header = reinterpret_cast<NMHDR*>(lParam);
      current_->codes_.push_back(header->code);
      if (current_->onNotify_) return current_->onNotify_(header);
      return 0;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
  }
  static inline ControlParentTest* current_ = nullptr;
};

}  // namespace gk::test
