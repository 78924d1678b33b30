// The row drivers over pictures (rectangles, cancel, row caches), the filter argument
// record's format handling, and the filter base: entry points, estimates, the clock.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "imaging/core/ConversionTables.h"
#include "imaging/core/ImageFilter.h"
#include "imaging/core/ProgressTracker.h"
#include "imaging/core/RasterImage.h"
#include "imaging/core/RowPipeline.h"

namespace {

// Adds 1 to every byte of an RGB run in place; only (2, -1).
class IncrementOperation : public CRowOperation {
 public:
  IncrementOperation() : CRowOperation(60) {}
  CRowOperation* Clone() const override { return new IncrementOperation(*this); }
  // Pairs other than RGB with no source format get a null row function, so the tests run this
  // operation only over pictures that present RGB.
  RowFunction GetRowFunction(int d, int s, int, int) const override {
    return d == PF_RGB24 && s == -1 ? Row : nullptr;
  }
  static void Row(const CRowOperation*, const CRowContext& c) {
    // A pixel is three bytes, so the loop covers 3 * count bytes from the row start. A byte of 255
    // would wrap to 0; the largest value RgbPicture makes for these tests is 34.
    for (int i = 0; i < 3 * c.count; ++i) ++c.destination.row[i];
  }
};

// An RGB picture over caller memory: pixel (x, y) holds bytes 10y + x, 0, 0.
struct RgbPicture {
  // The vector starts zeroed, so the second and third byte of each pixel are 0 until an operation
  // touches them.
  RgbPicture(int w, int h) : width(w), height(h), bits(size_t(w) * h * 3) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) bits[(y * w + x) * 3] = BYTE(10 * y + x);
    // The image works directly on the vector's memory with rows of w * 3 bytes and no padding, so
    // tests can read results from bits. The vector must not be resized while attached.
    EXPECT_TRUE(image.AttachBits(PF_RGB24, w, h, bits.data(), w * 3) == 0);
  }
  BYTE At(int x, int y, int k = 0) const { return bits[(y * width + x) * 3 + k]; }
  int width, height;
  std::vector<BYTE> bits;
  // Declared after bits, so it is destroyed first, while the memory it is attached to still
  // exists.
  CRasterImage image;
};

// The poll callback stops once the tracker's position reaches the first caller word.
int StopAtRow(CProgressTracker* tracker) { return tracker->GetPosition() >= int(tracker->GetCallerWord(0)) ? 1 : 0; }

TEST(RowDrivers, InPlaceRunChangesOnlyTheRectangle) {
  RgbPicture picture(5, 4);
  IncrementOperation increment;
  // Right and bottom are exclusive: this covers columns 1 to 3 of rows 1 and 2, six pixels inside
  // a border that must stay as it was.
  const RECT rect{1, 1, 4, 3};
  EXPECT_TRUE(RunRowOperationInPlace(increment, picture.image, &rect, nullptr));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) {
      const bool inside = x >= 1 && x < 4 && y >= 1 && y < 3;
      EXPECT_EQ(picture.At(x, y), BYTE(10 * y + x + (inside ? 1 : 0))) << x << "," << y;
    }
  // Null is the whole picture.
  EXPECT_TRUE(RunRowOperationInPlace(increment, picture.image, nullptr, nullptr));
  // Pixel (0, 0) lay outside the first rectangle, so it has been raised once, from 0 to 1.
  EXPECT_EQ(picture.At(0, 0), 1);
  // The last byte of the last pixel started at 0; 1 shows that the run reaches the far corner and
  // all three bytes of a pixel.
  EXPECT_EQ(picture.At(4, 3, 2), 1);
}

TEST(RowDrivers, CancelStopsBeforeTheRowAndAdvancesTheParent) {
  // A limit of 0 stops at the first poll, 2 lets rows 0 and 1 through, and 100 is beyond the four
  // rows, so that run completes.
  struct Case {
    int stopAt, rowsDone;
  } cases[] = {{0, 0}, {2, 2}, {100, 4}};
  for (const Case& c : cases) {
    RgbPicture picture(3, 4);
    IncrementOperation increment;
    CProgressTracker root;
    root.SetPollCallback(StopAtRow);
    root.SetCallerWord(0, uintptr_t(c.stopAt));
    // With two steps in the root, the single step taken by the driver shows as step 1 and does not
    // finish the root.
    root.SetStepCount(2);
    const bool finished = RunRowOperationInPlace(increment, picture.image, nullptr, &root);
    EXPECT_EQ(finished, c.rowsDone == 4) << c.stopAt;
    // Pixel (1, y) starts at 10y + 1. With a limit of 2 the column must read 2, 12, 21, 31: two
    // rows raised, two untouched.
    for (int y = 0; y < 4; ++y) EXPECT_EQ(picture.At(1, y), BYTE(10 * y + 1 + (y < c.rowsDone ? 1 : 0)));
    EXPECT_EQ(root.GetStep(), 1);  // the driver's tracker ended either way
  }
}

