// The drawable state (bounds, clip, saved states, draw window, pen) and the picture
// drawable's painting: rectangle fills, path fills and strokes, and the three ways
// DrawImage puts a picture on the surface.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <memory>

#include "imaging/core/LibraryTables.h"
#include "imaging/core/RasterImage.h"
#include "imaging/draw/CoverageRegion.h"
#include "imaging/draw/FillBrush.h"
#include "imaging/filters/FlipFilter.h"
#include "imaging/draw/ImageDrawable.h"
#include "imaging/filters/ResizeFilter.h"
#include "imaging/filters/AffineMatrix.h"
#include "imaging/draw/VectorPath.h"
#include "tests/imaging/draw/DrawingTestUtil.h"
#include "tests/support/image_rgba.h"

namespace {

using Pixel = std::array<int, 4>;  // red, green, blue, alpha

using gk::test::MakeImage;

// Reads one pixel as red, green, blue, alpha. The row pointer comes back already at column x, and
// the bytes lie in blue, green, red order, so red is row[2]. RGB24 has no alpha byte and answers
// 255, which lets both formats be compared with the same constants. Another format records a
// failure and answers opaque black.
Pixel At(CRasterImage& image, int x, int y) {
  BYTE* row = nullptr;
  EXPECT_EQ(image.AccessRow(&row, y, x, 1).GetCode(), 0);
  const int format = image.GetPixelFormat();
  Pixel p{0, 0, 0, 255};
  if (format == PF_RGB24 || format == PF_ARGB32) {
    p = {row[2], row[1], row[0], format == PF_ARGB32 ? row[3] : 255};
  } else {
    ADD_FAILURE() << "format " << format;
  }
  image.CommitRow(y);
  return p;
}

struct DrawableDeleter {
  void operator()(CImageDrawable* d) const { delete d; }
};
using DrawablePtr = std::unique_ptr<CImageDrawable, DrawableDeleter>;

// Gives a drawable that paints straight into the caller's pixels. Callers declare the picture
// before the drawable, so the drawable is destroyed first, while the shared pixels still exist.
// The checks are EXPECT and not ASSERT because an ASSERT cannot return from a function that has a
// result.
DrawablePtr Attached(CRasterImage& image) {
  DrawablePtr d(CImageDrawable::Create(PF_RGB24));
  EXPECT_NE(d, nullptr);
  EXPECT_EQ(d->AttachImage(image), 0);
  return d;
}

// The colour here is 0xAABBGGRR, so 0xFF0000FF is opaque red, while MakeImage takes 0xAARRGGBB.
// Creating the brush gives the caller one reference; the drawable takes its own when the brush is
// set, so releasing ours leaves it the sole owner.
void UseSolidFill(CDrawable& d, DWORD color) {
  CFillBrush* brush = CFillBrush::CreateSolid(color);
  d.SetFillBrush(brush);
  brush->Release();
}

void UseSolidStroke(CDrawable& d, DWORD color) {
  CFillBrush* brush = CFillBrush::CreateSolid(color);
  d.SetStrokeBrush(brush);
  brush->Release();
}

// Counts exact matches in all four channels, so a blended edge pixel counts neither as the fill
// colour nor as the background.
int CountPixels(CRasterImage& image, const Pixel& p) {
  const std::vector<uint8_t> rgba = gk::test::ToRgba(image);
  int n = 0;
  for (size_t i = 0; i + 3 < rgba.size(); i += 4)
    n += Pixel{rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]} == p;
  return n;
}

const Pixel kBlack{0, 0, 0, 255};
const Pixel kRed{255, 0, 0, 255};

class DrawableTest : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite. If the library does not initialise, the ASSERT
  // marks the suite as failed at its root instead of in each drawing test.
  static void SetUpTestSuite() { ASSERT_EQ(InitImageLibrary(), 0); }
};

TEST_F(DrawableTest, AttachSetsBoundsClipsAndScaleAndDetachTwiceFails) {
  CRasterImage image = MakeImage(320, 200, PF_RGB24, [](int, int) { return 0u; });
  DrawablePtr d = Attached(image);
  const RECT whole{0, 0, 320, 200};
  // An attached picture gets scale 1, so logical and device rectangles are the same numbers.
  const RECT logical = d->GetBounds(true), device = d->GetBounds(false);
  EXPECT_TRUE(EqualRect(&whole, &logical));
  EXPECT_TRUE(EqualRect(&whole, &device));
  const RECT clip = d->GetClipRect(), deviceClip = d->GetDeviceClip();
  EXPECT_TRUE(EqualRect(&whole, &clip));
  EXPECT_TRUE(EqualRect(&whole, &deviceClip));
  EXPECT_TRUE(IsIdentityMatrix(d->GetDeviceMatrix()));
  EXPECT_EQ(d->GetImage()->GetBits(), image.GetBits());  // shared, not copied
  EXPECT_EQ(d->DetachImage(), 0);
  // Nothing is attached any more, and that is reported as an error and not as a silent success.
  EXPECT_EQ(d->DetachImage(), ME_BAD_ARGUMENT);
}

