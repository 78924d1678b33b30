/*
 * Blends a source row into a destination row in place, with one row function per family of modes,
 * and chooses which of them a pipeline runs. PrepareRowFunction looks at the mode, both formats
 * and the condition, stores the channel function where one applies and registers the chosen row.
 * When the row runs, the table-driven ones validate their input once more through BlendRun, then
 * derive a weight for each pixel from opacity, source alpha and condition. The fast RGB over ARGB
 * rows skip that validation and need no tables. Combinations without a row resolve to DoNothing.
 */
#include "imaging/filters/BlendOperation.h"

#include <algorithm>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "imaging/core/ConversionTables.h"
#include "imaging/core/LibraryTables.h"
#include "imaging/core/PixelFormat.h"
#include "imaging/core/RowPipeline.h"

using blendpx::ClampByte;
using blendpx::Div;
using blendpx::PixelLayout;

namespace {

// The tables every table-driven row reads; a row runs only when all are registered.
struct Tables {
  const BYTE* T = nullptr;
  const int32_t* R = nullptr;
  const BYTE* Q = nullptr;
  const BYTE* N = nullptr;

  // Fetches all four pointers afresh and fails if one is missing, even when the row at hand would
  // not read it. The tables are borrowed and never freed here.
  bool Load() {
    T = GetDivideBy255Table();
    R = GetReciprocalTable();
    Q = GetSquareRootCurve();
    N = GetNoiseTable();
    return T != nullptr && R != nullptr && Q != nullptr && N != nullptr;
  }
  // Both arguments must lie within 0..255, as the index is not checked. A zero divisor yields 0,
  // which callers rely on for transparent pixels.
  int Recip(int n, int d) const { return R[n * 256 + d]; }
};

// Used when a row is selected. The row loads the tables again when it starts, so this answer is
// not carried over.
bool TablesRegistered() {
  Tables t;
  return t.Load();
}

// One run of a blend row: the tables, the two layouts and the operation's settings.
struct BlendRun {
  Tables tables;
  PixelLayout dl;
  PixelLayout sl;
  const CBlendOperation* op = nullptr;
  const CBlendCondition* condition = nullptr;  // null unless active
  int opacity = 255;                           // kept within 0..255
  bool writeAlpha = false;                     // the destination has alpha and may change it

  // False when the run cannot be processed: no tables, or a pair of formats the blend
  // rows do not handle.
  bool Start(const CRowOperation* argument, const CRowContext& context) {
    // The type test has to come before the cast to CBlendOperation further down. An empty run
    // counts as one that cannot be processed.
    if (argument == nullptr || argument->GetTypeId() != kRowOpBlend || context.count <= 0) return false;
    // Requiring the same class makes both layouts agree on the number of colour channels, so one
    // channel loop can index source and destination alike. Only the strides and the alpha bytes
    // may differ.
    if (!blendpx::SameBlendClass(context.destination.format, context.source.format)) return false;
    if (context.destination.row == nullptr || context.source.row == nullptr) return false;
    if (!tables.Load()) return false;
    op = static_cast<const CBlendOperation*>(argument);
    dl = blendpx::LayoutOf(context.destination.format);
    sl = blendpx::LayoutOf(context.source.format);
    condition = op->HasActiveCondition() ? op->condition : nullptr;
    // Opacity is a public field; outside 0..255 it would index past the tables.
    opacity = std::clamp(op->opacity, 0, 255);
    writeAlpha = dl.alpha >= 0 && op->keepDestinationAlpha == 0;
    return true;
  }

  int SourceAlpha(const BYTE* s) const { return sl.alpha >= 0 ? s[sl.alpha] : 255; }
  int DestinationAlpha(const BYTE* d) const { return dl.alpha >= 0 ? d[dl.alpha] : 255; }

