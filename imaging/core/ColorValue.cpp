/*
 * Keeps a colour in two forms, channels and palette index, each with a flag that tells whether it
 * holds, and translates between them when a caller reads. Colour setters end in SetRgba and index
 * setters in SetIndexAlpha, so those two decide the flags. Colour reads end in the int form of
 * GetRgba, index reads in the int form of GetIndexAlpha, and grey reads take the channels
 * directly. ColorToPixel fills one pixel through these reads; the matching methods compare stored
 * channels and use no palette. A new value knows neither form, so it needs a colour or an index
 * before a read can succeed.
 */
#include "imaging/core/ColorValue.h"

#include <cstdlib>

#include "imaging/core/ColorPalette.h"
#include "imaging/core/PixelFormat.h"

// While a constructor runs, the virtual call reaches this class's SetRgba, even when the object
// being built is of a derived class that overrides it.
CColorValue::CColorValue(COLORREF color, int paletteCount, const RGBQUAD* palette) {
  SetRgba(GetRValue(color), GetGValue(color), GetBValue(color), 255, paletteCount, palette);
}

CColorValue::CColorValue(int red, int green, int blue, int alpha, int paletteCount, const RGBQUAD* palette) {
  SetRgba(red, green, blue, alpha, paletteCount, palette);
}

// The short setters pass no palette to SetRgba, so a value that knew its index no longer does
// afterwards.
void CColorValue::SetFromBgr(const BYTE* bgr) { SetRgba(bgr[2], bgr[1], bgr[0], 255); }
void CColorValue::SetColorRef(COLORREF color) { SetRgba(GetRValue(color), GetGValue(color), GetBValue(color), 255); }
void CColorValue::SetRgb(int red, int green, int blue) { SetRgba(red, green, blue, 255); }
void CColorValue::SetFromBgra(const BYTE* bgra) { SetRgba(bgra[2], bgra[1], bgra[0], bgra[3]); }

void CColorValue::SetColorRefAlpha(DWORD color) {
  // The top byte is the alpha: 0x80FF0000 gives red 0, green 0, blue 255 and alpha 128.
  SetRgba(GetRValue(color), GetGValue(color), GetBValue(color), (color >> 24) & 0xFF);
}

void CColorValue::SetRgba(int red, int green, int blue, int alpha, int paletteCount, const RGBQUAD* palette) {
  if (palette != nullptr && paletteCount > 0) {
    m_index = FindNearestColorExhaustive(red, green, blue, palette, paletteCount, 4);
    // Reading the channels back from the chosen entry keeps colour and index in agreement; the
    // requested colour is not kept. With only black and white entries, (200, 200, 200) becomes
    // (255, 255, 255).
    m_red = palette[m_index].rgbRed;
    m_green = palette[m_index].rgbGreen;
    m_blue = palette[m_index].rgbBlue;
    m_indexKnown = true;
  } else {
    // Values outside a byte wrap instead of being clamped: 256 becomes 0 and -1 becomes 255.
    // m_index keeps its old number here, so only the flag tells that it no longer applies.
    m_red = red & 0xFF;
    m_green = green & 0xFF;
    m_blue = blue & 0xFF;
    m_indexKnown = false;
  }
  m_alpha = alpha & 0xFF;
  m_colorKnown = true;
}

void CColorValue::SetIndex(int index, int paletteCount, const RGBQUAD* palette) {
  SetIndexAlpha(index, 255, paletteCount, palette);
}

void CColorValue::SetIndexAlpha(int index, int alpha, int paletteCount, const RGBQUAD* palette) {
  m_index = index;
  m_indexKnown = true;
  // Cleared before the lookup, so that without a palette, or with an index outside it, the value
  // knows its index only. The old channels stay in place but no longer count as known.
  m_colorKnown = false;
  if (palette != nullptr && paletteCount > 0 && index >= 0 && index < paletteCount) {
    m_red = palette[index].rgbRed;
    m_green = palette[index].rgbGreen;
    m_blue = palette[index].rgbBlue;
    m_colorKnown = true;
  }
  m_alpha = alpha & 0xFF;
}