TEST(RowDrivers, RunRowOperationConvertsBetweenRectanglesOfEqualSize) {
  RgbPicture source(4, 3);
  std::vector<BYTE> grey(4 * 3, 7);
  CRasterImage destination;
  ASSERT_TRUE(destination.AttachBits(PF_GREY8, 4, 3, grey.data(), 4) == 0);
  CFormatConvertOperation convert;
  const RECT d{0, 1, 2, 3}, s{2, 0, 4, 2}, wider{0, 0, 3, 2};
  // A 3 by 2 destination does not match the 2 by 2 source rectangle. The run must refuse before
  // writing, which the untouched fill of 7 proves.
  EXPECT_FALSE(RunRowOperation(convert, destination, source.image, &wider, &s, nullptr));
  EXPECT_EQ(grey, std::vector<BYTE>(12, 7));
  EXPECT_TRUE(RunRowOperation(convert, destination, source.image, &d, &s, nullptr));
  // Grey of blue b alone is (28 b) >> 8.
  const std::vector<BYTE> expected = {7, 7, 7, 7, 0, 0, 7, 7, 1, 1, 7, 7};
  // Source pixels (2, 0) and (3, 0) have blue 2 and 3, giving 56 >> 8 and 84 >> 8, both 0. Below
  // them 12 and 13 give 336 >> 8 and 364 >> 8, both 1. They land in columns 0 and 1 of rows 1 and
  // 2.
  EXPECT_EQ(grey, expected);

  std::vector<BYTE> grey2(12, 9);
  CRasterImage other;
  ASSERT_TRUE(other.AttachBits(PF_GREY8, 4, 3, grey2.data(), 4) == 0);
  // Here the source rectangle is the wider one, so the size check is tried from the other side as
  // well.
  EXPECT_FALSE(ConvertImageRect(other, &d, source.image, &wider));
  EXPECT_TRUE(ConvertImageRect(other, &d, source.image, &s));
  EXPECT_EQ(grey2, (std::vector<BYTE>{9, 9, 9, 9, 0, 0, 9, 9, 1, 1, 9, 9}));
}

TEST(RowDrivers, RowsOfPresentedFormatsAreHandedBack) {
  // Both pictures present ARGB over RGB storage: the rows go through their row caches.
  RgbPicture source(3, 2), target(3, 2);
  ASSERT_TRUE(source.image.SetAccessFormat(PF_ARGB32, ACCESS_READ) == 0);
  ASSERT_TRUE(target.image.SetAccessFormat(PF_ARGB32, ACCESS_READ_WRITE) == 0);
  // Both pictures are built with the same bytes, so without this change the final comparison would
  // hold even if nothing were converted.
  for (BYTE& b : source.bits) b = BYTE(b + 100);
  EXPECT_TRUE(ConvertImageRect(target.image, nullptr, source.image, nullptr));
  // The test reads the RGB bytes directly, so rows still held as ARGB must be written back first.
  target.image.FlushRows();
  EXPECT_EQ(target.bits, source.bits);
}