  // The condition value for a pixel with `strength` in place of the opacity.
  int ConditionValue(int strength, const BYTE* s, int sa, const BYTE* d, int da) const {
    const BYTE* T = tables.T;
    const CBlendCondition& c = *condition;
    int m = 255;
    if (dl.channels == 3) {
      // The weights add up to 100, so the result is a valid index of 0..255.
      auto luminance = [](const BYTE* p) { return (30 * p[2] + 59 * p[1] + 11 * p[0]) / 100; };
      if (c.skipSourceLuminance == 0 && sa != 0) m = c.tables[kConditionSourceLuminance][luminance(s)];
      if (c.skipDestinationLuminance == 0 && da != 0) m = T[c.tables[kConditionDestinationLuminance][luminance(d)] * m];
      if (sa != 0) {
        m = T[T[T[c.tables[kConditionSourceRed][s[2]] * m] * c.tables[kConditionSourceGreen][s[1]]] *
              c.tables[kConditionSourceBlue][s[0]]];
      }
      if (da != 0) {
        m = T[T[T[c.tables[kConditionDestinationRed][d[2]] * m] * c.tables[kConditionDestinationGreen][d[1]]] *
              c.tables[kConditionDestinationBlue][d[0]]];
      }
    } else {
      // A grey pixel's single byte goes through the red tables. The luminance tables and their
      // skip flags play no part here.
      if (sa != 0) m = c.tables[kConditionSourceRed][s[0]];
      if (da != 0) m = T[c.tables[kConditionDestinationRed][d[0]] * m];
    }
    return T[strength * m];
  }

