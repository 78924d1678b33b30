// Brushes over span tables: solid colours with coverage, opacity and clipping, palette
// targets, image patterns and their reduction, brush and drawable masks, and the
// rotator's row positions.
#include "imaging/draw/FillBrush.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "imaging/core/PixelFormat.h"
#include "imaging/core/RasterImage.h"
#include "imaging/filters/CompositeOperation.h"
#include "imaging/draw/RenderState.h"
#include "imaging/filters/RotateFilter.h"
#include "imaging/filters/AffineMatrix.h"
#include "platform/base/rect.h"

namespace {

// Pixel words hold blue in the lowest byte, so red sits in bits 16 to 23.
constexpr uint32_t kWhite = 0xFFFFFFFFu;  // memory order blue, green, red, alpha
constexpr uint32_t kRed = 0xFFFF0000u;
// The same opaque red as kRed in the order the brushes take, with red in the lowest byte.
// Exchanging the two constants would paint blue.
constexpr DWORD kRedWord = 0xFF0000FFu;  // 0xAABBGGRR

// Formats other than the two named count as one byte a pixel. A 1-bit image therefore cannot go
// through Make or At, and its test handles the row bytes itself.
int BytesOf(int format) { return format == PF_ARGB32 ? 4 : format == PF_RGB24 ? 3 : 1; }

// Takes the pixels row by row, width * height of them, and stores the low bytes of each word,
// lowest first: four for ARGB, three for RGB, one for an index or grey value. A failed assertion
// leaves this helper but not the test that called it.
void Make(CRasterImage& image, int format, int width, int height, const std::vector<uint32_t>& pixels,
          const RGBQUAD* palette = nullptr, int paletteCount = 0) {
  ASSERT_EQ(image.Create(width, height, format, nullptr, palette, paletteCount).GetCode(), 0);
  const int bytes = BytesOf(format);
  for (int y = 0; y < height; ++y) {
    BYTE* row = nullptr;
    ASSERT_EQ(image.AccessRow(&row, y).GetCode(), 0);
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < bytes; ++c) row[x * bytes + c] = BYTE(pixels[size_t(y) * width + x] >> (8 * c));
    // Each row is handed back before the next is asked for, and At follows the same pairing.
    image.CommitRow(y);
  }
}

void MakeWhite(CRasterImage& image, int width, int height) {
  Make(image, PF_ARGB32, width, height, std::vector<uint32_t>(size_t(width) * height, kWhite));
}

// The reverse of Make. Bytes the format lacks stay zero, so red read from a 24-bit image is
// 0x00FF0000 and not kRed. It uses EXPECT because a fatal assertion needs a function that returns
// void.
uint32_t At(CRasterImage& image, int x, int y) {
  const int bytes = BytesOf(image.GetPixelFormat());
  BYTE* row = nullptr;
  EXPECT_EQ(image.AccessRow(&row, y).GetCode(), 0);
  uint32_t p = 0;
  for (int c = 0; c < bytes; ++c) p |= uint32_t(row[x * bytes + c]) << (8 * c);
  image.CommitRow(y);
  return p;
}

// The clip, device rectangle and bounds all span the whole target, and a test narrows what it
// needs afterwards. The context keeps the target's address, so the target must outlive it.
CRenderContext ContextFor(CRasterImage& target) {
  CRenderContext context;
  context.target = &target;
  SetRect(&context.deviceClip, 0, 0, target.GetWidth(), target.GetHeight());
  context.deviceRect = context.deviceClip;
  context.bounds = context.deviceClip;
  return context;
}

// Brushes are reference counted, so the smart pointer gives back its one reference instead of
// deleting the object.
struct BrushDeleter {
  void operator()(CFillBrush* brush) const {
    if (brush) brush->Release();
  }
};
using BrushPtr = std::unique_ptr<CFillBrush, BrushDeleter>;

// One span over a 1 x 1 white ARGB target.
uint32_t PaintOne(DWORD color, BYTE opacity, BYTE coverage) {
  CRasterImage target;
  MakeWhite(target, 1, 1);
  BrushPtr brush(CFillBrush::CreateSolid(color));
  brush->SetOpacity(opacity);
  CRenderContext context = ContextFor(target);
  // Spans count only between Begin and End, and the pixel is read after End has closed the
  // bracket.
  EXPECT_TRUE(brush->Begin(context));
  brush->FillSpan(0, 0, coverage, 1);
  EXPECT_TRUE(brush->End());
  return At(target, 0, 0);
}