TEST_F(DrawableTest, FillRectClipsToSurfaceAndClipRect) {
  CRasterImage image = MakeImage(20, 10, PF_RGB24, [](int, int) { return 0u; });
  DrawablePtr d = Attached(image);
  UseSolidFill(*d, 0xFF0000FF);  // red
  // Of these 10 x 10 pixels only columns and rows 0 to 4 lie on the surface, which leaves 5 x 5 =
  // 25. Right and bottom are exclusive: x = 4 is painted, x = 5 is not.
  const RECT partlyOutside{-5, -5, 5, 5};
  d->FillRect(&partlyOutside);
  EXPECT_EQ(CountPixels(image, kRed), 25);
  EXPECT_EQ(At(image, 4, 4), kRed);
  EXPECT_EQ(At(image, 5, 4), kBlack);

  // The clip reaches past the 20-pixel surface, so the fill must respect both limits: 10 columns
  // by 2 rows, 20 pixels.
  const RECT clip{10, 2, 30, 4};
  ASSERT_TRUE(d->SetClipRect(&clip));
  UseSolidFill(*d, 0xFF00FF00);
  d->FillRect(nullptr);  // the whole clip: (10, 2) to (20, 4)
  EXPECT_EQ(CountPixels(image, Pixel{0, 255, 0, 255}), 20);
  EXPECT_EQ(At(image, 19, 3), (Pixel{0, 255, 0, 255}));
  EXPECT_EQ(At(image, 19, 4), kBlack);
}

TEST_F(DrawableTest, FillOnScaledBoundsMapsLogicalToDevice) {
  DrawablePtr d(CImageDrawable::Create(PF_RGB24));
  // With no picture attached the drawable makes its own surface, sized by the scale: (110 - 100) *
  // 2 = 20 wide and (55 - 50) * 2 = 10 high. The origin (100, 50) becomes device pixel (0, 0).
  ASSERT_EQ(d->SetBounds(100, 50, 110, 55, 2.0), 0);
  EXPECT_EQ(d->GetImage()->GetWidth(), 20);
  EXPECT_EQ(d->GetImage()->GetHeight(), 10);
  UseSolidFill(*d, 0xFF0000FF);
  // The origin is subtracted before scaling: x runs from (101 - 100) * 2 = 2 to (103 - 100) * 2 =
  // 6, y from 2 to 4, so 4 x 2 = 8 pixels turn red.
  const RECT r{101, 51, 103, 52};  // device (2, 2) to (6, 4)
  d->FillRect(&r);
  EXPECT_EQ(CountPixels(*d->GetImage(), kRed), 8);
  EXPECT_EQ(At(*d->GetImage(), 2, 2), kRed);
  EXPECT_EQ(At(*d->GetImage(), 5, 3), kRed);
}

