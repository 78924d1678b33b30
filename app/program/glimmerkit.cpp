// The program: the application object on the presenter GK_PRESENTER names (the
// screen's by default). Ends with the main window, with status 0; 1 when there is no
// display to show it on.
#include <cstdio>
#include <string>

#include "app/MainApp.h"
#include "app/ScriptErrorDialog.h"
#include "app/StartupWizard.h"
#include "platform/display/display.h"

namespace {

CMainApp theApp;

}  // namespace

int main() {
  std::string error;
  auto presenter = gk::display::OpenPresenter(&error);
  if (!presenter) {
    std::fprintf(stderr, "glimmerkit: %s\n", error.c_str());
    return 1;
  }
  InstallScriptErrorDialog();
  InstallStartupWizard();
  const int code = AfxWinMain(nullptr, nullptr, nullptr, 1);
  presenter.reset();
  return code;
}
