/*
 * Computes what each blend mode makes of one pixel's colour bytes, for the blend rows to write.
 * GetBlendChannelFunction maps a mode to a function over BlendChannelInput, and these fall into
 * two families. The mixed, difference and component functions weigh by the opacity k alone and
 * leave both alphas to the caller, while soft light, dodge and burn take f, a and da into account
 * and return the final byte. A caller must therefore pair a function with the row written for its
 * family. The tone modes use byte curves instead, built once on first use and only read
 * afterwards.
 */
#include "imaging/filters/BlendModes.h"

#include <algorithm>
#include <cstdlib>

#include "imaging/core/PixelFormat.h"

namespace blendpx {

PixelLayout LayoutOf(int format) {
  switch (format) {
    case PF_GREY8: return {1, 1, -1};
    case PF_GREY_ALPHA: return {2, 1, 1};
    case PF_RGB24: return {3, 3, -1};
    case PF_ARGB32: return {4, 3, 3};
    default: return {};
  }
}

}  // namespace blendpx

namespace {

// ---- per-channel modes: out = T[G x k + D x (255 - k)] for a mode's value G --------

template <int (*Value)(const BYTE* T, int s, int d)>
void MixedChannels(const BlendChannelInput& in, int out[3]) {
  const BYTE* T = in.divide;
  // The weights k and j add up to 255, so the sum stays within 0..65,025 and T needs no range
  // check. A mode value of 200 with d = 100 and k = 128 gives 25,600 + 12,700 = 38,300, which T
  // turns into 150.
  const int j = 255 - in.k;
  for (int c = 0; c < in.channels; ++c) {
    const int s = in.source[c], d = in.destination[c];
    out[c] = T[Value(T, s, d) * in.k + d * j];
  }
}

int DarkenValue(const BYTE*, int s, int d) { return std::min(d, s); }
int LightenValue(const BYTE*, int s, int d) { return std::max(d, s); }
int MultiplyValue(const BYTE* T, int s, int d) { return T[s * d]; }
int ScreenValue(const BYTE* T, int s, int d) { return 255 - T[(255 - s) * (255 - d)]; }
// The shift by 7 doubles the product on the byte scale. Splitting at 128 keeps both branches
// inside a byte: s = 255, d = 127 gives 253, and s = 0, d = 128 gives 2.
int OverlayValue(const BYTE*, int s, int d) {
  return d < 128 ? (s * d) >> 7 : 255 - (((255 - s) * (255 - d)) >> 7);
}
// Overlay with the roles swapped: here the source byte picks the branch.
int HardLightValue(const BYTE*, int s, int d) {
  return s < 128 ? (s * d) >> 7 : 255 - (((255 - s) * (255 - d)) >> 7);
}
// The sum peaks at 65,025, when one byte is 0 and the other 255, which is the last entry of T.
int ExclusionValue(const BYTE* T, int s, int d) { return T[(255 - s) * d + (255 - d) * s]; }

// Difference subtracts the weighted source without mixing toward the destination.
void DifferenceChannels(const BlendChannelInput& in, int out[3]) {
  // With k = 0 the product vanishes and d comes back unchanged. With s = 200, k = 128 and d = 60
  // the weighted source is 100 and the result 40.
  for (int c = 0; c < in.channels; ++c) out[c] = std::abs(in.destination[c] - in.divide[in.source[c] * in.k]);
}

// ---- component modes (colour only): a colour rebuilt from chosen components ---------

// Which pixel gives each of the three components (true: the source).
struct ComponentChoice {
  bool first, second, third;
};

// Rebuilds a colour at full strength first and fades it in by k afterwards. The last loop covers
// three channels whatever in.channels says, so row selection offers these modes to colour
// destinations only.
template <ComponentChoice choice, bool hsl>
void ComponentChannels(const BlendChannelInput& in, int out[3]) {
  const int* s = in.source;       // blue, green, red
  const int* d = in.destination;
  int sc[3], dc[3];
  if (hsl) {
    // The converters take red first while pixels store blue first, hence the descending indices.
    RgbToHslFixed(s[2], s[1], s[0], &sc[0], &sc[1], &sc[2]);
    RgbToHslFixed(d[2], d[1], d[0], &dc[0], &dc[1], &dc[2]);
  } else {
    RgbToHueChromaLuma(s[2], s[1], s[0], &sc[0], &sc[1], &sc[2]);
    RgbToHueChromaLuma(d[2], d[1], d[0], &dc[0], &dc[1], &dc[2]);
  }
  const int h = choice.first ? sc[0] : dc[0];
  const int m = choice.second ? sc[1] : dc[1];
  const int l = choice.third ? sc[2] : dc[2];
  BYTE red = 0, green = 0, blue = 0;
  if (hsl) {
    HslToRgb(h, m, l, &red, &green, &blue);
  } else {
    HueChromaLumaToRgb(h, m, l, &red, &green, &blue);
  }
  const int k[3] = {blue, green, red};
  const int j = 255 - in.k;
  for (int c = 0; c < 3; ++c) out[c] = in.divide[k[c] * in.k + d[c] * j];
}

constexpr ComponentChoice kHueChoice{true, false, false};
constexpr ComponentChoice kSaturationChoice{false, true, false};
constexpr ComponentChoice kColourChoice{true, true, false};
constexpr ComponentChoice kLightnessChoice{false, false, true};

// ---- modes that write the finished byte ------------------------------------------

// The destination's share once the new alpha is known: floor(255 x da / a).
int DestinationShare(const BlendChannelInput& in) { return in.a > 0 ? 255 * in.da / in.a : 0; }

void ColourDodgeChannels(const BlendChannelInput& in, int out[3]) {
  const int u = DestinationShare(in);
  for (int c = 0; c < in.channels; ++c) {
    const int d = in.destination[c];
    const int s = in.divide[in.source[c] * in.f];
    // This test comes first so that a black destination stays black even under a white source. The
    // next one keeps the division away from a zero divisor.
    if (d * u == 0) {
      out[c] = 0;
    } else if (s == 255) {
      out[c] = 255;
    } else {
      out[c] = std::min(255, d * u / (255 - s));
    }
  }
}

void ColourBurnChannels(const BlendChannelInput& in, int out[3]) {
  const int u = DestinationShare(in);
  for (int c = 0; c < in.channels; ++c) {
    const int d = in.destination[c];
    // Burn is dodge on inverted bytes, inverted back at the end. With d = 200, u = 255 and s = 128
    // the quotient is 55 x 255 / 127 = 110 and the result 145.
    const int s = in.divide[(255 - in.source[c]) * in.f];
    if ((255 - d) * u == 0) {
      out[c] = 255;
    } else if (s == 255) {
      out[c] = 0;
    } else {
      const int q = (255 - d) * u / (255 - s);
      out[c] = q > 255 ? 0 : 255 - q;
    }
  }
}

void SoftLightChannels(const BlendChannelInput& in, int out[3]) {
  const BYTE* T = in.divide;
  // The source weight f is at most a, so w stays within 65,536 and the last line is a true
  // weighted average of r and d.
  const int64_t w = in.reciprocal[in.f * 256 + in.a];
  for (int c = 0; c < in.channels; ++c) {
    const int s = in.source[c], d = in.destination[c];
    // The destination pulled toward mid grey as it gets transparent.
    const int e = T[32640 + (d - 128) * in.da];
    // Since 32,640 is 128 x 255, e equals d for an opaque destination and 128 for a transparent
    // one. At s = 128 the first weight is -1, yet the index 256 x e - T[e x e] still ends at
    // exactly 65,025 for e = 255.
    const int r = s <= 128 ? T[(255 - 2 * s) * T[e * e] + 2 * s * e]
                           : T[2 * (in.squareRoot[e] * (s - 128) + (255 - s) * e)];
    out[c] = blendpx::ClampByte(static_cast<int>((r * w + d * (65536 - w)) >> 16));
  }
}

// ---- tone curves --------------------------------------------------------------------

struct Knot {
  int x, y;
};

// Curves through their knots, joined by straight lines. Besides the nine listed
// points, the third lightening curve reaches white at 206 and the first darkening
// curve stays black up to 49.
constexpr Knot kToneKnots[6][11] = {
    {{0, 50}, {32, 76}, {64, 102}, {96, 127}, {128, 153}, {160, 179}, {192, 205}, {224, 230}, {255, 255}},
    {{0, 0}, {32, 54}, {64, 89}, {96, 120}, {128, 149}, {160, 176}, {192, 203}, {224, 230}, {255, 255}},
    {{0, 0}, {32, 39}, {64, 79}, {96, 119}, {128, 159}, {160, 199}, {192, 238}, {206, 255}, {224, 255}, {255, 255}},
    {{0, 0}, {32, 0}, {49, 0}, {64, 18}, {96, 58}, {128, 98}, {160, 137}, {192, 177}, {224, 217}, {255, 255}},
    {{0, 0}, {32, 21}, {64, 45}, {96, 72}, {128, 103}, {160, 136}, {192, 174}, {224, 213}, {255, 255}},
    {{0, 0}, {32, 26}, {64, 51}, {96, 77}, {128, 103}, {160, 129}, {192, 154}, {224, 180}, {255, 205}},
};

struct ToneCurves {
  BYTE curve[6][256];
  ToneCurves() {
    for (int c = 0; c < 6; ++c) {
      const Knot* k = kToneKnots[c];
      // The segment only moves forward as x grows. The knot at x = 255 stops the search before the
      // zero-filled spare entries of a shorter curve.
      int segment = 0;
      for (int x = 0; x < 256; ++x) {
        while (k[segment + 1].x < x) ++segment;
        const Knot& a = k[segment];
        const Knot& b = k[segment + 1];
        const int span = b.x - a.x;
        // Adding half the span rounds to nearest, which relies on no curve descending. In the
        // first curve x = 16 gives 50 + (26 x 16 + 16) / 32 = 63.
        curve[c][x] = static_cast<BYTE>(a.y + ((b.y - a.y) * (x - a.x) + span / 2) / span);
      }
    }
  }
};

}  // namespace

