/*
 * Makes the standard control classes known to the window system by calling one registration
 * function per control. The Ex entry point only adds a null check before the same sequence, so
 * both leave the same classes behind.
 */
#include "platform/controls/commctrl.h"

#include "platform/controls/button.h"
#include "platform/controls/combobox.h"
#include "platform/controls/edit.h"
#include "platform/controls/listbox.h"
#include "platform/controls/progress.h"
#include "platform/controls/scrollbar.h"
#include "platform/controls/static.h"
#include "platform/controls/tab.h"
#include "platform/controls/tooltip.h"
#include "platform/controls/trackbar.h"
#include "platform/controls/tree.h"
#include "platform/controls/updown.h"

void InitCommonControls() {
  gk::controls::RegisterButtonClass();
  gk::controls::RegisterStaticClass();
  gk::controls::RegisterProgressClass();
  gk::controls::RegisterEditClass();
  gk::controls::RegisterScrollBarClass();
  gk::controls::RegisterUpDownClass();
  gk::controls::RegisterTrackbarClass();
  gk::controls::RegisterTabClass();
  gk::controls::RegisterTooltipClass();
  gk::controls::RegisterTreeClass();
  gk::controls::RegisterListBoxClass();
  gk::controls::RegisterComboBoxClass();
}

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init) {
  // Neither field of the structure is read, so a wrong dwSize is not refused.
  if (!init) return FALSE;
  InitCommonControls();
  return TRUE;
}
