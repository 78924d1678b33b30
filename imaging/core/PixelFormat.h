// The vocabulary of pixels: pixel-format ids and their byte layouts, channel ids and
// channel selections, the library's default palettes, premultiplication, and the
// fixed-point colour models used by the blend modes and colour values.
//
// Rows are DIB-organised: colour bytes blue, green, red (then alpha); the 16-bit
// formats hold the grey or index byte first and the alpha byte second; 1- and 4-bit
// formats put the first pixel in the most significant bits.
//
// Everything here is plain computation; the only state is a few tables built on first
// use and kept for the life of the process.
#pragma once

#include <cstdint>

#include "platform/base/wintypes.h"
#include "platform/gdi/wingdi.h"

class CRasterImage;

// Pixel-format ids.
enum : int {
  PF_NONE = -1,
  PF_GREY8 = 0,
  PF_GREY_ALPHA = 1,
  PF_RGB24 = 2,
  PF_ARGB32 = 3,
  PF_PARGB32 = 4,
  PF_INDEX1 = 5,
  PF_INDEX4 = 6,
  PF_INDEX8 = 7,
  PF_INDEX_ALPHA = 8,
  PF_COUNT = 9,
};

// Channel ids (5 is the palette index, used only by channel selections).
enum : int {
  CH_BLUE = 0,
  CH_GREEN = 1,
  CH_RED = 2,
  CH_ALPHA = 3,
  CH_GREY = 4,
  CH_INDEX = 5,
};

int GetFormatBitsPerPixel(int format);

class CPixelFormat {
 public:
  constexpr CPixelFormat() = default;
  constexpr CPixelFormat(int id) : m_id(id) {}
  constexpr int GetId() const { return m_id; }
  constexpr operator int() const { return m_id; }

  int GetBitsPerPixel() const { return GetFormatBitsPerPixel(m_id); }
  // The channel ids in layout order; count 0 and null for an unknown id.
  const int* GetChannelLayout(int* count) const;
  int GetChannelCount() const;
  bool HasAlpha() const;
  bool IsIndexed() const;
  bool IsGrey() const;
  bool IsValid() const { return m_id >= 0 && m_id < PF_COUNT; }
  // Byte offset of `channel` inside one pixel (0 for ids the format lacks).
  int GetChannelOffset(int channel) const;
  // Colours an indexed or grey format can show: 2, 16, 256 for the 1-, 4- and 8-bit
  // formats and 256 for the 16-bit ones; 0 for the others.
  int GetColorCount() const;

  // The format of a BITMAPINFOHEADER followed by its colour table (`colorTable` may
  // be null, which fails the grey test). -1 when the bit count has no format.
  static CPixelFormat FromBitmapInfoHeader(const BITMAPINFOHEADER& header, const RGBQUAD* colorTable);
  static CPixelFormat FromBitmapInfoHeader(const BITMAPINFOHEADER* header);

 private:
  int m_id = PF_NONE;
};

// Whether channel `channel` belongs to channel selection `selection` (0 to 7).
bool IsChannelInSelection(int selection, int channel);

// The 256-entry grey ramp, entry i = (i, i, i, 0). Shared by every grey image and
// never written.
const RGBQUAD* GetGreyRamp();
// The default tables of new packed DIBs: 2, 16 or 256 entries (null for other sizes).
const RGBQUAD* GetDefaultPalette(int entries);

// A byte of a colour with red in the low byte, then green, blue, alpha; channel 4 is
// the grey (77 red + 151 green + 28 blue) >> 8; 0 for other ids.
int GetColorChannel(DWORD color, int channel);
// 0xAARRGGBB <-> 0xAABBGGRR.
DWORD SwapRedBlue(DWORD color);
// The image has pixels and presents format 0 or 1.
bool IsGreyImage(const CRasterImage* image);

// Premultiplies a 0xAARRGGBB pixel by its alpha (alpha 0 gives 0).
DWORD PremultiplyPixel(DWORD argb);
// 256 x 256 bytes indexed [alpha * 256 + colour]: the colour divided by alpha.
const BYTE* GetImageUnpremultiplyTable();

// Fixed-point colour models: channel bytes scaled by 16 (0 to 4080), a full hue
// circle 4080, a sextant 680.
void RgbToHslFixed(int red, int green, int blue, int* hue, int* saturation, int* lightness);
void RgbToHsl(BYTE red, BYTE green, BYTE blue, BYTE* hue, BYTE* saturation, BYTE* lightness);
void HslToRgb(int hue, int saturation, int lightness, BYTE* red, BYTE* green, BYTE* blue);
void RgbToHueChromaLuma(int red, int green, int blue, int* hue, int* chroma, int* luma);
void HueChromaLumaToRgb(int hue, int chroma, int luma, BYTE* red, BYTE* green, BYTE* blue);
// (v >> 4) + ((v >> 3) & 1): a fixed-point channel rounded to a byte.
constexpr int RoundFixedToByte(int v) { return (v >> 4) + ((v >> 3) & 1); }
