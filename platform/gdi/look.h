// The look of the window system: the flat light look (the default, drawn through the
// visual styles of platform/theme) or the classic look (3-D edges and the classic
// palette, with the visual styles off).
//
// The look is chosen once, at first use (LookFromSettings): GK_CLASSIC_LOOK in the
// environment decides when it is set ("1" classic, anything else flat); otherwise a
// non-zero REG_DWORD "ClassicLook" under HKEY_CURRENT_USER\Software\Glimmerkit gives
// the classic look. SetActiveLook switches at run time (a settings page, tests);
// each look installs its own system colours (SetSysColors), so GetSysColor always
// answers the palette of the active look. Safe from any thread.
#pragma once

#include "platform/base/wintypes.h"

namespace gk::gdi {

enum class Look { kFlat, kClassic };

Look ActiveLook();
Look LookFromSettings();
void SetActiveLook(Look look);

// The palette of a look: kSysColorCount colours in COLOR_* order.
const COLORREF* LookPalette(Look look);

// The one accent colour of the flat look (COLOR_HIGHLIGHT there).
constexpr COLORREF kFlatAccent = RGB(0, 103, 192);

}  // namespace gk::gdi
