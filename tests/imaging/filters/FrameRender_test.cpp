// Frame rendering: YIQ conversions, edge coverage, the artistic and bevel frame shapes
// (straight bands, corners, circles, symmetry, cancellation, tiny and bad pictures),
// texture tinting and texture relief.
#include "imaging/filters/FrameRender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "imaging/core/ColorValue.h"
#include "imaging/core/PixelFormat.h"
#include "imaging/core/ProgressTracker.h"
#include "imaging/core/RasterImage.h"
#include "tests/support/image_bytes.h"

namespace {

using gk::test::Bytes;
using gk::test::MakeRgb;
using gk::test::SetBytes;

void MakeGrey(CRasterImage& image, int width, int height, int value = 0) {
  const CColorValue fill(value, value, value, 255);
  ASSERT_EQ(image.CreateGrey(width, height, &fill).GetCode(), 0);
}

// The three pictures a renderer writes, read back.
struct Frame {
  int width = 0, height = 0;
  std::vector<BYTE> first, heights, third;
  int At(const std::vector<BYTE>& plane, int x, int y) const { return plane[size_t(y) * width + x]; }
};

enum class Kind { kArtistic, kBevel };

Frame Render(Kind kind, int width, int height, int band, int roundness, int* code = nullptr) {
  CRasterImage a, h, c;
  MakeGrey(a, width, height, 77);
  MakeGrey(h, width, height, 77);
  MakeGrey(c, width, height, 77);
  CProgressTracker root;
  const int result = (kind == Kind::kArtistic ? RenderArtisticFrame(&root, a, h, c, band, roundness)
                                              : RenderBevelFrame(&root, a, h, c, band, roundness))
                         .GetCode();
  if (code != nullptr)
    *code = result;
  else
    EXPECT_EQ(result, 0);
  Frame f;
  f.width = width;
  f.height = height;
  f.first = Bytes(a);
  f.heights = Bytes(h);
  f.third = Bytes(c);
  return f;
}

// Distance of a pixel centre from the picture's centre.
double Radius(const Frame& f, int x, int y) { return std::hypot(x - (f.width - 1) / 2.0, y - (f.height - 1) / 2.0); }

}  // namespace

TEST(FrameRender, YiqConversions) {
  struct Case {
    int r, g, b;
    int y, i, q;
    int outR, outG, outB;
  };
  const Case cases[] = {
      {255, 0, 0, 76, 153, 53, 253, 0, 0},
      {255, 255, 255, 255, 0, 0, 254, 255, 255},
      {0, 0, 0, 0, 0, 0, 0, 0, 0},
      {0, 0, 255, 27, -84, 78, 0, 0, 253},  // red and green fall below 0: clamped
      {0x1FF, 0x100, 0x200, 76, 153, 53, 253, 0, 0},  // only the low bytes count
  };
  for (const Case& c : cases) {
    int y = -1, i = -1, q = -1;
    RgbToYiq(c.r, c.g, c.b, &y, &i, &q);
    EXPECT_EQ(y, c.y) << c.r << "," << c.g << "," << c.b;
    EXPECT_EQ(i, c.i);
    EXPECT_EQ(q, c.q);
    BYTE r = 1, g = 1, b = 1;
    YiqToRgb(y, i, q, &r, &g, &b);
    EXPECT_EQ(r, c.outR) << c.r << "," << c.g << "," << c.b;
    EXPECT_EQ(g, c.outG);
    EXPECT_EQ(b, c.outB);
  }
  // Far out of range clamps rather than wraps.
  BYTE r = 1, g = 1, b = 1;
  YiqToRgb(2000000000, 0, 0, &r, &g, &b);
  EXPECT_EQ(r + g + b, 3 * 255);
  YiqToRgb(-2000000000, 0, 0, &r, &g, &b);
  EXPECT_EQ(r + g + b, 0);
}

TEST(FrameRender, PixelCoverageRules) {
  struct Case {
    double x, y;
    int c255, c128;
  };
  const Case cases[] = {
      {0.5, 0.5, 0, 0},       {2, 7, 0, 0},           {-0.5, 3, 255, 0},  // <= -0.5 vs strictly below
      {3, -0.5, 255, 0},     {-0.6, -0.6, 255, 255}, {-0.5, -0.5, 255, 128},
      {0, 0, 63, 32},         {-0.5, -9, 255, 128},   {0.25, -0.25, 47, 24},
      {NAN, NAN, 0, 0},  // undefined geometry is no coverage
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PixelCoverage255(c.x, c.y), c.c255) << c.x << "," << c.y;
    EXPECT_EQ(PixelCoverage128(c.x, c.y), c.c128) << c.x << "," << c.y;
  }
}

