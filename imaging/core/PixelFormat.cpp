/*
 * Answers questions about pixel formats from one constant table, supplies default colour tables,
 * and converts colours between packed, premultiplied and fixed-point forms. A format id is looked
 * up through Info, whose null for an unknown id becomes 0, false or null in its callers. DIB
 * headers are mapped the other way, from bit count to id, with the colour table deciding between
 * grey and indexed. The hue models share one integer scale, so forward and inverse conversions
 * must change together. The unpremultiply table is built on first call; the other tables are
 * compile-time constants.
 */
#include "imaging/core/PixelFormat.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <mutex>

#include "imaging/core/RasterImage.h"

namespace {

struct FormatInfo {
  int bitsPerPixel;
  int channelCount;
  // Unused slots are zero, which is also CH_BLUE, so a reader must stop at channelCount. Indexed
  // formats list the channels of their palette colours, so the count says nothing about bytes per
  // pixel.
  int channels[4];
  bool alpha;
  bool indexed;
  bool grey;
};

// Rows are indexed by the PF_ ids and must stay in that order.
constexpr FormatInfo kFormats[PF_COUNT] = {
    {8, 1, {CH_GREY}, false, false, true},
    {16, 2, {CH_GREY, CH_ALPHA}, true, false, true},
    {24, 3, {CH_BLUE, CH_GREEN, CH_RED}, false, false, false},
    {32, 4, {CH_BLUE, CH_GREEN, CH_RED, CH_ALPHA}, true, false, false},
    {32, 4, {CH_BLUE, CH_GREEN, CH_RED, CH_ALPHA}, true, false, false},
    {1, 3, {CH_BLUE, CH_GREEN, CH_RED}, false, true, false},
    {4, 3, {CH_BLUE, CH_GREEN, CH_RED}, false, true, false},
    {8, 3, {CH_BLUE, CH_GREEN, CH_RED}, false, true, false},
    {16, 4, {CH_BLUE, CH_GREEN, CH_RED, CH_ALPHA}, true, true, false},
};

const FormatInfo* Info(int id) { return id >= 0 && id < PF_COUNT ? &kFormats[id] : nullptr; }

constexpr std::array<RGBQUAD, 256> MakeGreyRamp() {
  std::array<RGBQUAD, 256> ramp{};
  for (int i = 0; i < 256; ++i) {
    const BYTE v = static_cast<BYTE>(i);
    ramp[i] = RGBQUAD{v, v, v, 0};
  }
  return ramp;
}

constexpr std::array<RGBQUAD, 256> kGreyRamp = MakeGreyRamp();

// Written as blue, green, red, reserved.
constexpr RGBQUAD kPalette2[2] = {{0, 0, 0, 0}, {255, 255, 255, 255}};
constexpr RGBQUAD kPalette16[16] = {
    {0, 0, 0, 0},       {0, 0, 128, 0},     {0, 128, 0, 0},   {0, 128, 128, 0},
    {128, 0, 0, 0},     {128, 0, 128, 0},   {128, 128, 0, 0}, {192, 192, 192, 0},
    {128, 128, 128, 0}, {0, 0, 255, 0},     {0, 255, 0, 0},   {0, 255, 255, 0},
    {255, 0, 0, 0},     {255, 0, 255, 0},   {255, 255, 0, 0}, {255, 255, 255, 0},
};

// Six levels per channel in steps of 51, with green slowest and blue fastest. Green 1, red 2, blue
// 3 lands at 36 + 12 + 3 = 51 and holds green 51, red 102, blue 153. The 216 colours leave entries
// 216 to 255 black.
constexpr std::array<RGBQUAD, 256> MakeColourCube() {
  std::array<RGBQUAD, 256> cube{};
  for (int g = 0; g < 6; ++g)
    for (int r = 0; r < 6; ++r)
      for (int b = 0; b < 6; ++b)
        cube[g * 36 + r * 6 + b] =
            RGBQUAD{static_cast<BYTE>(b * 51), static_cast<BYTE>(g * 51), static_cast<BYTE>(r * 51), 0};
  return cube;
}

constexpr std::array<RGBQUAD, 256> kColourCube = MakeColourCube();

// The count must be exactly 256: a header whose biClrUsed is 0 fails here and is classed as
// indexed, even if a grey ramp follows it.
bool IsGreyTable(const RGBQUAD* table, DWORD used) {
  if (table == nullptr || used != 256) return false;
  for (int i = 0; i < 256; ++i) {
    if (table[i].rgbBlue != i || table[i].rgbGreen != i || table[i].rgbRed != i) return false;
  }
  return true;
}

}  // namespace

int GetFormatBitsPerPixel(int format) {
  const FormatInfo* info = Info(format);
  return info != nullptr ? info->bitsPerPixel : 0;
}

