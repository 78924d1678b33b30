// The colour that images are filled with and pixels are set to: a colour (red, green,
// blue, alpha) and/or a palette index, converted into the pixel of any format.
//
// Palette arguments come last: an entry count and 4-byte entries (blue, green, red,
// reserved); a missing palette is a null pointer. Reads that need what the value does
// not know report 101.
//
// This file holds the set and get operations the image class needs; matching with
// compare modes and tolerances is added beside them.
#pragma once

#include "imaging/core/ErrorResult.h"
#include "platform/base/wintypes.h"
#include "platform/gdi/wingdi.h"

class CColorValue {
 public:
  CColorValue() = default;
  // 0x00BBGGRR with alpha 255.
  explicit CColorValue(COLORREF color, int paletteCount = 0, const RGBQUAD* palette = nullptr);
  CColorValue(int red, int green, int blue, int alpha, int paletteCount = 0, const RGBQUAD* palette = nullptr);
  CColorValue(const CColorValue&) = default;
  CColorValue& operator=(const CColorValue&) = default;
  virtual ~CColorValue() = default;

  virtual void SetFromBgr(const BYTE* bgr);
  virtual void SetColorRef(COLORREF color);
  virtual void SetRgb(int red, int green, int blue);
  virtual void SetFromBgra(const BYTE* bgra);
  // 0xAABBGGRR.
  virtual void SetColorRefAlpha(DWORD color);
  // With a palette the colour snaps to the nearest entry and its index is known.
  virtual void SetRgba(int red, int green, int blue, int alpha, int paletteCount = 0,
                       const RGBQUAD* palette = nullptr);
  virtual void SetIndex(int index, int paletteCount = 0, const RGBQUAD* palette = nullptr);
  virtual void SetIndexAlpha(int index, int alpha, int paletteCount = 0, const RGBQUAD* palette = nullptr);
  virtual void SetGrey(int grey);
  virtual void SetGreyAlpha(int grey, int alpha);
  virtual void SetAlpha(int alpha);
  // Copies flags, colour, alpha and index.
  virtual void Assign(const CColorValue& other);

  // The central colour read: with a palette the output always lies in the palette.
  virtual CErrorResult GetRgba(int* red, int* green, int* blue, int* alpha, int paletteCount = 0,
                               const RGBQUAD* palette = nullptr) const;
  virtual CErrorResult GetColorRefAlpha(DWORD* color) const;
  virtual CErrorResult GetBgr(BYTE* pixel) const;
  virtual CErrorResult GetBgra(BYTE* pixel) const;
  // The central index read.
  virtual CErrorResult GetIndexAlpha(int* index, int* alpha, int paletteCount = 0,
                                     const RGBQUAD* palette = nullptr) const;
  // Grey (77 red + 151 green + 28 blue) >> 8 of a known colour; no palette is used.
  virtual CErrorResult GetGreyAlpha(int* grey, int* alpha) const;

  bool IsColorKnown() const { return m_colorKnown; }
  bool IsIndexKnown() const { return m_indexKnown; }

 protected:
  bool m_colorKnown = false;
  bool m_indexKnown = false;
  int m_red = 0;
  int m_green = 0;
  int m_blue = 0;
  int m_alpha = 0;
  int m_index = 0;
  int m_compareMode = 1;
};

// One pixel of `format` for `color` : grey, grey
// and alpha, blue-green-red(-alpha), premultiplied ARGB (colour x alpha / 255,
// truncated), or the palette index (and alpha) in the given palette. For the 1- and
// 4-bit formats pixel[0] is the index alone. 101 when the value lacks what is needed.
CErrorResult ColorToPixel(const CColorValue& color, int format, const RGBQUAD* palette, int paletteCount,
                          BYTE* pixel);
