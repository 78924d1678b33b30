#include "imaging/filters/FrameRender.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "imaging/core/ProgressTracker.h"
#include "imaging/core/RasterImage.h"
#include "imaging/filters/AffineMatrix.h"

// ---------------------------------------------------------------------------------
// Colour conversions and edge coverage.

void RgbToYiq(int red, int green, int blue, int* y, int* i, int* q) {
  const int r = red & 0xFF;
  const int g = green & 0xFF;
  const int b = blue & 0xFF;
  if (y != nullptr) *y = (77 * r + 151 * g + 28 * b) >> 8;
  if (i != nullptr) *i = (154 * r - 69 * g - 84 * b) >> 8;
  if (q != nullptr) *q = (54 * r - 133 * g + 79 * b) >> 8;
}

namespace {

BYTE ClampByte(int64_t v) { return BYTE(std::clamp<int64_t>(v, 0, 255)); }

// trunc(v) of a value the callers keep inside 0..255; NaN counts as 0.
BYTE TruncByte(double v) {
  if (!(v > 0)) return 0;
  return v >= 255 ? BYTE(255) : BYTE(v);
}

}  // namespace

void YiqToRgb(int y, int i, int q, BYTE* red, BYTE* green, BYTE* blue) {
  // 64-bit so that any int input clamps instead of overflowing.
  const int64_t Y = y, I = i, Q = q;
  if (red != nullptr) *red = ClampByte((255 * Y + 240 * I + 165 * Q) >> 8);
  if (green != nullptr) *green = ClampByte((256 * Y - 70 * I - 165 * Q) >> 8);
  if (blue != nullptr) *blue = ClampByte((257 * Y - 282 * I + 438 * Q) >> 8);
}

BYTE PixelCoverage255(double x, double y) {
  if (x >= 0.5 && y >= 0.5) return 0;
  if (x <= -0.5 || y <= -0.5) return 255;
  return TruncByte((0.5 - std::min(x, 0.5)) * (0.5 - std::min(y, 0.5)) * 255);
}

BYTE PixelCoverage128(double x, double y) {
  if (x >= 0.5 && y >= 0.5) return 0;
  if (x < -0.5 && y < -0.5) return 255;
  x = std::clamp(x, -0.5, 0.5);
  y = std::clamp(y, -0.5, 0.5);
  return TruncByte((0.5 - x) * (0.5 - y) * 128);
}

// ---------------------------------------------------------------------------------
// Frame shapes.