  // The effective opacity b of a pixel.
  int Strength(const BYTE* s, int sa, const BYTE* d, int da) const {
    return condition != nullptr ? ConditionValue(opacity, s, sa, d, da) : opacity;
  }
  // The source weight f of modes 0, 6 and 9: the condition works on T[sa x opacity].
  int SourceWeight(const BYTE* s, int sa, const BYTE* d, int da) const {
    // Weighting by alpha before the condition can round differently from the order used by
    // Strength and StartMixedPixel, so the two paths are not interchangeable.
    const int weighted = tables.T[sa * opacity];
    return condition != nullptr ? ConditionValue(weighted, s, sa, d, da) : weighted;
  }
};

// Calls `pixel(d, s, sa, da)` for every pixel of the run.
template <class PixelFn>
void ForEachPixel(const BlendRun& run, const CRowContext& context, PixelFn pixel) {
  BYTE* d = context.destination.row;
  const BYTE* s = context.source.row;
  // Each pointer advances by its own pixel size, as an RGB destination may be paired with an ARGB
  // source. Both alphas are read before the callback runs, so it can overwrite the destination
  // pixel freely. The index i is handed over as well, for dissolve.
  for (int i = 0; i < context.count; ++i, d += run.dl.bytes, s += run.sl.bytes) {
    pixel(i, d, s, run.SourceAlpha(s), run.DestinationAlpha(d));
  }
}

// ---- mode 0 ---------------------------------------------------------------------------

void NormalRow(const CRowOperation* argument, const CRowContext& context) {
  BlendRun run;
  if (!run.Start(argument, context)) return;
  const Tables& t = run.tables;
  ForEachPixel(run, context, [&](int, BYTE* d, const BYTE* s, int sa, int da) {
    const int f = run.SourceWeight(s, sa, d, da);
    // Leaving early keeps the pixel untouched and guarantees that a is above zero below.
    if (f == 0) return;
    // The source adds coverage only where the destination leaves room. With da = 128 and f = 128
    // the gain is T[127 x 128] = 64, so a = 192.
    const int a = da + t.T[(255 - da) * f];
    // The source's share of the new colour, f / a in 16.16. For 128 / 192 it is 43,691, and d = 60
    // with s = 120 becomes 100. Over a transparent destination a equals f, the share is 65,536 and
    // the source colour is copied.
    const int m = t.Recip(f, a);
    for (int c = 0; c < run.dl.channels; ++c) d[c] = static_cast<BYTE>((d[c] * (65536 - m) + s[c] * m + 32768) >> 16);
    if (run.writeAlpha) d[run.dl.alpha] = static_cast<BYTE>(a);
  });
}

// ---- mode 9 ---------------------------------------------------------------------------

// Noise coordinates wrap into 0..127 even for negative offsets and steps.
int NoiseIndex(int64_t v) {
  // The remainder of a negative number is negative or zero in C++, so -1 gives -1 here and is
  // moved up to the last column.
  const int64_t r = v % kNoiseTableSide;
  return static_cast<int>(r < 0 ? r + kNoiseTableSide : r);
}

void DissolveRow(const CRowOperation* argument, const CRowContext& context) {
  BlendRun run;
  if (!run.Start(argument, context)) return;
  const Tables& t = run.tables;
  const BYTE* noiseRow =
      t.N + NoiseIndex(static_cast<int64_t>(run.op->dissolveOffsetY) + context.destination.y) * kNoiseTableSide;
  const int64_t column0 = static_cast<int64_t>(run.op->dissolveOffsetX) + context.destination.x;
  const int64_t step = run.op->dissolveStep;
  ForEachPixel(run, context, [&](int i, BYTE* d, const BYTE* s, int sa, int da) {
    const int f = run.SourceWeight(s, sa, d, da);
    // A pixel is taken whole when its noise value does not exceed f, so a larger weight lets more
    // pixels through. The zero test is needed because a noise value of 0 would otherwise pass at
    // no weight at all.
    if (f == 0 || noiseRow[NoiseIndex(column0 + step * i)] > f) return;
    if (da + t.T[(255 - da) * f] == 0) return;
    for (int c = 0; c < run.dl.channels; ++c) d[c] = s[c];
    // A pixel that is taken becomes fully opaque, as dissolve replaces and does not mix.
    if (run.writeAlpha) d[run.dl.alpha] = 255;
  });
}

// ---- mode 6 (colour only) -------------------------------------------------------------

void LumaRow(const CRowOperation* argument, const CRowContext& context) {
  BlendRun run;
  // The code below reads three bytes per pixel, so grey rows are turned away here too.
  if (!run.Start(argument, context) || run.dl.channels != 3) return;
  const Tables& t = run.tables;
  ForEachPixel(run, context, [&](int, BYTE* d, const BYTE* s, int sa, int da) {
    const int f = run.SourceWeight(s, sa, d, da);
    if (f == 0) return;
    // There is no destination colour to keep, so the source colour is taken over unchanged.
    if (da == 0) {
      for (int c = 0; c < 3; ++c) d[c] = s[c];
    } else {
      // The coverage the source adds decides how much of its hue and chroma enters the mix. Over
      // an opaque destination u and m are 0, so mix equals the destination and just the luma
      // changes.
      const int u = t.T[(255 - da) * f];
      const int m = t.Recip(u, u + da);
      int mix[3];
      for (int c = 0; c < 3; ++c) mix[c] = (s[c] * m + d[c] * (65536 - m) + 32768) >> 16;
      int hue = 0, chroma = 0, unused = 0, destinationLuma = 0, sourceLuma = 0;
      RgbToHueChromaLuma(mix[2], mix[1], mix[0], &hue, &chroma, &unused);
      RgbToHueChromaLuma(d[2], d[1], d[0], &unused, &unused, &destinationLuma);
      RgbToHueChromaLuma(s[2], s[1], s[0], &unused, &unused, &sourceLuma);
      // The luma is averaged with the weights f and v, whose sum is above zero because f is. At da
      // = 255 and f = 128, v is 127, and lumas of 100 below and 200 above give 38,300 / 255 = 150.
      const int v = t.T[(255 - f) * da];
      const int luma = (v * destinationLuma + sourceLuma * f) / (f + v);
      HueChromaLumaToRgb(hue, chroma, luma, &d[2], &d[1], &d[0]);
    }
    if (run.writeAlpha) d[run.dl.alpha] = static_cast<BYTE>(da + t.T[(255 - da) * f]);
  });
}

// ---- modes with a channel function ----------------------------------------------------

BlendChannelFunction ChannelFunctionOf(const CBlendOperation& op) {
  // A function already set on the operation wins. The lookup by mode lets the row work on an
  // operation that has none set.
  return op.GetChannelFunction() != nullptr ? op.GetChannelFunction() : GetBlendChannelFunction(op.mode);
}

BlendChannelInput MakeInput(const BlendRun& run, const BYTE* d, const BYTE* s, int sa, int da) {
  // Value initialisation clears the weights that the caller fills in later and, for grey rows, the
  // two unused channel slots.
  BlendChannelInput in{};
  in.divide = run.tables.T;
  in.reciprocal = run.tables.R;
  in.squareRoot = run.tables.Q;
  in.channels = run.dl.channels;
  for (int c = 0; c < in.channels; ++c) {
    in.source[c] = s[c];
    in.destination[c] = d[c];
  }
  in.sa = sa;
  in.da = da;
  return in;
}

// Steps shared by the rows with a channel function: the effective opacity, the source
// weight f (false when it is 0: the pixel stays) and the new alpha a.
bool StartMixedPixel(const BlendRun& run, const BYTE* d, const BYTE* s, int sa, int da, BlendChannelInput* in) {
  const Tables& t = run.tables;
  const int b = run.Strength(s, sa, d, da);
  // The input structure is written only once this weight is known to be above zero, so a caller
  // must not read it after a false return.
  const int f = t.T[sa * b];
  if (f == 0) return false;
  *in = MakeInput(run, d, s, sa, da);
  in->k = b;
  in->f = f;
  in->a = da + t.T[(255 - da) * f];
  return true;
}

// Darken, lighten, multiply, screen, overlay, hard light, difference, exclusion and the
// component modes: the mode's value mixed in by both alphas.
void GeneralRow(const CRowOperation* argument, const CRowContext& context) {
  BlendRun run;
  if (!run.Start(argument, context)) return;
  const BlendChannelFunction channels = ChannelFunctionOf(*run.op);
  if (channels == nullptr) return;
  const Tables& t = run.tables;
  ForEachPixel(run, context, [&](int, BYTE* d, const BYTE* s, int sa, int da) {
    BlendChannelInput in;
    if (!StartMixedPixel(run, d, s, sa, da, &in)) return;
    const int m = t.Recip(in.f, in.a);
    int w[3] = {0, 0, 0};
    // Over a transparent destination the mode has nothing to work on, so the function is not
    // called and the source colour is used as it is.
    if (da != 0) channels(in, w);
    for (int c = 0; c < run.dl.channels; ++c) {
      // x is the mode's result faded toward the source where the destination is transparent, and y
      // is the same result faded toward the destination where the source is transparent. With both
      // opaque they equal w, so m has no effect and the opacity acts through k alone. A
      // transparent destination has m = 65,536 and takes x, the plain source.
      const int x = da == 0 ? s[c] : t.T[w[c] * da + s[c] * (255 - da)];
      const int y = da == 0 ? d[c] : t.T[w[c] * sa + d[c] * (255 - sa)];
      d[c] = static_cast<BYTE>((y * (65536 - m) + x * m + 32768) >> 16);
    }
    if (run.writeAlpha) d[run.dl.alpha] = static_cast<BYTE>(in.a);
  });
}

// Soft light, colour dodge and colour burn: the channel function writes the byte.
void DirectRow(const CRowOperation* argument, const CRowContext& context) {
  BlendRun run;
  if (!run.Start(argument, context)) return;
  const BlendChannelFunction channels = ChannelFunctionOf(*run.op);
  if (channels == nullptr) return;
  ForEachPixel(run, context, [&](int, BYTE* d, const BYTE* s, int sa, int da) {
    BlendChannelInput in;
    if (!StartMixedPixel(run, d, s, sa, da, &in)) return;
    int out[3] = {0, 0, 0};
    // Opacity and both alphas are already part of these results, so mixing them again as
    // GeneralRow does would count them twice.
    channels(in, out);
    for (int c = 0; c < run.dl.channels; ++c) d[c] = static_cast<BYTE>(ClampByte(out[c]));
    if (run.writeAlpha) d[run.dl.alpha] = static_cast<BYTE>(in.a);
  });
}

// ---- modes 21, 22, 23, 253, 254 -------------------------------------------------------

// h = div(sa x b) and U = 255 / da in 16.16 for a special-mode pixel.
struct SpecialPixel {
  int h;
  // For da = 1 this is 16,711,680, and multiplied by a byte it can exceed 32 bits, hence the wide
  // type. For da = 0 the table gives 0, so results scaled by it become 0.
  int64_t U;
};

template <class PixelFn>
void ForEachSpecialPixel(const CRowOperation* argument, const CRowContext& context, PixelFn pixel) {
  BlendRun run;
  if (!run.Start(argument, context)) return;
  ForEachPixel(run, context, [&](int, BYTE* d, const BYTE* s, int sa, int da) {
    // No pixel is skipped here, so the callbacks also run with h = 0 and must cope with da = 0.
    const SpecialPixel p{Div(sa * run.Strength(s, sa, d, da)), run.tables.Recip(255, da)};
    pixel(run, p, d, s, sa, da);
  });
}

void BehindRow(const CRowOperation* argument, const CRowContext& context) {
  ForEachSpecialPixel(argument, context, [](const BlendRun& run, const SpecialPixel& p, BYTE* d, const BYTE* s, int, int da) {
    // Just the part the destination leaves uncovered receives the source. An opaque destination
    // gives g = 0 and keeps its colour.
    const int g = Div(p.h * (255 - da));
    const int a = da + g;
    // Close to 1 / a in 16.16. For a = 255 it is 257, and the 32,767 added below then brings an
    // unchanged byte d back as d. For a = 0 it is 0 and the colour becomes black.
    const int64_t scale = Div(run.tables.Recip(255, a));
    for (int c = 0; c < run.dl.channels; ++c) {
      d[c] = static_cast<BYTE>(ClampByte(static_cast<int>(((s[c] * g + d[c] * da) * scale + 32767) >> 16)));
    }
    // This depends on the layout alone; keepDestinationAlpha is not consulted.
    if (run.dl.alpha >= 0) d[run.dl.alpha] = static_cast<BYTE>(a);
  });
}

// The byte of an addition or subtraction within the destination alpha, mixed by h and
// brought back out of the destination's alpha.
BYTE WithinAlpha(const BlendRun& run, const SpecialPixel& p, int d, int da, int q) {
  const BYTE* T = run.tables.T;
  // Both terms are on the scale of the destination's alpha: T[d x da] is the old byte multiplied
  // by it, q the new one. Multiplying by U undoes that. With da = 128, q = 128 and h = 255 the
  // result is 128 x 130,560 >> 16 = 255.
  return static_cast<BYTE>(ClampByte(static_cast<int>((p.U * T[T[d * da] * (255 - p.h) + q * p.h]) >> 16)));
}

void AddWithinAlphaRow(const CRowOperation* argument, const CRowContext& context) {
  ForEachSpecialPixel(argument, context,
                      [](const BlendRun& run, const SpecialPixel& p, BYTE* d, const BYTE* s, int sa, int da) {
                        for (int c = 0; c < run.dl.channels; ++c) {
                          const int l = s[c] * sa + d[c] * da;
                          // A sum above 255 x da would be brighter than this alpha can carry, so q
                          // is capped at da, which means full brightness. With both pixels opaque,
                          // 200 + 100 exceeds 255 and gives q = 255. The destination's alpha byte
                          // is left alone.
                          const int q = l > 255 * da ? da : (((l >> 8) + l + 128) >> 8) & 0xFF;
                          d[c] = WithinAlpha(run, p, d[c], da, q);
                        }
                      });
}

void SubtractWithinAlphaRow(const CRowOperation* argument, const CRowContext& context) {
  ForEachSpecialPixel(argument, context,
                      [](const BlendRun& run, const SpecialPixel& p, BYTE* d, const BYTE* s, int sa, int da) {
                        for (int c = 0; c < run.dl.channels; ++c) {
                          // With both pixels opaque this is 255 x (s + d - 255), so a white source
                          // changes nothing and a darker one takes away its distance from white: s
                          // = 155 and d = 180 give 80. Negative sums stop at 0.
                          const int l = s[c] * sa + d[c] * da - sa * da;
                          const int q = l < 0 ? 0 : (((l >> 8) + l + 128) >> 8) & 0xFF;
                          // Under a partly transparent destination q can be larger than da here,
                          // and the clamp in WithinAlpha then keeps the byte from wrapping around.
                          d[c] = WithinAlpha(run, p, d[c], da, q);
                        }
                      });
}

template <int kMode>
void ToneRow(const CRowOperation* argument, const CRowContext& context) {
  ForEachSpecialPixel(argument, context,
                      [](const BlendRun& run, const SpecialPixel& p, BYTE* d, const BYTE*, int sa, int da) {
                        // The template argument is 253 or 254, so the curve is never null.
                        const BYTE* curve = GetToneCurve(kMode, run.op->toneRange);
                        const BYTE* T = run.tables.T;
                        for (int c = 0; c < run.dl.channels; ++c) {
                          // Of the source only the alpha counts; its colour is not read. When both
                          // pixels are opaque and the opacity is 255, the result is the curve's
                          // value for the old byte.
                          const int v = T[curve[d[c]] * sa + (255 - sa) * d[c]];
                          d[c] = static_cast<BYTE>(
                              ClampByte(static_cast<int>((p.U * T[v * p.h + T[d[c] * da] * (255 - p.h)]) >> 16)));
                        }
                      });
}

// Gives DoNothing in place of null, so the result can be called without a test.
RowFunction SpecialRow(RowFunction row, int destinationFormat, int sourceFormat) {
  return blendpx::SameBlendClass(destinationFormat, sourceFormat) && TablesRegistered() ? row : DoNothing;
}

// ---- mode 0 fast rows: RGB destination, ARGB source -----------------------------------

// Each byte moves toward the source by p / 255: D + (((S - D) x p x 257 + 256) >> 16).
inline BYTE MixFast(int s, int d, int p) { return static_cast<BYTE>(d + (((s - d) * (p * 257) + 256) >> 16)); }

// Ignores the operation and assumes 3-byte destination and 4-byte source pixels, so it must be
// selected for that pair only. The tests for 0 and 255 save work but yield the same bytes as
// MixFast.
void NormalRgbOverArgbFullRow(const CRowOperation*, const CRowContext& context) {
  BYTE* d = context.destination.row;
  const BYTE* s = context.source.row;
  for (int i = 0; i < context.count; ++i, d += 3, s += 4) {
    const int p = s[3];
    if (p == 0) continue;
    if (p == 255) {
      d[0] = s[0], d[1] = s[1], d[2] = s[2];
      continue;
    }
    for (int c = 0; c < 3; ++c) d[c] = MixFast(s[c], d[c], p);
  }
}

int FastOpacity(const CRowOperation* argument) {
  // The type is checked before the cast. Without a blend operation the row runs at full opacity.
  if (argument == nullptr || argument->GetTypeId() != kRowOpBlend) return 255;
  return std::clamp(static_cast<const CBlendOperation*>(argument)->opacity, 0, 255);
}

void NormalRgbOverArgbRow(const CRowOperation* argument, const CRowContext& context) {
  const int opacity = FastOpacity(argument);
  BYTE* d = context.destination.row;
  const BYTE* s = context.source.row;
  for (int i = 0; i < context.count; ++i, d += 3, s += 4) {
    // Uses Div and not T, so this row works before the tables are registered. A product of 65,025
    // gives 255, so full alpha at full opacity stays full.
    const int p = Div(s[3] * opacity);
    for (int c = 0; c < 3; ++c) d[c] = MixFast(s[c], d[c], p);
  }
}

#if defined(__SSE2__)
// Two pixels per step in 16-bit lanes (blue, green, red, pad); the products (S - D) x p
// are formed in 32 bits, so the result is the plain row's byte for byte. Full opacity
// needs no special cases: p = 255 gives S exactly and p = 0 leaves D.
template <bool kFull>
void NormalRgbOverArgbRowSse2(const CRowOperation* argument, const CRowContext& context) {
  const int opacity = kFull ? 255 : FastOpacity(argument);
  BYTE* d = context.destination.row;
  const BYTE* s = context.source.row;
  const __m128i zero = _mm_setzero_si128();
  // Clears the weight in each pad lane, where the source holds its alpha, so the pad stays 0
  // throughout.
  const __m128i colourLanes = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
  const __m128i opacityLanes = _mm_set1_epi16(static_cast<short>(opacity));
  const __m128i round128 = _mm_set1_epi16(128);
  const __m128i round256 = _mm_set1_epi32(256);
  int i = 0;
  // A step reads exactly eight source bytes, so a pair never reaches past the end of the source
  // row.
  for (; i + 2 <= context.count; i += 2, d += 6, s += 8) {
    // Six destination bytes are gathered by hand, since an eight-byte load or store would touch
    // the pixels that follow and could leave the row.
    BYTE dst[8] = {d[0], d[1], d[2], 0, d[3], d[4], d[5], 0};
    const __m128i sv = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s)), zero);
    const __m128i dv = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(dst)), zero);
    // The alpha of each pixel in all four of its lanes.
    __m128i p = _mm_shufflehi_epi16(_mm_shufflelo_epi16(sv, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
    if (!kFull) {
      // The product is at most 65,025 and the rounded sum at most 65,407, so both fit an unsigned
      // 16-bit lane. The logical shifts then reproduce Div.
      const __m128i t = _mm_mullo_epi16(p, opacityLanes);
      p = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), round128), 8);
    }
    p = _mm_and_si128(p, colourLanes);
    const __m128i x = _mm_sub_epi16(sv, dv);
    // Low and high halves of the signed 16-bit products, interleaved below into full 32-bit
    // values, because (S - D) x p does not fit in 16 bits.
    const __m128i lo = _mm_mullo_epi16(x, p);
    const __m128i hi = _mm_mulhi_epi16(x, p);
    __m128i xp0 = _mm_unpacklo_epi16(lo, hi);  // first pixel, 32-bit (S - D) x p
    __m128i xp1 = _mm_unpackhi_epi16(lo, hi);
    // (xp x 257 + 256) >> 16 = (xp << 8) + xp + 256, shifted arithmetically.
    xp0 = _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(_mm_slli_epi32(xp0, 8), xp0), round256), 16);
    xp1 = _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(_mm_slli_epi32(xp1, 8), xp1), round256), 16);
    // The steps lie within -255..255, so packing to 16 bits loses nothing, and adding them to the
    // destination lands within 0..255 again.
    const __m128i result = _mm_packus_epi16(_mm_add_epi16(dv, _mm_packs_epi32(xp0, xp1)), zero);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), result);
    d[0] = dst[0], d[1] = dst[1], d[2] = dst[2], d[3] = dst[4], d[4] = dst[5], d[5] = dst[6];
  }
  // An odd last pixel goes to the plain row through a copy of the context. Just the two row
  // pointers and the count are moved on, which is enough as the plain rows read nothing else from
  // it. The cast drops const for the field's type; the source is not written.
  CRowContext rest = context;
  rest.destination.row = d;
  rest.source.row = const_cast<BYTE*>(s);
  rest.count = context.count - i;
  if (kFull) {
    NormalRgbOverArgbFullRow(argument, rest);
  } else {
    NormalRgbOverArgbRow(argument, rest);
  }
}
#endif