const int* CPixelFormat::GetChannelLayout(int* count) const {
  const FormatInfo* info = Info(m_id);
  if (count != nullptr) *count = info != nullptr ? info->channelCount : 0;
  return info != nullptr ? info->channels : nullptr;
}

int CPixelFormat::GetChannelCount() const {
  int count = 0;
  GetChannelLayout(&count);
  return count;
}

bool CPixelFormat::HasAlpha() const { return Info(m_id) != nullptr && Info(m_id)->alpha; }
bool CPixelFormat::IsIndexed() const { return Info(m_id) != nullptr && Info(m_id)->indexed; }
bool CPixelFormat::IsGrey() const { return Info(m_id) != nullptr && Info(m_id)->grey; }

// An offset of 0 is also the answer for a missing channel, so it does not prove that the format
// has the channel.
int CPixelFormat::GetChannelOffset(int channel) const {
  if (channel < 0) return 0;
  switch (m_id) {
    case PF_GREY_ALPHA:
    case PF_INDEX_ALPHA:
      return channel == CH_ALPHA ? 1 : 0;
    case PF_RGB24:
      return channel == CH_GREEN ? 1 : channel == CH_RED ? 2 : 0;
    case PF_ARGB32:
    case PF_PARGB32:
      return channel == CH_GREEN ? 1 : channel == CH_RED ? 2 : channel == CH_ALPHA ? 3 : 0;
    default:
      return 0;
  }
}

int CPixelFormat::GetColorCount() const {
  switch (GetBitsPerPixel()) {
    case 1:
      return 2;
    case 4:
      return 16;
    case 8:
      return (m_id == PF_GREY8 || m_id == PF_INDEX8) ? 256 : 0;
    case 16:
      return 256;
    default:
      return 0;
  }
}

// A header cannot tell premultiplied pixels apart, so 32 bits gives PF_ARGB32 and never
// PF_PARGB32.
CPixelFormat CPixelFormat::FromBitmapInfoHeader(const BITMAPINFOHEADER& header, const RGBQUAD* colorTable) {
  switch (header.biBitCount) {
    case 1:
      return PF_INDEX1;
    case 4:
      return PF_INDEX4;
    case 8:
      return IsGreyTable(colorTable, header.biClrUsed) ? PF_GREY8 : PF_INDEX8;
    case 16:
      return IsGreyTable(colorTable, header.biClrUsed) ? PF_GREY_ALPHA : PF_INDEX_ALPHA;
    case 24:
      return PF_RGB24;
    case 32:
      return PF_ARGB32;
    default:
      return PF_NONE;
  }
}

CPixelFormat CPixelFormat::FromBitmapInfoHeader(const BITMAPINFOHEADER* header) {
  if (header == nullptr) return PF_NONE;
  // The colour table follows the 40-byte header.
  const auto* table = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const BYTE*>(header) + 40);
  // The table is read only for 8 and 16 bits with biClrUsed at 256; in that case 1024 readable
  // bytes must follow the header.
  return FromBitmapInfoHeader(*header, table);
}

// Selections 0 to 4 name a single channel, 5 takes everything except alpha, 6 takes any channel
// and 7 the palette index.
bool IsChannelInSelection(int selection, int channel) {
  switch (selection) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
      return channel == selection;
    case 5:
      return channel == CH_BLUE || channel == CH_GREEN || channel == CH_RED || channel == CH_GREY ||
             channel == CH_INDEX;
    case 6:
      return true;
    case 7:
      return channel == CH_INDEX;
    default:
      return false;
  }
}

const RGBQUAD* GetGreyRamp() { return kGreyRamp.data(); }

const RGBQUAD* GetDefaultPalette(int entries) {
  switch (entries) {
    case 2:
      return kPalette2;
    case 16:
      return kPalette16;
    case 256:
      return kColourCube.data();
    default:
      return nullptr;
  }
}

int GetColorChannel(DWORD color, int channel) {
  const int red = color & 0xFF;
  const int green = (color >> 8) & 0xFF;
  const int blue = (color >> 16) & 0xFF;
  switch (channel) {
    case CH_BLUE:
      return blue;
    case CH_GREEN:
      return green;
    case CH_RED:
      return red;
    case CH_ALPHA:
      return (color >> 24) & 0xFF;
    case CH_GREY:
      // The weights add up to 256, so white gives exactly 255 and the result needs no clamp.
      return (77 * red + 151 * green + 28 * blue) >> 8;
    default:
      return 0;
  }
}

// Alpha and green stay in place, and applying it twice restores the input: 0x80112233 becomes
// 0x80332211 and back.
DWORD SwapRedBlue(DWORD color) {
  return (color & 0xFF00FF00u) | ((color & 0xFFu) << 16) | ((color >> 16) & 0xFFu);
}