TEST(FrameRender, BevelOfWidthTenOnStraightEdges) {
  const Frame f = Render(Kind::kBevel, 60, 40, 10, 0);
  const int mid = 19;
  EXPECT_EQ(f.At(f.first, 0, mid), 128);
  EXPECT_EQ(f.At(f.first, 1, mid), 255);
  EXPECT_EQ(f.At(f.first, 59, mid), 128);
  EXPECT_EQ(f.At(f.first, 30, 0), 128);
  EXPECT_EQ(f.At(f.first, 30, 1), 255);
  EXPECT_EQ(f.At(f.heights, 0, mid), 39);  // c = 0.95
  EXPECT_EQ(f.At(f.heights, 59, mid), 39);
  EXPECT_EQ(f.At(f.heights, 30, 0), 39);
  EXPECT_EQ(f.At(f.first, 0, 0), 128);  // square corner: 128 x 128 / 128
  // The slope falls from the inner rectangle to the edge.
  for (int x = 1; x < 10; ++x) EXPECT_GE(f.At(f.heights, x, mid), f.At(f.heights, x - 1, mid));
  for (int y = 10; y < 30; ++y)
    for (int x = 10; x < 50; ++x) ASSERT_EQ(f.At(f.heights, x, y), 255) << x << "," << y;
  EXPECT_EQ(f.first, f.third);
}

TEST(FrameRender, ArtisticBandRidgeAndInnerAlpha) {
  // B = 11 puts the band's middle line on a pixel centre (column 5).
  const Frame f = Render(Kind::kArtistic, 60, 40, 11, 0);
  const int mid = 19;
  EXPECT_EQ(f.At(f.heights, 5, mid), 255);
  EXPECT_EQ(f.At(f.heights, 54, mid), 255);
  EXPECT_EQ(f.At(f.heights, 30, 5), 255);
  for (int x = 1; x <= 5; ++x) EXPECT_GE(f.At(f.heights, x, mid), f.At(f.heights, x - 1, mid));
  for (int x = 6; x <= 11; ++x) EXPECT_LE(f.At(f.heights, x, mid), f.At(f.heights, x - 1, mid));
  // Both edge pixels lie half a pixel inside the band (c = 0.5 / 11 and 10.5 / 11).
  EXPECT_EQ(f.At(f.heights, 0, mid), 69);
  EXPECT_EQ(f.At(f.heights, 10, mid), 69);
  EXPECT_EQ(f.At(f.heights, 11, mid), 0);
  // The inner alpha switches at the middle line.
  EXPECT_EQ(f.At(f.third, 5, mid), 0);
  EXPECT_EQ(f.At(f.third, 6, mid), 255);
  EXPECT_EQ(f.At(f.third, 30, 5), 0);
  EXPECT_EQ(f.At(f.third, 30, 6), 255);
  // Band coverage: 128 at the outer edge, full across the band, none over the picture
  // (its corner pixels, touching the band on two sides, excepted).
  EXPECT_EQ(f.At(f.first, 0, mid), 128);
  for (int x = 1; x < 11; ++x) EXPECT_EQ(f.At(f.first, x, mid), 255) << x;
  for (int y = 11; y < 29; ++y)
    for (int x = 11; x < 49; ++x) {
      const bool corner = (x == 11 || x == 48) && (y == 11 || y == 28);
      ASSERT_EQ(f.At(f.first, x, y), corner ? 32 : 0) << x << "," << y;
      ASSERT_EQ(f.At(f.heights, x, y), 0) << x << "," << y;
      ASSERT_EQ(f.At(f.third, x, y), 255) << x << "," << y;
    }
}

TEST(FrameRender, ShapesAreFourFoldSymmetric) {
  struct Case {
    int w, h, band, roundness;
  };
  const Case cases[] = {{31, 21, 6, 0}, {30, 20, 5, 40}, {17, 40, 4, 100}, {40, 40, 7, 65}, {25, 25, 12, 30}};
  for (Kind kind : {Kind::kArtistic, Kind::kBevel})
    for (const Case& c : cases) {
      const Frame f = Render(kind, c.w, c.h, c.band, c.roundness);
      for (const std::vector<BYTE>* plane : {&f.first, &f.heights, &f.third})
        for (int y = 0; y < c.h; ++y)
          for (int x = 0; x < c.w; ++x) {
            const int v = f.At(*plane, x, y);
            ASSERT_EQ(v, f.At(*plane, c.w - 1 - x, y)) << c.w << "x" << c.h << " R" << c.roundness;
            ASSERT_EQ(v, f.At(*plane, x, c.h - 1 - y)) << c.w << "x" << c.h << " R" << c.roundness;
          }
    }
}

