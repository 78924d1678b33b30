// Driving the started program from inside its main dialog's modal loop: steps run by a
// thread timer, each waiting for its condition and then acting (injecting input,
// checking what the previous steps caused). A script that is not through in two minutes
// fails once and closes the windows from the top (a dialog above the main window
// first), so a test that went wrong ends instead of waiting.
// Beside it, the questions the steps ask of the program's main dialog and its list,
// the input they give it (keys, clicks on its controls, its option sheet's tabs and
// pages), and the plain pictures a session's folder starts with.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/MainApp.h"
#include "app/MainDialog.h"
#include "app/OptionsSheet.h"
#include "batch/applicationmodel.h"
#include "imaging/core/BmpCodec.h"
#include "imaging/core/JpegCodec.h"
#include "imaging/core/PngCodec.h"
#include "imaging/core/RasterImage.h"
#include "platform/afx/winapp.h"
#include "platform/controls/tab.h"
#include "platform/user/input.h"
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
    const auto now = std::chrono::steady_clock::now();
    if (self->gaveUp_) {
      self->CloseTopWindow(now);
    } else if (now - self->started_ > std::chrono::seconds(120)) {  // generous: a loaded machine runs sanitizer builds slowly
      ADD_FAILURE() << "the script stopped at step " << self->next_;
      self->next_ = self->steps_.size();
      self->gaveUp_ = true;
      self->CloseTopWindow(now);
    } else if (self->next_ < self->steps_.size() && self->steps_[self->next_].ready()) {
      self->steps_[self->next_++].act();
    }
    self->busy_ = false;
  }

  // After giving up: closes the window on top (a dialog above the main window first),
  // twice a second until the program has ended.
  void CloseTopWindow(std::chrono::steady_clock::time_point now) {
    if (now - closed_ < std::chrono::milliseconds(500)) return;
    closed_ = now;
    CWnd* main = AfxGetMainWnd();
    HWND active = ::GetActiveWindow();
    if (main != nullptr && active != nullptr && active != main->m_hWnd) {
      ::PostMessage(active, WM_CLOSE, 0, 0);
    } else if (main != nullptr) {
      main->PostMessage(WM_CLOSE);
    }
  }

  static inline ProgramScript* current_ = nullptr;
  std::vector<Step> steps_;
  size_t next_ = 0;
  UINT_PTR timer_ = 0;
  bool busy_ = false;
  bool gaveUp_ = false;
  std::chrono::steady_clock::time_point started_;
  std::chrono::steady_clock::time_point closed_;
};