void CColorValue::SetGreyFromByte(const BYTE* grey) { SetRgba(grey[0], grey[0], grey[0], 255); }
void CColorValue::SetGrey(int grey) { SetRgba(grey, grey, grey, 255); }
void CColorValue::SetGreyAlphaFromBytes(const BYTE* greyAlpha) {
  SetRgba(greyAlpha[0], greyAlpha[0], greyAlpha[0], greyAlpha[1]);
}
void CColorValue::SetGreyAlpha(int grey, int alpha) { SetRgba(grey, grey, grey, alpha); }
// Touches neither flag: a new value given only an alpha still fails its colour and index reads.
void CColorValue::SetAlpha(int alpha) { m_alpha = alpha & 0xFF; }

// Unlike the assignment operator, this leaves the compare mode of the receiving value as it was.
void CColorValue::Assign(const CColorValue& other) {
  m_colorKnown = other.m_colorKnown;
  m_indexKnown = other.m_indexKnown;
  m_red = other.m_red;
  m_green = other.m_green;
  m_blue = other.m_blue;
  m_alpha = other.m_alpha;
  m_index = other.m_index;
}

CErrorResult CColorValue::GetRgba(int* red, int* green, int* blue, int* alpha, int paletteCount,
                                  const RGBQUAD* palette) const {
  int r, g, b;
  if (palette != nullptr && paletteCount > 0) {
    int index;
    // A known colour goes before a known index, because the index may belong to another palette
    // than the one passed here. A value with only an index uses it directly, provided that it lies
    // inside this palette.
    if (m_colorKnown) {
      index = FindNearestColorExhaustive(m_red, m_green, m_blue, palette, paletteCount, 4);
    } else if (m_indexKnown && m_index >= 0 && m_index < paletteCount) {
      index = m_index;
    } else {
      return CErrorResult(ME_BAD_ARGUMENT);
    }
    r = palette[index].rgbRed;
    g = palette[index].rgbGreen;
    b = palette[index].rgbBlue;
  } else if (m_colorKnown) {
    r = m_red;
    g = m_green;
    b = m_blue;
  } else {
    return CErrorResult(ME_BAD_ARGUMENT);
  }
  // The outputs are written only once the read has succeeded, so on failure the caller's variables
  // keep their contents.
  if (red != nullptr) *red = r;
  if (green != nullptr) *green = g;
  if (blue != nullptr) *blue = b;
  if (alpha != nullptr) *alpha = m_alpha;
  return CErrorResult();
}

CErrorResult CColorValue::GetRgba(BYTE* red, BYTE* green, BYTE* blue, BYTE* alpha, int paletteCount,
                                  const RGBQUAD* palette) const {
  int r, g, b, a;
  // Reading into local ints first lets the null checks below apply to each byte output separately.
  // The casts lose nothing, since the stored channels and alpha lie in 0 to 255.
  CErrorResult result = GetRgba(&r, &g, &b, &a, paletteCount, palette);
  if (result != 0) return result;
  if (red != nullptr) *red = static_cast<BYTE>(r);
  if (green != nullptr) *green = static_cast<BYTE>(g);
  if (blue != nullptr) *blue = static_cast<BYTE>(b);
  if (alpha != nullptr) *alpha = static_cast<BYTE>(a);
  return result;
}

namespace {

// One of red, green, blue, alpha (0 to 3) through GetRgba, -1 when it fails.
int ChannelOf(const CColorValue& color, int channel, int paletteCount, const RGBQUAD* palette) {
  int rgba[4];
  // All four channels are read even though one is wanted, so alpha too comes back as -1 when the
  // colour cannot be determined.
  if (color.GetRgba(&rgba[0], &rgba[1], &rgba[2], &rgba[3], paletteCount, palette) != 0) return -1;
  return rgba[channel];
}

}  // namespace