bool IsGreyImage(const CRasterImage* image) {
  return image != nullptr && image->IsValid() && image->GetPixelFormat().IsGrey();
}

DWORD PremultiplyPixel(DWORD argb) {
  const DWORD a = argb >> 24;
  if (a == 255) return argb;
  if (a == 0) return 0;
  DWORD out = a << 24;
  for (int shift = 0; shift < 24; shift += 8) {
    const DWORD t = ((argb >> shift) & 0xFF) * a;
    // Approximates t / 255 with rounding and no division by 255. Colour 200 at alpha 128 gives t =
    // 25600, then (25600 + 100 + 128) >> 8 = 100. A colour of 255 comes out as alpha itself, so no
    // channel exceeds its alpha.
    out |= ((t + t / 256 + 128) >> 8) << shift;
  }
  return out;
}

const BYTE* GetImageUnpremultiplyTable() {
  // Built once; every build writes the same bytes.
  static const std::array<BYTE, 65536> table = [] {
    std::array<BYTE, 65536> t{};
    // Alpha 255 is the identity row, while row 0 keeps its zeros because there is nothing to
    // divide by. Other rows round c * 255 / a and stop at 255, since a colour larger than its
    // alpha would overflow the byte.
    for (int c = 0; c < 256; ++c) t[255 * 256 + c] = static_cast<BYTE>(c);
    for (int a = 1; a < 255; ++a)
      for (int c = 0; c < 256; ++c) t[a * 256 + c] = static_cast<BYTE>(std::min(255, (c * 255 + a / 2) / a));
    return t;
  }();
  return table.data();
}

// ---------------------------------------------------------------------------
// Colour models.

namespace {

// The channel differences are unscaled but diff is scaled by 16, hence 10880 = 680 * 16. Red 255,
// green 128, blue 0 gives 128 * 10880 / 4080 = 341, half a sextant. The caller must rule out diff
// 0.
int HslHue(int red, int green, int blue, int maxScaled, int diff) {
  const int r = red * 16;
  const int g = green * 16;
  if (r == maxScaled) {
    // Hues just below red would be negative, so they are computed on a 960-per-sextant scale,
    // moved up by a full circle of 5760 and brought back by 51/72. Magenta gives (-960 + 5760) *
    // 51 / 72 = 3400.
    if (green < blue) return ((green - blue) * 15360 / diff + 5760) * 51 / 72;
    return (green - blue) * 10880 / diff;
  }
  if (g == maxScaled) return (blue - red) * 10880 / diff + 1360;
  return (red - green) * 10880 / diff + 2720;
}

BYTE ClampByte(int v) { return static_cast<BYTE>(std::clamp(v, 0, 255)); }

}  // namespace

void RgbToHslFixed(int red, int green, int blue, int* hue, int* saturation, int* lightness) {
  const int r = red * 16, g = green * 16, b = blue * 16;
  const int mx = std::max({r, g, b});
  const int mn = std::min({r, g, b});
  int sum = mx + mn;
  *lightness = sum >> 1;
  if (mx == mn) {
    *saturation = 0;
    *hue = 0;
    return;
  }
  // Above middle lightness the divisor is measured from white instead of black. It cannot reach 0,
  // because mx and mn differ here and so are not both 4080.
  if (sum > 4081) sum = 8160 - mx - mn;
  *saturation = (mx - mn) * 4080 / sum;
  *hue = HslHue(red, green, blue, mx, mx - mn);
}

void RgbToHsl(BYTE red, BYTE green, BYTE blue, BYTE* hue, BYTE* saturation, BYTE* lightness) {
  const int r = red * 16, g = green * 16, b = blue * 16;
  const int mx = std::max({r, g, b});
  const int mn = std::min({r, g, b});
  int sum = mx + mn;
  const int light = RoundFixedToByte(sum / 2);
  *lightness = ClampByte(light);
  if (mx == mn) {
    *saturation = 0;
    *hue = 0;
    return;
  }
  // The switch depends on the rounded byte, unlike in RgbToHslFixed: a sum of 4096 rounds to 128
  // and keeps its divisor here, but is folded to 4064 there. The two functions can therefore
  // differ slightly near the middle.
  if (light > 128) sum = 8160 - mx - mn;
  const int sat = static_cast<uint16_t>((mx - mn) * 4080 / sum);
  const int h = static_cast<uint16_t>(HslHue(red, green, blue, mx, mx - mn));
  *saturation = ClampByte(RoundFixedToByte(sat));
  *hue = ClampByte(RoundFixedToByte(h));
}

