// The blend operation and the compositing operators: hand-computed pixels per mode, the
// alpha and opacity edge cases, conditions, dissolve, tone curves, plain against SSE2
// rows, and ImageMagick's -compose as an outside check.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "imaging/core/LibraryTables.h"
#include "imaging/core/PixelFormat.h"
#include "imaging/core/RasterImage.h"
#include "imaging/core/RowPipeline.h"
#include "imaging/filters/BlendOperation.h"
#include "imaging/filters/CompositeOperation.h"
#include "tests/support/file_bytes.h"
#include "tests/support/shell_tools.h"
#include "tests/support/vector_switch.h"

namespace {

using Bytes = std::vector<BYTE>;

using gk::test::VectorSwitch;

int BytesPerPixel(int format) { return GetFormatBitsPerPixel(format) / 8; }

// Runs `op` with a destination and a source of `width` x `height` pixels given as raw
// bytes; gives the destination's bytes afterwards.
Bytes RunBlend(CRowOperation& op, int dstFormat, Bytes dst, int srcFormat, Bytes src, int width = 1, int height = 1) {
  const int dstStride = width * BytesPerPixel(dstFormat);
  const int srcStride = width * BytesPerPixel(srcFormat);
  EXPECT_EQ(dst.size(), static_cast<size_t>(dstStride * height));
  EXPECT_EQ(src.size(), static_cast<size_t>(srcStride * height));
  CRasterImage d, s;
  EXPECT_EQ(d.AttachBits(dstFormat, width, height, dst.data(), dstStride), 0);
  EXPECT_EQ(s.AttachBits(srcFormat, width, height, src.data(), srcStride), 0);
  EXPECT_TRUE(RunRowOperation(op, d, s, nullptr, nullptr, nullptr));
  d.FlushRows();
  return dst;
}

Bytes Blend(int mode, int opacity, int dstFormat, Bytes dst, int srcFormat, Bytes src) {
  CBlendOperation op(mode);
  op.opacity = opacity;
  return RunBlend(op, dstFormat, std::move(dst), srcFormat, std::move(src));
}

class BlendTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(InitImageLibrary(), 0); }
};

// ---- every mode on one opaque pair ---------------------------------------------------

TEST_F(BlendTest, EveryModeOnOpaquePixels) {
  // Destination (blue, green, red) = (200, 100, 30), source (50, 150, 255), both opaque,
  // opacity 255: each mode's own value, worked out from its formula by hand.
  const Bytes dst = {200, 100, 30};
  const Bytes src = {50, 150, 255, 255};
  struct Case {
    int mode;
    Bytes expected;
  } cases[] = {
      {kBlendDarken, {50, 100, 30}},      {kBlendLighten, {200, 150, 255}},
      {kBlendMultiply, {39, 59, 30}},     {kBlendScreen, {211, 191, 255}},
      {kBlendOverlay, {167, 117, 59}},    {kBlendHardLight, {78, 128, 255}},
      {kBlendDifference, {150, 50, 225}}, {kBlendExclusion, {172, 132, 225}},
      {kBlendColorDodge, {248, 242, 255}}, {kBlendColorBurn, {0, 0, 30}},
      {kBlendSoftLight, {174, 110, 87}},  {kBlendAddWithinAlpha, {250, 250, 255}},
      {kBlendSubtractWithinAlpha, {0, 0, 30}}, {kBlendDissolve, {50, 150, 255}},
      {kBlendBehind, {200, 100, 30}},     {kBlendNormal, {50, 150, 255}},
      {kBlendHslHue, {200, 100, 30}},     // overwritten below by a clearer pair
  };
  for (const Case& c : cases) {
    if (c.mode == kBlendHslHue) continue;
    // RGB and ARGB destinations give the same colour; ARGB keeps alpha 255.
    EXPECT_EQ(Blend(c.mode, 255, PF_RGB24, dst, PF_ARGB32, src), c.expected) << "mode " << c.mode;
    Bytes argb = Blend(c.mode, 255, PF_ARGB32, {200, 100, 30, 255}, PF_ARGB32, src);
    EXPECT_EQ(Bytes(argb.begin(), argb.begin() + 3), c.expected) << "mode " << c.mode;
    EXPECT_EQ(argb[3], 255) << "mode " << c.mode;
  }
}