int CColorValue::GetRed(int paletteCount, const RGBQUAD* palette) const {
  return ChannelOf(*this, 0, paletteCount, palette);
}
int CColorValue::GetGreen(int paletteCount, const RGBQUAD* palette) const {
  return ChannelOf(*this, 1, paletteCount, palette);
}
int CColorValue::GetBlue(int paletteCount, const RGBQUAD* palette) const {
  return ChannelOf(*this, 2, paletteCount, palette);
}
int CColorValue::GetAlpha(int paletteCount, const RGBQUAD* palette) const {
  return ChannelOf(*this, 3, paletteCount, palette);
}

CErrorResult CColorValue::GetColorRef(COLORREF* color) const {
  int r, g, b;
  CErrorResult result = GetRgb(&r, &g, &b);
  if (result != 0) return result;
  // The top byte stays 0, so the alpha is lost here; GetColorRefAlpha keeps it.
  if (color != nullptr) *color = static_cast<COLORREF>(r) | static_cast<COLORREF>(g) << 8 | static_cast<COLORREF>(b) << 16;
  return result;
}

CErrorResult CColorValue::GetRgb(BYTE* red, BYTE* green, BYTE* blue) const {
  return GetRgba(red, green, blue, static_cast<BYTE*>(nullptr));
}

CErrorResult CColorValue::GetRgb(int* red, int* green, int* blue) const {
  return GetRgba(red, green, blue, static_cast<int*>(nullptr));
}

CErrorResult CColorValue::GetColorRefAlpha(DWORD* color) const {
  int r, g, b, a;
  CErrorResult result = GetRgba(&r, &g, &b, &a);
  if (result != 0) return result;
  // Each channel is widened to DWORD before the shift, because an int alpha of 128 or more shifted
  // left by 24 would not fit a signed 32-bit int.
  if (color != nullptr)
    *color = static_cast<DWORD>(r) | static_cast<DWORD>(g) << 8 | static_cast<DWORD>(b) << 16 |
             static_cast<DWORD>(a) << 24;
  return CErrorResult();
}

namespace {

// Blue, green, red and, when `withAlpha`, alpha of a known colour in DIB byte order.
CErrorResult WriteDibBytes(const CColorValue& color, BYTE* pixel, bool withAlpha) {
  int r, g, b, a;
  CErrorResult result = color.GetRgba(&r, &g, &b, &a);
  if (result != 0) return result;
  pixel[0] = static_cast<BYTE>(b);
  pixel[1] = static_cast<BYTE>(g);
  pixel[2] = static_cast<BYTE>(r);
  // The buffer needs 3 bytes without alpha and 4 with it; without alpha the fourth byte is not
  // touched.
  if (withAlpha) pixel[3] = static_cast<BYTE>(a);
  return CErrorResult();
}

}  // namespace

CErrorResult CColorValue::GetBgr(BYTE* pixel) const { return WriteDibBytes(*this, pixel, false); }

CErrorResult CColorValue::GetBgra(BYTE* pixel) const { return WriteDibBytes(*this, pixel, true); }

CErrorResult CColorValue::GetIndexAlpha(int* index, int* alpha, int paletteCount, const RGBQUAD* palette) const {
  int found;
  if (palette == nullptr || paletteCount <= 0 || !m_colorKnown) {
    if (!m_indexKnown) return CErrorResult(ME_BAD_ARGUMENT);
    // Returned as stored, without a range check, even when a palette is given but the colour is
    // unknown.
    found = m_index;
  } else if (m_indexKnown && m_index >= 0 && m_index < paletteCount && palette[m_index].rgbRed == m_red &&
             palette[m_index].rgbGreen == m_green && palette[m_index].rgbBlue == m_blue) {
    // Keeping an index whose entry still has this colour preserves the choice among duplicates: if
    // entries 3 and 7 are both black, a value set to 7 stays 7, where the search would return 3.
    found = m_index;
  } else {
    found = FindNearestColorExhaustive(m_red, m_green, m_blue, palette, paletteCount, 4);
  }
  if (index != nullptr) *index = found;
  if (alpha != nullptr) *alpha = m_alpha;
  return CErrorResult();
}

CErrorResult CColorValue::GetIndex(BYTE* index, int paletteCount, const RGBQUAD* palette) const {
  return GetIndexAlpha(index, nullptr, paletteCount, palette);
}

