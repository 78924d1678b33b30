// Registering the standard control classes: "Button", "Static", "msctls_progress32",
// "Edit", "ScrollBar", "ListBox", "ComboBox", the up-down, trackbar, tab, tooltip and
// tree classes (one header each in platform/controls). The program calls InitCommonControls at start-up, before
// it makes dialogs from templates. Registering again does nothing; safe from any thread.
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
