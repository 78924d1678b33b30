// JPEG reading and writing: decodes equal djpeg's, the thumbnail decode equals djpeg's
// scaled fast decode, the writer's files are cjpeg's byte for byte when every setting
// matches, CMYK and grey files load, alpha is laid on white, and failed or cancelled
// saves keep the file that was there.
#include "imaging/core/JpegCodec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "imaging/core/ImageStream.h"
#include "imaging/core/JpegSections.h"
#include "imaging/core/ProgressTracker.h"
#include "imaging/core/RasterImage.h"
#include "tests/imaging/core/JpegTestSupport.h"
#include "tests/support/failing_stream.h"

namespace fs = std::filesystem;
using namespace jpegtest;

namespace {

// A picture with edges, gradients and flat areas, as PPM pixels.
Pnm TestPattern(int width, int height) {
  Pnm p;
  p.width = width;
  p.height = height;
  p.channels = 3;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Both sides must be at least 2, since width - 1 and height - 1 are divisors. Red runs from
      // 0 in the first column to exactly 255 in the last: at width 37, x = 18 gives 18 * 255 / 36
      // = 127.
      p.pixels.push_back(static_cast<uint8_t>(x * 255 / (width - 1)));
      // Cells 5 wide and 3 high alternate between 30 and 200. At (5, 0) the sum is 1, giving 200;
      // at (5, 3) it is 2, giving 30.
      p.pixels.push_back(static_cast<uint8_t>(((x / 5 + y / 3) & 1) ? 200 : 30));
      p.pixels.push_back(static_cast<uint8_t>(y * 255 / (height - 1)));
    }
  return p;
}

// Fills an RGB24 or grey image from PNM pixels.
void FromPnm(const Pnm& p, CRasterImage* image) {
  // A failing ASSERT leaves this helper but not the test that called it, which then goes on with
  // an image that is not filled.
  ASSERT_EQ(CodeOf(p.channels == 1 ? image->CreateGrey(p.width, p.height) : image->CreateRgb(p.width, p.height)), 0);
  for (int y = 0; y < p.height; ++y) {
    BYTE* row = nullptr;
    ASSERT_EQ(CodeOf(image->GetRow(&row, y)), 0);
    // PNM rows follow one another without padding, so a row's start can be computed; the image's
    // rows are asked for one at a time instead. The cast makes the product size_t before it can
    // overflow an int.
    const uint8_t* s = &p.pixels[static_cast<size_t>(y) * p.width * p.channels];
    for (int x = 0; x < p.width; ++x) {
      if (p.channels == 1) {
        row[x] = s[x];
      } else {
        // The image keeps blue first and PNM red first, so the outer two bytes change places.
        // ToPnm does the reverse, which lets pictures be compared with djpeg's output directly.
        row[3 * x] = s[3 * x + 2];
        row[3 * x + 1] = s[3 * x + 1];
        row[3 * x + 2] = s[3 * x];
      }
    }
    image->CommitRow(y);
  }
}

// A nonzero answer asks for cancelling. The same function serves as poll and as progress callback,
// so whichever the codec calls first stops the work.
int CancelAlways(CProgressTracker*) { return 1; }

// Gives each test a folder holding src.ppm and a way to make JPEG files from it with cjpeg. The
// skip in SetUp keeps the test body from running at all when a tool is absent, so the bodies need
// not check for cjpeg or djpeg again.
class JpegFiles : public TempFolder {
 protected:
  void SetUp() override {
    TempFolder::SetUp();
    if (!HaveTool("cjpeg") || !HaveTool("djpeg")) GTEST_SKIP() << "libjpeg-turbo-progs is not installed";
    // Neither 37 nor 23 is a multiple of 8 or 16, so the right and bottom blocks are partly filled
    // and the edge handling is compared too: 37 = 2 * 16 + 5 and 23 = 16 + 7.
    WriteAll(Path("src.ppm"), PnmFile(TestPattern(37, 23)));
  }
  // The input and output names are relative to the test's folder, where Shell runs the command;
  // the answer is the full path the codec needs. An existing file of that name is overwritten. A
  // failing cjpeg marks the test as failed, but the path is still returned.
  std::string Cjpeg(const std::string& options, const std::string& name, const std::string& input = "src.ppm") {
    Shell("cjpeg " + options + " " + input + " > " + name);
    return Path(name);
  }
};

