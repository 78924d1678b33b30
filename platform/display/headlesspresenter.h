// The presenter of the tests: the same interface as the screen's, with no screen.
//
// It reports a fixed screen (one monitor, its work area 40 pixels short at the bottom),
// keeps a copy of every top-level window's pixels as painting shows them, and answers
// pictures of any shown window or of the whole screen (the desktop's colour with the
// shown windows laid bottom to top in the window tree's z-order). Input goes through
// the window system's injection API (platform/user/input.h) and time through the test
// clock (platform/user/timer.h), so what it shows is the same on every run. Its
// clipboard stands for the desktop's.
//
//   gk::display::HeadlessPresenter presenter;   // installed until it goes
//   ... make and show windows, pump their messages ...
//   presenter.WindowPicture(hwnd).WritePng("window.png");
//
// Make it, and let it go, on the thread that owns the windows; it may be asked for
// pictures from any thread.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "platform/display/picture.h"
#include "platform/user/clipboard.h"
#include "platform/user/presenter.h"

namespace gk::display {

constexpr int kHeadlessScreenWidth = 1280;
constexpr int kHeadlessScreenHeight = 800;
constexpr int kHeadlessTaskBar = 40;
constexpr uint32_t kDesktopColour = 0x2F4F6F;

class HeadlessPresenter : public gk::user::Presenter, public gk::user::ClipboardBridge {
 public:
  // Sets the screen and installs itself; going brings back the default screen and no
  // presenter.
  HeadlessPresenter(int screenWidth = kHeadlessScreenWidth, int screenHeight = kHeadlessScreenHeight);
  ~HeadlessPresenter() override;
  HeadlessPresenter(const HeadlessPresenter&) = delete;
  HeadlessPresenter& operator=(const HeadlessPresenter&) = delete;

  // The window's pixels, the size of its window rectangle; empty when it is not shown.
  // The screen picture leaves minimised windows out.
  Picture WindowPicture(HWND hwnd) const;
  Picture ScreenPicture() const;

  bool IsShown(HWND hwnd) const;
  bool IsMinimized(HWND hwnd) const;
  RECT ShownRect(HWND hwnd) const;  // screen coordinates; empty when not shown
  gk::user::PresentedStyle ShownStyle(HWND hwnd) const;
  std::string Title(HWND hwnd) const;
  HICON Icon(HWND hwnd) const;
  HCURSOR Cursor() const;

  // The desktop's clipboard: text another program put there, and what we offered.
  void PutDesktopText(const std::string& utf8);
  std::string DesktopText() const;

  // gk::user::Presenter
  void Show(HWND hwnd, const RECT& rect, const gk::user::PresentedStyle& style) override;
  void Hide(HWND hwnd) override;
  void Place(HWND hwnd, const RECT& rect) override;
  void Raise(HWND hwnd) override;
  void SetMinimized(HWND hwnd, bool minimized) override;
  void SetTitle(HWND hwnd, const std::string& utf8) override;
  void SetIcon(HWND hwnd, HICON icon) override;
  void SetCursor(HCURSOR cursor) override;
  void ShowChanged(HWND hwnd, const gk::gdi::Surface& surface, const RECT& changed) override;
  gk::user::ClipboardBridge* Clipboard() override { return this; }

  // gk::user::ClipboardBridge
  bool TakeDesktopText(std::string* utf8) override;
  void OfferText(const std::string& utf8) override;

 private:
  struct Window {
    bool shown = false;
    bool minimized = false;
    RECT rect{};
    gk::user::PresentedStyle style{};
    std::string title;
    HICON icon = nullptr;
    Picture pixels;
  };

  mutable std::mutex mutex_;
  std::map<HWND, Window> windows_;
  HCURSOR cursor_ = nullptr;
  std::string desktopText_;
  bool desktopTextNew_ = false;
  int screenWidth_;
  int screenHeight_;
};

}  // namespace gk::display