TEST(FrameRender, RoundnessHundredOnASquareIsACircle) {
  const Frame bevel = Render(Kind::kBevel, 41, 41, 6, 100);
  const Frame art = Render(Kind::kArtistic, 41, 41, 6, 100);
  const double outer = 20.5, inner = 14.5;
  for (int y = 0; y < 41; ++y)
    for (int x = 0; x < 41; ++x) {
      const double r = Radius(bevel, x, y);
      if (r > outer + 1) {
        ASSERT_EQ(bevel.At(bevel.first, x, y), 0) << x << "," << y;
        ASSERT_EQ(bevel.At(bevel.heights, x, y), 0) << x << "," << y;
        ASSERT_EQ(art.At(art.first, x, y), 0) << x << "," << y;
        ASSERT_EQ(art.At(art.third, x, y), 0) << x << "," << y;
      }
      if (r < outer - 1) {
        ASSERT_EQ(bevel.At(bevel.first, x, y), 255) << x << "," << y;
      }
      if (r < inner - 1) {
        ASSERT_EQ(bevel.At(bevel.heights, x, y), 255) << x << "," << y;
        ASSERT_EQ(art.At(art.first, x, y), 0) << x << "," << y;
        ASSERT_EQ(art.At(art.third, x, y), 255) << x << "," << y;
      }
    }
  // Along the diagonal the bevel falls steadily.
  int previous = 255;
  for (int t = 21; t < 35; ++t) {
    const int v = bevel.At(bevel.heights, t, t);
    EXPECT_LE(v, previous) << t;
    previous = v;
  }
}

TEST(FrameRender, RoundedCornersStayBetweenTheEdges) {
  // A rectangle with medium roundness: the corner's relief falls from the inner edge to
  // the outer one along the diagonal, and the outermost corner pixel is outside.
  const Frame f = Render(Kind::kBevel, 80, 50, 12, 50);
  EXPECT_EQ(f.At(f.first, 0, 0), 0);
  EXPECT_EQ(f.At(f.heights, 0, 0), 0);
  int previous = 255;
  for (int t = 0; t < 25; ++t) {
    const int v = f.At(f.heights, 40 + t, 25 + t);
    EXPECT_LE(v, previous) << t;
    previous = v;
  }
  EXPECT_EQ(f.At(f.heights, 40, 25), 255);
  EXPECT_EQ(f.At(f.first, 40, 25), 255);
}

TEST(FrameRender, ArtisticRidgeCrossesARoundedCorner) {
  // Along the diagonal out of the picture's centre: over the picture (no relief, inner
  // alpha), then the ridge up to its top and down again, the inner alpha switching off
  // once, on the way through the inner corner's box.
  const Frame f = Render(Kind::kArtistic, 80, 50, 12, 50);
  int t = 0, top = 0, switches = 0;
  while (t < 25 && f.At(f.heights, 40 + t, 25 + t) == 0) {
    ASSERT_EQ(f.At(f.third, 40 + t, 25 + t), 255) << t;
    ++t;
  }
  ASSERT_GT(t, 5);
  ASSERT_LT(t, 20);
  for (bool rising = true; t < 25; ++t) {
    const int v = f.At(f.heights, 40 + t, 25 + t), before = f.At(f.heights, 39 + t, 24 + t);
    if (rising && v < before) rising = false;
    if (rising) EXPECT_GE(v, before) << t;
    if (!rising) EXPECT_LE(v, before) << t;
    top = std::max(top, v);
    switches += f.At(f.third, 40 + t, 25 + t) != f.At(f.third, 39 + t, 24 + t) ? 1 : 0;
  }
  EXPECT_GE(top, 240);
  EXPECT_EQ(switches, 1);
  EXPECT_EQ(f.At(f.heights, 79, 49), 0);
}

namespace {
int CancelAlways(CProgressTracker*) { return 1; }
}  // namespace