TEST_F(JpegFiles, FullDecodeEqualsDjpeg) {
  WriteAll(Path("src.pgm"), PnmFile([] {
             Pnm grey = TestPattern(37, 23);
             Pnm out{grey.width, grey.height, 1, {}};
             // The green byte of each pixel becomes the grey value, so the grey picture is the
             // checkerboard of 30 and 200.
             for (size_t i = 0; i < grey.pixels.size(); i += 3) out.pixels.push_back(grey.pixels[i + 1]);
             return out;
           }()));
  struct Case {
    const char* options;
    const char* input;
    // The format follows the components in the file, not the source picture: src.ppm written with
    // -grayscale has one component and must load as PF_GREY8.
    int format;
  } cases[] = {
      {"-quality 85", "src.ppm", PF_RGB24},             {"-sample 1x1 -quality 95", "src.ppm", PF_RGB24},
      {"-sample 2x1", "src.ppm", PF_RGB24},             {"-progressive", "src.ppm", PF_RGB24},
      {"-restart 1 -optimize", "src.ppm", PF_RGB24},    {"-rgb", "src.ppm", PF_RGB24},
      {"-grayscale", "src.ppm", PF_GREY8},              {"-quality 70", "src.pgm", PF_GREY8},
  };
  for (const Case& c : cases) {
    const std::string path = Cjpeg(c.options, "case.jpg", c.input);
    CRasterImage image;
    ASSERT_EQ(CodeOf(LoadJpegFile(nullptr, path.c_str(), &image)), 0) << c.options;
    EXPECT_EQ(static_cast<int>(image.GetPixelFormat()), c.format) << c.options;
    const Pnm ours = ToPnm(image);
    const Pnm theirs = Djpeg(path);
    EXPECT_EQ(ours.width, theirs.width);
    EXPECT_EQ(ours.height, theirs.height);
    // The vectors are compared inside EXPECT_TRUE, so a mismatch prints the cjpeg options and not
    // thousands of pixel bytes.
    EXPECT_TRUE(ours.pixels == theirs.pixels) << c.options;
  }
}

TEST_F(JpegFiles, ThumbnailDecodeEqualsDjpegScaledFastDecode) {
  WriteAll(Path("big.ppm"), PnmFile(TestPattern(200, 150)));
  const std::string path = Cjpeg("", "big.jpg", "big.ppm");
  struct Case {
    // At 1/8 the 200 x 150 picture is 25 x 19, enough for a 10 x 10 box but not for 30 x 30, which
    // takes 1/4 (50 x 38). The 60 x 60 box needs 1/2 (100 x 75), and a box larger than the picture
    // gets the full size.
    int maxWidth, maxHeight, scale;
  } cases[] = {{10, 10, 8}, {30, 30, 4}, {60, 60, 2}, {500, 500, 1}};
  for (const Case& c : cases) {
    CRasterImage image;
    int fullSize[2] = {0, 0};
    // A pointer that is not null goes in, so the check below proves that the loader itself clears
    // it when there is no Exif data. The value must never be dereferenced or deleted.
    CJpegSectionList* sections = reinterpret_cast<CJpegSectionList*>(1);
    ASSERT_EQ(LoadJpegThumbnail(path.c_str(), &image, fullSize, &sections, c.maxWidth, c.maxHeight), 0);
    EXPECT_EQ(sections, nullptr);  // no Exif data
    // The full size is that of the picture in the file, whatever the scale: at 1/8 the image is 25
    // pixels wide and this is still 200.
    EXPECT_EQ(fullSize[0], 200);
    EXPECT_EQ(fullSize[1], 150);
    EXPECT_EQ(ChooseJpegThumbnailScale(200, 150, c.maxWidth, c.maxHeight), c.scale);
    // Equal pixels need the same arithmetic on both sides: the fast inverse DCT, and chroma
    // samples simply repeated (-nosmooth) where djpeg would otherwise interpolate them.
    const Pnm theirs = Djpeg(path, "-scale 1/" + std::to_string(c.scale) + " -dct fast -nosmooth");
    const Pnm ours = ToPnm(image);
    EXPECT_EQ(ours.width, theirs.width) << c.scale;
    EXPECT_EQ(ours.height, theirs.height) << c.scale;
    EXPECT_TRUE(ours.pixels == theirs.pixels) << c.scale;
  }
}

