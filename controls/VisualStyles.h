// The program's own drawing of push-button faces and combo-box drop arrows, with the
// visual styles when they are in use and with classic 3-D drawing otherwise, and the
// screen area popups keep inside.
//
// The styles come from "UxTheme.dll", loaded at run time on the first
// EnableVisualStyles(true) and kept loaded; until then, and whenever a theme cannot
// be opened (the classic look of the window system), the classic drawing is used.
// Each themed drawing opens and closes its own theme. The flag and the library are
// process-wide and safe to read from any thread; the drawing is for the interface
// thread.
//
// States (the visual-styles ids of push buttons): 1 normal, 2 hot, 3 pressed,
// 4 disabled, 5 default (focused).
#pragma once

#include "platform/base/wintypes.h"

constexpr int kButtonStateNormal = 1;
constexpr int kButtonStateHot = 2;
constexpr int kButtonStatePressed = 3;
constexpr int kButtonStateDisabled = 4;
constexpr int kButtonStateDefault = 5;

// Loads the library when it is not yet loaded; answers whether styles are in use.
bool LoadThemeLibrary();
// On: styles are used when the library is loaded or can be; off: no longer used.
void EnableVisualStyles(bool on);
bool VisualStylesInUse();

// Part `part` of the theme class list `classList` in `state` over `rect`, when styles
// are in use and the theme opens; false when the caller must draw classically.
bool DrawThemedPart(HDC dc, const char* classList, int part, int state, const RECT& rect);

// A push-button face over `rect`; themed, only the background of the button part;
// classic, the face with its two frames and, with `focus`, the focus rectangle three
// pixels inside.
void DrawButtonFace(HDC dc, int state, const RECT& rect, bool focus);
// A combo box's drop-down button over `rect`: themed, the "COMBOBOX" drop-down part;
// classic, the face and frames of DrawButtonFace and a small down arrow over a bar,
// shifted a pixel while pressed and embossed when disabled.
void DrawComboDropArrow(HDC dc, int state, const RECT& rect);

// A one-pixel frame: system colour `topLeft` along the top and left edges,
// `bottomRight` along the bottom and right ones.
void DrawFrame3d(HDC dc, const RECT& rect, int topLeft, int bottomRight);

// The area popups stay inside: the work area with one monitor, the whole virtual
// screen from (0, 0) with more.
void GetWorkArea(RECT* rect);