int KindForLookupMode(int lookupMode) {
  if (lookupMode == kRowModeVector) return kRowKindVector;
  // Best mode takes the vector row only if the processor check agrees, whereas vector mode above
  // asks for it without a check.
  if (lookupMode == kRowModeBest && IsMmxAvailable()) return kRowKindVector;
  return kRowKindPlain;
}

}  // namespace

// A vector request in a build without SSE2 falls back to the plain row, which produces the same
// bytes.
RowFunction GetNormalRgbOverArgbRow(bool fullOpacity, int kind) {
#if defined(__SSE2__)
  if (kind == kRowKindVector) return fullOpacity ? NormalRgbOverArgbRowSse2<true> : NormalRgbOverArgbRowSse2<false>;
#else
  (void)kind;
#endif
  return fullOpacity ? NormalRgbOverArgbFullRow : NormalRgbOverArgbRow;
}

// This getter and the four after it check both formats and the tables, so a mismatched pair yields
// DoNothing at selection time already.
RowFunction GetBehindRowFunction(int destinationFormat, int sourceFormat) {
  return SpecialRow(BehindRow, destinationFormat, sourceFormat);
}
RowFunction GetAddWithinAlphaRowFunction(int destinationFormat, int sourceFormat) {
  return SpecialRow(AddWithinAlphaRow, destinationFormat, sourceFormat);
}
RowFunction GetSubtractWithinAlphaRowFunction(int destinationFormat, int sourceFormat) {
  return SpecialRow(SubtractWithinAlphaRow, destinationFormat, sourceFormat);
}
RowFunction GetToneLightenRowFunction(int destinationFormat, int sourceFormat) {
  return SpecialRow(ToneRow<kBlendToneLighten>, destinationFormat, sourceFormat);
}
RowFunction GetToneDarkenRowFunction(int destinationFormat, int sourceFormat) {
  return SpecialRow(ToneRow<kBlendToneDarken>, destinationFormat, sourceFormat);
}

