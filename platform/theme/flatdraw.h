// The parts of the flat look, drawn for the theme calls of platform/theme/theme.h.
#pragma once

#include "platform/base/wintypes.h"

namespace gk::theme {

enum class ThemeClass { kButton, kEdit, kComboBox, kScrollBar, kSpin, kTrackbar, kProgress, kTab, kTooltip, kMenu,
                        kWindow };

// False for a part or state the class does not have.
bool DrawFlatPart(HDC dc, ThemeClass cls, int part, int state, const RECT& r);
// The text colour of a part in a state; state -1 asks for the greyed colour.
COLORREF FlatTextColour(ThemeClass cls, int part, int state);
bool FlatPartSize(ThemeClass cls, int part, int state, SIZE* out);
RECT FlatContentMargins(ThemeClass cls, int part, int state);
bool FlatPartIsTransparent(ThemeClass cls, int part, int state);

// The colours of the flat look.
constexpr COLORREF kAccent = RGB(0, 103, 192);
constexpr COLORREF kAccentHot = RGB(0, 120, 215);
constexpr COLORREF kAccentPressed = RGB(0, 84, 153);
constexpr COLORREF kTintHot = RGB(229, 241, 251);
constexpr COLORREF kTintPressed = RGB(204, 228, 247);
constexpr COLORREF kBorder = RGB(204, 204, 204);
constexpr COLORREF kBorderStrong = RGB(118, 118, 118);
constexpr COLORREF kBorderDisabled = RGB(222, 222, 222);
constexpr COLORREF kFace = RGB(253, 253, 253);
constexpr COLORREF kFaceDisabled = RGB(245, 245, 245);
constexpr COLORREF kText = RGB(26, 26, 26);
constexpr COLORREF kTextDisabled = RGB(150, 150, 150);
constexpr COLORREF kWhite = RGB(255, 255, 255);

}  // namespace gk::theme