namespace {

constexpr double kQuarterTurn = 1.57079632675;

// A band fraction brought into 0..1; an undefined one counts as the band's end.
double BandFraction(double c) { return c >= 0 ? std::min(c, 1.0) : (c < 0 ? 0.0 : 1.0); }

BYTE RidgeOf(double c) {
  const double u = 2 * BandFraction(c) - 1;
  return TruncByte(std::cos(u * u * kQuarterTurn) * 255 + 0.5);
}

BYTE SlopeOf(double c) {
  const double u = BandFraction(c);
  return TruncByte(std::cos(u * u * kQuarterTurn) * 255 + 0.5);
}

// 0 at both edges of the band, 255 on its middle line. Every pixel over the picture
// has c = 0: the value at the edges is worked out once.
BYTE Ridge(double c) {
  static const BYTE atEdges = RidgeOf(0.0);  // RidgeOf(1.0) too: u * u is 1 at both
  if (c <= 0 || c >= 1) return atEdges;
  return RidgeOf(c);
}

// 255 at the inner edge of the band, 0 at its outer edge; the value at the inner edge
// (every pixel over the picture) worked out once.
BYTE Slope(double c) {
  static const BYTE atInnerEdge = SlopeOf(0.0);
  if (c <= 0) return atInnerEdge;
  return SlopeOf(c);
}

// The rounded rectangle and its band, in the quadrant that |x - cx|, |y - cy| fold the
// picture onto.
struct FrameGeometry {
  double cx, cy;    // centre (between pixel centres)
  double hw, hh;    // outer half sizes
  double iw, ih;    // inner half sizes
  double band;      // band width
  double rx, ry;    // outer corner half axes
  double irx, iry;  // inner corner half axes
  double Dx, Dy;    // outer corner centre minus inner corner centre
};

FrameGeometry MakeGeometry(int width, int height, int bandWidth, int roundness) {
  // A band can be at most half the smaller side wide; wider ones would turn the inner
  // rectangle inside out.
  const int B = std::clamp(bandWidth, 0, std::min(width, height) / 2);
  const double R = std::max(roundness, 0);
  FrameGeometry g{};
  g.cx = (width - 1) / 2.0;
  g.cy = (height - 1) / 2.0;
  g.hw = width / 2.0;
  g.hh = height / 2.0;
  g.iw = (width - 2.0 * B) / 2;
  g.ih = (height - 2.0 * B) / 2;
  g.band = g.hw - g.iw;
  const double r = R * std::max(g.hw, g.hh) * 0.01;
  g.rx = std::min(r, g.hw);
  g.ry = std::min(r, g.hh);
  const double ri = R * std::max(g.iw, g.ih) * 0.01;
  g.irx = std::min(ri, g.iw);
  g.iry = std::min(ri, g.ih);
  g.Dx = (g.hw - g.rx) - (g.iw - g.irx);
  g.Dy = (g.hh - g.ry) - (g.ih - g.iry);
  return g;
}

enum class Zone {
  kStraight,     // along a straight edge, or everywhere with square corners
  kInsideInner,  // corner, inside the inner corner's ellipse
  kBeyond,       // corner, outside the outer corner's ellipse
  kOuterWithin,  // corner, in the outer corner's box and within the shape
  kCornerRest,   // corner, between the ellipses but outside the outer corner's box
};

struct PixelShape {
  Zone zone = Zone::kStraight;
  double c = 0;                   // band fraction, 0 at the inner edge
  double innerX = 0, innerY = 0;  // inner ellipse point minus pixel (px - dx, py - dy)
  double outerX = 0, outerY = 0;  // pixel minus outer ellipse point (ex - qx, ey - qy)
  bool nearInner = false;         // closer to the inner edge than to the outer one
};

// Where the line from the inner corner centre through (dx, dy) leaves the outer
// corner's ellipse, relative to the inner corner centre; false when it misses it.
bool OuterEllipseExit(const FrameGeometry& g, double dx, double dy, double* ix, double* iy) {
  const double k = dy / dx;
  const double b0 = k * g.Dx - g.Dy;
  const double wd = g.rx * g.rx * dy * dy + g.ry * g.ry * dx * dx;
  const double discriminant = wd - dx * dx * b0 * b0;
  if (!(wd > 0) || discriminant < 0) return false;
  const double x1 = dx * (g.rx * g.ry * std::sqrt(discriminant) - g.rx * g.rx * dy * b0) / wd;
  *ix = x1 + g.Dx;
  *iy = k * x1 + b0 + g.Dy;
  return true;
}

// dIn over the band's length f along the line; past the end (or f 0) it is 1.
double FractionOf(double dIn, double f) { return f > 0 ? std::min(dIn, f) / f : 1.0; }

PixelShape ClassifyPixel(const FrameGeometry& g, double X, double Y) {
  PixelShape shape;
  const bool corner = X > g.iw - g.irx && Y > g.ih - g.iry && g.rx != 0 && g.ry != 0;
  if (!corner) {
    const double depth = std::clamp(std::max(X - g.iw, Y - g.ih), 0.0, g.band);
    shape.c = g.band > 0 ? depth / g.band : 0;
    return shape;
  }
  const double dx = X - (g.iw - g.irx);
  const double dy = Y - (g.ih - g.iry);
  // The inner ellipse's point on the ray from its centre through the pixel; a
  // degenerate inner corner (both half axes 0) is its centre.
  const double inDenominator = std::sqrt(g.irx * g.irx * dy * dy + g.iry * g.iry * dx * dx);
  const double s = inDenominator > 0 ? g.irx * g.iry / inDenominator : 0;
  const double px = s * dx;
  const double py = s * dy;
  if (dx < px || dy < py) {
    shape.zone = Zone::kInsideInner;
    return shape;
  }
  const double dIn = std::hypot(dx - px, dy - py);
  shape.innerX = px - dx;
  shape.innerY = py - dy;

  if (X > g.hw - g.rx && Y > g.hh - g.ry) {
    const double ex = X - (g.hw - g.rx);
    const double ey = Y - (g.hh - g.ry);
    const double t = g.rx * g.ry / std::sqrt(g.ry * g.ry * ex * ex + g.rx * g.rx * ey * ey);
    const double qx = t * ex;
    const double qy = t * ey;
    if (!(ex <= qx + 0.5 && ey <= qy + 0.5)) {
      shape.zone = Zone::kBeyond;
      return shape;
    }
    shape.zone = Zone::kOuterWithin;
    shape.outerX = ex - qx;
    shape.outerY = ey - qy;
    shape.nearInner = dIn < std::hypot(ex - qx, ey - qy);
    double ix = 0, iy = 0;
    shape.c = OuterEllipseExit(g, dx, dy, &ix, &iy) ? FractionOf(dIn, std::hypot(ix - px, iy - py)) : 1.0;
    return shape;
  }

  shape.zone = Zone::kCornerRest;
  const double m = std::min(std::fabs(X - g.hw), std::fabs(Y - g.hh));
  shape.nearInner = !(m <= dIn);
  // The band ends where the line leaves the outer shape: its top edge, its side edge
  // or the outer corner's ellipse.
  const double k = dy / dx;
  const double top = g.hh - (g.ih - g.iry);
  const double side = g.hw - (g.iw - g.irx);
  const double xh = top / k;
  const double yv = side * k;
  double f = 0;
  double ix = 0, iy = 0;
  if (xh <= g.Dx)
    f = std::hypot(xh - px, top - py);
  else if (yv <= g.Dy)
    f = std::hypot(side - px, yv - py);
  else if (OuterEllipseExit(g, dx, dy, &ix, &iy))
    f = std::hypot(ix - px, iy - py);
  shape.c = FractionOf(dIn, f);
  return shape;
}

// One row of a picture, taken for the scope and handed back after it.
class RowLease {
 public:
  RowLease(CRasterImage& image, int y) : m_image(image), m_y(y) {
    image.GetRow(&m_row, y).ThrowIfFailed();
  }
  ~RowLease() { m_image.CommitRow(m_y); }
  RowLease(const RowLease&) = delete;
  RowLease& operator=(const RowLease&) = delete;
  BYTE* get() const { return m_row; }

