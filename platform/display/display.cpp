/*
 * Picks the presenter by environment variable, with SDL as the default, and runs the calling
 * thread's message loop until it quits.
 */
#include "platform/display/display.h"

#include <cstdlib>

#include "platform/display/headlesspresenter.h"
#include "platform/display/sdlpresenter.h"
#include "platform/user/message.h"

namespace gk::display {

std::unique_ptr<gk::user::Presenter> OpenPresenter(std::string* error) {
  const char* wanted = std::getenv("GK_PRESENTER");
  const std::string name = wanted != nullptr ? wanted : "";
  if (name == "headless") return std::make_unique<HeadlessPresenter>();
  // An unknown name fails instead of falling back to SDL; unset and empty both mean SDL.
  if (!name.empty() && name != "sdl") {
    if (error != nullptr) *error = "GK_PRESENTER names no presenter (\"headless\" or \"sdl\"): " + name;
    return nullptr;
  }
  std::string why;
  auto presenter = SdlPresenter::Open(&why);
  if (!presenter && error != nullptr)
    *error = "Glimmerkit needs a graphical display (X11, or Wayland with XWayland): " + why;
  return presenter;
}

int RunMessageLoop() {
  MSG msg;
  for (;;) {
    BOOL got = GetMessage(&msg, nullptr, 0, 0);
    if (got == 0) return static_cast<int>(msg.wParam);
    // GetMessage answers -1 on an error, and msg then holds nothing fit to dispatch.
    if (got < 0) return -1;
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
}

}  // namespace gk::display
