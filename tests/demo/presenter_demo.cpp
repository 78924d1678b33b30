// The demonstration program: the demonstration windows on the presenter GK_PRESENTER
// names (the screen's by default), every message they log written to standard output
// (or to the file named as the first argument), one line each. Ends with the main
// window, with WM_QUIT's code.
#include <cstdio>
#include <memory>
#include <string>

#include "platform/display/display.h"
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
  gk::demo::CreateDemoWindows([out](const std::string& line) {
    std::fprintf(out, "%s\n", line.c_str());
    std::fflush(out);
  });
  std::fprintf(out, "ready\n");
  std::fflush(out);
  int code = gk::display::RunMessageLoop();
  presenter.reset();
  if (out != stdout) std::fclose(out);
  return code;
}