 private:
  CRasterImage& m_image;
  int m_y;
  BYTE* m_row = nullptr;
};

bool IsGreyOfSize(const CRasterImage& image, int width, int height) {
  return image.IsValid() && image.GetPixelFormat() == PF_GREY8 && image.GetWidth() == width &&
         image.GetHeight() == height;
}

// The three output bytes of one pixel.
struct FrameBytes {
  BYTE first, height, third;
};

// Walks the rows top to bottom, folding each pixel into the first quadrant and asking
// `shade` for its bytes.
template <typename Shade>
CErrorResult RenderFrame(CProgressTracker* parent, CRasterImage& first, CRasterImage& heights,
                         CRasterImage& third, int bandWidth, int roundness, Shade shade) {
  const int width = first.GetWidth();
  const int height = first.GetHeight();
  CProgressTracker tracker(parent);
  if (!first.IsValid() || width <= 0 || height <= 0) return CErrorResult();
  if (!IsGreyOfSize(first, width, height) || !IsGreyOfSize(heights, width, height) ||
      !IsGreyOfSize(third, width, height))
    return CErrorResult(ME_BAD_ARGUMENT);
  const FrameGeometry g = MakeGeometry(width, height, bandWidth, roundness);
  tracker.SetTotal(height);
  for (int y = 0; y < height; ++y) {
    if (tracker.SetPosition(y) != 0) return CErrorResult(ME_CANCELLED);
    RowLease firstRow(first, y);
    RowLease heightRow(heights, y);
    RowLease thirdRow(third, y);
    const double Y = std::fabs(y - g.cy);
    auto put = [&](int x, const FrameBytes& bytes) {
      firstRow.get()[x] = bytes.first;
      heightRow.get()[x] = bytes.height;
      thirdRow.get()[x] = bytes.third;
    };
    auto one = [&](int x) {
      const double X = std::fabs(x - g.cx);
      put(x, shade(g, X, Y, ClassifyPixel(g, X, Y)));
    };
    // A pixel at least a pixel inside the inner edge and outside the inner corners'
    // boxes lies over the picture on a straight stretch: no band (c = 0), no edge
    // coverage, so every shape gives all of them the same bytes. That run of the row
    // is shaded once and copied.
    const bool cornerRows = g.rx != 0 && g.ry != 0 && Y > g.ih - g.iry;
    auto deep = [&](int x) {
      const double X = std::fabs(x - g.cx);
      return Y <= g.ih - 1 && X <= g.iw - 1 && !(cornerRows && X > g.iw - g.irx);
    };
    int from = width, to = -1;
    if (Y <= g.ih - 1 && g.iw >= 1) {
      const double reach = cornerRows ? std::min(g.iw - 1, g.iw - g.irx) : g.iw - 1;
      from = std::max(0, static_cast<int>(std::ceil(g.cx - reach)));
      to = std::min(width - 1, static_cast<int>(std::floor(g.cx + reach)));
      while (from <= to && !deep(from)) ++from;
      while (from <= to && !deep(to)) --to;
    }
    if (from > to) {
      for (int x = 0; x < width; ++x) one(x);
      continue;
    }
    for (int x = 0; x < from; ++x) one(x);
    one(from);
    const FrameBytes inside{firstRow.get()[from], heightRow.get()[from], thirdRow.get()[from]};
    for (int x = from + 1; x <= to; ++x) put(x, inside);
    for (int x = to + 1; x < width; ++x) one(x);
  }
  return CErrorResult();
}

// Coverage of a straight band: 0 over the picture, 255 across the band, one
// antialiased pixel at each of its edges.
BYTE StraightBandCoverage(const FrameGeometry& g, double X, double Y) {
  const double a = Y < g.ih ? g.iw - X - 0.5 : X - g.hw - 0.5;
  const double u1 = std::fabs(X - g.hw) <= std::fabs(a) ? X - g.hw : a;
  const double b = X < g.iw ? g.ih - Y - 0.5 : Y - g.hh - 0.5;
  const double u2 = std::fabs(Y - g.hh) <= std::fabs(b) ? Y - g.hh : b;
  return PixelCoverage128(u1, u2);
}

FrameBytes ArtisticPixel(const FrameGeometry& g, double X, double Y, const PixelShape& s) {
  switch (s.zone) {
    case Zone::kStraight: {
      const bool outsideMiddle = X >= (g.iw + g.hw) / 2 || Y >= (g.ih + g.hh) / 2;
      return {StraightBandCoverage(g, X, Y), Ridge(s.c), BYTE(outsideMiddle ? 0 : 255)};
    }
    case Zone::kInsideInner:
      return {0, 0, 255};
    case Zone::kBeyond:
      return {0, 0, 0};
    case Zone::kOuterWithin:
      return {s.nearInner ? PixelCoverage255(s.innerX, s.innerY) : PixelCoverage255(s.outerX, s.outerY),
              Ridge(s.c), BYTE(s.nearInner ? 255 : 0)};
    case Zone::kCornerRest:
      return {s.nearInner ? PixelCoverage255(s.innerX, s.innerY) : PixelCoverage128(X - g.hw, Y - g.hh),
              Ridge(s.c), BYTE(s.nearInner ? 255 : 0)};
  }
  return {0, 0, 0};
}

FrameBytes BevelPixel(const FrameGeometry& g, double X, double Y, const PixelShape& s) {
  BYTE outline = 0;
  BYTE height = 0;
  switch (s.zone) {
    case Zone::kStraight:
      outline = PixelCoverage128(X - g.hw, Y - g.hh);
      height = Slope(s.c);
      break;
    case Zone::kInsideInner:
      outline = 255;
      height = 255;
      break;
    case Zone::kBeyond:
      break;
    case Zone::kOuterWithin:
      outline = s.nearInner ? 255 : PixelCoverage255(s.outerX, s.outerY);
      height = Slope(s.c);
      break;
    case Zone::kCornerRest:
      outline = s.nearInner ? 255 : PixelCoverage128(X - g.hw, Y - g.hh);
      height = Slope(s.c);
      break;
  }
  return {outline, height, outline};
}

}  // namespace

