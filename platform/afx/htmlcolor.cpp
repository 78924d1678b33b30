/*
 * Converts between a COLORREF and the seven-character "#RRGGBB" text, red first, one pair of
 * hexadecimal digits per channel.
 */
#include "platform/afx/htmlcolor.h"

#include <cstdlib>
#include <cstring>

CString FormatHtmlColor(COLORREF color) {
  CString text;
  // Each channel is padded to two digits, so RGB(255, 128, 0) gives "#FF8000".
  text.Format("#%02X%02X%02X", static_cast<unsigned>(GetRValue(color)),
              static_cast<unsigned>(GetGValue(color)), static_cast<unsigned>(GetBValue(color)));
  return text;
}

namespace {

// One colour channel from two characters; false unless strtol takes both.
bool ParsePair(const char* pair, unsigned* value) {
  // The copy ends after two characters; otherwise strtol would run on into the next channel.
  const char digits[3] = {pair[0], pair[1], '\0'};
  char* end = nullptr;
  const long number = std::strtol(digits, &end, 16);
  if (end != digits + 2) return false;
  *value = static_cast<unsigned>(number) & 0xFFu;
  return true;
}

}  // namespace

COLORREF ParseHtmlColor(LPCSTR text, bool* ok) {
  if (ok != nullptr) *ok = false;
  if (text == nullptr || std::strlen(text) != 7 || text[0] != '#') return 0;
  unsigned red = 0, green = 0, blue = 0;
  if (!ParsePair(text + 1, &red) || !ParsePair(text + 3, &green) || !ParsePair(text + 5, &blue)) return 0;
  // Set only after all three pairs parsed, which tells a real black from the 0 returned on
  // failure.
  if (ok != nullptr) *ok = true;
  return RGB(static_cast<BYTE>(red), static_cast<BYTE>(green), static_cast<BYTE>(blue));
}