TEST(JpegThumbnailScale, LargestPowerOfTwoStillCoveringTheBox) {
  struct Case {
    // Both sides must still cover the box. For 4000 x 3000 in 1000 x 1000, 1/4 gives 1000 x 750,
    // which is too low, so the answer is 2. A box of 1 x 1 stops at 8, the smallest scale used,
    // and a picture that just fits its box stays at 1.
    int width, height, maxWidth, maxHeight, scale;
  } cases[] = {
      {4000, 3000, 160, 120, 8},   {4000, 3000, 1000, 1000, 2}, {4000, 3000, 5000, 5000, 1},
      {4000, 3000, 1, 1, 8},       {3000, 4000, 120, 160, 8},   {100, 100, 100, 100, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ChooseJpegThumbnailScale(c.width, c.height, c.maxWidth, c.maxHeight), c.scale)
        << c.width << "x" << c.height << " in " << c.maxWidth << "x" << c.maxHeight;
}

TEST_F(JpegFiles, ExifThumbnailIsUsedOnlyWhenItStandsLikeThePicture) {
  if (!HaveTool("exiftool")) GTEST_SKIP() << "exiftool is not installed";
  WriteAll(Path("land.ppm"), PnmFile(TestPattern(200, 150)));
  WriteAll(Path("port.ppm"), PnmFile(TestPattern(150, 200)));
  WriteAll(Path("t_land.ppm"), PnmFile(TestPattern(40, 30)));
  WriteAll(Path("t_square.ppm"), PnmFile(TestPattern(30, 30)));
  Cjpeg("", "t_land.jpg", "t_land.ppm");
  Cjpeg("", "t_square.jpg", "t_square.ppm");
  struct Case {
    const char* picture;
    const char* thumbnail;
    // A thumbnail of 40 x 30 lies on its side compared with a 150 x 200 picture and must be passed
    // over. A square one has no orientation to contradict the picture and is accepted.
    bool used;
  } cases[] = {{"land.ppm", "t_land.jpg", true}, {"port.ppm", "t_land.jpg", false}, {"port.ppm", "t_square.jpg", true}};
  for (const Case& c : cases) {
    const std::string path = Cjpeg("", "pic.jpg", c.picture);
    // The single quotes keep the shell from taking "<" as a redirection; exiftool reads "<=" as
    // "take the value from this file". Without -overwrite_original it would leave a second copy of
    // the picture in the folder.
    Shell(std::string("exiftool -q -overwrite_original -Model=Test '-ThumbnailImage<=") + c.thumbnail + "' pic.jpg");
    CRasterImage image;
    int fullSize[2] = {0, 0};
    CJpegSectionList* sections = nullptr;
    ASSERT_EQ(LoadJpegThumbnail(path.c_str(), &image, fullSize, &sections, 40, 40), 0) << c.picture;
    // The caller owns the section list. It is taken over before the next ASSERT, which could leave
    // the test early.
    std::unique_ptr<CJpegSectionList> owned(sections);
    ASSERT_NE(sections, nullptr);
    EXPECT_STREQ(sections->GetRecord()->model, "Test");
    const bool portrait = std::strcmp(c.picture, "port.ppm") == 0;
    EXPECT_EQ(fullSize[0], portrait ? 150 : 200);
    EXPECT_EQ(fullSize[1], portrait ? 200 : 150);
    if (c.used) {
      // The embedded thumbnail is compared with djpeg's default decode, without the fast DCT and
      // -nosmooth that the scaled decode is measured against.
      const Pnm thumb = Djpeg(Path(c.thumbnail));
      EXPECT_TRUE(ToPnm(image).pixels == thumb.pixels) << c.picture << " " << c.thumbnail;
    } else {
      // In a 40 x 40 box the 150 x 200 picture cannot use 1/4, which would be about 38 pixels
      // wide. These sizes also show that the 40 x 30 thumbnail was not taken.
      EXPECT_EQ(image.GetWidth(), 75);  // the scaled decode at 1/2
      EXPECT_EQ(image.GetHeight(), 100);
    }
  }
}

TEST_F(JpegFiles, WriterFilesAreCjpegsByteForByte) {
  CRasterImage colour;
  FromPnm(TestPattern(37, 23), &colour);
  Pnm greyPnm = TestPattern(37, 23);
  greyPnm.channels = 1;
  // The first 851 bytes of the interleaved colour pixels are reused as grey values. They do not
  // look like the colour picture, which does not matter: cjpeg and our writer get the same bytes.
  // The length must match the new channel count, because PnmFile writes the whole vector after the
  // header.
  greyPnm.pixels.resize(37 * 23);
  WriteAll(Path("grey.pgm"), PnmFile(greyPnm));
  CRasterImage grey;
  FromPnm(greyPnm, &grey);

  struct Case {
    int quality;
    BYTE optimise, progressive, lossless;
    // False passes a null options pointer, so that row's quality of 0 never reaches the writer and
    // the result must equal cjpeg run without options.
    bool withOptions;
    const char* cjpegOptions;
  } cases[] = {
      {0, 0, 0, 0, false, ""},                      // the library's defaults
      {60, 0, 0, 0, true, "-quality 60"},           // baseline
      {60, 0, 0, 1, true, "-quality 60"},           // the third flag changes nothing
      {90, 1, 0, 0, true, "-quality 90 -optimize"},
      {90, 0, 1, 0, true, "-quality 90 -progressive"},
  };
  for (const Case& c : cases) {
    CJpegSaveOptions options;
    options.quality = c.quality;
    options.optimise = c.optimise;
    options.progressive = c.progressive;
    options.lossless = c.lossless;
    for (CRasterImage* image : {&colour, &grey}) {
      const bool isGrey = image == &grey;
      const std::string ours = Path("ours.jpg");
      ASSERT_EQ(CodeOf(SaveJpegFile(nullptr, ours.c_str(), image, c.withOptions ? &options : nullptr)), 0);
      const std::string theirs = Cjpeg(c.cjpegOptions, "theirs.jpg", isGrey ? "grey.pgm" : "src.ppm");
      // Whole files are compared, so markers, tables and their order count as well as the coded
      // picture.
      EXPECT_TRUE(ReadAll(ours) == ReadAll(theirs)) << c.cjpegOptions << (isGrey ? " grey" : " colour");
      int width = 0, height = 0, format = -1;
      EXPECT_EQ(ReadJpegFileInfo(ours.c_str(), &width, &height, &format), 0);
      EXPECT_EQ(width, 37);
      EXPECT_EQ(height, 23);
      EXPECT_EQ(format, isGrey ? PF_GREY8 : PF_RGB24);  // grey pictures are written with one component
    }
  }
}

TEST_F(JpegFiles, CmykFilesAreInvertedCmyk) {
  if (!HaveTool("convert")) GTEST_SKIP() << "ImageMagick is not installed";
  // ImageMagick writes Adobe's inverted CMYK.
  Shell("convert -size 16x8 xc:white xc:black +append -colorspace CMYK -quality 100 cmyk.jpg");
  CRasterImage image;
  ASSERT_EQ(CodeOf(LoadJpegFile(nullptr, Path("cmyk.jpg").c_str(), &image)), 0);
  ASSERT_EQ(static_cast<int>(image.GetPixelFormat()), PF_RGB24);
  const Pnm pixels = ToPnm(image);
  for (int c = 0; c < 3; ++c) {
    // The appended picture is 32 x 8 with white on the left, so pixel 0 is white and pixel 31, the
    // last of the first row, is black. The tolerance of 1 allows for the lossy coding.
    EXPECT_NEAR(pixels.pixels[c], 255, 1);
    EXPECT_NEAR(pixels.pixels[3 * 31 + c], 0, 1);
  }
  int width = 0, height = 0, format = -1;
  ReadJpegFileInfo(Path("cmyk.jpg").c_str(), &width, &height, &format);
  EXPECT_EQ(format, PF_RGB24);

  struct Case {
    // In inverted CMYK 255 means no ink, so each colour is its ink byte times k / 255: 128 * 100 /
    // 255 = 50, 64 * 100 / 255 = 25 and 200 * 100 / 255 = 78. With k = 0 the result is black
    // whatever the other inks are.
    BYTE c, m, y, k, red, green, blue;
  } cases[] = {{255, 255, 255, 255, 255, 255, 255}, {0, 0, 0, 255, 0, 0, 0}, {128, 64, 200, 100, 50, 25, 78},
               {255, 255, 255, 0, 0, 0, 0}};
  for (const Case& c : cases) {
    // Two equal pixels show that the conversion steps 4 bytes in the source and 3 in the target.
    BYTE source[8] = {c.c, c.m, c.y, c.k, c.c, c.m, c.y, c.k};
    BYTE bgr[6] = {};
    ConvertInvertedCmykRowToBgr(bgr, source, 2);
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(bgr[3 * i], c.blue);
      EXPECT_EQ(bgr[3 * i + 1], c.green);
      EXPECT_EQ(bgr[3 * i + 2], c.red);
    }
  }
}

