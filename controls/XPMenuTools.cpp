/*
 * Derives lighter, darker and duller shades of a colour and wraps GDI selections in scoped
 * objects. AdjustColor goes through RgbToHls, shifts the lightness and saturation bytes and
 * returns through HlsToRgb. The scoped classes select in the constructor and put the old object
 * back in the destructor, so objects on one context must be destroyed in the reverse order of
 * their creation.
 */
#include "controls/XPMenuTools.h"

#include <algorithm>
#include <cmath>

#include "platform/gdi/bitmap.h"
#include "platform/gdi/blit.h"
#include "platform/gdi/clip.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/dcstate.h"
#include "platform/gdi/font.h"
#include "platform/gdi/gdiobject.h"
#include "platform/gdi/penbrush.h"

namespace {

// Clamps before the cast, as an out-of-range value would be undefined; the cast drops the
// fraction, so HlsToRgb rounds first.
BYTE Scaled(double v) { return static_cast<BYTE>(std::clamp(v, 0.0, 255.0)); }

// One colour channel at hue x in degrees: rising to 60, m2 up to 180, falling to 240, then m1. For
// red, hue 0, the three calls use 120, 0 and -120 (wrapped to 240), giving m2, m1, m1.
double Channel(double m1, double m2, double x) {
  while (x < 0) x += 360;
  while (x >= 360) x -= 360;
  if (x < 60) return m1 + (m2 - m1) * x / 60;
  if (x < 180) return m2;
  if (x < 240) return m1 + (m2 - m1) * (240 - x) / 60;
  return m1;
}

// With 200, +20 gives 200 + 55 * 20 / 100 = 211, and -18 gives 200 * 82 / 100 = 164.
BYTE Toward(BYTE v, int percent) {
  if (percent > 0) return static_cast<BYTE>(v + (255 - v) * std::min(percent, 100) / 100);
  if (percent < 0) return static_cast<BYTE>(v * (100 + std::max(percent, -100)) / 100);
  return v;
}

}  // namespace

// A grey has hue and saturation 0. Pure red comes out at 360 degrees, stored as 255, which Channel
// wraps back to 0.
DWORD RgbToHls(COLORREF colour) {
  const int r = GetRValue(colour), g = GetGValue(colour), b = GetBValue(colour);
  const int max = std::max({r, g, b}), min = std::min({r, g, b});
  const double l = (max + min) / 510.0;
  double s = 0, h = 0;
  if (max != min) {
    const double span = max - min;
    s = l <= 0.5 ? span / (max + min) : span / (510.0 - max - min);
    const double rc = (max - r) / span, gc = (max - g) / span, bc = (max - b) / span;
    if (b == max) h = 60 * (4 + gc - rc);
    else if (g == max) h = 60 * (2 + rc - bc);
    else h = 60 * (6 + bc - gc);
    if (h > 360) h -= 360;
  }
  return static_cast<DWORD>(Scaled(h * 255 / 360)) | (static_cast<DWORD>(Scaled(l * 255)) << 8) |
         (static_cast<DWORD>(Scaled(s * 255)) << 16);
}

COLORREF HlsToRgb(DWORD hls) {
  const double h = (hls & 0xFF) * 360.0 / 255, l = ((hls >> 8) & 0xFF) / 255.0, s = ((hls >> 16) & 0xFF) / 255.0;
  if (s == 0) {
    const BYTE v = Scaled(std::round(l * 255));
    return RGB(v, v, v);
  }
  const double m2 = l > 0.5 ? l + s - l * s : l * (1 + s), m1 = 2 * l - m2;
  auto byte = [&](double x) { return Scaled(std::round(Channel(m1, m2, x) * 255)); };
  return RGB(byte(h + 120), byte(h), byte(h - 120));
}