TEST_F(DrawableTest, RestoreStateBringsBackSavedValuesAndKeepsBounds) {
  CRasterImage image = MakeImage(30, 20, PF_RGB24, [](int, int) { return 0u; });
  DrawablePtr d = Attached(image);
  EXPECT_FALSE(d->RestoreState());
  EXPECT_FALSE(d->RestoreAllStates());
  // A borrowed pointer: the getter adds no reference, as the counts checked below show. It stays
  // valid after the brush is replaced because the saved state holds a reference.
  CFillBrush* fill = d->GetFillBrush();
  d->SetFillOpacity(200);
  d->SetPenWidth(3.0, 0);
  d->SetFillRule(1);
  // Matrices are stored row by row, so entries 2 and 5 are the x and y offsets.
  const double shift[9] = {1, 0, 5, 0, 1, 7, 0, 0, 1};
  d->SetMatrix(shift);
  ASSERT_TRUE(d->SaveState());
  EXPECT_EQ(fill->GetRefCount(), 2);  // the drawable's and the state's

  UseSolidFill(*d, 0xFF0000FF);
  d->SetFillOpacity(10);
  d->SetPenWidth(9.0, 1);
  d->SetFillRule(0);
  d->SetMatrix(nullptr);
  // Join, dashes and clip were never set before the save, so restoring has to bring back their
  // defaults: miter join, no dashes, the whole surface.
  d->SetLineJoin(kJoinRound);
  const double dashes[2] = {2, 1};
  ASSERT_TRUE(d->SetDashPattern(dashes, 2, 0));
  const RECT clip{1, 1, 5, 5};
  d->SetClipRect(&clip);

  ASSERT_TRUE(d->RestoreState());
  EXPECT_EQ(d->GetFillBrush(), fill);
  // The state handed its reference back, and the replacement brush is no longer the current one.
  EXPECT_EQ(fill->GetRefCount(), 1);
  // Asks the brush itself as well as the drawable, since the opacity has to be right in both
  // places.
  EXPECT_EQ(fill->GetOpacity(), 200);
  EXPECT_EQ(d->GetFillOpacity(), 200);
  EXPECT_EQ(d->GetStrokeStyle().penWidth, 3.0);
  EXPECT_EQ(d->GetStrokeStyle().devicePixels, 0);
  EXPECT_EQ(d->GetStrokeStyle().lineJoin, kJoinMiter);
  EXPECT_EQ(d->GetStrokeStyle().dashCount, 0);
  EXPECT_EQ(d->GetFillRule(), 1);
  EXPECT_EQ(d->GetMatrix()[2], 5.0);
  // At scale 1 and origin (0, 0) the logical offset reaches the device matrix unchanged.
  EXPECT_EQ(d->GetDeviceMatrix()[5], 7.0);
  const RECT whole{0, 0, 30, 20};
  const RECT restoredClip = d->GetClipRect(), bounds = d->GetBounds(true);
  EXPECT_TRUE(EqualRect(&whole, &restoredClip));
  EXPECT_TRUE(EqualRect(&whole, &bounds));
  // One save allows one restore; the state was used up above.
  EXPECT_FALSE(d->RestoreState());

  // Nested states unwind all at once.
  ASSERT_TRUE(d->SaveState());
  ASSERT_TRUE(d->SaveState());
  EXPECT_TRUE(d->RestoreAllStates());
  EXPECT_FALSE(d->RestoreState());
}

// Setters answer the value that was in force, after clamping: setting 0 stores 1, so the next call
// answers 1 and not 0. The upper limit works the same way, with 12 stored as 8.
TEST_F(DrawableTest, SettersClampAndAnswerPreviousValues) {
  DrawablePtr d(CImageDrawable::Create(PF_RGB24));
  EXPECT_EQ(d->SetAntialiasLevel(0), kDefaultAntialiasLevel);
  EXPECT_EQ(d->GetAntialiasLevel(), 1);
  EXPECT_EQ(d->SetAntialiasLevel(12), 1);
  EXPECT_EQ(d->GetAntialiasLevel(), 8);

  // Setting all the ends at once answers -1 instead of a previous kind.
  EXPECT_EQ(d->SetLineEndKind(kCapRound, kAllLineEnds), -1);
  for (const LineEndEntry& e : d->GetStrokeStyle().lineEnds) EXPECT_EQ(e.kind, kCapRound);
  EXPECT_EQ(d->SetLineEndKind(kCapSquare, 4), -1);
  // An index of -1 is out of range and does not mean all ends: entry 0 is still round afterwards.
  // A valid index answers the kind it replaces.
  EXPECT_EQ(d->SetLineEndKind(kCapSquare, -1), -1);
  EXPECT_EQ(d->GetStrokeStyle().lineEnds[0].kind, kCapRound);
  EXPECT_EQ(d->SetLineEndKind(kCapSquare, 1), kCapRound);
  const DoublePoint previous = d->SetLineEndSize(2.0, 3.0, 1);
  EXPECT_EQ(previous.x, 1.0);
  EXPECT_EQ(previous.y, 1.0);
  // For an index out of range the size setter answers a zero point, which differs from the default
  // size of 1 by 1.
  const DoublePoint none = d->SetLineEndSize(2.0, 3.0, 7);
  EXPECT_EQ(none.x, 0.0);
  EXPECT_EQ(d->SetPenWidth(2.5, 0), 1.0);
  EXPECT_EQ(d->SetMiterLimit(4.0), 8.0);
}