// The program started as a user starts it, with `steps` run inside its main dialog's
// loop; answers ExitInstance's code. The end of the program it posts is taken off the
// queue, so the next run starts afresh.
inline int RunProgramScript(std::vector<ProgramScript::Step> steps) {
  ProgramScript script(std::move(steps));
  CMainApp app;
  EXPECT_FALSE(app.InitInstance());
  const int code = app.ExitInstance();
  MSG quit;
  while (::PeekMessage(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
  }
  EXPECT_TRUE(script.Finished()) << "steps done: " << script.StepsDone();
  return code;
}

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

// A modal window above the main dialog (a folder, file or style dialog) is active.
inline bool DialogAboveMain() {
  HWND active = ::GetActiveWindow();
  return active != nullptr && MainDialog() != nullptr && active != MainDialog()->m_hWnd && ::IsWindowVisible(active);
}

inline void Key(UINT vk) {
  gk::user::InjectKey(vk, true);
  gk::user::InjectKey(vk, false);
}

inline POINT CentreOf(HWND hwnd) {
  RECT r{};
  ::GetWindowRect(hwnd, &r);
  return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

inline void ClickAt(POINT at, gk::user::MouseButton button = gk::user::MouseButton::kLeft) {
  gk::user::InjectMouseMove(at);
  gk::user::InjectMouseButtonAt(button, true, at);
  gk::user::InjectMouseButtonAt(button, false, at);
}

// The left button pressed at `from`, the mouse moved to `to` and released there.
inline void DragFromTo(POINT from, POINT to) {
  gk::user::InjectMouseMove(from);
  gk::user::InjectMouseButtonAt(gk::user::MouseButton::kLeft, true, from);
  gk::user::InjectMouseMove(POINT{(from.x + to.x) / 2, (from.y + to.y) / 2});
  gk::user::InjectMouseMove(to);
  gk::user::InjectMouseButtonAt(gk::user::MouseButton::kLeft, false, to);
}

// A click on the main dialog's control `id`.
inline void ClickControl(int id) { ClickAt(CentreOf(MainDialog()->GetDlgItem(id)->m_hWnd)); }

inline std::string ItemText(int id) {
  CString text;
  MainDialog()->GetDlgItemText(id, text);
  return static_cast<LPCTSTR>(text);
}

inline bool ControlEnabled(int id) { return ::IsWindowEnabled(MainDialog()->GetDlgItem(id)->m_hWnd) != FALSE; }

inline COptionsSheet* OptionSheet() { return static_cast<COptionsSheet*>(MainDialog()->GetOptionSheet().GetWnd()); }

// A click on tab `index` of the option sheet.
inline void ClickTab(int index) {
  CWnd* tab = OptionSheet()->GetTabControl();
  RECT r{};
  tab->SendMessage(TCM_GETITEMRECT, index, reinterpret_cast<LPARAM>(&r));
  POINT at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  ::ClientToScreen(tab->m_hWnd, &at);
  ClickAt(at);
}

// Control `id` of the option sheet's shown page.
inline HWND PageControl(int id) { return ::GetDlgItem(OptionSheet()->GetActivePage()->m_hWnd, id); }
inline void ClickPageControl(int id) { ClickAt(CentreOf(PageControl(id))); }
inline bool PageChecked(int id) { return ::SendMessage(PageControl(id), BM_GETCHECK, 0, 0) == BST_CHECKED; }

// The display names of the program's picture list, in order.
inline std::vector<std::string> ListNames() {
  CImageFileList& list = GetApplicationModel().GetImageList();
  list.Lock();
  std::vector<std::string> names;
  for (int i = 0; i < list.GetCount(); ++i) names.push_back(static_cast<LPCTSTR>(list.GetDisplayName(i)));
  list.Unlock();
  return names;
}

// The list holds `count` pictures, each with its thumbnail and size read.
inline bool ListLoaded(size_t count) {
  CImageFileList& list = GetApplicationModel().GetImageList();
  list.Lock();
  bool all = static_cast<size_t>(list.GetCount()) == count;
  for (int i = 0; all && i < list.GetCount(); ++i) all = list.GetEntry(i)->m_loaded != 0;
  list.Unlock();
  return all;
}

// `count` plain width x height pictures for a session's folder, "<stem><i>" written
// as BMP, PNG and JPEG in turn, picture i of the colour red 40 + 23i, green 220 - 19i,
// blue 60 for odd i and 200 for even i; answers their file names.
inline std::vector<std::string> WritePlainPictures(const std::string& folder, int count, int width, int height,
                                                   const char* stem = "shot") {
  std::filesystem::create_directories(folder);
  std::vector<std::string> names;
  const char* kinds[] = {"bmp", "png", "jpg"};
  for (int i = 0; i < count; ++i) {
    CRasterImage image;
    EXPECT_EQ(image.CreateRgb(width, height).GetCode(), 0);
    const BYTE r = static_cast<BYTE>(40 + i * 23), g = static_cast<BYTE>(220 - i * 19),
               b = static_cast<BYTE>(i % 2 ? 60 : 200);
    for (int y = 0; y < height; ++y) {
      BYTE* row = image.GetRowFast(y);
      for (int x = 0; x < width; ++x) row[x * 3] = b, row[x * 3 + 1] = g, row[x * 3 + 2] = r;
    }
    const std::string name = stem + std::to_string(i) + "." + kinds[i % 3];
    const std::string path = folder + "/" + name;
    int code = -1;
    switch (i % 3) {
      case 0: code = SaveBmpFile(nullptr, path.c_str(), image, BMP_COMPRESSION_NONE, BMP_HEADER_WINDOWS).GetCode(); break;
      case 1: code = SavePngFile(nullptr, path.c_str(), &image, false).GetCode(); break;
      default: code = SaveJpegFile(nullptr, path.c_str(), &image, nullptr).GetCode(); break;
    }
    EXPECT_EQ(code, 0) << name;
    names.push_back(name);
  }
  return names;
}

}  // namespace gk::test