void HslToRgb(int hue, int saturation, int lightness, BYTE* red, BYTE* green, BYTE* blue) {
  if (saturation == 0) {
    *red = *green = *blue = ClampByte(RoundFixedToByte(lightness));
    return;
  }
  // m2 and m1 are the highest and lowest channel values. Both formulas meet at lightness 2040, so
  // there is no jump between them.
  const int m2 = lightness >= 2040 ? saturation + lightness - saturation * lightness / 4080
                                   : lightness * (saturation + 4080) / 4080;
  const int m1 = 2 * lightness - m2;
  const int span = m2 - m1;
  // One channel's curve around the circle: it rises for a sextant, holds m2 for two, falls for one
  // and rests at m1. Red and blue read the same curve a third of a circle (1360) ahead and behind.
  // Hue 0 at full saturation and lightness 2040 reads 1360, 0 and 2720, giving 255, 0, 0.
  auto value = [&](int e) {
    if (e < 680) return m1 + e * span * 72 / 48960;
    if (e < 2040) return m2;
    if (e >= 2720) return m1;
    return m1 + (3840 - e * 72 / 51) * span / 960;
  };
  const int er = hue + 1360 > 4080 ? hue - 2720 : hue + 1360;
  const int eb = hue - 1360 < 0 ? hue + 2720 : hue - 1360;
  *red = ClampByte(RoundFixedToByte(value(er)));
  *green = ClampByte(RoundFixedToByte(value(hue)));
  *blue = ClampByte(RoundFixedToByte(value(eb)));
}

void RgbToHueChromaLuma(int red, int green, int blue, int* hue, int* chroma, int* luma) {
  const int r = red * 16, g = green * 16, b = blue * 16;
  const int mx = std::max({r, g, b});
  const int mn = std::min({r, g, b});
  *luma = (red * 4800 + green * 9440 + blue * 1760) / 1000;
  const int diff = mx - mn;
  *chroma = diff;
  // A grey has no hue; -1 marks it, and HueChromaLumaToRgb takes any negative hue as grey.
  if (diff == 0) {
    *hue = -1;
  } else if (r == mx) {
    *hue = (green - blue) * 10880 / diff + (green < blue ? 4080 : 0);
  } else if (g == mx) {
    *hue = (blue - red) * 10880 / diff + 1360;
  } else {
    *hue = (red - green) * 10880 / diff + 2720;
  }
}

void HueChromaLumaToRgb(int hue, int chroma, int luma, BYTE* red, BYTE* green, BYTE* blue) {
  if (chroma == 0 || hue < 0) {
    *red = *green = *blue = ClampByte((luma + 8) >> 4);
    return;
  }
  // Hue must stay below 4080. At 4080 the sextant is 6, no component is set and the result is a
  // plain grey of the given luma.
  const int sextant = hue / 680;
  const int f = hue % 680;
  const int falling = chroma * (680 - f) / 680;
  const int rising = chroma * f / 680;
  int c[3] = {0, 0, 0};  // red, green, blue components
  switch (sextant) {
    case 0: c[0] = chroma; c[1] = rising; break;
    case 1: c[0] = falling; c[1] = chroma; break;
    case 2: c[1] = chroma; c[2] = rising; break;
    case 3: c[1] = falling; c[2] = chroma; break;
    case 4: c[0] = rising; c[2] = chroma; break;
    case 5: c[0] = chroma; c[2] = falling; break;
    default: break;
  }
  const int y = (300 * c[0] + 590 * c[1] + 110 * c[2]) / 1000;
  int16_t v[3];
  // The components carry hue and chroma but have their own luma y. If that is too bright they are
  // scaled down towards black, and y cannot be 0 for a luma of 0 or more; otherwise the missing
  // luma is added equally to all three.
  if (luma < y) {
    for (int i = 0; i < 3; ++i) v[i] = static_cast<int16_t>(luma * c[i] / y);
  } else {
    for (int i = 0; i < 3; ++i) v[i] = static_cast<int16_t>(c[i] + luma - y);
    const int m = std::max({v[0], v[1], v[2]});
    // k > 0 whenever the luma lies in range; a luma beyond the scale has nothing to
    // pull toward and is left to the clamp below.
    if (m >= 4081 && m > luma) {
      // Pulls the channels towards luma so that the largest lands at about 4080, trading chroma
      // for luma. With hue 0, chroma 4080 and luma 2040, y is 1224 and v is 4896, 816, 816; this
      // turns it into 4080, 1165, 1165, or bytes 255, 73, 73.
      const int u = 4080 - luma;
      const int k = m - luma;
      const int base = luma - u * luma / k;
      for (int i = 0; i < 3; ++i) v[i] = static_cast<int16_t>(base + v[i] * u / k);
    }
  }
  *red = ClampByte((v[0] + 8) >> 4);
  *green = ClampByte((v[1] + 8) >> 4);
  *blue = ClampByte((v[2] + 8) >> 4);
}