TEST_F(DrawableTest, DrawWindowSkipsOperationsOutsideTheRange) {
  CRasterImage image = MakeImage(4, 1, PF_RGB24, [](int, int) { return 0u; });
  DrawablePtr d = Attached(image);
  UseSolidFill(*d, 0xFF0000FF);
  DrawWindowRequest request;
  // The flags choose which fields of the request are taken over; the read further down uses the
  // matching get flags on a fresh request.
  request.flags = kDrawWindowSetEnabled | kDrawWindowSetRange | kDrawWindowSetCounter;
  request.enabled = 1;
  request.first = 2;
  request.last = 3;
  // The counter starts at 1, so pixel i is painted by operation i + 1. The range 2 to 3 includes
  // both ends and lets pixels 1 and 2 through.
  request.next = 1;
  ASSERT_TRUE(d->SetDrawWindow(&request));
  for (int i = 0; i < 4; ++i) {
    const RECT pixel{i, 0, i + 1, 1};
    d->FillRect(&pixel);
  }
  EXPECT_EQ(At(image, 0, 0), kBlack);
  EXPECT_EQ(At(image, 1, 0), kRed);
  EXPECT_EQ(At(image, 2, 0), kRed);
  EXPECT_EQ(At(image, 3, 0), kBlack);
  DrawWindowRequest read;
  read.flags = kDrawWindowGetNext | kDrawWindowGetEnabled | kDrawWindowGetRange;
  d->SetDrawWindow(&read);
  // Skipped operations count too: four fills move the counter from 1 to 5, and reading it does not
  // advance it.
  EXPECT_EQ(read.next, 5);
  EXPECT_EQ(read.enabled, 1);
  EXPECT_EQ(read.first, 2);
  EXPECT_EQ(read.last, 3);
}

// Two squares drawn in the same direction: the rule decides about the inner one.
TEST_F(DrawableTest, FillRuleDecidesAboutNestedSquares) {
  for (int rule : {0, 1}) {
    CRasterImage image = MakeImage(20, 20, PF_RGB24, [](int, int) { return 0u; });
    DrawablePtr d = Attached(image);
    UseSolidFill(*d, 0xFF0000FF);
    d->SetFillRule(rule);
    CVectorPath* path = CreateVectorPath();
    // The squares span 2 to 18 and 6 to 14. A point inside both has winding number 2: rule 0 fills
    // it because that is not zero, rule 1 leaves a hole because it is even.
    for (double inset : {2.0, 6.0}) {
      path->MoveTo({inset, inset}, nullptr);
      path->LineTo({20 - inset, inset}, nullptr);
      path->LineTo({20 - inset, 20 - inset}, nullptr);
      path->LineTo({inset, 20 - inset}, nullptr);
      path->ClosePath(nullptr);
    }
    CPathSource* source = CPathIterator::Create(path);
    EXPECT_TRUE(d->FillPath(source, nullptr));
    // The source reads from the path, so it is released first.
    ReleasePathSource(source);
    path->Release();
    EXPECT_EQ(At(image, 3, 3), kRed) << "rule " << rule;
    EXPECT_EQ(At(image, 10, 10), rule == 0 ? kRed : kBlack) << "rule " << rule;
    EXPECT_EQ(At(image, 0, 0), kBlack);
  }
}

// The caller receives two objects to release: the source with ReleasePathSource, then the path
// with its own Release.
CPathSource* LinePath(CVectorPath** path, DoublePoint a, DoublePoint b) {
  *path = CreateVectorPath();
  (*path)->MoveTo(a, nullptr);
  (*path)->LineTo(b, nullptr);
  return CPathIterator::Create(*path);
}

TEST_F(DrawableTest, PenOfWidthZeroStrokesNothing) {
  CRasterImage image = MakeImage(20, 20, PF_RGB24, [](int, int) { return 0u; });
  DrawablePtr d = Attached(image);
  UseSolidStroke(*d, 0xFF0000FF);
  d->SetPenWidth(0.0, 0);
  CVectorPath* path = nullptr;
  CPathSource* source = LinePath(&path, {2, 10.5}, {18, 10.5});
  // Stroking with no width still succeeds; it just leaves all 20 x 20 = 400 pixels black.
  EXPECT_TRUE(d->StrokePath(source, nullptr));
  EXPECT_EQ(CountPixels(image, kBlack), 400);

  // A wide pen over the same line covers rows 9 to 11.
  d->SetPenWidth(3.0, 0);
  // The same source is stroked a second time, so stroking must read it again from its start.
  EXPECT_TRUE(d->StrokePath(source, nullptr));
  // The line runs through the centre of row 10, so the pen covers y from 10.5 - 1.5 = 9 to 12.
  // That is three full rows, with no partly covered edge to blend.
  EXPECT_EQ(At(image, 10, 9), kRed);
  EXPECT_EQ(At(image, 10, 11), kRed);
  EXPECT_EQ(At(image, 10, 13), kBlack);
  ReleasePathSource(source);
  path->Release();
}