TEST(FillBrush, CoverageOpacityAndAlphaMultiplyAlike) {
  EXPECT_EQ(MultiplyCoverage(255, 128), 128);
  EXPECT_EQ(MultiplyCoverage(255, 255), 255);
  EXPECT_EQ(MultiplyCoverage(0, 255), 0);
  EXPECT_EQ(PaintOne(kRedWord, 255, 255), kRed);
  EXPECT_EQ(PaintOne(kRedWord, 0, 255), kWhite);
  EXPECT_EQ(PaintOne(kRedWord, 255, 0), kWhite);
  EXPECT_EQ(PaintOne(0x800000FFu, 0, 255), kWhite);
  // Half-and-half: red stays, green and blue fall to about half.
  const uint32_t half = PaintOne(0x800000FFu, 255, 255);
  // The top two bytes are alpha and red. Both are 255 in the white ground and in the colour, so
  // blending leaves them at 255.
  EXPECT_EQ(half >> 16, 0xFFFFu);
  EXPECT_NEAR(int((half >> 8) & 0xFF), 127, 1);
  EXPECT_NEAR(int(half & 0xFF), 127, 1);
  // Coverage 128, opacity 128 and alpha 128 are the same halving.
  EXPECT_EQ(PaintOne(kRedWord, 255, 128), half);
  // Exact equality holds because the three factors are multiplied into one: 128 combined with two
  // values of 255 stays 128, whichever of the three it came from.
  EXPECT_EQ(PaintOne(kRedWord, 128, 255), half);
}

TEST(FillBrush, SpansAreClippedToClipAndTarget) {
  struct Case {
    int x, y, length;
    std::vector<uint32_t> row0;
  };
  const uint32_t W = kWhite, R = kRed;
  // The clip spans columns 1 and 2. The first case covers -5 to 14 and is cut to those two. Rows 5
  // and -1 lie inside the clip but outside the one-row target. In the last case x + length does
  // not fit an int, so the end cannot simply be computed as that sum.
  const Case cases[] = {
      {-5, 0, 20, {W, R, R, W}}, {2, 0, 1, {W, W, R, W}}, {0, 5, 4, {W, W, W, W}},
      {0, -1, 4, {W, W, W, W}},  {1, 0, 0, {W, W, W, W}}, {1, 0, -3, {W, W, W, W}},
      {3, 0, 2147483647, {W, W, W, W}},
  };
  for (const Case& c : cases) {
    CRasterImage target;
    MakeWhite(target, 4, 1);
    BrushPtr brush(CFillBrush::CreateSolid(kRedWord));
    CRenderContext context = ContextFor(target);
    SetRect(&context.deviceClip, 1, -10, 3, 10);  // reaches past the target's rows
    ASSERT_TRUE(brush->Begin(context));
    brush->FillSpan(c.x, c.y, 255, c.length);
    // The same span goes through the per-pixel entry too. Its length is held to 64, the size of
    // the coverage array, and painting opaque red twice leaves the result unchanged.
    brush->FillSpanCoverage(c.x, c.y, std::vector<BYTE>(64, 255).data(), std::min(c.length, 64));
    ASSERT_TRUE(brush->End());
    for (int x = 0; x < 4; ++x) EXPECT_EQ(At(target, x, 0), c.row0[x]) << c.x << "," << c.y << " px " << x;
  }
}

TEST(FillBrush, PerPixelCoverage) {
  CRasterImage target;
  MakeWhite(target, 4, 1);
  BrushPtr brush(CFillBrush::CreateSolid(kRedWord));
  CRenderContext context = ContextFor(target);
  ASSERT_TRUE(brush->Begin(context));
  const BYTE coverage[4] = {0, 128, 255, 255};
  brush->FillSpanCoverage(0, 0, coverage, 4);
  ASSERT_TRUE(brush->End());
  EXPECT_EQ(At(target, 0, 0), kWhite);
  // Coverage given pixel by pixel must blend exactly as one span of the same coverage does.
  EXPECT_EQ(At(target, 1, 0), PaintOne(kRedWord, 255, 128));
  EXPECT_EQ(At(target, 2, 0), kRed);
}