CErrorResult RenderArtisticFrame(CProgressTracker* parent, CRasterImage& frameAlpha, CRasterImage& heights,
                                 CRasterImage& innerAlpha, int bandWidth, int roundness) {
  return RenderFrame(parent, frameAlpha, heights, innerAlpha, bandWidth, roundness, ArtisticPixel);
}

CErrorResult RenderBevelFrame(CProgressTracker* parent, CRasterImage& outline, CRasterImage& heights,
                              CRasterImage& secondOutline, int bandWidth, int roundness) {
  return RenderFrame(parent, outline, heights, secondOutline, bandWidth, roundness, BevelPixel);
}

// ---------------------------------------------------------------------------------
// Texture colour work.

namespace {

bool IsPaletteFormat(int format) { return format >= PF_INDEX1 && format <= PF_INDEX8; }

// Remembers how a picture is presented and, once it was changed, puts that back in
// the access mode it had.
class PresentationKeeper {
 public:
  explicit PresentationKeeper(CRasterImage& image)
      : m_image(image),
        m_view(image.GetChannelViewCode()),
        m_format(image.GetPixelFormat()),
        m_mode(image.GetAccessMode()) {}
  ~PresentationKeeper() {
    try {
      Restore();
    } catch (const CMException&) {
      // Already on a failure path: the first failure is the one worth reporting.
    }
  }
  PresentationKeeper(const PresentationKeeper&) = delete;
  PresentationKeeper& operator=(const PresentationKeeper&) = delete;

