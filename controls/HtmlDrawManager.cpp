// Background effects: solid fills, banded gradients and the palette textures.
#include "controls/HtmlDrawManager.h"

#include <algorithm>
#include <climits>

#include "controls/ScopedGdi.h"
#include "platform/gdi/penbrush.h"
#include "platform/gdi/shapes.h"
#include "platform/kernel/crand.h"

namespace {

// Paints the background of a rectangle as one solid fill, as bands of solid colour, or as a
// texture of palette indexes. FillEffect picks the way: gradients go straight to the context
// through FillGradient, twice for those with a middle, while textures are first built by
// FillTextureEffect in m_dib and then drawn from there. A texture needs its bitmap created first,
// then the palette, then the index bytes. m_dib is the one piece of shared state, so a new texture
// replaces the one before. Edges stay in 64 bits until GDI needs them, so extreme rectangles do
// not overflow.
int ToInt(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX)); }

// Empty areas return before a brush is made, so callers may pass bands that rounding has left
// without width.
void FillSolid(HDC dc, int64_t left, int64_t top, int64_t right, int64_t bottom, COLORREF color) {
  if (right <= left || bottom <= top) return;
  ScopedGdiObject<HBRUSH> brush(CreateSolidBrush(color));
  if (!brush) return;
  const RECT r{ToInt(left), ToInt(top), ToInt(right), ToInt(bottom)};
  FillRect(dc, &r, brush.Get());
}

// Weight 0 gives `from` and weight `total` gives `to` exactly; between them the division cuts off,
// so Mix(0, 255, 32, 64) is 127. With weights in 0..total the result stays between the two bytes
// and the cast loses nothing.
BYTE Mix(int from, int to, int weight, int total) { return static_cast<BYTE>((from * (total - weight) + to * weight) / total); }

// A random position below `extent`, as rand() / (GK_RAND_MAX / extent) does for
// extents inside the random range; wider extents are scaled, where that quotient
// would be zero.
int64_t RandomBelow(int64_t extent) {
  // Drawn before the extent is tested, so a call takes one number from the shared sequence
  // whatever the extent is.
  const int draw = gk_rand();
  if (extent <= 0) return 0;
  if (extent <= GK_RAND_MAX) return draw / (GK_RAND_MAX / extent);
  // Multiplying first, in 64 bits, keeps the precision; dividing by one more than the largest draw
  // keeps the result at extent - 1 or less.
  return int64_t{draw} * extent / (int64_t{GK_RAND_MAX} + 1);
}

// The bump curve: N cubed / 16384 for N from -127 to 128.
int Bump(int64_t n) { return static_cast<int>(n * n * n / 16384); }

}  // namespace

void CHtmlDrawManager::FillGradient(HDC dc, int left, int top, int right, int bottom, COLORREF fromColor,
                                    COLORREF toColor, bool horizontal) {
  const int64_t start = horizontal ? left : top;
  const int64_t length = horizontal ? int64_t{right} - left : int64_t{bottom} - top;
  if (length <= 0 || (horizontal ? bottom <= top : right <= left)) return;
  for (int i = 0; i < kGradientBands; ++i) {
    // Both edges are worked out from the start, not by adding up a band width, so rounding does
    // not build up: each band begins where the last ended and band 63 ends exactly at the far
    // edge. For a length of 100 the first bands are 0..1 and 1..3.
    const int64_t a = start + length * i / kGradientBands;
    const int64_t b = start + length * (i + 1) / kGradientBands;
    // Below 64 pixels some bands have no width. With a length of 10, bands 0 to 5 are empty and
    // band 6 paints the first pixel.
    if (b <= a) continue;
    const COLORREF color = RGB(Mix(GetRValue(fromColor), GetRValue(toColor), i, kGradientBands),
                               Mix(GetGValue(fromColor), GetGValue(toColor), i, kGradientBands),
                               Mix(GetBValue(fromColor), GetBValue(toColor), i, kGradientBands));
    if (horizontal)
      FillSolid(dc, a, top, b, bottom, color);
    else
      FillSolid(dc, left, a, right, b, color);
  }
}

