// Driving a modal dialog from the window that owns it. A modal loop sends its owner
// WM_ENTERIDLE each time its queue runs dry; the owner then runs the next queued step
// (inject input, look at the dialog, ...) and wakes the loop again. A dialog still
// open when the steps are used up fails the test and is ended with IDABORT.
#pragma once

#include <deque>
#include <functional>
#include <initializer_list>
#include <string>

#include "platform/base/wintypes.h"

namespace gk::test {

using ModalStep = std::function<void(HWND dialog)>;

class ModalOwner {
 public:
  // A shown, active top-level window.
  ModalOwner();
  ~ModalOwner();
  ModalOwner(const ModalOwner&) = delete;
  ModalOwner& operator=(const ModalOwner&) = delete;

  HWND hwnd() const { return hwnd_; }
  // The steps for the next dialog, in place of any left.
  void Queue(std::initializer_list<ModalStep> steps) { steps_.assign(steps); }
  bool AllStepsRan() const { return steps_.empty(); }
  // What the owner does with WM_SYSCOMMAND (wParam); nothing when unset.
  std::function<void(WPARAM)> onSysCommand;

 private:
  static LRESULT Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  HWND hwnd_ = nullptr;
  std::deque<ModalStep> steps_;
};

// Input for the steps: a click at a screen point, a key pressed and released, a
// control's centre on the screen, text typed into a control in place of its text,
// and a control's text.
void ClickAt(POINT screen);
void PressKey(UINT vk);
POINT CentreOf(HWND dialog, int id);
void TypeInto(HWND dialog, int id, const char* text);
std::string TextOf(HWND dialog, int id);

}  // namespace gk::test
