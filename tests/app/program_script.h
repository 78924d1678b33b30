// Driving the started program from inside its main dialog's modal loop: steps run by a
// thread timer, each waiting for its condition and then acting (injecting input,
// checking what the previous steps caused). A script that is not through in 30 s fails
// and closes the main window, so a test that went wrong ends instead of waiting.
// Beside it, the questions the steps ask of the program's main dialog.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <utility>
#include <vector>

#include "app/MainDialog.h"
#include "platform/afx/winapp.h"
#include "platform/user/timer.h"

namespace gk::test {

class ProgramScript {
 public:
  struct Step {
    std::function<bool()> ready;
    std::function<void()> act;
  };

  explicit ProgramScript(std::vector<Step> steps) : steps_(std::move(steps)) {
    current_ = this;
    timer_ = SetTimer(nullptr, 0, 10, &ProgramScript::Tick);
    started_ = std::chrono::steady_clock::now();
  }
  ~ProgramScript() {
    KillTimer(nullptr, timer_);
    current_ = nullptr;
  }
  ProgramScript(const ProgramScript&) = delete;
  ProgramScript& operator=(const ProgramScript&) = delete;

  bool Finished() const { return next_ == steps_.size(); }
  size_t StepsDone() const { return next_; }

 private:
  static void Tick(HWND, UINT, UINT_PTR, DWORD) {
    ProgramScript* self = current_;
    if (self == nullptr || self->busy_) return;
    self->busy_ = true;
    if (std::chrono::steady_clock::now() - self->started_ > std::chrono::seconds(30)) {
      ADD_FAILURE() << "the script stopped at step " << self->next_;
      self->next_ = self->steps_.size();
      if (CWnd* main = AfxGetMainWnd()) main->PostMessage(WM_CLOSE);
    } else if (self->next_ < self->steps_.size() && self->steps_[self->next_].ready()) {
      self->steps_[self->next_++].act();
    }
    self->busy_ = false;
  }

  static inline ProgramScript* current_ = nullptr;
  std::vector<Step> steps_;
  size_t next_ = 0;
  UINT_PTR timer_ = 0;
  bool busy_ = false;
  std::chrono::steady_clock::time_point started_;
};

// The program's main dialog (null before it is made and after it went).
inline CMainDialog* MainDialog() { return static_cast<CMainDialog*>(AfxGetMainWnd()); }

inline bool DialogShown() {
  CMainDialog* dialog = MainDialog();
  return dialog != nullptr && dialog->m_hWnd != nullptr && ::IsWindowVisible(dialog->m_hWnd);
}

// Shown, and through its start-up tick (the stored working mode shows a wizard button).
inline bool StartedUp() {
  if (!DialogShown()) return false;
  return ::IsWindowVisible(MainDialog()->GetDlgItem(CMainDialog::kBatchWizardId)->m_hWnd) ||
         ::IsWindowVisible(MainDialog()->GetDlgItem(CMainDialog::kGalleryWizardId)->m_hWnd);
}

inline bool MainActive() { return MainDialog() != nullptr && ::GetActiveWindow() == MainDialog()->m_hWnd; }

}  // namespace gk::test