TEST_F(JpegFiles, AlphaIsLaidOnWhiteAndIndexedPicturesAreWrittenAsTheirColours) {
  struct Case {
    int format;
    BYTE value, alpha;  // colour byte (blue, green and red alike) and alpha
    // The colour is weighted by alpha and white by the rest: black at alpha 128 gives 255 * 127 /
    // 255 = 127. Alpha 0 gives white whatever the colour, and alpha 255 leaves the colour as it
    // is.
    int expected;
  } cases[] = {{PF_ARGB32, 0, 0, 255}, {PF_ARGB32, 0, 255, 0}, {PF_ARGB32, 0, 128, 127},
               {PF_GREY_ALPHA, 0, 0, 255}, {PF_GREY_ALPHA, 40, 255, 40}};
  for (const Case& c : cases) {
    CRasterImage image;
    ASSERT_EQ(CodeOf(image.Create(16, 16, c.format)), 0);
    const int bytes = c.format == PF_ARGB32 ? 4 : 2;
    for (int y = 0; y < 16; ++y) {
      BYTE* row = nullptr;
      ASSERT_EQ(CodeOf(image.GetRow(&row, y)), 0);
      for (int x = 0; x < 16; ++x) {
        // Alpha is the last byte of a pixel in both formats, after three colour bytes or one grey
        // byte.
        std::memset(row + bytes * x, c.value, bytes - 1);
        row[bytes * x + bytes - 1] = c.alpha;
      }
      image.CommitRow(y);
    }
    CJpegSaveOptions best;
    best.quality = 100;
    ASSERT_EQ(CodeOf(SaveJpegFile(nullptr, Path("alpha.jpg").c_str(), &image, &best)), 0);
    const Pnm decoded = Djpeg(Path("alpha.jpg"));
    EXPECT_EQ(decoded.channels, c.format == PF_ARGB32 ? 3 : 1);
    // ASSERT stops at the first wrong byte; a wrong blend would otherwise report all 768 bytes of
    // the flat colour picture.
    for (uint8_t v : decoded.pixels) ASSERT_NEAR(v, c.expected, 1) << c.format << " alpha " << int(c.alpha);
    EXPECT_EQ(static_cast<int>(image.GetPixelFormat()), c.format);  // the caller's picture is untouched
  }

  // An indexed picture gives the same file as the RGB picture of its colours.
  const RGBQUAD palette[3] = {{0, 0, 255, 0}, {0, 255, 0, 0}, {255, 0, 0, 0}};
  CRasterImage indexed;
  ASSERT_EQ(CodeOf(indexed.CreateIndexed(24, 16, PF_INDEX8, nullptr, palette, 3)), 0);
  CRasterImage rgb;
  ASSERT_EQ(CodeOf(rgb.CreateRgb(24, 16)), 0);
  for (int y = 0; y < 16; ++y) {
    BYTE* in = nullptr;
    BYTE* out = nullptr;
    ASSERT_EQ(CodeOf(indexed.GetRow(&in, y)), 0);
    ASSERT_EQ(CodeOf(rgb.GetRow(&out, y)), 0);
    for (int x = 0; x < 24; ++x) {
      // Bands 8 pixels wide take the three colours in turn and move on by one colour per row. The
      // remainder keeps the index within the palette's three entries.
      in[x] = static_cast<BYTE>((x / 8 + y) % 3);
      // RGBQUAD starts with blue, green and red, the order of an RGB24 row, so three bytes can be
      // copied as they are and the fourth is left out.
      std::memcpy(out + 3 * x, &palette[in[x]], 3);
    }
  }
  ASSERT_EQ(CodeOf(SaveJpegFile(nullptr, Path("indexed.jpg").c_str(), &indexed, nullptr)), 0);
  ASSERT_EQ(CodeOf(SaveJpegFile(nullptr, Path("rgb.jpg").c_str(), &rgb, nullptr)), 0);
  EXPECT_TRUE(ReadAll(Path("indexed.jpg")) == ReadAll(Path("rgb.jpg")));
  EXPECT_EQ(static_cast<int>(indexed.GetPixelFormat()), PF_INDEX8);
}

