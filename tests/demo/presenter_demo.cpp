// The demonstration program: the demonstration windows on the presenter GK_PRESENTER
// names (the screen's by default), every message they log written to standard output
// (or to the file named as the first argument), one line each. Ends with the main
// window, with WM_QUIT's code.
#include <cstdio>
#include <memory>
#include <string>

#include "platform/display/display.h"
#include "platform/user/nonclient.h"
#include "platform/user/window.h"
#include "platform/user/windowpos.h"
#include "tests/demo/demo_windows.h"

int main(int argc, char** argv) {
  FILE* out = stdout;
  if (argc > 1 && (out = std::fopen(argv[1], "w")) == nullptr) {
    std::fprintf(stderr, "presenter_demo: cannot write %s\n", argv[1]);
    return 2;
  }
  std::string error;
  auto presenter = gk::display::OpenPresenter(&error);
  if (!presenter) {
    std::fprintf(stderr, "presenter_demo: %s\n", error.c_str());
    return 1;
  }
  gk::demo::DemoWindows demo = gk::demo::CreateDemoWindows([out](const std::string& line) {
    std::fprintf(out, "%s\n", line.c_str());
    std::fflush(out);
  });
  // Where a driver from outside finds things: the child's client origin and the close
  // button's centre, on the screen.
  RECT r;
  GetWindowRect(demo.main, &r);
  gk::user::NonClientLayout nc = gk::user::LayoutNonClient(
      static_cast<DWORD>(GetWindowLongPtr(demo.main, GWL_STYLE)), static_cast<DWORD>(GetWindowLongPtr(demo.main, GWL_EXSTYLE)),
      false, r.right - r.left, r.bottom - r.top, false, false);
  POINT child{0, 0};
  ClientToScreen(demo.child, &child);
  std::fprintf(out, "ready child=%ld,%ld close=%ld,%ld\n", static_cast<long>(child.x), static_cast<long>(child.y),
               static_cast<long>(r.left + (nc.closeBox.left + nc.closeBox.right) / 2),
               static_cast<long>(r.top + (nc.closeBox.top + nc.closeBox.bottom) / 2));
  std::fflush(out);
  int code = gk::display::RunMessageLoop();
  presenter.reset();
  if (out != stdout) std::fclose(out);
  return code;
}
