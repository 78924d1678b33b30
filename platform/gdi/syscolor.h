// The system colours and their brushes.
//
// The colours start as the classic palette; the look of the window system installs
// its own with SetSysColors. GetSysColorBrush answers one stock brush per colour
// that follows later changes of that colour.
#pragma once

#include "platform/base/wintypes.h"
#include "platform/gdi/drawdefs.h"

namespace gk::gdi {
constexpr int kSysColorCount = 31;
}  // namespace gk::gdi

DWORD GetSysColor(int index);  // 0 for an unknown index
HBRUSH GetSysColorBrush(int index);  // null for an unknown index
BOOL SetSysColors(int count, const int* indices, const COLORREF* colours);
