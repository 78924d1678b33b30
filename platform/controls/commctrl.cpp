#include "platform/controls/commctrl.h"

#include "platform/controls/button.h"
#include "platform/controls/progress.h"
#include "platform/controls/static.h"

void InitCommonControls() {
  gk::controls::RegisterButtonClass();
  gk::controls::RegisterStaticClass();
  gk::controls::RegisterProgressClass();
}

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init) {
  if (!init) return FALSE;
  InitCommonControls();
  return TRUE;
}
