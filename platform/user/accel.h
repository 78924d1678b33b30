// Keyboard accelerators: a table of key combinations (platform/resources/resourceloaders.h
// loads, makes and frees tables) turned into commands.
//
// TranslateAccelerator looks at WM_KEYDOWN and WM_SYSKEYDOWN for FVIRTKEY entries (the
// virtual key with exactly the Shift, Ctrl and Alt keys the entry names held) and at
// WM_CHAR and WM_SYSCHAR for character entries (the character; FALT needs Alt held).
// The first matching entry sends WM_COMMAND (MAKEWPARAM(command, 1), 0) to `hwnd`; when
// the command is an item of the window's system menu and of no other menu it sends
// WM_SYSCOMMAND instead. When the command is a disabled item of the window's menu bar
// or system menu, nothing is sent, but the key still counts as translated. Answers
// TRUE when an entry matched (the caller then does not dispatch the message).
#pragma once

#include "platform/base/wintypes.h"
#include "platform/resources/resourceloaders.h"
#include "platform/user/message.h"

int TranslateAccelerator(HWND hwnd, HACCEL table, LPMSG msg);
inline int TranslateAcceleratorA(HWND hwnd, HACCEL table, LPMSG msg) { return TranslateAccelerator(hwnd, table, msg); }