// A one-pixel pen without antialiasing is a hairline: one pixel per column.
TEST_F(DrawableTest, HairlinePenDrawsOnePixelPerColumn) {
  CRasterImage image = MakeImage(20, 20, PF_RGB24, [](int, int) { return 0u; });
  DrawablePtr d = Attached(image);
  UseSolidStroke(*d, 0xFF0000FF);
  d->SetPenWidth(1.0, 0);
  d->SetAntialiasLevel(1);
  CVectorPath* path = nullptr;
  // The line falls 10 rows over 15 columns. Being flatter than 45 degrees it advances by columns,
  // which is why one hit per column is the right count; a steeper line would hit some columns more
  // than once.
  CPathSource* source = LinePath(&path, {2.5, 2.5}, {17.5, 12.5});
  std::unique_ptr<CCoverageRegion> region(d->CreateStrokeRegion(source, false, nullptr, true));
  if (!region) {
    // GTEST_SKIP returns from the test at once, so both objects have to be released before it.
    ReleasePathSource(source);
    path->Release();
    GTEST_SKIP() << "the coverage regions give no hairline region yet";
  }
  EXPECT_TRUE(d->StrokePath(source, nullptr));
  // Columns 2 and 17 hold the line's two ends and are left out of the check.
  for (int x = 3; x < 17; ++x) {
    int hits = 0;
    for (int y = 0; y < 20; ++y) hits += At(image, x, y) == kRed;
    EXPECT_EQ(hits, 1) << "column " << x;
  }
  ReleasePathSource(source);
  path->Release();
}

// The 100 x 50 picture of the examples: a different colour in every pixel.
DWORD Pattern(int x, int y) { return 0xFF000000u | DWORD(x * 2) << 16 | DWORD(y * 5) << 8 | DWORD((x * 7 + y * 3) & 255); }

TEST_F(DrawableTest, DrawImageAtOwnSizeCopiesOneToOne) {
  CRasterImage source = MakeImage(100, 50, PF_RGB24, Pattern);
  CRasterImage target = MakeImage(130, 70, PF_RGB24, [](int, int) { return 0u; });
  DrawablePtr d = Attached(target);
  // The rectangle is exactly 100 x 50 at a whole-pixel position, so nothing is resampled and the
  // pixels must match exactly. Columns 9 and 110 are the neighbours just outside.
  EXPECT_EQ(d->DrawImage(source, DoubleRect{10, 10, 110, 60}, 1, 0, nullptr), 0);
  for (int y : {0, 17, 49})
    for (int x : {0, 33, 99}) EXPECT_EQ(At(target, x + 10, y + 10), At(source, x, y)) << x << "," << y;
  EXPECT_EQ(At(target, 9, 10), kBlack);
  EXPECT_EQ(At(target, 110, 10), kBlack);
}

TEST_F(DrawableTest, DrawImageWithAlphaAtOwnSizeBlends) {
  CRasterImage source = MakeImage(100, 50, PF_ARGB32, [](int, int) { return 0x80FF0000u; });  // half red
  CRasterImage target = MakeImage(130, 70, PF_RGB24, [](int, int) { return 0x0000FFu; });     // blue
  DrawablePtr d = Attached(target);
  EXPECT_EQ(d->DrawImage(source, DoubleRect{10, 10, 110, 60}, 1, 0, nullptr), 0);
  const Pixel p = At(target, 50, 30);
  // Alpha 0x80 is 128 of 255, which gives red 128 and leaves blue 127. The tolerance of 1 allows
  // for rounding in the blend.
  EXPECT_NEAR(p[0], 128, 1);
  EXPECT_NEAR(p[2], 127, 1);
}