TEST(FrameRender, CancelStopsWith100) {
  for (Kind kind : {Kind::kArtistic, Kind::kBevel}) {
    CRasterImage a, h, c;
    MakeGrey(a, 20, 20, 77);
    MakeGrey(h, 20, 20, 77);
    MakeGrey(c, 20, 20, 77);
    CProgressTracker root;
    root.SetPollCallback(CancelAlways);
    root.SetProgressCallback(CancelAlways);
    const int code = (kind == Kind::kArtistic ? RenderArtisticFrame(&root, a, h, c, 4, 30)
                                              : RenderBevelFrame(&root, a, h, c, 4, 30))
                         .GetCode();
    EXPECT_EQ(code, 100);
    // Stopped before the last row.
    const std::vector<BYTE> last = Bytes(h);
    EXPECT_EQ(last.back(), 77);
  }
}

TEST(FrameRender, TinyEmptyAndBadPictures) {
  // Tiny cells, bands wider than the picture and negative arguments never divide by
  // zero and write every pixel.
  for (Kind kind : {Kind::kArtistic, Kind::kBevel})
    for (int w : {1, 2, 3})
      for (int h : {1, 2, 5})
        for (int band : {-3, 0, 1, 10})
          for (int roundness : {-20, 0, 50, 100, 400}) {
            const Frame f = Render(kind, w, h, band, roundness);
            ASSERT_EQ(f.heights.size(), size_t(w) * h);
          }
  // A band covering the whole square still gives a sound relief.
  const Frame full = Render(Kind::kBevel, 20, 20, 10, 100);
  EXPECT_EQ(full.At(full.heights, 0, 0), 0);

  CRasterImage empty, grey, other, rgb;
  CProgressTracker root;
  MakeGrey(grey, 8, 8);
  EXPECT_EQ(RenderBevelFrame(&root, empty, empty, empty, 3, 10).GetCode(), 0);
  MakeGrey(other, 8, 7);
  EXPECT_EQ(RenderBevelFrame(&root, grey, other, grey, 3, 10).GetCode(), 101);
  ASSERT_EQ(rgb.CreateRgb(8, 8).GetCode(), 0);
  EXPECT_EQ(RenderArtisticFrame(&root, grey, grey, rgb, 3, 10).GetCode(), 101);
  EXPECT_EQ(RenderArtisticFrame(nullptr, grey, grey, grey, 3, 10).GetCode(), 0);
}

TEST(FrameRender, WritesThroughChannelViews) {
  // The frame command renders into the alpha channel of an ARGB layer.
  CRasterImage layer, heights, inner;
  const CColorValue blue(0, 0, 200, 9);
  ASSERT_EQ(layer.CreateArgb(30, 20, &blue).GetCode(), 0);
  MakeGrey(heights, 30, 20);
  MakeGrey(inner, 30, 20);
  ASSERT_EQ(layer.SetChannelView(3, ACCESS_READ_WRITE).GetCode(), 0);
  CProgressTracker root;
  EXPECT_EQ(RenderArtisticFrame(&root, layer, heights, inner, 5, 20).GetCode(), 0);
  const std::vector<BYTE> alpha = Bytes(layer);
  ASSERT_EQ(layer.SetChannelView(kNoChannelView, ACCESS_READ_WRITE).GetCode(), 0);
  const std::vector<BYTE> pixels = Bytes(layer);
  const Frame expected = Render(Kind::kArtistic, 30, 20, 5, 20);
  EXPECT_EQ(alpha, expected.first);
  for (size_t i = 0; i < alpha.size(); ++i) {
    ASSERT_EQ(pixels[4 * i + 3], alpha[i]);
    ASSERT_EQ(pixels[4 * i + 0], 200);
  }
}

// ---- textures -----------------------------------------------------------------------

namespace {

std::vector<BYTE> Repeat(std::vector<BYTE> pixel, int count) {
  std::vector<BYTE> out;
  for (int i = 0; i < count; ++i) out.insert(out.end(), pixel.begin(), pixel.end());
  return out;
}

}  // namespace

TEST(FrameRender, TintOfAPlainTextureIsTheColour) {
  struct Case {
    COLORREF color;
    BYTE r, g, b;
  };
  const Case cases[] = {{RGB(255, 0, 0), 253, 0, 0}, {RGB(255, 255, 255), 254, 255, 255}, {RGB(0, 0, 0), 0, 0, 0}};
  for (const Case& c : cases) {
    CRasterImage texture, tinted;
    MakeRgb(texture, 3, 2, Repeat({10, 150, 90}, 6));
    TintTexture(tinted, texture, c.color, false);
    ASSERT_EQ(int(tinted.GetPixelFormat()), PF_RGB24);
    EXPECT_EQ(Bytes(tinted), Repeat({c.b, c.g, c.r}, 6));
  }
}

