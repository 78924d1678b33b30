// The colour that images are filled with and pixels are set to: a colour (red, green,
// blue, alpha) and/or a palette index, converted into the pixel of any format.
//
// Palette arguments come last: an entry count and 4-byte entries (blue, green, red,
// reserved); a missing palette is a null pointer. Reads that need what the value does
// not know report 101.
//
// A value also carries a compare mode (RGB in a new value) with which MatchesStored
// decides whether another value is the same colour within a tolerance of 0 to 200.
#pragma once

#include "platform/afx/errorresult.h"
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
  // Grey pixels: red = green = blue = grey; no palette.
  virtual void SetGreyFromByte(const BYTE* grey);
  virtual void SetGrey(int grey);
  // Grey then alpha byte, as in a 16-bit grey pixel.
  virtual void SetGreyAlphaFromBytes(const BYTE* greyAlpha);
  virtual void SetGreyAlpha(int grey, int alpha);
  virtual void SetAlpha(int alpha);
  // Copies flags, colour, alpha and index.
  virtual void Assign(const CColorValue& other);

  // One channel byte through GetRgba, or -1 when that fails.
  virtual int GetRed(int paletteCount = 0, const RGBQUAD* palette = nullptr) const;
  virtual int GetGreen(int paletteCount = 0, const RGBQUAD* palette = nullptr) const;
  virtual int GetBlue(int paletteCount = 0, const RGBQUAD* palette = nullptr) const;
  virtual int GetAlpha(int paletteCount = 0, const RGBQUAD* palette = nullptr) const;

  // Output pointers may be null where a channel is not wanted.
  // Blue, green, red in DIB order.
  virtual CErrorResult GetBgr(BYTE* pixel) const;
  // 0x00BBGGRR.
  virtual CErrorResult GetColorRef(COLORREF* color) const;
  virtual CErrorResult GetRgb(BYTE* red, BYTE* green, BYTE* blue) const;
  virtual CErrorResult GetRgb(int* red, int* green, int* blue) const;
  // 0xAABBGGRR.
  virtual CErrorResult GetColorRefAlpha(DWORD* color) const;
  virtual CErrorResult GetBgra(BYTE* pixel) const;
  // The central colour read: with a palette the output always lies in the palette.
  virtual CErrorResult GetRgba(BYTE* red, BYTE* green, BYTE* blue, BYTE* alpha, int paletteCount = 0,
                               const RGBQUAD* palette = nullptr) const;
  virtual CErrorResult GetRgba(int* red, int* green, int* blue, int* alpha, int paletteCount = 0,
                               const RGBQUAD* palette = nullptr) const;
  // Index reads (the byte forms serve 1-, 4- and 8-bit pixels alike).
  virtual CErrorResult GetIndex(BYTE* index, int paletteCount = 0, const RGBQUAD* palette = nullptr) const;
  virtual CErrorResult GetIndexAlpha(BYTE* index, BYTE* alpha, int paletteCount = 0,
                                     const RGBQUAD* palette = nullptr) const;
  // The central index read.
  virtual CErrorResult GetIndexAlpha(int* index, int* alpha, int paletteCount = 0,
                                     const RGBQUAD* palette = nullptr) const;
  // Grey (77 red + 151 green + 28 blue) >> 8 of a known colour; no palette is used.
  virtual CErrorResult GetGrey(BYTE* grey) const;
  virtual CErrorResult GetGrey(int* grey) const;
  // A 2-byte pixel: grey then alpha.
  virtual CErrorResult GetGreyAlpha(BYTE* pixel) const;
  virtual CErrorResult GetGreyAlpha(BYTE* grey, BYTE* alpha) const;
  virtual CErrorResult GetGreyAlpha(int* grey, int* alpha) const;

  // --- matching -------------------------------------------------------------------
  // Compare modes: 0 always; 1 blue, green and red each within t = tolerance x 255 /
  // 200; 2 hue (wrapped) within tolerance x 120 / 200 and saturation within t; 3
  // luminance 30 R + 59 G + 11 B within tolerance x 255 / 2; 4 this alpha above 0;
  // 5 alphas within t; 6 hue (not wrapped) within t.
  enum : int { kCompareAlways = 0, kCompareRgb = 1, kCompareHueSaturation = 2, kCompareLuminance = 3,
               kCompareOpaque = 4, kCompareAlpha = 5, kCompareHue = 6 };
  // Tolerance 200 or more (except in mode 4) or mode 0 always matches; a value without
  // a colour never does; two transparent values always match, a transparent and a
  // visible one only in mode 5.
  virtual bool Matches(int mode, int tolerance, const CColorValue& other) const;
  // Chooses the comparison MatchesStored uses; modes outside 0 to 6 are ignored.
  virtual void SetCompareMode(int mode);
  // As Matches, but the comparison is the stored one (`mode` only decides whether one
  // transparent value may be compared: in mode 5) and the known-colour flags are not
  // looked at.
  virtual bool MatchesStored(int mode, int tolerance, const CColorValue& other) const;
  int GetCompareMode() const { return m_compareMode; }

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
  int m_compareMode = kCompareRgb;

 private:
  // The test of one compare mode on two values with known colours.
  bool CompareBy(int mode, int tolerance, const CColorValue& other) const;
};

// One pixel of `format` for `color` : grey, grey
// and alpha, blue-green-red(-alpha), premultiplied ARGB (colour x alpha / 255,
// truncated), or the palette index (and alpha) in the given palette. For the 1- and
// 4-bit formats pixel[0] is the index alone. 101 when the value lacks what is needed.
CErrorResult ColorToPixel(const CColorValue& color, int format, const RGBQUAD* palette, int paletteCount,
                          BYTE* pixel);