TEST_F(JpegFiles, RefusedCancelledAndFailedSavesKeepTheOldFile) {
  const std::string path = Path("keep.jpg");
  const Bytes old = {'o', 'l', 'd'};
  // Counts what is in the folder besides the src.ppm that SetUp wrote. An answer of 1 means
  // keep.jpg stands alone, with no temporary file beside it.
  auto onlyFile = [&] {
    size_t entries = 0;
    for (const auto& e : fs::directory_iterator(dir_)) entries += e.path().filename() != "src.ppm" ? 1 : 0;
    return entries;
  };
  for (int format : {PF_PARGB32, PF_INDEX_ALPHA}) {
    WriteAll(path, old);
    CRasterImage image;
    ASSERT_EQ(CodeOf(image.Create(8, 8, format)), 0);
    EXPECT_EQ(CodeOf(SaveJpegFile(nullptr, path.c_str(), &image, nullptr)), ME_JPEG_LIBRARY) << format;
    EXPECT_TRUE(ReadAll(path) == old);
  }
  {
    // Wider than a JPEG can be: libjpeg refuses it once the file is open.
    WriteAll(path, old);
    CRasterImage wide;
    // libjpeg accepts at most 65500 pixels on a side. A single row goes past that while the
    // picture itself takes little memory.
    ASSERT_EQ(CodeOf(wide.CreateRgb(70000, 1)), 0);
    EXPECT_EQ(CodeOf(SaveJpegFile(nullptr, path.c_str(), &wide, nullptr)), ME_JPEG_LIBRARY);
    EXPECT_TRUE(ReadAll(path) == old);
    EXPECT_EQ(onlyFile(), 1u);
  }
  CRasterImage image;
  FromPnm(TestPattern(37, 23), &image);
  CProgressTracker root;
  root.SetPollCallback(CancelAlways);
  root.SetProgressCallback(CancelAlways);
  EXPECT_EQ(CodeOf(SaveJpegFile(&root, path.c_str(), &image, nullptr)), ME_CANCELLED);
  EXPECT_TRUE(ReadAll(path) == old);
  EXPECT_EQ(onlyFile(), 1u);  // no temporary file stays behind
  const std::string fresh = Path("fresh.jpg");
  // With no earlier file to keep, a cancelled save must not leave a new one under the final name.
  EXPECT_EQ(CodeOf(SaveJpegFile(&root, fresh.c_str(), &image, nullptr)), ME_CANCELLED);
  EXPECT_FALSE(fs::exists(fresh));

  // Saved without the tracker, because its callbacks would cancel this save too and the load below
  // needs a complete file.
  ASSERT_EQ(CodeOf(SaveJpegFile(nullptr, fresh.c_str(), &image, nullptr)), 0);
  CRasterImage back;
  EXPECT_EQ(CodeOf(LoadJpegFile(&root, fresh.c_str(), &back)), ME_CANCELLED);

  CRasterImage empty;
  EXPECT_EQ(CodeOf(SaveJpegFile(nullptr, path.c_str(), &empty, nullptr)), ME_BAD_ARGUMENT);
  EXPECT_TRUE(ReadAll(path) == old);
}