TEST(RowDrivers, AViewStartingInsideAByteWritesItsOwnBits) {
  CRasterImage whole, view;
  const RGBQUAD palette[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
  ASSERT_TRUE(whole.Create(16, 1, PF_INDEX1, nullptr, palette, 2) == 0);
  BYTE* bits = whole.GetRowFast(0);
  bits[0] = bits[1] = 0x00;
  // The view is five pixels wide and its pixel 0 is the fourth bit of the first byte, so writing
  // it has to merge with bits that belong to the whole picture.
  const RECT area{3, 0, 8, 1};
  ASSERT_TRUE(view.CreateView(whole, area, false) == 0);
  std::vector<BYTE> white(5 * 3, 255);
  CRasterImage source;
  ASSERT_TRUE(source.AttachBits(PF_RGB24, 5, 1, white.data(), 15) == 0);
  const RECT two{0, 0, 2, 1};
  EXPECT_TRUE(ConvertImageRect(view, &two, source, &two));
  // The leftmost pixel is the highest bit: pixel 3 is 0x10 and pixel 4 is 0x08. Any other bit set
  // would mean a write outside the two pixels.
  EXPECT_EQ(bits[0], 0x18);  // pixels 3 and 4 of the whole row
  EXPECT_EQ(bits[1], 0x00);
}

TEST(RowDrivers, RectangleHelpers) {
  RgbPicture picture(5, 4);
  RECT out;
  const RECT partly{-2, 1, 3, 9}, empty{2, 2, 2, 3};
  // Clipping {-2, 1, 3, 9} to a 5 by 4 picture moves left up to 0 and bottom down to 4; the edges
  // already inside stay.
  ClipRectToImage(&out, picture.image, &partly);
  EXPECT_TRUE(out.left == 0 && out.top == 1 && out.right == 3 && out.bottom == 4);
  ClipRectToImage(&out, picture.image, nullptr);
  EXPECT_TRUE(out.right == 5 && out.bottom == 4);
  // Left equals right, so the rectangle is empty and the whole picture is given instead.
  GetImageRectOrDefault(&out, picture.image, &empty);
  EXPECT_TRUE(out.left == 0 && out.right == 5 && out.bottom == 4);
  // A rectangle that is not empty comes back as it stands, even where it leaves the picture; a
  // caller that needs it inside must clip it too.
  GetImageRectOrDefault(&out, picture.image, &partly);
  EXPECT_TRUE(out.left == -2 && out.bottom == 9);
}

// ---- CFilterParams -----------------------------------------------------------------

TEST(FilterParams, PrepareChecksTheRecord) {
  RgbPicture source(2, 2);
  CRasterImage destination, empty;
  struct Case {
    bool withDestination, withSource, withSecond;
    int count, expected;
  } cases[] = {
      {false, true, true, 1, 101}, {true, true, true, 3, 101}, {true, true, false, 2, 106},
      {true, false, false, 1, 101},  // no pixels and nothing to model them on
      {true, true, true, 0, 0},      {true, true, true, -1, 0},
  };
  for (const Case& c : cases) {
    // A new image for each case, so the destination has no pixels and a model must come from a
    // source.
    CRasterImage target;
    CFilterParams record;
    record.destination = c.withDestination ? &target : nullptr;
    record.source = c.withSource ? &source.image : nullptr;
    record.secondSource = c.withSecond ? &source.image : nullptr;
    CFilterParams params;
    EXPECT_EQ(params.Prepare(record, c.count, -1, -1, -1, false), c.expected) << c.count;
  }
  // An empty destination is created like the source.
  CFilterParams params;
  params.destination = &destination;
  params.source = &source.image;
  // The record is passed to its own Prepare, so filling the members must not lose the pointers
  // being read.
  EXPECT_EQ(params.Prepare(params, 1, -1, -1, -1, false), 0);
  EXPECT_EQ(destination.GetWidth(), 2);
  EXPECT_EQ(destination.GetPixelFormat(), PF_RGB24);
}

TEST(FilterParams, SameFormatPicksThePreferredOneAndRestores) {
  // Neither source is grey, so the second case cannot use its preferred format; both are then
  // presented as RGB, the first source's own format.
  struct Case {
    int preferred, presented;
  } cases[] = {{PF_ARGB32, PF_ARGB32}, {PF_GREY8, PF_RGB24}};
  for (const Case& c : cases) {
    RgbPicture first(2, 2);
    std::vector<BYTE> argb(16, 0);
    CRasterImage second, destination;
    ASSERT_TRUE(second.AttachBits(PF_ARGB32, 2, 2, argb.data(), 8) == 0);
    ASSERT_TRUE(destination.AttachBits(PF_ARGB32, 2, 2, argb.data(), 8) == 0);
    CFilterParams params;
    params.destination = &destination;
    params.source = &first.image;
    params.secondSource = &second;
    ASSERT_EQ(params.Prepare(params, 2, -1, -1, c.preferred, true), 0);
    EXPECT_EQ(first.image.GetPixelFormat(), c.presented);
    EXPECT_EQ(second.GetPixelFormat(), c.presented);
    // RestoreFormats hands back the code it is given, so a filter can end with it in its return
    // statement.
    EXPECT_EQ(params.RestoreFormats(77), 77);
    EXPECT_EQ(first.image.GetPixelFormat(), PF_RGB24);
    EXPECT_EQ(second.GetPixelFormat(), PF_ARGB32);
  }
}

// ---- CImageFilter ------------------------------------------------------------------

// Increments its source in place (as RGB) and answers 100 when its tracker cancels.
class IncrementFilter : public CImageFilter {
 public:
  IncrementFilter() : CImageFilter(99) {}
  int GetSourceCount() const override { return 1; }
  int Apply(CFilterParams& params) override {
    // Presents the source as RGB, the one format IncrementOperation has a row function for.
    const int code = params.Prepare(params, 1, PF_RGB24, -1, -1, false);
    if (code != 0) return code;
    // Leaves Apply by an exception, to show how Run deals with one.
    if (throwCode != 0) ThrowError(throwCode);
    IncrementOperation increment;
    const bool finished = RunRowOperationInPlace(increment, *params.source, nullptr, GetProgress());
    // Finished and cancelled runs both pass through here, so the source gets its own format back
    // either way.
    return params.RestoreFormats(finished ? 0 : ME_CANCELLED);
  }
  int throwCode = 0;
};

TEST(ImageFilter, EntryPointsGiveTheCodeAsAResult) {
  RgbPicture source(3, 2);
  CRasterImage destination;
  IncrementFilter filter;
  EXPECT_TRUE(filter.ApplyToImage(destination, source.image) == 0);  // destination made like the source
  // The filter raises its source, not the destination: pixel (2, 1) goes from 12 to 13.
  EXPECT_EQ(source.At(2, 1), 13);

  CProgressTracker root;
  root.SetPollCallback(StopAtRow);  // stops at row 0
  filter.SetProgress(&root);
  EXPECT_EQ(filter.ApplyToImage(destination, source.image).GetCode(), ME_CANCELLED);
  EXPECT_EQ(source.At(2, 1), 13);
  // Detaches the tracker, which is declared after the filter and so is destroyed before it.
  filter.SetProgress(nullptr);

  filter.throwCode = ME_OUT_OF_MEMORY;
  CFilterParams params;
  params.destination = &destination;
  params.source = &source.image;
  EXPECT_EQ(filter.Run(params).GetCode(), ME_OUT_OF_MEMORY);
  // throwCode is still set, so getting the bad argument code shows that the missing destination is
  // found before the throw is reached.
  CFilterParams noDestination;
  EXPECT_EQ(filter.Run(noDestination).GetCode(), ME_BAD_ARGUMENT);
}

TEST(ImageFilter, DefaultsEstimatesAndClock) {
  IncrementFilter filter;
  double quad[4];
  filter.GetSourceQuad(quad);
  EXPECT_TRUE(quad[0] == 0.0 && quad[1] == 0.0 && quad[2] == 1.0 && quad[3] == 1.0);
  const double area[4] = {1.5, 2.0, 10.0, 20.5};
  double needed[4] = {};
  // The default answers with the asked area itself; 3.0 and 4.0 do not change it, and the bytes
  // must match exactly.
  EXPECT_TRUE(filter.GetRequiredSourceRect(needed, area, 3.0, 4.0));
  EXPECT_EQ(std::memcmp(needed, area, sizeof area), 0);

  // The clock is shared by the whole process, so the value is kept and put back at the end for the
  // tests that follow.
  const float measured = GetCpuClockMhz();
  EXPECT_GT(measured, 0.0f);
  EXPECT_GE(MeasureCpuClockMhz(), 0.0f);
  SetCpuClockMhz(600.0f);
  // At 600 MHz, 0.1 seconds is 60 million clocks.
  EXPECT_DOUBLE_EQ(filter.EstimateSeconds(1000, 1000, 2.0, 2.0), 0.1);
  SetCpuClockMhz(0.0f);  // no clock: the fixed estimate, never a division by zero
  EXPECT_EQ(GetCpuClockMhz(), kFallbackCpuClockMhz);
  SetCpuClockMhz(measured);
}

TEST(ImageFilter, Log2IfPowerOfTwo) {
  const struct {
    unsigned value;
    // Zero is no power of two and gives -1, as do 6 and 1023. The value 0x80000000 checks the top
    // bit, which a signed type would see as negative.
    int expected;
  } cases[] = {{1, 0}, {2, 1}, {1024, 10}, {0x80000000u, 31}, {0, -1}, {6, -1}, {1023, -1}};
  for (const auto& c : cases) EXPECT_EQ(Log2IfPowerOfTwo(c.value), c.expected) << c.value;
}

}  // namespace
