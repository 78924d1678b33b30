// The state object of a control: made at WM_NCCREATE, kept in the first window word,
// freed at WM_NCDESTROY. OwnState runs that life cycle from the class's procedure;
// RegisterOwnStateClass registers a global class with room for the pointer.
#pragma once

#include "platform/base/wintypes.h"
#include "platform/user/message.h"
#include "platform/user/window.h"

namespace gk::controls {

// Registers once (a second call does nothing); safe from any thread.
void RegisterOwnStateClass(const char* name, WNDPROC proc, UINT style);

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