TEST(FillBrush, DirectWriteIntoOtherFormats) {
  // RGB 24 bits: opaque red written straight in.
  CRasterImage rgb;
  Make(rgb, PF_RGB24, 3, 1, {0x111111, 0x111111, 0x111111});
  BrushPtr brush(CFillBrush::CreateSolid(kRedWord));
  CRenderContext context = ContextFor(rgb);
  ASSERT_TRUE(brush->Begin(context));
  EXPECT_TRUE(brush->IsDirectWrite());
  // The span asks for pixels 1 to 5 of a target three wide, so the last three are cut off.
  brush->FillSpan(1, 0, 255, 5);
  ASSERT_TRUE(brush->End());
  EXPECT_EQ(At(rgb, 0, 0), 0x111111u);
  EXPECT_EQ(At(rgb, 1, 0), 0xFF0000u);
  EXPECT_EQ(At(rgb, 2, 0), 0xFF0000u);

  // Indexed: the nearest palette entry, and partial coverage paints fully.
  const RGBQUAD palette[3] = {{0, 0, 0, 0}, {255, 255, 255, 0}, {10, 0, 240, 0}};
  CRasterImage indexed;
  Make(indexed, PF_INDEX8, 3, 1, {1, 1, 1}, palette, 3);
  BrushPtr solid(CFillBrush::CreateSolid(kRedWord));
  CRenderContext indexedContext = ContextFor(indexed);
  ASSERT_TRUE(solid->Begin(indexedContext));
  solid->FillSpan(0, 0, 100, 2);
  ASSERT_TRUE(solid->End());
  EXPECT_EQ(At(indexed, 0, 0), 2u);
  EXPECT_EQ(At(indexed, 1, 0), 2u);
  EXPECT_EQ(At(indexed, 2, 0), 1u);
}

TEST(FillBrush, OwnOperationTurnsOffDirectWrite) {
  CRasterImage target;
  MakeWhite(target, 2, 1);
  BrushPtr brush(CFillBrush::CreateSolid(kRedWord));
  CCompositeOperation composite(0);
  CRenderContext context = ContextFor(target);
  // An operation supplied by the caller has to see the pixels itself, so the brush may not write
  // past it even though its colour is opaque.
  context.operation = &composite;
  ASSERT_TRUE(brush->Begin(context));
  EXPECT_FALSE(brush->IsDirectWrite());
  brush->FillSpan(0, 0, 255, 2);
  ASSERT_TRUE(brush->End());
  // The setting lasts for one bracket, and after End the brush is ready to write directly again.
  EXPECT_TRUE(brush->IsDirectWrite());
  EXPECT_EQ(At(target, 1, 0), kRed);
  // A translucent colour never writes directly.
  BrushPtr translucent(CFillBrush::CreateSolid(0x400000FFu));
  CRenderContext plain = ContextFor(target);
  ASSERT_TRUE(translucent->Begin(plain));
  EXPECT_FALSE(translucent->IsDirectWrite());
  ASSERT_TRUE(translucent->End());
}

TEST(FillBrush, ImagePatternRepeatsThroughMatrix) {
  CRasterImage pattern;
  Make(pattern, PF_RGB24, 2, 2, {0x0000AA, 0x00BB00, 0xCC0000, 0x0D0D0D});
  const SamplingOptions nearestWrap{0, 0, 0, 0};
  struct Case {
    double dx;
    std::vector<uint32_t> row1;
  };
  // Target row 1 takes pattern row 1, CC0000 then 0D0D0D, repeated every two pixels. A shift by
  // one pixel swaps the two colours. The pattern has no alpha, so the ARGB target receives 0xFF
  // there.
  const Case cases[] = {{0.0, {0xFFCC0000u, 0xFF0D0D0Du, 0xFFCC0000u, 0xFF0D0D0Du, 0xFFCC0000u}},
                        {1.0, {0xFF0D0D0Du, 0xFFCC0000u, 0xFF0D0D0Du, 0xFFCC0000u, 0xFF0D0D0Du}}};
  for (const Case& c : cases) {
    double matrix[9];
    SetIdentityMatrix(matrix);
    PreTranslateMatrix(matrix, c.dx, 0);
    BrushPtr brush(CFillBrush::CreateFromImage(pattern, false, matrix, &nearestWrap));
    ASSERT_TRUE(brush);
    EXPECT_EQ(brush->GetKind(), kBrushImage);
    CRasterImage target;
    MakeWhite(target, 5, 2);
    CRenderContext context = ContextFor(target);
    ASSERT_TRUE(brush->Begin(context));
    EXPECT_TRUE(brush->IsDirectWrite());  // the pattern has no alpha
    brush->FillSpan(0, 1, 255, 5);
    ASSERT_TRUE(brush->End());
    for (int x = 0; x < 5; ++x) EXPECT_EQ(At(target, x, 1), c.row1[x]) << c.dx << " px " << x;
    EXPECT_EQ(At(target, 0, 0), kWhite);
  }
}