  // Raises a failure to present the format.
  void PresentForReading(int format) {
    m_changed = true;
    m_image.SetAccessFormat(format, ACCESS_READ).ThrowIfFailed();
  }

  void Restore() {
    if (!m_changed) return;
    m_changed = false;
    if (m_image.GetChannelViewCode() != kNoChannelView)
      m_image.SetChannelView(kNoChannelView, m_mode).ThrowIfFailed();
    else
      m_image.SetAccessFormat(PF_NONE, m_mode).ThrowIfFailed();
    if (m_view != kNoChannelView)
      m_image.SetChannelView(m_view, m_mode).ThrowIfFailed();
    else if (m_format != m_image.GetStorageFormat())
      m_image.SetAccessFormat(m_format, m_mode).ThrowIfFailed();
  }

 private:
  CRasterImage& m_image;
  int m_view;
  int m_format;
  int m_mode;
  bool m_changed = false;
};

// The brightness of a picture's pixels: grey pictures give their grey byte, colour
// ones (77 r + 151 g + 28 b) >> 8. Palette pictures are presented as RGB 24 while the
// reader lives; premultiplied and indexed-with-alpha pictures cannot be read.
class LumaReader {
 public:
  explicit LumaReader(CRasterImage& image) : m_image(image), m_keeper(image) {
    if (IsPaletteFormat(image.GetPixelFormat())) m_keeper.PresentForReading(PF_RGB24);
    switch (image.GetPixelFormat()) {
      case PF_GREY8:
        m_bytesPerPixel = 1;
        break;
      case PF_GREY_ALPHA:
        m_bytesPerPixel = 2;
        break;
      case PF_RGB24:
        m_bytesPerPixel = 3;
        m_colour = true;
        break;
      case PF_ARGB32:
        m_bytesPerPixel = 4;
        m_colour = true;
        break;
      default:
        break;
    }
  }

  bool IsReadable() const {
    return m_bytesPerPixel != 0 && m_image.IsValid() && m_image.GetWidth() > 0 && m_image.GetHeight() > 0;
  }
  int GetWidth() const { return m_image.GetWidth(); }
  int GetHeight() const { return m_image.GetHeight(); }

  // The first `count` pixels of row y (count at most the width).
  void ReadRow(int y, int count, int* out) {
    RowLease lease(m_image, y);
    const BYTE* p = lease.get();
    for (int x = 0; x < count; ++x, p += m_bytesPerPixel)
      out[x] = m_colour ? (77 * p[2] + 151 * p[1] + 28 * p[0]) >> 8 : p[0];
  }

  // The mean over every pixel, rounded down; only for a readable picture.
  int Mean() {
    std::vector<int> row(static_cast<size_t>(GetWidth()));
    int64_t sum = 0;
    for (int y = 0; y < GetHeight(); ++y) {
      ReadRow(y, GetWidth(), row.data());
      for (int v : row) sum += v;
    }
    return static_cast<int>(sum / (int64_t{GetWidth()} * GetHeight()));
  }