void CHtmlDrawManager::FillEffect(HDC dc, int effect, const RECT& rect, COLORREF startColor, COLORREF midColor,
                                  COLORREF endColor, int granularity, int tint) {
  if (effect == kHtmlEffectNone || rect.right <= rect.left || rect.bottom <= rect.top) return;
  const int l = rect.left, t = rect.top, r = rect.right, b = rect.bottom;
  // The difference is taken in 64 bits because right - left may not fit an int. For an odd size
  // the second half gets the extra pixel: 10..15 splits at 12 into 2 and 3.
  const int midX = static_cast<int>(l + (int64_t{r} - l) / 2);
  const int midY = static_cast<int>(t + (int64_t{b} - t) / 2);
  switch (effect) {
    case kHtmlEffectHGradient: FillGradient(dc, l, t, r, b, startColor, endColor, true); return;
    case kHtmlEffectVGradient: FillGradient(dc, l, t, r, b, startColor, endColor, false); return;
    case kHtmlEffectHCGradient:
      // The halves share midX, so they neither overlap nor leave a gap. The pure end colour
      // appears in the first band of the second half, as the first half stops one step short of
      // it.
      FillGradient(dc, l, t, midX, b, startColor, endColor, true);
      FillGradient(dc, midX, t, r, b, endColor, startColor, true);
      return;
    case kHtmlEffectVCGradient:
      FillGradient(dc, l, t, r, midY, startColor, endColor, false);
      FillGradient(dc, l, midY, r, b, endColor, startColor, false);
      return;
    case kHtmlEffect3HGradient:
      FillGradient(dc, l, t, midX, b, startColor, midColor, true);
      FillGradient(dc, midX, t, r, b, midColor, endColor, true);
      return;
    case kHtmlEffect3VGradient:
      FillGradient(dc, l, t, r, midY, startColor, midColor, false);
      FillGradient(dc, l, midY, r, b, midColor, endColor, false);
      return;
    default: break;
  }
  if (effect >= kHtmlEffectNoise && effect <= kHtmlEffectMetal) {
    const int64_t width = int64_t{r} - l, height = int64_t{b} - t;
    // The INT_MAX tests must come first, since the casts to int below rely on them.
    if (width <= INT_MAX && height <= INT_MAX &&
        FillTextureEffect(static_cast<int>(width), static_cast<int>(height), effect, granularity, tint, startColor,
                          midColor, endColor)) {
      m_dib.Draw(dc, l, t);
      return;
    }
    // Too large for a texture: the plain background.
  }
  // Reached by the solid effect, by unknown numbers and by textures that could not be made.
  FillSolid(dc, l, t, r, b, startColor);
}