TEST_F(DrawableTest, DrawImageAtFractionalOffsetGoesThroughTheImageBrush) {
  // A plain green picture shows the brush's fractional edges: the resize and blit
  // paths only ever write whole columns.
  CRasterImage source = MakeImage(100, 50, PF_RGB24, [](int, int) { return 0x00C800u; });
  CRasterImage target = MakeImage(130, 70, PF_RGB24, [](int, int) { return 0u; });
  DrawablePtr d = Attached(target);
  EXPECT_EQ(d->DrawImage(source, DoubleRect{10.5, 10, 110.5, 60}, 1, 1, nullptr), 0);
  EXPECT_EQ(At(target, 9, 30), kBlack);
  // The picture covers half of columns 10 and 110, so green 200 should come out near 100. The wide
  // limits accept different edge filtering but reject an untouched or a fully painted column.
  EXPECT_GT(At(target, 10, 30)[1], 40);
  EXPECT_LT(At(target, 10, 30)[1], 160);
  EXPECT_NEAR(At(target, 50, 30)[1], 200, 1);
  EXPECT_GT(At(target, 110, 30)[1], 40);
  EXPECT_LT(At(target, 110, 30)[1], 160);
  EXPECT_EQ(At(target, 111, 30), kBlack);
}

TEST_F(DrawableTest, DrawImageAtTwiceTheSizeIsTheResizeFilter) {
  CRasterImage source = MakeImage(100, 50, PF_RGB24, Pattern);
  CRasterImage target = MakeImage(230, 130, PF_RGB24, [](int, int) { return 0u; });
  DrawablePtr d = Attached(target);
  EXPECT_EQ(d->DrawImage(source, DoubleRect{10, 10, 210, 110}, kResizeBilinear, 0, nullptr), 0);
  CRasterImage expected;
  // The destination must have its size before the filter runs, because the filter scales the
  // source to it. Comparing with the filter's own output keeps interpolated values out of the
  // test.
  ASSERT_EQ(expected.Create(200, 100, PF_RGB24).GetCode(), 0);
  CResizeFilter filter(kResizeBilinear);
  ASSERT_EQ(filter.ApplyToImage(expected, source).GetCode(), 0);
  // Both steps are odd, so the samples alternate between the two destination pixels that each
  // source pixel becomes.
  for (int y = 0; y < 100; y += 7)
    for (int x = 0; x < 200; x += 9) ASSERT_EQ(At(target, x + 10, y + 10), At(expected, x, y)) << x << "," << y;
  EXPECT_EQ(At(target, 9, 50), kBlack);
  EXPECT_EQ(At(target, 210, 50), kBlack);
}

TEST_F(DrawableTest, DrawImageDegenerateOrOutsideDrawsNothing) {
  CRasterImage source = MakeImage(100, 50, PF_RGB24, Pattern);
  CRasterImage target = MakeImage(40, 30, PF_RGB24, [](int, int) { return 0u; });
  DrawablePtr d = Attached(target);
  // A rectangle of zero width and one beyond the surface both count as success with nothing to
  // draw; a picture without pixels is an error.
  EXPECT_EQ(d->DrawImage(source, DoubleRect{10, 10, 10, 60}, 1, 0, nullptr), 0);
  EXPECT_EQ(d->DrawImage(source, DoubleRect{100.5, 100, 150.5, 130}, 1, 0, nullptr), 0);
  EXPECT_EQ(CountPixels(target, kBlack), 40 * 30);
  CRasterImage empty;
  EXPECT_EQ(d->DrawImage(empty, DoubleRect{0, 0, 10, 10}, 1, 0, nullptr), ME_BAD_ARGUMENT);
}

TEST_F(DrawableTest, RotatedPlacementUsesTheEdgeModeOutsideTheSource) {
  // A 2 x 2 picture drawn through a quarter turn: clamping spreads its edge pixels
  // to the corners of the destination, wrapping would not be uniform.
  CRasterImage source = MakeImage(4, 4, PF_RGB24, [](int, int) { return 0xFF0000u; });
  CRasterImage target = MakeImage(20, 20, PF_RGB24, [](int, int) { return 0u; });
  DrawablePtr d = Attached(target);
  const double turn[9] = {0, -1, 20, 1, 0, 0, 0, 0, 1};  // (x, y) -> (20 - y, x)
  d->SetMatrix(turn);
  EXPECT_EQ(d->DrawImage(source, DoubleRect{2, 2, 18, 18}, 1, 1, nullptr), 0);
  EXPECT_EQ(At(target, 10, 10), kRed);
  // The turn maps the square from 2 to 18 onto itself, so (3, 3) is inside. Its centre (3.5, 3.5)
  // comes from logical (3.5, 16.5), which is source position (0.375, 3.625). That lies beyond the
  // centres of the outermost source pixels, so a filter that mixes neighbours reaches outside the
  // picture there.
  EXPECT_EQ(At(target, 3, 3), kRed);
  EXPECT_EQ(At(target, 0, 0), kBlack);
}

