#include "imaging/filters/BevelLighting.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <new>

#include "imaging/core/PixelFormat.h"
#include "imaging/core/ProgressTracker.h"
#include "imaging/core/RasterImage.h"

CBevelParameters::CBevelParameters()
    : azimuth(315),
      elevation(30),
      highlightColor(0xFFFFFF),
      depth(50),
      brightness(0),
      softness(20),
      gloss(0),
      reserved(0),
      scale(1.0) {}

namespace {

// 3.1415926 / 180, the factor the lighting has always used.
constexpr double kDegreesToRadians = 0.017453292222222222;
// Length of the light and halfway vectors in the lighting's fixed point.
constexpr double kUnit = 255.9;

// The highlight curves of every gloss 0..100, built together on first use.
using GlossTables = std::array<std::array<int, 256>, 101>;

GlossTables BuildGlossTables() {
  GlossTables tables;
  for (int gloss = 0; gloss <= 100; ++gloss) {
    const double exponent = 0.8 * gloss;
    for (int i = 0; i < 256; ++i)
      tables[gloss][i] = static_cast<int>(std::nearbyint(std::pow(i / 256.0, exponent) * kUnit));
  }
  return tables;
}

// trunc() of a double into a range; NaN (a degenerate normal) counts as 0.
int64_t TruncClamped(double value, int64_t low, int64_t high) {
  if (!(value == value)) return 0;
  if (value <= static_cast<double>(low)) return low;
  if (value >= static_cast<double>(high)) return high;
  return static_cast<int64_t>(value);
}

BYTE ToByte(int64_t value) { return static_cast<BYTE>(std::clamp<int64_t>(value, 0, 255)); }

// The mask's blend of a lit byte with the picture's own byte, for a partly covered pixel.
BYTE MaskBlend(int lit, int own, int coverage) {
  return static_cast<BYTE>(((lit * coverage + own * (255 - coverage)) * 257 + 32768) >> 16);
}

// One row of an image held for the duration of a scope; handed back on exit, also when
// an exception leaves the scope.
class RowLease {
 public:
  RowLease() = default;
  RowLease(const RowLease&) = delete;
  RowLease& operator=(const RowLease&) = delete;
  ~RowLease() { Release(); }

  BYTE* Take(CRasterImage& image, int y) {
    Release();
    BYTE* row = image.GetRowFast(y);
    m_image = &image;
    m_y = y;
    return row;
  }
  void Release() {
    if (m_image != nullptr) m_image->ReleaseRow(m_y);
    m_image = nullptr;
  }

 private:
  CRasterImage* m_image = nullptr;
  int m_y = 0;
};

// Everything about the light that does not depend on the pixel.
struct Light {
  bool grey = false;
  int64_t lx = 0, ly = 0, lz = 0;  // light direction
  int64_t hx = 0, hy = 0, hz = 0;  // halfway vector between the light and the viewer
  int64_t nz = 0;                  // the normal's vertical component
  int64_t bright = 0;              // picture values scale by bright / 256
  double scale = 1.0;
  const int* gloss = nullptr;
  // Grey model: the light's strength and the two terms of a flat pixel.
  int64_t strength = 0;
  int64_t flatDiffuse = 0;
  int64_t flatGloss = 0;
  // Colour model: the light's blue, green, red and the gloss term of a flat pixel.
  int64_t color[3] = {0, 0, 0};
  int64_t flatColorGloss[3] = {0, 0, 0};

