// Driving the started program from inside its main dialog's modal loop: steps run by a
// thread timer, each waiting for its condition and then acting (injecting input,
// checking what the previous steps caused). A script that is not through in 120 s fails
// and closes the main window, so a test that went wrong ends instead of waiting.
// Beside it, the questions the steps ask of the program's main dialog and its list,
// and the plain pictures a session's folder starts with.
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
#include "batch/applicationmodel.h"
#include "imaging/core/BmpCodec.h"
#include "imaging/core/JpegCodec.h"
#include "imaging/core/PngCodec.h"
#include "imaging/core/RasterImage.h"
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
    if (std::chrono::steady_clock::now() - self->started_ > std::chrono::seconds(120)) {  // generous: a loaded machine runs sanitizer builds slowly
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