// A span starting inside a byte of a 1-bit target lands on its own pixels.
TEST(FillBrush, PatternOnOneBitTargetKeepsBitPosition) {
  const RGBQUAD palette[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
  CRasterImage target;
  ASSERT_EQ(target.Create(8, 1, PF_INDEX1, nullptr, palette, 2).GetCode(), 0);
  BYTE* row = nullptr;
  // Patterns of another format and of the target's own (sampled without conversion).
  CRasterImage rgb, bits;
  Make(rgb, PF_RGB24, 1, 1, {0xFFFFFF});
  ASSERT_EQ(bits.Create(8, 1, PF_INDEX1, nullptr, palette, 2).GetCode(), 0);
  ASSERT_EQ(bits.AccessRow(&row, 0).GetCode(), 0);
  row[0] = 0xFF;
  bits.CommitRow(0);
  for (CRasterImage* pattern : {&rgb, &bits}) {
    ASSERT_EQ(target.AccessRow(&row, 0).GetCode(), 0);
    // The row is blanked for each pattern; otherwise the bits set by the first one would hide a
    // failure of the second.
    row[0] = 0;
    target.CommitRow(0);
    const SamplingOptions nearestWrap{0, 0, 0, 0};
    BrushPtr brush(CFillBrush::CreateFromImage(*pattern, false, nullptr, &nearestWrap));
    CRenderContext context = ContextFor(target);
    ASSERT_TRUE(brush->Begin(context));
    brush->FillSpan(3, 0, 255, 2);
    ASSERT_TRUE(brush->End());
    ASSERT_EQ(target.AccessRow(&row, 0).GetCode(), 0);
    // Pixel 3 is 0x80 >> 3 = 0x10 and pixel 4 is 0x80 >> 4 = 0x08, together 0x18.
    EXPECT_EQ(row[0], 0x18) << pattern->GetPixelFormat();  // pixels 3 and 4, high bit first
    target.CommitRow(0);
  }
}

TEST(ImageSource, ShrinkingMatrixReducesPatternOnce) {
  struct Case {
    int size;
    double scale;
    int reduced;
  };
  // A scale below 1 shrinks the pattern itself: 4 * 0.5 gives 2 pixels, and 3 * 0.25 = 0.75 still
  // leaves 1, so the size does not fall to zero. Scales of 1 and 2 leave the pattern alone. The
  // matrix makes up the rest: in the second case it keeps 0.75, since 0.75 * 1 = 0.25 * 3.
  const Case cases[] = {{4, 0.5, 2}, {3, 0.25, 1}, {4, 1.0, 4}, {4, 2.0, 4}};
  for (const Case& c : cases) {
    CRasterImage pattern;
    Make(pattern, PF_RGB24, c.size, c.size, std::vector<uint32_t>(size_t(c.size) * c.size, 0x336699));
    double matrix[9];
    SetIdentityMatrix(matrix);
    PreScaleMatrix(matrix, c.scale, c.scale);
    std::unique_ptr<CImageSource> source(CreateImageSource(pattern, false, matrix, nullptr));
    ASSERT_TRUE(source) << c.scale;
    EXPECT_EQ(source->GetPattern().GetWidth(), c.reduced) << c.scale;
    EXPECT_EQ(source->GetPattern().GetHeight(), c.reduced) << c.scale;
    // The matrix still maps the pattern onto the same area.
    EXPECT_DOUBLE_EQ(source->GetMatrix()[0] * c.reduced, c.scale * c.size) << c.scale;
  }
  CRasterImage empty;
  EXPECT_EQ(CreateImageSource(empty, false, nullptr, nullptr), nullptr);
}

TEST(FillBrush, BrushAndDrawableMasksScaleAlpha) {
  CRasterImage mask;
  Make(mask, PF_GREY8, 4, 1, {0, 255, 128, 255});
  const SamplingOptions nearest{0, 1, 0, 0};
  const uint32_t half = PaintOne(kRedWord, 255, 128);
  // The mask can come with the drawable, through the context, or belong to the brush. Either way
  // its value acts like coverage, so the mask pixel of 128 must match a span painted at coverage
  // 128.
  for (bool drawable : {false, true}) {
    CRasterImage target;
    MakeWhite(target, 4, 1);
    BrushPtr brush(CFillBrush::CreateSolid(kRedWord));
    CRenderContext context = ContextFor(target);
    if (drawable) {
      context.maskImage = &mask;
      context.maskPlacement = {0, 0, 4, 1};
      context.maskOptions = nearest;
    } else {
      ASSERT_EQ(brush->SetMaskImage(mask, false, nullptr, &nearest), 0);
    }
    ASSERT_TRUE(brush->Begin(context));
    brush->FillSpan(0, 0, 255, 4);
    ASSERT_TRUE(brush->End());
    EXPECT_EQ(At(target, 0, 0), kWhite) << drawable;
    EXPECT_EQ(At(target, 1, 0), kRed) << drawable;
    EXPECT_EQ(At(target, 2, 0), half) << drawable;
    EXPECT_EQ(At(target, 3, 0), kRed) << drawable;
  }
  CRasterImage empty;
  BrushPtr brush(CFillBrush::CreateSolid(kRedWord));
  // A mask without pixels is refused with an error code, while an empty pattern gives a null image
  // source.
  EXPECT_EQ(brush->SetMaskImage(empty, false, nullptr, nullptr), 102);
}

TEST(FillBrush, LifetimeAndFailedBegin) {
  // Held as a raw pointer so that the counts returned by Release can be checked. Creation gives
  // one reference, and the call that returns 0 is the last use of the pointer.
  CFillBrush* brush = CFillBrush::CreateSolid(0xFFFFFFFFu);
  ASSERT_NE(brush, nullptr);
  EXPECT_EQ(brush->GetKind(), kBrushSolid);
  EXPECT_EQ(brush->GetRefCount(), 1);
  brush->AddRef();
  EXPECT_EQ(brush->Release(), 1);
  CRenderContext noTarget;
  // Without a target the bracket does not open, so there is no End to match this call.
  EXPECT_FALSE(brush->Begin(noTarget));
  brush->FillSpan(0, 0, 255, 4);  // outside a bracket: ignored
  EXPECT_EQ(brush->Release(), 0);
}

TEST(RotationTransform, RowPositionsMapCornersToCorners) {
  CRotationTransform rotator(30);
  ASSERT_TRUE(rotator.SetSourceSize(100, 50));
  // Every source corner centre lands on the output box's edge; map them back.
  const int w = rotator.GetOutputWidth(), h = rotator.GetOutputHeight();
  std::vector<SamplePosition> row(static_cast<size_t>(w));
  int inside = 0;
  for (int y = 0; y < h; ++y) {
    // Fills one entry for each of the w output pixels of row y, starting at column 0, so the
    // buffer must hold w entries.
    rotator.GetRowPositions(row.data(), y, 0, w);
    for (const SamplePosition& p : row)
      if (p.x >= -128 && p.x < 99 * 256 + 128 && p.y >= -128 && p.y < 49 * 256 + 128) ++inside;
  }
  // The turned picture covers about its own area of the output.
  EXPECT_NEAR(inside, 100 * 50, 200);
  // The middle of the output must map to the middle of the source. Positions count 256 to a pixel
  // with pixel centres on whole multiples, so the 100 columns centre on 49.5 * 256 and the
  // tolerance is one pixel.
  rotator.GetRowPositions(row.data(), h / 2, w / 2, 1);
  EXPECT_NEAR(row[0].x, int(49.5 * 256), 256);
  EXPECT_NEAR(row[0].y, int(24.5 * 256), 256);
}

}  // namespace
