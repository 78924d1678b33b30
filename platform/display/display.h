// Starting the program's presenter and running its message loop.
//
//   std::string error;
//   auto presenter = gk::display::OpenPresenter(&error);
//   if (!presenter) { std::fprintf(stderr, "%s\n", error.c_str()); return 1; }
//   ... make the main window ...
//   return gk::display::RunMessageLoop();
#pragma once

#include <memory>
#include <string>

#include "platform/user/presenter.h"

namespace gk::display {

// The presenter GK_PRESENTER names: "headless" (no screen) or "sdl" (the default), made
// and installed. Null with *error set (naming DISPLAY and WAYLAND_DISPLAY) when there is
// no display to show windows on.
std::unique_ptr<gk::user::Presenter> OpenPresenter(std::string* error);

// Takes and dispatches the calling thread's messages until WM_QUIT; answers its code.
int RunMessageLoop();

}  // namespace gk::display