  int Gloss(double index) const { return gloss[TruncClamped(index, 0, 255)]; }
};

Light MakeLight(const CBevelParameters& p, bool grey) {
  Light light;
  light.grey = grey;
  const double azimuth = p.azimuth * kDegreesToRadians;
  const double elevation = p.elevation * kDegreesToRadians;
  light.lx = static_cast<int64_t>(kUnit * std::cos(elevation) * std::sin(azimuth));
  light.ly = static_cast<int64_t>(kUnit * std::cos(elevation) * std::cos(azimuth));
  light.lz = static_cast<int64_t>(kUnit * std::sin(elevation));
  light.nz = 1530 / p.softness;
  light.bright = (static_cast<int64_t>(p.brightness) + 100) * 512 / 200;
  light.scale = p.scale;
  light.gloss = GetGlossTable(p.gloss);

  // The grey model lifts the halfway vector by the light's own height, the colour
  // model by a fixed 256 over a light whose height is 256 too.
  const double up = grey ? static_cast<double>(light.lz + 256) : 512.0;
  const double m = kUnit / std::sqrt(static_cast<double>(light.lx * light.lx + light.ly * light.ly) + up * up);
  light.hx = static_cast<int64_t>(m * static_cast<double>(light.lx));
  light.hy = static_cast<int64_t>(m * static_cast<double>(light.ly));
  light.hz = static_cast<int64_t>(m * up);
  const int flatGloss = light.gloss[std::clamp<int64_t>(light.hz, 0, 255)];

  const COLORREF c = p.highlightColor;
  const int64_t red = c & 0xFF, green = (c >> 8) & 0xFF, blue = (c >> 16) & 0xFF;
  if (grey) {
    const int64_t luminance = (151 * green + 77 * red + 28 * blue) >> 8;
    const int64_t depth = ((1024 * static_cast<int64_t>(p.depth) - 1024) / 99) * 103 / 100;
    light.strength = luminance * depth >> 8;
    light.flatDiffuse = light.lz * light.strength >> 8;
    light.flatGloss = flatGloss * light.strength >> 8;
  } else {
    light.color[0] = blue;
    light.color[1] = green;
    light.color[2] = red;
    for (int i = 0; i < 3; ++i) light.flatColorGloss[i] = flatGloss * light.color[i] >> 8;
  }
  return light;
}

// The grey model for one value with the relief's slopes gx, gy.
int64_t LightGrey(const Light& light, int value, int64_t gx, int64_t gy, bool flat) {
  const int64_t s = value * light.bright >> 8;
  if (flat || (gx * gx <= 9 && gy * gy <= 9)) return (s * light.flatDiffuse >> 8) + light.flatGloss;
  const int64_t v = gx * light.lx + gy * light.ly + light.nz * light.lz;
  if (v < 0) return 0;
  const double r = 1.0 / std::sqrt(static_cast<double>(gx * gx + gy * gy + light.nz * light.nz));
  const int64_t diffuse = TruncClamped(r * static_cast<double>(v), INT_MIN, INT_MAX);
  const int gloss = light.Gloss(r * static_cast<double>(gx * light.hx + gy * light.hy + light.nz * light.hz));
  return (s * (diffuse * light.strength >> 8) >> 8) + (gloss * light.strength >> 8);
}

// The colour model for the blue, green and red bytes of one pixel.
void LightColor(const Light& light, const BYTE* pixel, int64_t gx, int64_t gy, bool flat, int64_t out[3]) {
  int64_t s[3];
  for (int i = 0; i < 3; ++i) s[i] = pixel[i] * light.bright >> 8;
  if (flat || (gx == 0 && gy == 0)) {
    for (int i = 0; i < 3; ++i) out[i] = light.flatColorGloss[i] + (s[i] * light.color[i] >> 8);
    return;
  }
  const double sc = light.scale;
  const double rise = static_cast<double>(gx * light.lx + gy * light.ly) * sc + static_cast<double>(light.nz * 256);
  if (rise < 0) {
    out[0] = out[1] = out[2] = 0;
    return;
  }
  const double r = 1.0 / std::sqrt(static_cast<double>(gx * gx + gy * gy) * sc * sc +
                                   static_cast<double>(light.nz * light.nz));
  const int64_t d = TruncClamped(r * rise, INT_MIN, INT_MAX);
  const int gloss = light.Gloss(r * (static_cast<double>(gx * light.hx + gy * light.hy) * sc +
                                     static_cast<double>(light.hz * light.nz)));
  for (int i = 0; i < 3; ++i) out[i] = (s[i] * (light.color[i] * d >> 8) >> 8) + (gloss * light.color[i] >> 8);
}

int ApplyBevelRows(CProgressTracker* tracker, const Light& light, CRasterImage& picture, CRasterImage& heightMap,
                   CRasterImage* mask, CRasterImage& destination, int border, const RECT& area) {
  const int format = picture.GetPixelFormat();
  const int bytes = picture.GetBitsPerPixel() / 8;
  const bool hasAlpha = format == PF_GREY_ALPHA || format == PF_ARGB32;
  const int alphaOffset = bytes - 1;
  const int colorBytes = light.grey ? 1 : 3;
  const int width = picture.GetWidth(), height = picture.GetHeight();
  const int lastMapRow = heightMap.GetHeight() - 1;
  const int rows = area.bottom - area.top;
  if (tracker != nullptr) tracker->SetTotal(rows);

  for (int y = area.top; y < area.bottom; ++y) {
    if (tracker != nullptr && tracker->SetPosition(y - area.top) != 0) return ME_CANCELLED;
    RowLease leases[6];
    const BYTE* source = leases[0].Take(picture, y);
    BYTE* target = leases[1].Take(destination, y);
    const BYTE* coverage = mask != nullptr ? leases[2].Take(*mask, y) : nullptr;
    const BYTE* h0 = leases[3].Take(heightMap, y);
    const BYTE* h1 = leases[4].Take(heightMap, y + 1);
    const BYTE* h2 = leases[5].Take(heightMap, std::min(y + 2, lastMapRow));
    const bool flatRow = y < border || y > height - border - 1;

    for (int x = area.left; x < area.right; ++x) {
      const int m = coverage != nullptr ? coverage[x] : 255;
      if (m == 0) continue;
      const BYTE* own = source + static_cast<ptrdiff_t>(x) * bytes;
      if (hasAlpha && own[alphaOffset] == 0) continue;
      const bool flat = flatRow || x < border || x > width - border - 1;
      const int64_t gx = (h0[x] + h1[x] + h2[x]) - (h0[x + 2] + h1[x + 2] + h2[x + 2]);
      const int64_t gy = (h2[x] + h2[x + 1] + h2[x + 2]) - (h0[x] + h0[x + 1] + h0[x + 2]);

      int64_t lit[3];
      if (light.grey)
        lit[0] = LightGrey(light, own[0], gx, gy, flat);
      else
        LightColor(light, own, gx, gy, flat, lit);

      BYTE* out = target + static_cast<ptrdiff_t>(x) * bytes;
      for (int i = 0; i < colorBytes; ++i) {
        const BYTE value = ToByte(lit[i]);
        out[i] = m == 255 ? value : MaskBlend(value, own[i], m);
      }
    }
  }
  return ME_SUCCESS;
}

}  // namespace

