// The arithmetic of the blend modes: one channel function per mode that has one, the
// tone curves of modes 253 and 254, and the small pixel helpers the blend and
// compositing rows share.
//
// T is the divide-by-255 table (T[x] = floor((x + 128) / 255), 0 <= x <= 65,025), R the
// 16.16 reciprocal table (R[n][d] = n / d rounded, R[n][0] = 0) and Q the square-root
// curve, all from LibraryTables.h; div is the table-free (t + (t >> 8) + 128) >> 8.
#pragma once

#include <cstdint>

#include "platform/base/wintypes.h"

// Blend modes.
enum BlendMode : int {
  kBlendNormal = 0,
  kBlendDarken = 1,
  kBlendLighten = 2,
  kBlendHue = 3,         // hue, chroma, luma space
  kBlendChroma = 4,
  kBlendColor = 5,
  kBlendLuma = 6,
  kBlendMultiply = 7,
  kBlendScreen = 8,
  kBlendDissolve = 9,
  kBlendOverlay = 10,
  kBlendHardLight = 11,
  kBlendSoftLight = 12,
  kBlendDifference = 13,
  kBlendColorDodge = 14,
  kBlendColorBurn = 15,
  kBlendExclusion = 16,
  kBlendHslHue = 17,
  kBlendHslSaturation = 18,
  kBlendHslColor = 19,
  kBlendHslLightness = 20,
  kBlendBehind = 21,
  kBlendAddWithinAlpha = 22,
  kBlendSubtractWithinAlpha = 23,
  kBlendToneLighten = 253,
  kBlendToneDarken = 254,
};

// What a channel function sees of one pixel. Colour bytes are blue, green, red (one
// grey byte for grey rows); k is the effective opacity, f the source's weight, a the
// new alpha.
struct BlendChannelInput {
  const BYTE* divide;         // T
  const int32_t* reciprocal;  // R, 256 rows of 256
  const BYTE* squareRoot;     // Q
  int source[3];
  int destination[3];
  int channels;  // 3 or 1
  int k;
  int f;
  int a;
  int sa;
  int da;
};
// Writes one value per channel: the mode's result w for most modes, the finished
// destination byte for soft light, colour dodge and colour burn.
using BlendChannelFunction = void (*)(const BlendChannelInput& in, int out[3]);

// The channel function of a mode, null for modes without one (0, 6, 9, the special
// modes and unknown modes).
BlendChannelFunction GetBlendChannelFunction(int mode);
// The 256-entry curve of a tone mode (253 or 254) and tone range: 2 and 3 pick the
// second and third curve, any other range the first. Null for another mode.
const BYTE* GetToneCurve(int mode, int toneRange);

// ---- helpers shared by the blend and compositing rows ------------------------------

namespace blendpx {

// The library's table-free division by 255.
constexpr int Div(int t) { return (t + (t >> 8) + 128) >> 8; }
constexpr int ClampByte(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// How a pixel of a blendable format is laid out: bytes per pixel, colour channels
// (blue, green, red, or one grey byte) and the alpha byte's offset (-1 for none).
struct PixelLayout {
  int bytes = 0;
  int channels = 0;
  int alpha = -1;
};
// Formats 0 to 3; bytes 0 for any other.
PixelLayout LayoutOf(int format);
inline bool IsColourClass(int format) { return format == 2 || format == 3; }
inline bool IsGreyClass(int format) { return format == 0 || format == 1; }
inline bool SameBlendClass(int a, int b) {
  return (IsColourClass(a) && IsColourClass(b)) || (IsGreyClass(a) && IsGreyClass(b));
}
// (77 red + 151 green + 28 blue) >> 8 of a pixel's bytes in blue, green, red order.
inline int GreyOfBgr(const BYTE* p) { return (77 * p[2] + 151 * p[1] + 28 * p[0]) >> 8; }

}  // namespace blendpx