TEST_F(BlendTest, ComponentModes) {
  // Grey sources carry no hue or chroma: the result is grey at the destination's luma
  // (hue, chroma, luma: 90 for (30, 100, 200) red, green, blue) or lightness (115).
  const Bytes dst = {200, 100, 30};
  struct Case {
    int mode;
    Bytes dst, src, expected;
  } cases[] = {
      {kBlendHue, dst, {128, 128, 128, 255}, {90, 90, 90}},
      {kBlendChroma, dst, {128, 128, 128, 255}, {90, 90, 90}},
      {kBlendColor, dst, {128, 128, 128, 255}, {90, 90, 90}},
      {kBlendHslSaturation, dst, {128, 128, 128, 255}, {115, 115, 115}},
      {kBlendHslColor, dst, {128, 128, 128, 255}, {115, 115, 115}},
      // Lightness from a grey source onto a grey destination.
      {kBlendHslLightness, {100, 100, 100}, {200, 200, 200, 255}, {200, 200, 200}},
      {kBlendLuma, {100, 100, 100}, {200, 200, 200, 255}, {200, 200, 200}},
      // Green's hue with pure red's saturation and lightness is pure green.
      {kBlendHslHue, {0, 0, 255}, {0, 255, 0, 255}, {0, 255, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(Blend(c.mode, 255, PF_RGB24, c.dst, PF_ARGB32, c.src), c.expected) << c.mode;
}

TEST_F(BlendTest, GreyRowsAndGreyThroughRgb) {
  // Grey modes on grey pictures, and a colour-only mode that goes through RGB.
  struct Case {
    int mode;
    int expected;
  } cases[] = {{kBlendMultiply, 39}, {kBlendScreen, 211}, {kBlendDarken, 50}, {kBlendDifference, 150}};
  for (const Case& c : cases) {
    EXPECT_EQ(Blend(c.mode, 255, PF_GREY8, {200}, PF_GREY8, {50}), Bytes{BYTE(c.expected)}) << c.mode;
    EXPECT_EQ(Blend(c.mode, 255, PF_GREY_ALPHA, {200, 255}, PF_GREY_ALPHA, {50, 255}), (Bytes{BYTE(c.expected), 255}))
        << c.mode;
  }
  // Mode 3 has no grey row: grey pictures blend as RGB and are written back as grey.
  EXPECT_EQ(Blend(kBlendHue, 255, PF_GREY8, {120}, PF_GREY8, {30}), Bytes{120});
  EXPECT_EQ(Blend(kBlendHslLightness, 255, PF_GREY8, {120}, PF_GREY8, {30}), Bytes{30});
}

TEST_F(BlendTest, UnknownModesLeaveDestination) {
  for (int mode : {-1, 24, 100, 252, 255}) {
    EXPECT_EQ(Blend(mode, 255, PF_ARGB32, {1, 2, 3, 200}, PF_ARGB32, {9, 9, 9, 255}), (Bytes{1, 2, 3, 200})) << mode;
  }
}

// ---- alpha and opacity edges ------------------------------------------------

TEST_F(BlendTest, NormalTransparentSourceLeavesEveryRow) {
  for (int vector : {kVectorNever, kVectorAlways}) {
    VectorSwitch sw(vector);
    for (int opacity : {255, 128}) {
      EXPECT_EQ(Blend(0, opacity, PF_RGB24, {1, 2, 3}, PF_ARGB32, {200, 200, 200, 0}), (Bytes{1, 2, 3}));
      EXPECT_EQ(Blend(0, opacity, PF_ARGB32, {1, 2, 3, 90}, PF_ARGB32, {200, 200, 200, 0}), (Bytes{1, 2, 3, 90}));
      EXPECT_EQ(Blend(0, opacity, PF_GREY8, {7}, PF_GREY_ALPHA, {200, 0}), Bytes{7});
      EXPECT_EQ(Blend(0, opacity, PF_GREY_ALPHA, {7, 40}, PF_GREY_ALPHA, {200, 0}), (Bytes{7, 40}));
      EXPECT_EQ(Blend(0, opacity, PF_PARGB32, {1, 2, 3, 90}, PF_ARGB32, {200, 200, 200, 0}), (Bytes{1, 2, 3, 90}));
    }
  }
}

TEST_F(BlendTest, NormalOpacityCases) {
  // An opaque source replaces the destination whatever the opacity.
  EXPECT_EQ(Blend(0, 100, PF_RGB24, {1, 2, 3}, PF_RGB24, {10, 20, 30}), (Bytes{10, 20, 30}));
  EXPECT_EQ(Blend(0, 100, PF_ARGB32, {1, 2, 3, 50}, PF_RGB24, {10, 20, 30}), (Bytes{10, 20, 30, 255}));
  // Opacity 0 changes nothing; 255 with an opaque ARGB source copies.
  EXPECT_EQ(Blend(0, 0, PF_RGB24, {1, 2, 3}, PF_ARGB32, {10, 20, 30, 255}), (Bytes{1, 2, 3}));
  EXPECT_EQ(Blend(0, 0, PF_ARGB32, {1, 2, 3, 4}, PF_ARGB32, {10, 20, 30, 255}), (Bytes{1, 2, 3, 4}));
  EXPECT_EQ(Blend(0, 255, PF_ARGB32, {1, 2, 3, 4}, PF_ARGB32, {10, 20, 30, 255}), (Bytes{10, 20, 30, 255}));
  // Fast row: p = div(255 x 128) = 128, w = 32896: 0 + ((200 x 32896 + 256) >> 16) = 100.
  EXPECT_EQ(Blend(0, 128, PF_RGB24, {0, 0, 0}, PF_ARGB32, {200, 100, 255, 255}), (Bytes{100, 50, 128}));
  // General row over a transparent ARGB destination: f = 128, a = 128, the source colour.
  EXPECT_EQ(Blend(0, 128, PF_ARGB32, {0, 0, 0, 0}, PF_ARGB32, {200, 100, 255, 255}), (Bytes{200, 100, 255, 128}));
  // Opacity outside 0..255 is held to the range.
  EXPECT_EQ(Blend(0, 1000, PF_ARGB32, {0, 0, 0, 0}, PF_ARGB32, {200, 100, 255, 255}), (Bytes{200, 100, 255, 255}));
  EXPECT_EQ(Blend(7, -5, PF_ARGB32, {9, 9, 9, 255}, PF_ARGB32, {0, 0, 0, 255}), (Bytes{9, 9, 9, 255}));
}

TEST_F(BlendTest, ModeEdgeCases) {
  // Multiply: white keeps an opaque destination, black turns it black.
  EXPECT_EQ(Blend(7, 255, PF_RGB24, {12, 130, 250}, PF_ARGB32, {255, 255, 255, 255}), (Bytes{12, 130, 250}));
  EXPECT_EQ(Blend(7, 255, PF_RGB24, {12, 130, 250}, PF_ARGB32, {0, 0, 0, 255}), (Bytes{0, 0, 0}));
  // Difference: opacity 0 keeps D, equal pixels give 0.
  EXPECT_EQ(Blend(13, 0, PF_RGB24, {12, 130, 250}, PF_RGB24, {90, 90, 90}), (Bytes{12, 130, 250}));
  EXPECT_EQ(Blend(13, 255, PF_RGB24, {12, 130, 250}, PF_RGB24, {12, 130, 250}), (Bytes{0, 0, 0}));
  // Dodge and burn over a transparent destination.
  EXPECT_EQ(Blend(14, 255, PF_ARGB32, {40, 50, 60, 0}, PF_ARGB32, {90, 100, 110, 255}), (Bytes{0, 0, 0, 255}));
  EXPECT_EQ(Blend(15, 255, PF_ARGB32, {40, 50, 60, 0}, PF_ARGB32, {90, 100, 110, 255}), (Bytes{255, 255, 255, 255}));
  // Behind fills a transparent destination with the source, keeps an opaque one.
  EXPECT_EQ(Blend(21, 255, PF_ARGB32, {0, 0, 0, 0}, PF_ARGB32, {90, 100, 110, 255}), (Bytes{90, 100, 110, 255}));
  EXPECT_EQ(Blend(21, 255, PF_ARGB32, {1, 2, 3, 255}, PF_ARGB32, {90, 100, 110, 255}), (Bytes{1, 2, 3, 255}));
  // Tone curves: a transparent source changes nothing; listed points otherwise.
  EXPECT_EQ(Blend(253, 255, PF_RGB24, {0, 32, 128}, PF_ARGB32, {0, 0, 0, 0}), (Bytes{0, 32, 128}));
  EXPECT_EQ(Blend(253, 255, PF_RGB24, {0, 32, 128}, PF_ARGB32, {0, 0, 0, 255}), (Bytes{50, 76, 153}));
  EXPECT_EQ(Blend(254, 255, PF_RGB24, {0, 64, 255}, PF_ARGB32, {0, 0, 0, 255}), (Bytes{0, 18, 255}));
  // Results that would pass 255 inside a translucent destination are held at 255.
  const Bytes sub = Blend(23, 255, PF_ARGB32, {255, 255, 255, 60}, PF_ARGB32, {255, 255, 255, 255});
  EXPECT_EQ(sub, (Bytes{255, 255, 255, 60}));
  const Bytes tone = Blend(253, 255, PF_ARGB32, {255, 200, 0, 60}, PF_ARGB32, {0, 0, 0, 255});
  EXPECT_EQ(tone[0], 255);
  EXPECT_EQ(tone[3], 60);
}

TEST_F(BlendTest, ToneCurvesThroughListedPoints) {
  const int points[] = {0, 32, 64, 96, 128, 160, 192, 224, 255};
  struct Case {
    int mode, range;
    int values[9];
  } cases[] = {
      {253, 0, {50, 76, 102, 127, 153, 179, 205, 230, 255}}, {253, 2, {0, 54, 89, 120, 149, 176, 203, 230, 255}},
      {253, 3, {0, 39, 79, 119, 159, 199, 238, 255, 255}},   {254, 0, {0, 0, 18, 58, 98, 137, 177, 217, 255}},
      {254, 2, {0, 21, 45, 72, 103, 136, 174, 213, 255}},    {254, 3, {0, 26, 51, 77, 103, 129, 154, 180, 205}},
  };
  for (const Case& c : cases) {
    const BYTE* curve = GetToneCurve(c.mode, c.range);
    ASSERT_NE(curve, nullptr);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(curve[points[i]], c.values[i]) << c.mode << "/" << c.range << " @" << points[i];
    for (int x = 1; x < 256; ++x) EXPECT_LE(curve[x - 1], curve[x]) << c.mode << "/" << c.range;
  }
  EXPECT_EQ(GetToneCurve(253, 3)[206], 255);
  EXPECT_EQ(GetToneCurve(254, 0)[49], 0);
  EXPECT_EQ(GetToneCurve(253, 7), GetToneCurve(253, 0));  // other ranges: the first curve
  EXPECT_EQ(GetToneCurve(7, 0), nullptr);
}

TEST_F(BlendTest, KeepDestinationAlpha) {
  for (int mode : {0, 7, 9, 14}) {
    CBlendOperation op(mode);
    op.keepDestinationAlpha = 1;
    const Bytes out = RunBlend(op, PF_ARGB32, {10, 20, 30, 40}, PF_ARGB32, {200, 200, 200, 255});
    EXPECT_EQ(out[3], 40) << mode;
    EXPECT_NE(Bytes(out.begin(), out.begin() + 3), (Bytes{10, 20, 30})) << mode;
  }
}

// ---- conditions ---------------------------------------------------------------------------

TEST_F(BlendTest, ConditionsWeakenTheBlend) {
  CBlendCondition condition;
  condition.count = 1;
  for (auto& table : condition.tables)
    for (BYTE& v : table) v = 255;
  // Source pixels brighter than 127 (luminance) do not blend at all.
  for (int i = 128; i < 256; ++i) condition.tables[kConditionSourceLuminance][i] = 0;
  // Destination red above 200 halves the blend.
  for (int i = 201; i < 256; ++i) condition.tables[kConditionDestinationRed][i] = 128;

  struct Case {
    int mode, dstFormat;
    Bytes dst;
    Bytes src;
    Bytes expected;
  } cases[] = {
      // Bright source: blocked, in the general, normal and fast-row cases alike.
      {0, PF_RGB24, {0, 0, 0}, {200, 200, 200, 255}, {0, 0, 0}},
      {7, PF_ARGB32, {100, 100, 100, 255}, {200, 200, 200, 255}, {100, 100, 100, 255}},
      // Dark source onto a destination whose red is 250: half strength.
      {0, PF_RGB24, {0, 0, 250}, {100, 100, 100, 255}, {50, 50, 175}},
      // Dark source, destination red 0: full strength.
      {0, PF_RGB24, {0, 0, 0}, {100, 100, 100, 255}, {100, 100, 100}},
  };
  for (const Case& c : cases) {
    CBlendOperation op(c.mode);
    op.condition = &condition;
    EXPECT_EQ(RunBlend(op, c.dstFormat, c.dst, PF_ARGB32, c.src), c.expected) << c.mode;
  }
  // A record with count 0 is not consulted.
  condition.count = 0;
  CBlendOperation op(0);
  op.condition = &condition;
  EXPECT_EQ(RunBlend(op, PF_RGB24, {0, 0, 0}, PF_ARGB32, {200, 200, 200, 255}), (Bytes{200, 200, 200}));

  // Grey rows read table 1 for the source and table 6 for the destination.
  CBlendCondition grey;
  grey.count = 1;
  for (auto& table : grey.tables)
    for (BYTE& v : table) v = 255;
  grey.tables[kConditionSourceRed][90] = 0;
  CBlendOperation greyOp(0);
  greyOp.condition = &grey;
  EXPECT_EQ(RunBlend(greyOp, PF_GREY_ALPHA, {10, 255}, PF_GREY_ALPHA, {90, 255}), (Bytes{10, 255}));
  EXPECT_EQ(RunBlend(greyOp, PF_GREY_ALPHA, {10, 255}, PF_GREY_ALPHA, {91, 255}), (Bytes{91, 255}));
}

// ---- dissolve -----------------------------------------------------------------------------

TEST_F(BlendTest, DissolveFollowsTheNoiseGrid) {
  const int w = 150, h = 3;  // wider than the grid, so columns wrap
  Bytes dst(w * h * 4), src(w * h * 4);
  for (int i = 0; i < w * h; ++i) {
    dst[4 * i] = dst[4 * i + 1] = dst[4 * i + 2] = 10, dst[4 * i + 3] = 255;
    src[4 * i] = src[4 * i + 1] = src[4 * i + 2] = 250, src[4 * i + 3] = 255;
  }
  const BYTE* noise = GetNoiseTable();
  struct Case {
    int opacity, offsetX, offsetY, step;
  } cases[] = {{255, 0, 0, 1}, {100, 0, 0, 1}, {100, -7, -300, -3}, {30, 1000, 5, 2}};
  for (const Case& c : cases) {
    CBlendOperation op(kBlendDissolve);
    op.opacity = c.opacity;
    op.dissolveOffsetX = c.offsetX;
    op.dissolveOffsetY = c.offsetY;
    op.dissolveStep = static_cast<int16_t>(c.step);
    const Bytes out = RunBlend(op, PF_ARGB32, dst, PF_ARGB32, src, w, h);
    int copied = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const int row = (((c.offsetY + y) % 128) + 128) % 128;
        const int column = (((c.offsetX + x * c.step) % 128) + 128) % 128;
        const bool copy = noise[row * 128 + column] <= c.opacity;  // f = T[255 x opacity]
        ASSERT_EQ(out[(y * w + x) * 4], copy ? 250 : 10) << c.offsetX << "," << c.offsetY << " at " << x << "," << y;
        copied += copy;
      }
    }
    if (c.opacity == 255) {
      EXPECT_EQ(copied, w * h);  // noise never exceeds 253
    }
  }
}

// ---- the operation object ---------------------------------------------------------------

TEST_F(BlendTest, CloneAndPreparation) {
  CBlendCondition condition;
  CBlendOperation op(12);
  op.opacity = 77;
  op.condition = &condition;
  op.keepDestinationAlpha = 1;
  op.dissolveStep = -2;
  op.dissolveOffsetX = 5;
  op.dissolveOffsetY = 6;
  op.toneRange = 3;
  op.reserved = 9;
  std::unique_ptr<CBlendOperation> copy(static_cast<CBlendOperation*>(op.Clone()));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetTypeId(), kRowOpBlend);
  EXPECT_EQ(copy->mode, 12);
  EXPECT_EQ(copy->opacity, 77);
  EXPECT_EQ(copy->condition, &condition);
  EXPECT_EQ(copy->keepDestinationAlpha, 1);
  EXPECT_EQ(copy->dissolveStep, -2);
  EXPECT_EQ(copy->dissolveOffsetX, 5);
  EXPECT_EQ(copy->dissolveOffsetY, 6);
  EXPECT_EQ(copy->toneRange, 3);
  EXPECT_EQ(copy->reserved, 9);
  EXPECT_EQ(CBlendOperation().mode, -1);
  EXPECT_EQ(CBlendOperation().opacity, 255);

  // The channel function lives from preparation to release.
  CRowContext context;
  context.destination.format = PF_ARGB32;
  context.source.format = PF_ARGB32;
  {
    CRowPipeline pipeline(&op, context, kRowModeBest, 0);
    EXPECT_FALSE(pipeline.IsConverted());
    EXPECT_EQ(op.GetChannelFunction(), GetBlendChannelFunction(12));
    EXPECT_NE(op.GetChannelFunction(), nullptr);
  }
  EXPECT_EQ(op.GetChannelFunction(), nullptr);
  // Lookup mode 1 asks for vector rows, which the table-driven modes do not have.
  EXPECT_EQ(op.GetRowFunction(PF_ARGB32, PF_ARGB32, kRowModeVector, 0), DoNothing);
  EXPECT_NE(op.GetRowFunction(PF_ARGB32, PF_ARGB32, kRowModePlain, 0), DoNothing);
  EXPECT_EQ(op.GetRowFunction(PF_ARGB32, PF_GREY8, kRowModePlain, 0), DoNothing);
  for (int mode : {0, 6, 9, 21, 22, 23, 253, 254, 99}) EXPECT_EQ(GetBlendChannelFunction(mode), nullptr) << mode;
  EXPECT_EQ(GetBehindRowFunction(PF_RGB24, PF_GREY8), DoNothing);
  EXPECT_NE(GetBehindRowFunction(PF_GREY8, PF_GREY_ALPHA), DoNothing);
}