// A grey has hue 0, so raising its saturation would tint it red.
COLORREF AdjustColor(COLORREF colour, int lightnessPercent, int saturationPercent) {
  const DWORD hls = RgbToHls(colour);
  const BYTE l = Toward(static_cast<BYTE>(hls >> 8), lightnessPercent);
  const BYTE s = Toward(static_cast<BYTE>(hls >> 16), saturationPercent);
  return HlsToRgb((hls & 0xFF) | (static_cast<DWORD>(l) << 8) | (static_cast<DWORD>(s) << 16));
}

CBufferDC::CBufferDC(HDC dc, const RECT& rect) : m_target(dc), m_rect(rect) {
  if (m_rect.right <= m_rect.left || m_rect.bottom <= m_rect.top) GetClipBox(dc, &m_rect);
  const int width = std::max<int>(1, m_rect.right - m_rect.left), height = std::max<int>(1, m_rect.bottom - m_rect.top);
  m_memory = CreateCompatibleDC(dc);
  // Made from dc, not m_memory: a new memory context holds a monochrome bitmap, and a compatible
  // one would be monochrome too.
  m_bitmap = CreateCompatibleBitmap(dc, width, height);
  m_oldBitmap = SelectObject(m_memory, m_bitmap);
  SetWindowOrgEx(m_memory, m_rect.left, m_rect.top, nullptr);
  BitBlt(m_memory, m_rect.left, m_rect.top, width, height, dc, m_rect.left, m_rect.top, SRCCOPY);
}

// The copy needs the bitmap still selected, and GDI does not delete a bitmap while it is selected.
CBufferDC::~CBufferDC() {
  BitBlt(m_target, m_rect.left, m_rect.top, m_rect.right - m_rect.left, m_rect.bottom - m_rect.top, m_memory,
         m_rect.left, m_rect.top, SRCCOPY);
  SelectObject(m_memory, m_oldBitmap);
  DeleteObject(m_bitmap);
  DeleteDC(m_memory);
}

CSelectPen::CSelectPen(HDC dc, COLORREF colour) : m_dc(dc), m_pen(CreatePen(PS_SOLID, 1, colour)) {
  m_old = SelectObject(dc, m_pen);
}
CSelectPen::~CSelectPen() {
  SelectObject(m_dc, m_old);
  DeleteObject(m_pen);
}

CSelectBrush::CSelectBrush(HDC dc, COLORREF colour) : m_dc(dc), m_owned(colour != static_cast<COLORREF>(-1)) {
  m_brush = m_owned ? static_cast<HGDIOBJ>(CreateSolidBrush(colour)) : GetStockObject(NULL_BRUSH);
  m_old = SelectObject(dc, m_brush);
}
CSelectBrush::~CSelectBrush() {
  SelectObject(m_dc, m_old);
  if (m_owned) DeleteObject(m_brush);
}

CSelectStockFont::CSelectStockFont(HDC dc, int stockObject, COLORREF textColor)
    : m_dc(dc), m_colour(textColor != kKeepTextColor) {
  m_old = SelectObject(dc, GetStockObject(stockObject));
  if (m_colour) m_oldColour = SetTextColor(dc, textColor);
}
CSelectStockFont::~CSelectStockFont() {
  if (m_colour) SetTextColor(m_dc, m_oldColour);
  SelectObject(m_dc, m_old);
}

CSelectBoldFont::CSelectBoldFont(HDC dc, bool bold) : m_dc(dc) {
  LOGFONT lf{};
  // On failure m_font stays null and the destructor changes nothing.
  if (!GetObject(GetCurrentObject(dc, OBJ_FONT), sizeof lf, &lf)) return;
  const LONG weight = bold ? FW_BOLD : FW_NORMAL;
  if (lf.lfWeight == weight) return;
  lf.lfWeight = weight;
  m_font = CreateFontIndirect(&lf);
  if (m_font) m_old = SelectObject(dc, m_font);
}
CSelectBoldFont::~CSelectBoldFont() {
  if (!m_font) return;
  SelectObject(m_dc, m_old);
  DeleteObject(m_font);
}
