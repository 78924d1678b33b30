// The presenter of a real display, on SDL2 (X11; on Wayland through XWayland, so that
// popups can be placed at their screen positions).
//
// One display thread owns SDL: it makes one borderless SDL window per shown top-level
// window at its screen position, copies the pixels painting shows into it, and turns
// the desktop's events into the window system's input (platform/user/input.h) and
// requests (platform/user/presenter.h), posted to the thread that owns the window. The
// window threads only hand it work, so a busy window never holds up the others.
//   - captioned windows are decorated by us; an SDL hit test on our frame's hit codes
//     lets the desktop move them by the caption and size them by a sizing frame;
//   - popups (WS_POPUP without a caption: menus, drop-down lists, tooltips) are
//     borderless and placed by us; they, owned windows and tool windows stay off the
//     task bar; WS_EX_TOPMOST windows stay on top;
//   - the monitors and their work areas go to gk::user::SetScreen, again when they change;
//   - on a high-density display every pixel is shown as a whole number of screen pixels
//     (GK_SCALE, else the display's dots per inch over 96, rounded down);
//   - the desktop's clipboard is the window system's clipboard bridge.
#pragma once

#include <memory>
#include <string>

#include "platform/user/clipboard.h"
#include "platform/user/presenter.h"

namespace gk::display {

class SdlPresenter : public gk::user::Presenter, public gk::user::ClipboardBridge {
 public:
  // Starts the display thread and installs the presenter; null with *error set when no
  // display can be opened.
  static std::unique_ptr<SdlPresenter> Open(std::string* error);
  // Uninstalls the presenter, closes every screen window and ends the display thread.
  ~SdlPresenter() override;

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

  bool TakeDesktopText(std::string* utf8) override;
  void OfferText(const std::string& utf8) override;

  class Impl;

 private:
  SdlPresenter();
  std::unique_ptr<Impl> impl_;
};

}  // namespace gk::display