// ---- compositing ----------------------------------------------------------------------------

Bytes Composite(int selector, int dstFormat, Bytes dst, int srcFormat, Bytes src) {
  CCompositeOperation op(selector);
  return RunBlend(op, dstFormat, std::move(dst), srcFormat, std::move(src));
}

TEST_F(BlendTest, CompositeOperators) {
  // Premultiplied D = (40, 80, 120, 160), S = (100, 50, 20, 128); div as the library's.
  const Bytes d = {40, 80, 120, 160};
  const Bytes s = {100, 50, 20, 128};
  struct Case {
    int selector;
    Bytes expected;
  } cases[] = {
      {0, {120, 90, 80, 208}},   // S + div(D x 127); union 128 + 160 - 80
      {8, {120, 90, 80, 208}},
      {1, {73, 75, 76, 208}},    // div(D x 127) + div(S x 95) + div(S x D)
      {2, {124, 114, 131, 208}},  // S + D - div(S x D)
      {3, {77, 90, 80, 208}},    // min(div(D x 127) + S, div(S x 95) + D)
      {4, {120, 99, 127, 208}},
      {5, {83, 71, 73, 160}},    // div(S x 160) + div(D x 127)
      {6, {63, 31, 13, 80}},     // div(S x 160)
      {7, {37, 19, 7, 48}},      // div(S x 95)
      {9, {57, 59, 67, 128}},    // div(S x 95) + div(D x 127)
  };
  for (const Case& c : cases) {
    for (int vector : {kVectorNever, kVectorAlways}) {
      VectorSwitch sw(vector);
      EXPECT_EQ(Composite(c.selector, PF_PARGB32, d, PF_PARGB32, s), c.expected) << c.selector << " vector " << vector;
    }
  }
  EXPECT_EQ(GetCompositeRowTable(8), GetCompositeRowTable(0));
  EXPECT_EQ(GetCompositeRowTable(10), nullptr);
  EXPECT_EQ(GetCompositeRowTable(-1), nullptr);
}