bool CHtmlDrawManager::FillTextureEffect(int width, int height, int effect, int granularity, int tint,
                                         COLORREF startColor, COLORREF midColor, COLORREF endColor) {
  // Create stands last in the chain, so no bitmap is tried for a refused size. Any failure also
  // frees the old texture, so GetPaletteDib does not go on showing a stale picture.
  if (width < 1 || height < 1 || effect < kHtmlEffectNoise || effect > kHtmlEffectMetal ||
      int64_t{width} * height > kMaxTexturePixels || !m_dib.Create(width, height, 8)) {
    m_dib.Free();
    return false;
  }

  // Entries 0..128 run from the end colour to the mid colour, 128..255 on to the start
  // colour: the three-colour mapping is the palette's.
  for (int i = 0; i <= 128; ++i)
    m_dib.SetPaletteEntry(i, Mix(GetRValue(endColor), GetRValue(midColor), i, 128),
                          Mix(GetGValue(endColor), GetGValue(midColor), i, 128),
                          Mix(GetBValue(endColor), GetBValue(midColor), i, 128));
  // The entry is 127 + j, so entry 128 is written a second time, now one step past the mid colour,
  // and j = 128 puts the pure start colour at 255.
  for (int j = 1; j <= 128; ++j)
    m_dib.SetPaletteEntry(127 + j, Mix(GetRValue(midColor), GetRValue(startColor), j, 128),
                          Mix(GetGValue(midColor), GetGValue(startColor), j, 128),
                          Mix(GetBValue(midColor), GetBValue(startColor), j, 128));
  // Has to follow both loops, which would overwrite any change to the entries.
  m_dib.TintPalette(startColor, tint);

  // The noise amplitude: r runs from 0 to 2c. Bounding c keeps 2c inside the random
  // range and the shade span s at least 1.
  const int c = std::clamp(granularity, 0, kMaxGranularity);
  // The max keeps a granularity of 0 from dividing by zero. With c = 5, r() - c swings roughly
  // from -5 to 5.
  const int noiseDivisor = GK_RAND_MAX / std::max(2 * c, 1);
  const auto r = [noiseDivisor] { return gk_rand() / noiseDivisor; };
  // Leaves c free at both ends for the noise: with c = 5 the span is 245, so a shade runs from 5
  // to 250 before noise.
  const int s = 255 - 2 * c;
  const int64_t w = width, h = height;
  BYTE* bits = m_dib.GetBits();
  const int stride = m_dib.GetStride();
  // Row `row` as stored: row 0 is the bottom of the picture.
  const auto at = [&](int64_t row, int64_t k) -> BYTE& { return bits[row * stride + k]; };
  // Keeps the low byte, so a value outside 0..255 wraps instead of stopping at the end: 256 would
  // become entry 0.
  const auto put = [](int64_t value) { return static_cast<BYTE>(value & 0xFF); };
  // The cube makes the curve flat in the middle and steep at the edges: N = 64 gives 16, N = 127
  // gives 125. Row 0 has N = -127.
  const auto hbumpOf = [&](int64_t row) { return Bump(row * 255 / h - 127); };
  const auto vbumpOf = [&](int64_t k) { return Bump((w - k) * 255 / w - 127); };

  switch (effect) {
    case kHtmlEffectNoise:
      for (int64_t row = 0; row < h; ++row)
        for (int64_t k = 0; k < w; ++k) at(row, k) = put(128 + r() - c);
      break;
    case kHtmlEffectDiagShade: {
      // Half the span goes to the rows and half to the columns, so together they stay within s.
      // The shade rises towards the top left.
      const int n = s / 2;
      for (int64_t row = 0; row < h; ++row)
        for (int64_t k = 0; k < w; ++k) at(row, k) = put(c + row * n / h + n * (w - k) / w + r() - c);
      break;
    }
    case kHtmlEffectHShade:
      for (int64_t row = 0; row < h; ++row)
        for (int64_t k = 0; k < w; ++k) at(row, k) = put(c + row * s / h + r() - c);
      break;
    case kHtmlEffectVShade:
      for (int64_t row = 0; row < h; ++row)
        for (int64_t k = 0; k < w; ++k) at(row, k) = put(c + s * (w - k) / w + r() - c);
      break;
    case kHtmlEffectHBump:
      for (int64_t row = 0; row < h; ++row) {
        // Constant along a row, so worked out once. For row 0 and c = 5 it is 128 - 125 * 123 /
        // 128 = 8.
        const int64_t v = 128 + int64_t{hbumpOf(row)} * (128 - c) / 128;
        for (int64_t k = 0; k < w; ++k) at(row, k) = put(v + r() - c);
      }
      break;
    case kHtmlEffectVBump:
      for (int64_t row = 0; row < h; ++row)
        for (int64_t k = 0; k < w; ++k) at(row, k) = put(128 + int64_t{vbumpOf(k)} * (128 - c) / 128 + r() - c);
      break;
    case kHtmlEffectSoftBump:
      for (int64_t row = 0; row < h; ++row) {
        const int nr = hbumpOf(row);
        for (int64_t k = 0; k < w; ++k) {
          // The sum of two bumps can reach twice the depth of one, so it is clamped to leave c for
          // the noise. With both at -125 and c = 5 the value is -112, taken as 5.
          const int64_t v = std::clamp<int64_t>(128 + (int64_t{nr} + vbumpOf(k)) * (128 - c) / 128, c, 255 - c);
          at(row, k) = put(v + r() - c);
        }
      }
      break;
    case kHtmlEffectHardBump: {
      for (int64_t row = 0; row < h; ++row) {
        const int64_t v = 128 + int64_t{hbumpOf(row)} * (64 - c) * 2 / 128;
        for (int64_t k = 0; k < w; ++k) at(row, k) = put(v + r() - c);
      }
      // The bright left and dark right bands, B wide at mid height. Cells narrower
      // than 6 pixels (B = 0) or one row high (m = 0) have no bands.
      const int64_t bandWidth = std::min<int64_t>(w / 6, 16);
      const int64_t m = h * h / 4;
      if (bandWidth == 0 || m == 0) break;
      for (int64_t row = 0; row < h; ++row) {
        // A parabola over the height. With w = 96 and h = 100, bandWidth is 16 and m is 2500: o is
        // 32 at row 50, which gives bands of about 16 pixels, and 48 at row 0, where no column
        // passes the tests.
        const int64_t o = (bandWidth * row - bandWidth * (h / 2)) * (row - h / 2) / m - bandWidth + w / 2;
        for (int64_t k = 0; k < w; ++k) {
          const int64_t d = k - w / 2;
          if (d > o)
            at(row, k) = put(c + (w - k) * 128 / bandWidth + r() - c);
          else if (d + o < 0)
            at(row, k) = put((255 - c) - k * 128 / bandWidth + r() - c);
        }
      }
      break;
    }
    case kHtmlEffectMetal: {
      // The scratches touch only some pixels and the last loop adds to what is there, so the
      // bitmap must start at zero.
      m_dib.Fill(0);
      for (int scratch = 0; scratch < 200; ++scratch) {
        const int64_t x = RandomBelow(w);
        const int64_t y = RandomBelow(h);
        const int64_t half = RandomBelow(std::min(w, h)) / 2;
        const int value = gk_rand() / 819;
        // Rows counted from the top; SetPixel leaves out what falls outside.
        for (int64_t k = 0; k < half; ++k) {
          if (x - k > 0 && y + k < h) m_dib.SetPixel(static_cast<int>(x - k), static_cast<int>(y + k), value);
          if (x + k < w && y - k > 0) m_dib.SetPixel(static_cast<int>(w - x + k), static_cast<int>(y - k), value);
        }
      }
      // With c = 5 this is 102, so the two ramps together add at most 204 on top of the scratch
      // value.
      const int n = (s - 40) / 2;
      for (int64_t row = 0; row < h; ++row)
        for (int64_t k = 0; k < w; ++k) at(row, k) = put(at(row, k) + row * n / h + n * (w - k) / w + r());
      break;
    }
    default: break;
  }
  return true;
}
