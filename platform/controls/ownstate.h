// The state object of a control: made at WM_NCCREATE, kept in the first window word,
// freed at WM_NCDESTROY. OwnState runs that life cycle from the class's procedure;
// RegisterControlClass (controlhost.h) registers a global class with room for it.
#pragma once

#include "platform/base/wintypes.h"
#include "platform/user/message.h"
#include "platform/user/window.h"

namespace gk::controls {

template <class T>
T* OwnState(HWND hwnd, UINT message) {
  auto* state = reinterpret_cast<T*>(GetWindowLongPtr(hwnd, 0));
  if (message == WM_NCCREATE && state == nullptr) {
    state = new T;
    SetWindowLongPtr(hwnd, 0, reinterpret_cast<LONG_PTR>(state));
  } else if (message == WM_NCDESTROY && state != nullptr) {
    SetWindowLongPtr(hwnd, 0, 0);
    delete state;
    return nullptr;
  }
  return state;
}

}  // namespace gk::controls