TEST_F(BlendTest, CompositeEdgeCases) {
  // Source in over a transparent destination leaves nothing.
  EXPECT_EQ(Composite(6, PF_ARGB32, {10, 20, 30, 0}, PF_ARGB32, {200, 100, 50, 255}), (Bytes{0, 0, 0, 0}));
  EXPECT_EQ(Composite(6, PF_PARGB32, {0, 0, 0, 0}, PF_PARGB32, {200, 100, 50, 255}), (Bytes{0, 0, 0, 0}));
  // Source over, straight alpha: transparent source keeps, opaque source copies.
  EXPECT_EQ(Composite(0, PF_ARGB32, {10, 20, 30, 99}, PF_ARGB32, {200, 100, 50, 0}), (Bytes{10, 20, 30, 99}));
  EXPECT_EQ(Composite(0, PF_ARGB32, {10, 20, 30, 99}, PF_ARGB32, {200, 100, 50, 255}), (Bytes{200, 100, 50, 255}));
  // Over a grey destination: grey of the source, (77 R + 151 G + 28 B) >> 8.
  EXPECT_EQ(Composite(0, PF_GREY8, {9}, PF_ARGB32, {0, 0, 255, 255}), Bytes{76});
  EXPECT_EQ(Composite(0, PF_GREY8, {9}, PF_ARGB32, {0, 0, 255, 0}), Bytes{9});
  // Grey plus alpha source over RGB: opaque grey fills all three bytes.
  EXPECT_EQ(Composite(0, PF_RGB24, {1, 2, 3}, PF_GREY_ALPHA, {77, 255}), (Bytes{77, 77, 77}));
  // Opaque copies for formats without alpha.
  EXPECT_EQ(Composite(0, PF_RGB24, {1, 2, 3}, PF_RGB24, {4, 5, 6}), (Bytes{4, 5, 6}));
  // Invalid premultiplied data (colour above alpha) saturates instead of wrapping.
  EXPECT_EQ(Composite(0, PF_PARGB32, {255, 255, 255, 255}, PF_PARGB32, {255, 255, 255, 10}),
            (Bytes{255, 255, 255, 255}));
  // Pairs without a record go through the working format.
  EXPECT_EQ(Composite(0, PF_ARGB32, {10, 20, 30, 99}, PF_RGB24, {200, 100, 50}), (Bytes{200, 100, 50, 255}));
}

