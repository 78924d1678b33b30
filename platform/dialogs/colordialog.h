// The colour dialog of the common dialogs: ChooseColor.
//
// A modal dialog "Цвет" with the 48 basic colours and the 16 custom colours on the
// left and, once it is open in full (CC_FULLOPEN, or the "Определить цвет >>"
// button), the colour field (hue across, saturation up), the luminance bar beside it
// with its arrow, the colour preview, the hue/saturation/luminance edits (0-239,
// 0-240, 0-240), the red/green/blue edits (0-255), an HTML edit ("#RRGGBB") and
// "Добавить в набор", which puts the colour into the selected custom box and moves
// the selection on. Every field follows every other as the colour changes; an edit
// holding a number above its range is set back to the largest value.
//
// Keyboard: Tab goes through the swatch grids, the buttons, the field, the bar and the
// edits; the arrows move inside a grid (picking the colour they land on), move the
// cross in the field and the arrow of the bar; the labels' letters reach their
// controls. The mouse picks swatches and drags in the field and the bar.
//
// On OK the colour goes to rgbResult and the custom colours back into the caller's
// array, and ChooseColor answers TRUE. Cancel, Esc and the close box answer FALSE and
// change neither. Without CC_RGBINIT the dialog starts from black. The surfaces are
// 32-bit, so every colour is solid: CC_ANYCOLOR and CC_SOLIDCOLOR change nothing.
// A null structure, a wrong lStructSize or a null lpCustColors answers FALSE without a
// dialog.
#pragma once

#include "platform/base/wintypes.h"

struct CHOOSECOLORA {
  DWORD lStructSize = 0;
  HWND hwndOwner = nullptr;
  HWND hInstance = nullptr;
  COLORREF rgbResult = 0;
  COLORREF* lpCustColors = nullptr;  // 16 colours, read and written back on OK
  DWORD Flags = 0;
  LPARAM lCustData = 0;
};
using CHOOSECOLOR = CHOOSECOLORA;
using LPCHOOSECOLORA = CHOOSECOLORA*;

constexpr DWORD CC_RGBINIT = 0x0001;
constexpr DWORD CC_FULLOPEN = 0x0002;
constexpr DWORD CC_PREVENTFULLOPEN = 0x0004;
constexpr DWORD CC_SOLIDCOLOR = 0x0080;
constexpr DWORD CC_ANYCOLOR = 0x0100;

BOOL ChooseColorA(CHOOSECOLORA* cc);
inline BOOL ChooseColor(CHOOSECOLORA* cc) { return ChooseColorA(cc); }

namespace gk::dialogs {

// Hue, luminance and saturation on the dialog's scale: hue 0-239, the others 0-240.
// A grey has hue 160 and saturation 0.
struct Hls {
  int hue = 0;
  int luminance = 0;
  int saturation = 0;
  bool operator==(const Hls&) const = default;
};
Hls HlsFromColor(COLORREF colour);
COLORREF ColorFromHls(const Hls& hls);

// The largest values of the edits.
constexpr int kHueMax = 239;
constexpr int kHlsMax = 240;

// The dialog's control ids, for tests and for callers that look inside.
enum ColorDialogId : int {
  kColorBar = 702,
  kColorHue = 703,
  kColorSaturation = 704,
  kColorLuminance = 705,
  kColorRed = 706,
  kColorGreen = 707,
  kColorBlue = 708,
  kColorPreview = 709,
  kColorField = 710,
  kColorHtml = 711,
  kColorAdd = 712,
  kColorDefine = 719,
  kColorBasicGrid = 720,
  kColorCustomGrid = 721,
};

// The 48 basic colours, row by row (8 to a row).
const COLORREF* BasicColors();
constexpr int kBasicColorCount = 48;
constexpr int kCustomColorCount = 16;
constexpr int kSwatchColumns = 8;

}  // namespace gk::dialogs
