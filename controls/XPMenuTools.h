// The colour tools and small drawing helpers of the XP-style menus (controls/XPMenu.h):
// RGB to hue, lightness and saturation and back, lightening and darkening by
// percentages, an off-screen buffer context, and scoped selections of a pen, a brush,
// a stock font with a text colour, and a bold or normal font.
#pragma once

#include "platform/base/wintypes.h"

// Packed HLS: hue 0..255 (for 0..360 degrees) in bits 0-7, lightness 0..255 in bits
// 8-15, saturation 0..255 in bits 16-23.
DWORD RgbToHls(COLORREF colour);
COLORREF HlsToRgb(DWORD hls);
// Lightness and saturation changed by percentages (-100..100): a positive one moves a
// value toward 255 by that part of the distance, a negative one toward 0.
COLORREF AdjustColor(COLORREF colour, int lightnessPercent, int saturationPercent);

// A memory context with a bitmap compatible with `dc` over `rect` (the clip box of `dc`
// when `rect` is empty), drawn in the coordinates of `dc`: nothing lands left of or
// above the rectangle. It starts as a copy of what `dc` shows there; destroying it
// copies the rectangle back and frees the bitmap.
class CBufferDC {
 public:
  CBufferDC(HDC dc, const RECT& rect);
  ~CBufferDC();
  CBufferDC(const CBufferDC&) = delete;
  CBufferDC& operator=(const CBufferDC&) = delete;

  operator HDC() const { return m_memory; }
  HBITMAP Bitmap() const { return m_bitmap; }
  const RECT& Rect() const { return m_rect; }

 private:
  HDC m_target;
  HDC m_memory = nullptr;
  HBITMAP m_bitmap = nullptr;
  HGDIOBJ m_oldBitmap = nullptr;
  RECT m_rect{};
};

// A solid pen of width 1.
class CSelectPen {
 public:
  CSelectPen(HDC dc, COLORREF colour);
  ~CSelectPen();
  CSelectPen(const CSelectPen&) = delete;
  CSelectPen& operator=(const CSelectPen&) = delete;

 private:
  HDC m_dc;
  HGDIOBJ m_pen;
  HGDIOBJ m_old;
};

// A solid brush, or the stock null brush for the colour (COLORREF)-1.
class CSelectBrush {
 public:
  CSelectBrush(HDC dc, COLORREF colour);
  ~CSelectBrush();
  CSelectBrush(const CSelectBrush&) = delete;
  CSelectBrush& operator=(const CSelectBrush&) = delete;

 private:
  HDC m_dc;
  HGDIOBJ m_brush;
  bool m_owned;
  HGDIOBJ m_old;
};

// A stock font and, unless the colour is kKeepTextColor, a text colour.
class CSelectStockFont {
 public:
  static constexpr COLORREF kKeepTextColor = 0xFF000000;
  CSelectStockFont(HDC dc, int stockObject, COLORREF textColor = kKeepTextColor);
  ~CSelectStockFont();
  CSelectStockFont(const CSelectStockFont&) = delete;
  CSelectStockFont& operator=(const CSelectStockFont&) = delete;

 private:
  HDC m_dc;
  HGDIOBJ m_old;
  bool m_colour;
  COLORREF m_oldColour = 0;
};

// A copy of the current font with weight 700 (bold) or 400, made only when the current
// weight differs.
class CSelectBoldFont {
 public:
  CSelectBoldFont(HDC dc, bool bold);
  ~CSelectBoldFont();
  CSelectBoldFont(const CSelectBoldFont&) = delete;
  CSelectBoldFont& operator=(const CSelectBoldFont&) = delete;

 private:
  HDC m_dc;
  HGDIOBJ m_font = nullptr;
  HGDIOBJ m_old = nullptr;
};