// ---- plain and vector rows agree ------------------------------------------------------------

TEST_F(BlendTest, VectorRowsMatchPlainRows) {
  std::mt19937 random(12345);
  const int w = 37, h = 5;  // odd width: the vector loops' tails run too
  Bytes rgb(w * h * 3), argb(w * h * 4), pargb(w * h * 4), pargb2(w * h * 4);
  for (BYTE& b : rgb) b = static_cast<BYTE>(random());
  for (BYTE& b : argb) b = static_cast<BYTE>(random());
  for (int i = 0; i < w * h; ++i) {
    // Extreme alphas are the interesting ones.
    if (i % 7 == 0) argb[4 * i + 3] = 0;
    if (i % 7 == 1) argb[4 * i + 3] = 255;
  }
  for (Bytes* p : {&pargb, &pargb2}) {
    for (int i = 0; i < w * h; ++i) {
      const int a = i % 5 == 0 ? 255 : i % 5 == 1 ? 0 : static_cast<int>(random() % 256);
      for (int c = 0; c < 3; ++c) (*p)[4 * i + c] = static_cast<BYTE>(a == 0 ? 0 : random() % (a + 1));
      (*p)[4 * i + 3] = static_cast<BYTE>(a);
    }
  }
  // The destination after a run with the vector switch off and after one with it on.
  auto bothWays = [&](CRowOperation& op, int dstFormat, const Bytes& dst, int srcFormat, const Bytes& src) {
    std::pair<Bytes, Bytes> out;
    {
      VectorSwitch sw(kVectorNever);
      out.first = RunBlend(op, dstFormat, dst, srcFormat, src, w, h);
    }
    {
      VectorSwitch sw(kVectorAlways);
      out.second = RunBlend(op, dstFormat, dst, srcFormat, src, w, h);
    }
    return out;
  };
  for (int opacity : {255, 200, 1, 0}) {
    CBlendOperation op(kBlendNormal);
    op.opacity = opacity;
    const auto [plain, vector] = bothWays(op, PF_RGB24, rgb, PF_ARGB32, argb);
    EXPECT_EQ(plain, vector) << "opacity " << opacity;
  }
  for (int selector : {0, 5, 6, 7, 9}) {
    CCompositeOperation op(selector);
    const auto [plain, vector] = bothWays(op, PF_PARGB32, pargb, PF_PARGB32, pargb2);
    EXPECT_EQ(plain, vector) << "selector " << selector;
  }
}