// Sees the destination format alone. The caller has to compare it with the source's class, and the
// table-driven rows check the pair again when they start.
RowFunction SelectBlendRowFunction(const CBlendOperation& operation, int destinationFormat) {
  const bool colour = blendpx::IsColourClass(destinationFormat);
  if ((!colour && !blendpx::IsGreyClass(destinationFormat)) || !TablesRegistered()) return DoNothing;
  switch (operation.mode) {
    case kBlendNormal: return NormalRow;
    case kBlendDissolve: return DissolveRow;
    case kBlendLuma: return colour ? LumaRow : DoNothing;
    case kBlendDarken:
    case kBlendLighten:
    case kBlendMultiply:
    case kBlendScreen:
    case kBlendOverlay:
    case kBlendHardLight:
    case kBlendDifference:
    case kBlendExclusion: return GeneralRow;
    case kBlendHue:
    case kBlendChroma:
    case kBlendColor:
    case kBlendHslHue:
    case kBlendHslSaturation:
    case kBlendHslColor:
    // The component modes need three channels, so a grey destination is left unchanged.
    case kBlendHslLightness: return colour ? GeneralRow : DoNothing;
    case kBlendSoftLight:
    case kBlendColorDodge:
    case kBlendColorBurn: return DirectRow;
    case kBlendBehind: return BehindRow;
    case kBlendAddWithinAlpha: return AddWithinAlphaRow;
    case kBlendSubtractWithinAlpha: return SubtractWithinAlphaRow;
    case kBlendToneLighten: return ToneRow<kBlendToneLighten>;
    case kBlendToneDarken: return ToneRow<kBlendToneDarken>;
    default: return DoNothing;
  }
}

