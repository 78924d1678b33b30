// Registering the standard control classes: "Button", "Static" and
// "msctls_progress32" (platform/controls/button.h, static.h, progress.h). The program
// calls InitCommonControls at start-up; dialogs made from templates call it before
// they create their controls. Registering again does nothing; safe from any thread.
#pragma once

#include "platform/base/wintypes.h"

struct INITCOMMONCONTROLSEX {
  DWORD dwSize;
  DWORD dwICC;
};
using LPINITCOMMONCONTROLSEX = INITCOMMONCONTROLSEX*;

constexpr DWORD ICC_PROGRESS_CLASS = 0x00000020;
constexpr DWORD ICC_STANDARD_CLASSES = 0x00004000;
constexpr DWORD ICC_WIN95_CLASSES = 0x000000FF;

void InitCommonControls();
// Every class is registered, whatever dwICC asks for; FALSE for a null argument.
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init);