  // Puts the picture's presentation back; failures are raised.
  void Finish() { m_keeper.Restore(); }

 private:
  CRasterImage& m_image;
  PresentationKeeper m_keeper;
  int m_bytesPerPixel = 0;
  bool m_colour = false;
};

// Copies the alpha byte (the last byte of every pixel format with alpha) of each
// texture pixel into the alpha byte of the ARGB destination.
void CopyAlphaBytes(CRasterImage& destination, CRasterImage& texture) {
  const int step = texture.GetBitsPerPixel() / 8;
  for (int y = 0; y < texture.GetHeight(); ++y) {
    RowLease from(texture, y);
    RowLease to(destination, y);
    for (int x = 0; x < texture.GetWidth(); ++x) to.get()[4 * x + 3] = from.get()[step * x + step - 1];
  }
}

}  // namespace

void TintTexture(CRasterImage& destination, CRasterImage& texture, COLORREF color, bool keepColour) {
  // The destination may be the texture itself: read through a picture sharing its
  // pixels, which survives the destination being made anew.
  CRasterImage shared;
  CRasterImage* source = &texture;
  if (&destination == &texture) {
    shared = texture;
    source = &shared;
  }
  const int format = source->GetPixelFormat();

  if (keepColour) {
    if (format == PF_GREY8 || format == PF_GREY_ALPHA || IsPaletteFormat(format)) {
      PresentationKeeper keeper(*source);
      keeper.PresentForReading(format == PF_GREY_ALPHA ? PF_ARGB32 : PF_RGB24);
      destination.Duplicate(*source).ThrowIfFailed();
      keeper.Restore();
    } else if (format == PF_RGB24 || format == PF_ARGB32) {
      destination = *source;
    }
    return;
  }

  const int width = source->GetWidth();
  const int height = source->GetHeight();
  // The mean brightness divides by the pixel count.
  if (!source->IsValid() || width <= 0 || height <= 0) ThrowError(ME_BAD_ARGUMENT);
  const bool alpha = CPixelFormat(format).HasAlpha();
  // Fresh pixels, never ones shared with another picture.
  destination.Clear();
  destination.Create(width, height, alpha ? PF_ARGB32 : PF_RGB24).ThrowIfFailed();
  if (alpha) CopyAlphaBytes(destination, *source);

  int yc = 0, ic = 0, qc = 0;
  RgbToYiq(GetRValue(color), GetGValue(color), GetBValue(color), &yc, &ic, &qc);
  LumaReader reader(*source);
  if (reader.IsReadable()) {
    const int mean = reader.Mean();
    const int step = alpha ? 4 : 3;
    std::vector<int> luma(static_cast<size_t>(width));
    for (int y = 0; y < height; ++y) {
      reader.ReadRow(y, width, luma.data());
      RowLease row(destination, y);
      BYTE* p = row.get();
      for (int x = 0; x < width; ++x, p += step) YiqToRgb(luma[x] - mean + yc, ic, qc, &p[2], &p[1], &p[0]);
    }
  }
  reader.Finish();
}

CErrorResult ApplyTextureOpacity(CRasterImage& heights, CRasterImage& source, double strength) {
  if (heights.IsValid() && heights.GetPixelFormat() != PF_GREY8) return CErrorResult(ME_BAD_ARGUMENT);
  // NaN counts as 0.
  strength = strength > 0 ? std::min(strength, 1.0) : 0.0;
  const int k = static_cast<int>(strength * 255.9);
  LumaReader reader(source);
  if (reader.IsReadable() && heights.IsValid()) {
    const int mean = reader.Mean();
    // The relief and the source are the same size in every caller; should they not
    // be, only the area both cover is changed.
    const int width = std::min(reader.GetWidth(), heights.GetWidth());
    const int height = std::min(reader.GetHeight(), heights.GetHeight());
    std::vector<int> luma(static_cast<size_t>(std::max(width, 0)));
    for (int y = 0; y < height; ++y) {
      reader.ReadRow(y, width, luma.data());
      RowLease row(heights, y);
      BYTE* h = row.get();
      for (int x = 0; x < width; ++x) h[x] = ClampByte(h[x] + ((int64_t{luma[x] - mean} * h[x] * k) >> 16));
    }
  }
  reader.Finish();
  return CErrorResult();
}