// Returns null when memory runs out, so the caller has to test the result.
CRowOperation* CBlendOperation::Clone() const { return new (std::nothrow) CBlendOperation(*this); }

void CBlendOperation::PrepareRowFunction(CRowPipeline* pipeline, const CRowContext& context, int lookupMode, int flag) {
  const int destination = context.destination.format;
  const int source = context.source.format;
  // Cleared first because ChannelFunctionOf prefers a stored function: one left from an earlier
  // mode would otherwise be used with the new mode's row.
  m_channelFunction = nullptr;
  RowFunction row = nullptr;
  switch (mode) {
    case kBlendBehind: row = GetBehindRowFunction(destination, source); break;
    case kBlendAddWithinAlpha: row = GetAddWithinAlphaRowFunction(destination, source); break;
    case kBlendSubtractWithinAlpha: row = GetSubtractWithinAlphaRowFunction(destination, source); break;
    case kBlendToneLighten: row = GetToneLightenRowFunction(destination, source); break;
    case kBlendToneDarken: row = GetToneDarkenRowFunction(destination, source); break;
    default:
      // This case is decided before GetRowFunction, which turns vector mode away for a source with
      // alpha. An active condition rules the fast rows out, since they do not evaluate one.
      if (mode == kBlendNormal && destination == PF_RGB24 && source == PF_ARGB32 && !HasActiveCondition()) {
        row = GetNormalRgbOverArgbRow(opacity >= 255, KindForLookupMode(lookupMode));
      } else {
        m_channelFunction = GetBlendChannelFunction(mode);
        row = GetRowFunction(destination, source, lookupMode, flag);
      }
      break;
  }
  // The pipeline receives a callable row in every case, even if the converter lookup finds none.
  pipeline->SetRowFunction(this, row != nullptr ? row : DoNothing);
}

void CBlendOperation::ReleaseRowFunction(CRowPipeline* pipeline) {
  CRowOperation::ReleaseRowFunction(pipeline);
  // The pointer is dropped together with the row, so nothing from this preparation survives into
  // the next.
  m_channelFunction = nullptr;
}

RowFunction CBlendOperation::GetRowFunction(int destinationFormat, int sourceFormat, int lookupMode, int) const {
  // A negative source format ends here, before it is used to ask for alpha or to search the
  // converter table.
  if (sourceFormat < 0) return DoNothing;
  // An opaque source simply replaces the destination rectangle.
  if (mode == kBlendNormal && !CPixelFormat(sourceFormat).HasAlpha())
    return LookupRowFunction(GetFormatConverterTable(), destinationFormat, sourceFormat, lookupMode);
  // Vector mode has no table-driven rows and ends in DoNothing. Comparing the classes here
  // supplies the check that SelectBlendRowFunction cannot make by itself.
  if (lookupMode != kRowModeVector && GetDivideBy255Table() != nullptr &&
      blendpx::SameBlendClass(destinationFormat, sourceFormat))
    return SelectBlendRowFunction(*this, destinationFormat);
  return DoNothing;
}