TEST(FrameRender, TintKeepsLightAndDarkAroundTheMean) {
  // Grey 100 and 200: mean 150, so the pixels become Yc - 50 and Yc + 50.
  CRasterImage texture, tinted;
  MakeGrey(texture, 2, 1);
  SetBytes(texture, {100, 200});
  const COLORREF colour = RGB(40, 120, 200);
  TintTexture(tinted, texture, colour, false);
  int yc, ic, qc;
  RgbToYiq(40, 120, 200, &yc, &ic, &qc);
  std::vector<BYTE> expected(6);
  YiqToRgb(yc - 50, ic, qc, &expected[2], &expected[1], &expected[0]);
  YiqToRgb(yc + 50, ic, qc, &expected[5], &expected[4], &expected[3]);
  EXPECT_EQ(Bytes(tinted), expected);
  EXPECT_EQ(int(texture.GetPixelFormat()), PF_GREY8);

  // An RGB texture by its luminance; an indexed one read through its palette and left
  // presented as it was.
  CRasterImage rgb, fromRgb;
  MakeRgb(rgb, 2, 1, {0, 0, 255, 255, 255, 255});  // red, white: Y 76 and 255, mean 165
  TintTexture(fromRgb, rgb, colour, false);
  YiqToRgb(yc + 76 - 165, ic, qc, &expected[2], &expected[1], &expected[0]);
  YiqToRgb(yc + 255 - 165, ic, qc, &expected[5], &expected[4], &expected[3]);
  EXPECT_EQ(Bytes(fromRgb), expected);

  const RGBQUAD palette[2] = {{0, 0, 255, 0}, {255, 255, 255, 0}};
  CRasterImage indexed, fromIndexed;
  ASSERT_EQ(indexed.Create(2, 1, PF_INDEX8, nullptr, palette, 2).GetCode(), 0);
  SetBytes(indexed, {0, 1});
  TintTexture(fromIndexed, indexed, colour, false);
  EXPECT_EQ(Bytes(fromIndexed), expected);
  EXPECT_EQ(int(indexed.GetPixelFormat()), PF_INDEX8);
  EXPECT_EQ(Bytes(indexed), (std::vector<BYTE>{0, 1}));
}

TEST(FrameRender, TintCarriesTheTexturesAlpha) {
  CRasterImage texture, tinted;
  ASSERT_EQ(texture.CreateArgb(2, 1).GetCode(), 0);
  SetBytes(texture, {9, 9, 9, 40, 9, 9, 9, 220});
  TintTexture(tinted, texture, RGB(255, 0, 0), false);
  ASSERT_EQ(int(tinted.GetPixelFormat()), PF_ARGB32);
  EXPECT_EQ(Bytes(tinted), (std::vector<BYTE>{0, 0, 253, 40, 0, 0, 253, 220}));

  CRasterImage greyAlpha, fromGreyAlpha;
  ASSERT_EQ(greyAlpha.CreateGreyAlpha(2, 1).GetCode(), 0);
  SetBytes(greyAlpha, {50, 7, 50, 8});
  TintTexture(fromGreyAlpha, greyAlpha, RGB(255, 255, 255), false);
  EXPECT_EQ(Bytes(fromGreyAlpha), (std::vector<BYTE>{255, 255, 254, 7, 255, 255, 254, 8}));

  // A premultiplied texture cannot be read: its alpha comes over, the colour stays 0.
  CRasterImage premultiplied, fromPremultiplied;
  ASSERT_EQ(premultiplied.CreatePremultipliedArgb(1, 1).GetCode(), 0);
  SetBytes(premultiplied, {5, 5, 5, 90});
  TintTexture(fromPremultiplied, premultiplied, RGB(255, 0, 0), false);
  EXPECT_EQ(Bytes(fromPremultiplied), (std::vector<BYTE>{0, 0, 0, 90}));
}