// The fast rows may differ by one from the general row, never more.
TEST_F(BlendTest, FastRowsStayWithinOneOfTheGeneralRow) {
  std::mt19937 random(7);
  const int w = 64;
  Bytes rgb(w * 3), argb(w * 4);
  for (BYTE& b : rgb) b = static_cast<BYTE>(random());
  for (BYTE& b : argb) b = static_cast<BYTE>(random());
  for (int opacity : {255, 150}) {
    CBlendOperation op(kBlendNormal);
    op.opacity = opacity;
    const Bytes fast = RunBlend(op, PF_RGB24, rgb, PF_ARGB32, argb, w);
    Bytes argbDst(w * 4);
    for (int i = 0; i < w; ++i) {
      for (int c = 0; c < 3; ++c) argbDst[4 * i + c] = rgb[3 * i + c];
      argbDst[4 * i + 3] = 255;
    }
    const Bytes general = RunBlend(op, PF_ARGB32, argbDst, PF_ARGB32, argb, w);
    for (int i = 0; i < w; ++i)
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(fast[3 * i + c], general[4 * i + c], 1) << i << " opacity " << opacity;
  }
}

// ---- ImageMagick ------------------------------------------------------------------------------

bool HaveConvert() { return gk::test::HaveTool("convert"); }