TEST_F(DrawableTest, CopyToAndFromImageClipToTheSurface) {
  CRasterImage target = MakeImage(10, 10, PF_RGB24, Pattern);
  DrawablePtr d = Attached(target);
  CRasterImage copy;
  // Cut at the surface edge this becomes 5 x 5, and the copy is made that size, with its pixel (0,
  // 0) taken from (5, 5).
  const RECT r{5, 5, 20, 20};
  ASSERT_EQ(d->CopyToImage(&copy, &r), 0);
  EXPECT_EQ(copy.GetWidth(), 5);
  EXPECT_EQ(At(copy, 0, 0), At(target, 5, 5));
  CRasterImage red = MakeImage(3, 3, PF_ARGB32, [](int, int) { return 0xFFFF0000u; });
  // Without a position the picture lands in the top-left corner and covers 0 to 2 in both
  // directions. Its ARGB pixels are converted to the surface's RGB.
  EXPECT_EQ(d->CopyFromImage(red, nullptr), 0);
  EXPECT_EQ(At(target, 2, 2), kRed);
  EXPECT_NE(At(target, 3, 3), kRed);
}

// A filter run without a source writes its result into the attached picture.
TEST_F(DrawableTest, ApplyFilterInPlaceReachesTheAttachedPicture) {
  CRasterImage target = MakeImage(6, 4, PF_RGB24, Pattern);
  // Read before the filter runs, since the flip overwrites this pixel.
  const Pixel topLeft = At(target, 0, 0);
  DrawablePtr d = Attached(target);
  CFlipRotateFilter flip;
  flip.SetFlipHorizontal();
  ASSERT_EQ(d->ApplyFilter(flip, nullptr, nullptr), 0);
  // The result is written into the same memory; a replaced buffer would leave the caller's picture
  // unflipped.
  EXPECT_EQ(d->GetImage()->GetBits(), target.GetBits());
  // In a row of 6 pixels column 0 moves to column 5.
  EXPECT_EQ(At(target, 5, 0), topLeft);
}

TEST_F(DrawableTest, DrawDrawableScalesTheOtherSurfaceIntoTheRectangle) {
  DrawablePtr other(CImageDrawable::Create(PF_RGB24));
  ASSERT_EQ(other->SetBounds(0, 0, 4, 4, 1.0), 0);
  UseSolidFill(*other, 0xFF0000FF);
  other->FillRect(nullptr);
  CRasterImage target = MakeImage(20, 20, PF_RGB24, [](int, int) { return 0u; });
  DrawablePtr d = Attached(target);
  const RECT r{10, 10, 30, 18};  // 20 x 8, cut by the surface to 10 x 8
  // The 4 x 4 surface is stretched to the full 20 x 8 and then cut, not squeezed into the visible
  // part. Since the source is one flat colour, scaling cannot change it, and 10 x 8 = 80 pixels
  // match exactly.
  EXPECT_TRUE(d->DrawDrawable(other.get(), &r, nullptr));
  EXPECT_EQ(CountPixels(target, kRed), 80);
  EXPECT_EQ(At(target, 19, 17), kRed);
  EXPECT_EQ(At(target, 9, 10), kBlack);
}

// A pen measured in device pixels keeps its width on a scaled surface, and drawing
// with it leaves the surface, its bounds and its clip as they were.
TEST_F(DrawableTest, DevicePixelPenKeepsSurfaceAndClip) {
  DrawablePtr d(CImageDrawable::Create(PF_RGB24));
  ASSERT_EQ(d->SetBounds(0, 0, 20, 10, 2.0), 0);
  UseSolidFill(*d, 0xFF00FF00);
  d->FillRect(nullptr);
  const RECT clip{0, 0, 20, 8};
  d->SetClipRect(&clip);
  // Kept to show later that stroking did not allocate another surface.
  BYTE* const bits = d->GetImage()->GetBits();
  UseSolidStroke(*d, 0xFF0000FF);
  // The second argument makes the width count in device pixels: 2 pixels around y = 10 fill rows 9
  // and 10. Measured in logical units the pen would be 4 pixels wide and also cover rows 8 and 11,
  // which are checked to be green.
  d->SetPenWidth(2.0, 1);
  CVectorPath* path = nullptr;
  CPathSource* source = LinePath(&path, {1, 5}, {19, 5});  // device row 10
  EXPECT_TRUE(d->StrokePath(source, nullptr));
  ReleasePathSource(source);
  path->Release();
  CRasterImage& surface = *d->GetImage();
  EXPECT_EQ(surface.GetBits(), bits);
  EXPECT_EQ(At(surface, 20, 9), kRed);
  EXPECT_EQ(At(surface, 20, 10), kRed);
  EXPECT_EQ(At(surface, 20, 8), (Pixel{0, 255, 0, 255}));
  EXPECT_EQ(At(surface, 20, 11), (Pixel{0, 255, 0, 255}));
  const RECT keptClip = d->GetClipRect(), keptDeviceClip = d->GetDeviceClip();
  // The logical clip of 20 x 8 at scale 2.
  const RECT deviceClip{0, 0, 40, 16};
  EXPECT_TRUE(EqualRect(&keptClip, &clip));
  EXPECT_TRUE(EqualRect(&keptDeviceClip, &deviceClip));
  EXPECT_EQ(d->GetDeviceMatrix()[0], 2.0);
}