TEST(FrameRender, TintWithKeepConvertsOrShares) {
  CRasterImage grey, fromGrey;
  MakeGrey(grey, 2, 1);
  SetBytes(grey, {30, 60});
  TintTexture(fromGrey, grey, RGB(255, 0, 0), true);
  ASSERT_EQ(int(fromGrey.GetPixelFormat()), PF_RGB24);
  EXPECT_EQ(Bytes(fromGrey), (std::vector<BYTE>{30, 30, 30, 60, 60, 60}));
  EXPECT_EQ(int(grey.GetPixelFormat()), PF_GREY8);

  CRasterImage rgb, fromRgb;
  MakeRgb(rgb, 1, 1, {1, 2, 3});
  TintTexture(fromRgb, rgb, RGB(255, 0, 0), true);
  EXPECT_EQ(fromRgb.GetBits(), rgb.GetBits());  // shared, not copied

  CRasterImage premultiplied, untouched;
  ASSERT_EQ(premultiplied.CreatePremultipliedArgb(1, 1).GetCode(), 0);
  MakeGrey(untouched, 3, 3, 5);
  TintTexture(untouched, premultiplied, RGB(255, 0, 0), true);
  EXPECT_EQ(untouched.GetWidth(), 3);
  EXPECT_EQ(int(untouched.GetPixelFormat()), PF_GREY8);

  // The destination may be the texture itself.
  CRasterImage self;
  MakeGrey(self, 2, 1);
  SetBytes(self, {100, 200});
  TintTexture(self, self, RGB(255, 255, 255), false);
  EXPECT_EQ(Bytes(self), (std::vector<BYTE>{205, 205, 204, 255, 255, 255}));

  CRasterImage empty, destination;
  EXPECT_THROW(TintTexture(destination, empty, RGB(1, 2, 3), false), CMException);
}

TEST(FrameRender, TextureOpacityPressesBrightnessIntoTheRelief) {
  CRasterImage heights, source;
  MakeGrey(heights, 3, 1);
  MakeGrey(source, 3, 1);
  SetBytes(source, {0, 100, 230});  // mean 110
  const std::vector<BYTE> start{200, 100, 250};

  struct Case {
    double strength;
    int k;
  };
  for (const Case& c : {Case{0.0, 0}, Case{0.5, 127}, Case{1.0, 255}, Case{7.0, 255}, Case{-1.0, 0}}) {
    SetBytes(heights, start);
    EXPECT_EQ(ApplyTextureOpacity(heights, source, c.strength).GetCode(), 0);
    const int luma[3] = {0, 100, 230};
    std::vector<BYTE> expected(3);
    for (int x = 0; x < 3; ++x) {
      const int v = start[x] + (((luma[x] - 110) * start[x] * c.k) >> 16);
      expected[x] = BYTE(std::clamp(v, 0, 255));
    }
    EXPECT_EQ(Bytes(heights), expected) << c.strength;
  }

  // A plain-colour source changes nothing.
  CRasterImage plain;
  MakeRgb(plain, 3, 1, Repeat({20, 200, 90}, 3));
  SetBytes(heights, start);
  EXPECT_EQ(ApplyTextureOpacity(heights, plain, 1.0).GetCode(), 0);
  EXPECT_EQ(Bytes(heights), start);

  // An ARGB source by its colour bytes, and left presented as it was.
  CRasterImage argb;
  ASSERT_EQ(argb.CreateArgb(3, 1).GetCode(), 0);
  SetBytes(argb, {0, 0, 0, 255, 255, 255, 255, 0, 255, 255, 255, 9});  // Y 0, 255, 255: mean 170
  SetBytes(heights, start);
  EXPECT_EQ(ApplyTextureOpacity(heights, argb, 1.0).GetCode(), 0);
  EXPECT_EQ(Bytes(heights),
            (std::vector<BYTE>{BYTE(200 + ((-170 * 200 * 255) >> 16)), BYTE(100 + ((85 * 100 * 255) >> 16)), 255}));
  EXPECT_EQ(int(argb.GetPixelFormat()), PF_ARGB32);

  // A smaller source changes only what it covers; non-grey heights are refused.
  CRasterImage small;
  MakeGrey(small, 1, 1, 255);
  SetBytes(heights, start);
  EXPECT_EQ(ApplyTextureOpacity(heights, small, 1.0).GetCode(), 0);
  EXPECT_EQ(Bytes(heights), start);  // one colour: no change, and no overrun
  EXPECT_EQ(ApplyTextureOpacity(plain, source, 1.0).GetCode(), 101);
  CRasterImage empty;
  EXPECT_EQ(ApplyTextureOpacity(heights, empty, 1.0).GetCode(), 0);
}