using gk::test::ReadAll;

int Shell(const std::string& command) { return std::system((command + " > /dev/null 2>&1").c_str()); }

TEST_F(BlendTest, MatchesImageMagickCompose) {
  if (!HaveConvert()) GTEST_SKIP() << "ImageMagick convert is not installed";
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("gk_blend_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string d = (dir / "dst.png").string();
  const std::string s = (dir / "src.png").string();
  const int w = 32, h = 16;
  const std::string size = " -size " + std::to_string(w) + "x" + std::to_string(h) + " ";
  // Two fixtures: an opaque gradient, and a radial gradient whose alpha rises left to right.
  ASSERT_EQ(Shell("convert" + size + "gradient:'#ff2000'-'#0040ff' -alpha off " + d), 0);
  ASSERT_EQ(Shell("convert" + size + "radial-gradient:'#30ff80'-'#800040' -alpha set -channel A -fx 'i/(w-1)' +channel " + s),
            0);
  ASSERT_EQ(Shell("convert " + d + " -depth 8 bgr:" + (dir / "dst.raw").string()), 0);
  ASSERT_EQ(Shell("convert " + s + " -depth 8 bgra:" + (dir / "src.raw").string()), 0);
  const Bytes dst = ReadAll((dir / "dst.raw").string());
  Bytes src = ReadAll((dir / "src.raw").string());
  ASSERT_EQ(dst.size(), static_cast<size_t>(w * h * 3));
  ASSERT_EQ(src.size(), static_cast<size_t>(w * h * 4));
  Bytes opaqueSource = src;
  for (int i = 0; i < w * h; ++i) opaqueSource[4 * i + 3] = 255;

  struct Case {
    int mode;
    const char* compose;
    bool translucent;  // the source's alpha takes part; else the fixture with alpha off
  } cases[] = {{kBlendNormal, "Over", true},
               {kBlendMultiply, "Multiply", false},
               {kBlendScreen, "Screen", false},
               {kBlendDifference, "Difference", false}};
  for (const Case& c : cases) {
    const std::string out = (dir / (std::string(c.compose) + ".raw")).string();
    const std::string source = c.translucent ? s : "\\( " + s + " -alpha off \\)";
    ASSERT_EQ(Shell("convert " + d + " " + source + " -compose " + c.compose + " -composite -alpha off -depth 8 bgr:" + out),
              0);
    const Bytes expected = ReadAll(out);
    ASSERT_EQ(expected.size(), dst.size());
    CBlendOperation op(c.mode);
    const Bytes ours = RunBlend(op, PF_RGB24, dst, PF_ARGB32, c.translucent ? src : opaqueSource, w, h);
    int worst = 0;
    for (size_t i = 0; i < ours.size(); ++i) worst = std::max(worst, std::abs(int(ours[i]) - int(expected[i])));
    EXPECT_LE(worst, 2) << c.compose;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