CErrorResult CColorValue::GetIndexAlpha(BYTE* index, BYTE* alpha, int paletteCount, const RGBQUAD* palette) const {
  int i, a;
  CErrorResult result = GetIndexAlpha(&i, &a, paletteCount, palette);
  if (result != 0) return result;
  if (index != nullptr) *index = static_cast<BYTE>(i);
  if (alpha != nullptr) *alpha = static_cast<BYTE>(a);
  return result;
}

CErrorResult CColorValue::GetGreyAlpha(int* grey, int* alpha) const {
  if (!m_colorKnown) return CErrorResult(ME_BAD_ARGUMENT);
  // The weights add up to 256, so the shift brings white back to exactly 255 and leaves a grey
  // unchanged. Pure red gives 77 * 255 >> 8 = 76.
  if (grey != nullptr) *grey = (77 * m_red + 151 * m_green + 28 * m_blue) >> 8;
  if (alpha != nullptr) *alpha = m_alpha;
  return CErrorResult();
}

CErrorResult CColorValue::GetGreyAlpha(BYTE* grey, BYTE* alpha) const {
  int g, a;
  CErrorResult result = GetGreyAlpha(&g, &a);
  if (result != 0) return result;
  if (grey != nullptr) *grey = static_cast<BYTE>(g);
  if (alpha != nullptr) *alpha = static_cast<BYTE>(a);
  return result;
}

CErrorResult CColorValue::GetGreyAlpha(BYTE* pixel) const { return GetGreyAlpha(pixel, pixel + 1); }
CErrorResult CColorValue::GetGrey(BYTE* grey) const { return GetGreyAlpha(grey, static_cast<BYTE*>(nullptr)); }
CErrorResult CColorValue::GetGrey(int* grey) const { return GetGreyAlpha(grey, static_cast<int*>(nullptr)); }

// ---------------------------------------------------------------------------
// Matching.

namespace {

// Top of the tolerance scale. ChannelTolerance maps it to 255 and truncates in between, so a
// tolerance of 10 gives 2550 / 200 = 12 channel units.
constexpr int kMaxTolerance = 200;

// The tolerance in channel units.
int ChannelTolerance(int tolerance) { return tolerance * 255 / kMaxTolerance; }

int HueOf(int red, int green, int blue) {
  BYTE hue, saturation, lightness;
  RgbToHsl(static_cast<BYTE>(red), static_cast<BYTE>(green), static_cast<BYTE>(blue), &hue, &saturation,
           &lightness);
  return hue;
}

int SaturationOf(int red, int green, int blue) {
  BYTE hue, saturation, lightness;
  RgbToHsl(static_cast<BYTE>(red), static_cast<BYTE>(green), static_cast<BYTE>(blue), &hue, &saturation,
           &lightness);
  return saturation;
}

}  // namespace

// Looks at neither the known flags nor the transparency rules; Matches and MatchesStored settle
// those in their own ways before calling it.
bool CColorValue::CompareBy(int mode, int tolerance, const CColorValue& other) const {
  const int t = ChannelTolerance(tolerance);
  switch (mode) {
    case kCompareAlways:
      return true;
    case kCompareRgb:
      return std::abs(other.m_blue - m_blue) <= t && std::abs(other.m_green - m_green) <= t &&
             std::abs(other.m_red - m_red) <= t;
    case kCompareHueSaturation: {
      // The hue circle has 240 steps: take the shorter way round.
      int difference = HueOf(other.m_red, other.m_green, other.m_blue) - HueOf(m_red, m_green, m_blue);
      // Hues 235 and 5 differ by 230, which becomes -10, the distance across the end of the
      // circle.
      if (difference > 120) difference -= 240;
      if (difference < -120) difference += 240;
      if (std::abs(difference) > tolerance * 120 / kMaxTolerance) return false;
      return std::abs(SaturationOf(other.m_red, other.m_green, other.m_blue) - SaturationOf(m_red, m_green, m_blue)) <=
             t;
    }
    case kCompareLuminance: {
      const int mine = 30 * m_red + 59 * m_green + 11 * m_blue;
      const int theirs = 30 * other.m_red + 59 * other.m_green + 11 * other.m_blue;
      // The weights add up to 100, so luminances run from 0 to 25500 and the limit is scaled
      // alike: a tolerance of 10 allows 1275, or 12.75 grey levels.
      return std::abs(theirs - mine) <= tolerance * 255 / 2;
    }
    case kCompareOpaque:
      return m_alpha > 0;
    case kCompareAlpha:
      return std::abs(other.m_alpha - m_alpha) <= t;
    case kCompareHue: {
      const int difference = HueOf(other.m_red, other.m_green, other.m_blue) - HueOf(m_red, m_green, m_blue);
      // Here the end of the hue circle counts as a real gap: hues 235 and 5 are 230 apart.
      return difference >= -t && difference <= t;
    }
    default:
      return false;
  }
}