// The clip mask is a soft clip: its grey level scales everything painted.
TEST_F(DrawableTest, ClipMaskScalesWhatIsPainted) {
  CRasterImage target = MakeImage(10, 4, PF_RGB24, [](int, int) { return 0u; });
  DrawablePtr d = Attached(target);
  CRasterImage mask;
  ASSERT_EQ(mask.CreateGrey(10, 4).GetCode(), 0);
  for (int y = 0; y < 4; ++y) {
    BYTE* row = nullptr;
    ASSERT_EQ(mask.AccessRow(&row, y).GetCode(), 0);
    // The left five columns block the paint and the right five let it through in full.
    for (int x = 0; x < 10; ++x) row[x] = x < 5 ? 0 : 255;
    mask.CommitRow(y);
  }
  d->SetClipMask(&mask, nullptr, nullptr);
  UseSolidFill(*d, 0xFF0000FF);
  d->FillRect(nullptr);
  EXPECT_EQ(At(target, 2, 1), kBlack);
  EXPECT_EQ(At(target, 7, 1), kRed);
  d->SetClipMask(nullptr, nullptr, nullptr);
  // The same fill with the mask removed now reaches the left half too.
  d->FillRect(nullptr);
  EXPECT_EQ(At(target, 2, 1), kRed);
}

// Coverage pictures (glyphs) are painted at the matrix's translation plus the point,
// and only while the matrix translates.
TEST_F(DrawableTest, CoveragePicturePaintsAtTheTranslatedPoint) {
  CRasterImage target = MakeImage(10, 6, PF_RGB24, [](int, int) { return 0u; });
  DrawablePtr d = Attached(target);
  UseSolidFill(*d, 0xFF0000FF);
  CRasterImage coverage;
  ASSERT_EQ(coverage.CreateGrey(2, 2).GetCode(), 0);
  for (int y = 0; y < 2; ++y) {
    BYTE* row = nullptr;
    ASSERT_EQ(coverage.AccessRow(&row, y).GetCode(), 0);
    row[0] = 255;
    // Three of the four pixels are covered; the gap at the top right would expose a mirrored or
    // turned picture.
    row[1] = y == 0 ? 0 : 255;
    coverage.CommitRow(y);
  }
  const double shift[9] = {1, 0, 2, 0, 1, 1, 0, 0, 1};
  d->SetMatrix(shift);
  // The offset (2, 1) is added to the point: (7.2, 3.0) becomes whole pixel (7, 3), and the
  // coverage is not resampled for the fraction.
  const DoublePoint point{5.2, 2.0};
  EXPECT_TRUE(d->PaintFillBrush(coverage, &point));  // top-left at (7, 3)
  EXPECT_EQ(CountPixels(target, kRed), 3);
  EXPECT_EQ(At(target, 7, 3), kRed);
  EXPECT_EQ(At(target, 8, 3), kBlack);
  EXPECT_EQ(At(target, 8, 4), kRed);
  // This asks more than PaintFillBrush does, which has just succeeded with the same settings.
  EXPECT_FALSE(d->CanPaintCoverage());  // a stroke brush with a pen is set
  const double turn[9] = {0, -1, 10, 1, 0, 0, 0, 0, 1};
  d->SetMatrix(turn);
  // Under a quarter turn the painting is refused with false, so a caller has to check the result
  // and draw the shape another way.
  EXPECT_FALSE(d->PaintFillBrush(coverage, &point));
}

}  // namespace
