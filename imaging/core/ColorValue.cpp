#include "imaging/core/ColorValue.h"

#include "imaging/core/ColorPalette.h"
#include "imaging/core/PixelFormat.h"

CColorValue::CColorValue(COLORREF color, int paletteCount, const RGBQUAD* palette) {
  SetRgba(GetRValue(color), GetGValue(color), GetBValue(color), 255, paletteCount, palette);
}

CColorValue::CColorValue(int red, int green, int blue, int alpha, int paletteCount, const RGBQUAD* palette) {
  SetRgba(red, green, blue, alpha, paletteCount, palette);
}

void CColorValue::SetFromBgr(const BYTE* bgr) { SetRgba(bgr[2], bgr[1], bgr[0], 255); }
void CColorValue::SetColorRef(COLORREF color) { SetRgba(GetRValue(color), GetGValue(color), GetBValue(color), 255); }
void CColorValue::SetRgb(int red, int green, int blue) { SetRgba(red, green, blue, 255); }
void CColorValue::SetFromBgra(const BYTE* bgra) { SetRgba(bgra[2], bgra[1], bgra[0], bgra[3]); }

void CColorValue::SetColorRefAlpha(DWORD color) {
  SetRgba(GetRValue(color), GetGValue(color), GetBValue(color), (color >> 24) & 0xFF);
}

void CColorValue::SetRgba(int red, int green, int blue, int alpha, int paletteCount, const RGBQUAD* palette) {
  if (palette != nullptr && paletteCount > 0) {
    m_index = FindNearestColorExhaustive(red, green, blue, palette, paletteCount, 4);
    m_red = palette[m_index].rgbRed;
    m_green = palette[m_index].rgbGreen;
    m_blue = palette[m_index].rgbBlue;
    m_indexKnown = true;
  } else {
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
  m_colorKnown = false;
  if (palette != nullptr && paletteCount > 0 && index >= 0 && index < paletteCount) {
    m_red = palette[index].rgbRed;
    m_green = palette[index].rgbGreen;
    m_blue = palette[index].rgbBlue;
    m_colorKnown = true;
  }
  m_alpha = alpha & 0xFF;
}

void CColorValue::SetGrey(int grey) { SetRgba(grey, grey, grey, 255); }
void CColorValue::SetGreyAlpha(int grey, int alpha) { SetRgba(grey, grey, grey, alpha); }
void CColorValue::SetAlpha(int alpha) { m_alpha = alpha & 0xFF; }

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
  if (red != nullptr) *red = r;
  if (green != nullptr) *green = g;
  if (blue != nullptr) *blue = b;
  if (alpha != nullptr) *alpha = m_alpha;
  return CErrorResult();
}

CErrorResult CColorValue::GetColorRefAlpha(DWORD* color) const {
  int r, g, b, a;
  CErrorResult result = GetRgba(&r, &g, &b, &a);
  if (result != 0) return result;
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
    found = m_index;
  } else if (m_indexKnown && m_index >= 0 && m_index < paletteCount && palette[m_index].rgbRed == m_red &&
             palette[m_index].rgbGreen == m_green && palette[m_index].rgbBlue == m_blue) {
    found = m_index;
  } else {
    found = FindNearestColorExhaustive(m_red, m_green, m_blue, palette, paletteCount, 4);
  }
  if (index != nullptr) *index = found;
  if (alpha != nullptr) *alpha = m_alpha;
  return CErrorResult();
}

CErrorResult CColorValue::GetGreyAlpha(int* grey, int* alpha) const {
  if (!m_colorKnown) return CErrorResult(ME_BAD_ARGUMENT);
  if (grey != nullptr) *grey = (77 * m_red + 151 * m_green + 28 * m_blue) >> 8;
  if (alpha != nullptr) *alpha = m_alpha;
  return CErrorResult();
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
      for (int i = 0; i < 3; ++i) pixel[i] = static_cast<BYTE>(pixel[i] * pixel[3] / 255);
      return result;
    case PF_INDEX1:
    case PF_INDEX4:
    case PF_INDEX8:
    case PF_INDEX_ALPHA:
      result = color.GetIndexAlpha(&b, &a, paletteCount, palette);
      if (result != 0) return result;
      pixel[0] = static_cast<BYTE>(format == PF_INDEX1 ? (b != 0 ? 1 : 0) : format == PF_INDEX4 ? (b & 0xF) : b);
      if (format == PF_INDEX_ALPHA) pixel[1] = static_cast<BYTE>(a);
      return result;
    default:
      return CErrorResult(ME_WRONG_STATE);
  }
}