bool CColorValue::Matches(int mode, int tolerance, const CColorValue& other) const {
  // Tested before the known flags, so a full tolerance matches even values without a colour. Mode
  // 4 is exempt because its answer depends on alpha, not on the tolerance.
  if ((tolerance >= kMaxTolerance && mode != kCompareOpaque) || mode == kCompareAlways) return true;
  if (!m_colorKnown || !other.m_colorKnown) return false;
  if (m_alpha == 0 && other.m_alpha == 0) return true;
  // Past this line both alphas are non-zero unless the mode compares alphas, so colours hidden by
  // full transparency never decide the result.
  if ((m_alpha == 0 || other.m_alpha == 0) && mode != kCompareAlpha) return false;
  return CompareBy(mode, tolerance, other);
}

void CColorValue::SetCompareMode(int mode) {
  if (mode >= kCompareAlways && mode <= kCompareHue) m_compareMode = mode;
}

bool CColorValue::MatchesStored(int mode, int tolerance, const CColorValue& other) const {
  if ((tolerance >= kMaxTolerance && mode != kCompareOpaque) || mode == kCompareAlways) return true;
  if (m_alpha == 0 && other.m_alpha == 0) return true;
  // The mode passed in only opens the gate; the stored mode makes the comparison. A stored mode of
  // 0 therefore matches any pair that gets this far.
  if (mode == kCompareAlpha || (m_alpha != 0 && other.m_alpha != 0)) return CompareBy(m_compareMode, tolerance, other);
  return false;
}

CErrorResult ColorToPixel(const CColorValue& color, int format, const RGBQUAD* palette, int paletteCount,
                          BYTE* pixel) {
  int a = 255, b = 0;
  CErrorResult result;
  switch (format) {
    case PF_GREY8:
    case PF_GREY_ALPHA:
      result = color.GetGreyAlpha(&b, &a);
      if (result != 0) return result;
      pixel[0] = static_cast<BYTE>(b);
      if (format == PF_GREY_ALPHA) pixel[1] = static_cast<BYTE>(a);
      return result;
    case PF_RGB24:
      return color.GetBgr(pixel);
    case PF_ARGB32:
      return color.GetBgra(pixel);
    case PF_PARGB32:
      result = color.GetBgra(pixel);
      if (result != 0) return result;
      // The alpha sits in byte 3, outside the loop, so it stays intact while the colours are
      // scaled. Colour 200 with alpha 128 gives 25600 / 255 = 100.
      for (int i = 0; i < 3; ++i) pixel[i] = static_cast<BYTE>(pixel[i] * pixel[3] / 255);
      return result;
    case PF_INDEX1:
    case PF_INDEX4:
    case PF_INDEX8:
    case PF_INDEX_ALPHA:
      result = color.GetIndexAlpha(&b, &a, paletteCount, palette);
      if (result != 0) return result;
      // One bit can only tell entry 0 from the rest, so any other index becomes 1. Four bits keep
      // the low nibble, which turns index 18 into 2.
      pixel[0] = static_cast<BYTE>(format == PF_INDEX1 ? (b != 0 ? 1 : 0) : format == PF_INDEX4 ? (b & 0xF) : b);
      if (format == PF_INDEX_ALPHA) pixel[1] = static_cast<BYTE>(a);
      return result;
    default:
      return CErrorResult(ME_WRONG_STATE);
  }
}
