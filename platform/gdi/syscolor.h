// The system colours and their brushes.
//
// The colours are the palette of the active look (platform/gdi/look.h) until
// SetSysColors changes them. GetSysColorBrush answers one stock brush per colour
// that follows later changes of that colour.
#pragma once

#include "platform/base/wintypes.h"
#include "platform/gdi/drawdefs.h"

namespace gk::gdi {
constexpr int kSysColorCount = 31;
// SetSysColors without first settling the look (what the look itself installs with).
void InstallSysColors(int count, const int* indices, const COLORREF* colours);
}  // namespace gk::gdi

DWORD GetSysColor(int index);  // 0 for an unknown index
HBRUSH GetSysColorBrush(int index);  // null for an unknown index
BOOL SetSysColors(int count, const int* indices, const COLORREF* colours);