using gk::test::FailingStream;

TEST(JpegStreams, WriteFailureIsTheStreamsCodeAndDeletes) {
  CRasterImage image;
  FromPnm(TestPattern(200, 150), &image);
  for (DWORD limit : {0u, 4096u, 8192u}) {
    FailingStream stream(limit);
    // The stream's own code must come through the encoder unchanged, not turned into the
    // ME_JPEG_LIBRARY that libjpeg's refusals give.
    EXPECT_EQ(CodeOf(WriteJpeg(nullptr, &stream, &image, nullptr)), ME_FILE_WRITE) << limit;
    EXPECT_TRUE(stream.m_deleted);
  }
  // A memory stream round trip through the reader.
  CMemoryImageStream memory;
  ASSERT_EQ(CodeOf(WriteJpeg(nullptr, &memory, &image, nullptr)), 0);
  CRasterImage back;
  // The same stream is read straight after writing, with no rewinding by the test. The coding is
  // lossy, so the size is checked and not the pixels.
  ASSERT_EQ(CodeOf(ReadJpeg(nullptr, &memory, &back)), 0);
  EXPECT_EQ(back.GetWidth(), 200);
  EXPECT_EQ(back.GetHeight(), 150);
}

TEST_F(JpegFiles, DamagedFilesGiveACodeAndCutFilesDecode) {
  const std::string good = Cjpeg("", "good.jpg");
  const Bytes bytes = ReadAll(good);
  struct Case {
    const char* name;
    Bytes content;
    // Once the header is complete, missing scan data is no error: libjpeg ends the picture itself
    // and the load answers 0. The first 100 bytes stop inside the second quantization table,
    // before the frame header that gives the size, so nothing can be decoded.
    int code;
  } cases[] = {
      {"empty", {}, ME_JPEG_LIBRARY},
      {"text", Bytes{'h', 'e', 'l', 'l', 'o'}, ME_JPEG_LIBRARY},
      {"only start of image", Bytes{0xFF, 0xD8}, ME_JPEG_LIBRARY},
      {"cut in the scan", Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() * 3 / 4)), 0},
      {"cut in the header", Bytes(bytes.begin(), bytes.begin() + 100), ME_JPEG_LIBRARY},
  };
  for (const Case& c : cases) {
    WriteAll(Path("damaged.jpg"), c.content);
    CRasterImage image;
    EXPECT_EQ(CodeOf(LoadJpegFile(nullptr, Path("damaged.jpg").c_str(), &image)), c.code) << c.name;
    if (c.code == 0) {
      EXPECT_EQ(image.GetWidth(), 37) << c.name;
    }
  }
  CRasterImage image;
  // The three entry points report a missing file differently: this one returns ME_FILE_OPEN,
  // ReadJpegFileInfo throws, and LoadJpegThumbnail returns ME_BAD_ARGUMENT with the section list
  // still null.
  EXPECT_EQ(CodeOf(LoadJpegFile(nullptr, Path("missing.jpg").c_str(), &image)), ME_FILE_OPEN);
  int width = 0;
  EXPECT_THROW(ReadJpegFileInfo(Path("missing.jpg").c_str(), &width, nullptr, nullptr), CMException);
  int fullSize[2] = {0, 0};
  CJpegSectionList* sections = nullptr;
  EXPECT_EQ(LoadJpegThumbnail(Path("missing.jpg").c_str(), &image, fullSize, &sections, 10, 10), ME_BAD_ARGUMENT);
  EXPECT_EQ(sections, nullptr);
}

}  // namespace