const BYTE* GetToneCurve(int mode, int toneRange) {
  // Built on the first call and kept for the rest of the program, so callers may hold the returned
  // pointer and must not free it.
  static const ToneCurves curves;
  const int index = toneRange == 2 ? 1 : toneRange == 3 ? 2 : 0;
  if (mode == 253) return curves.curve[index];
  if (mode == 254) return curves.curve[3 + index];
  return nullptr;
}

BlendChannelFunction GetBlendChannelFunction(int mode) {
  switch (mode) {
    case kBlendDarken: return MixedChannels<DarkenValue>;
    case kBlendLighten: return MixedChannels<LightenValue>;
    case kBlendHue: return ComponentChannels<kHueChoice, false>;
    case kBlendChroma: return ComponentChannels<kSaturationChoice, false>;
    case kBlendColor: return ComponentChannels<kColourChoice, false>;
    case kBlendMultiply: return MixedChannels<MultiplyValue>;
    case kBlendScreen: return MixedChannels<ScreenValue>;
    case kBlendOverlay: return MixedChannels<OverlayValue>;
    case kBlendHardLight: return MixedChannels<HardLightValue>;
    case kBlendSoftLight: return SoftLightChannels;
    case kBlendDifference: return DifferenceChannels;
    case kBlendColorDodge: return ColourDodgeChannels;
    case kBlendColorBurn: return ColourBurnChannels;
    case kBlendExclusion: return MixedChannels<ExclusionValue>;
    case kBlendHslHue: return ComponentChannels<kHueChoice, true>;
    case kBlendHslSaturation: return ComponentChannels<kSaturationChoice, true>;
    case kBlendHslColor: return ComponentChannels<kColourChoice, true>;
    case kBlendHslLightness: return ComponentChannels<kLightnessChoice, true>;
    default: return nullptr;
  }
}