const int* GetGlossTable(int gloss) {
  // A function-local static: made once, also when two threads light at once, and
  // never written again, so every caller may keep its pointer.
  static const GlossTables tables = BuildGlossTables();
  return tables[std::clamp(gloss, 0, 100)].data();
}

CErrorResult ApplyBevel(CProgressTracker* tracker, const CBevelParameters& parameters, CRasterImage& picture,
                        CRasterImage& heightMap, CRasterImage* mask, CRasterImage& destination, int border,
                        const RECT* rect) {
  const int format = picture.GetPixelFormat();
  if (!picture.IsValid() || format < PF_GREY8 || format > PF_ARGB32) return CErrorResult(ME_BAD_ARGUMENT);
  if (!heightMap.IsValid() || heightMap.GetPixelFormat() != PF_GREY8) return CErrorResult(ME_BAD_ARGUMENT);
  if (!destination.IsValid() || destination.GetPixelFormat() != format ||
      destination.GetWidth() != picture.GetWidth() || destination.GetHeight() != picture.GetHeight())
    return CErrorResult(ME_BAD_ARGUMENT);
  // Softness 0 would divide by zero for the normal's height.
  if (parameters.softness == 0) return CErrorResult(ME_BAD_ARGUMENT);

  RECT area = {0, 0, picture.GetWidth(), picture.GetHeight()};
  if (rect != nullptr) {
    area.left = std::max(area.left, rect->left);
    area.top = std::max(area.top, rect->top);
    area.right = std::min(area.right, rect->right);
    area.bottom = std::min(area.bottom, rect->bottom);
  }
  if (area.left >= area.right || area.top >= area.bottom) return CErrorResult();

  // Every map pixel the slopes read, and every mask pixel, must exist.
  if (heightMap.GetWidth() < static_cast<int64_t>(area.right) + 2 ||
      heightMap.GetHeight() < static_cast<int64_t>(area.bottom) + 1)
    return CErrorResult(ME_BAD_ARGUMENT);
  if (mask != nullptr && (!mask->IsValid() || mask->GetBitsPerPixel() != 8 || mask->GetWidth() < area.right ||
                          mask->GetHeight() < area.bottom))
    return CErrorResult(ME_BAD_ARGUMENT);

  try {
    const Light light = MakeLight(parameters, format == PF_GREY8 || format == PF_GREY_ALPHA);
    return CErrorResult(ApplyBevelRows(tracker, light, picture, heightMap, mask, destination, border, area));
  } catch (const CMException& exception) {
    return CErrorResult(exception);
  } catch (const std::bad_alloc&) {
    return CErrorResult(ME_OUT_OF_MEMORY);
  }
}
