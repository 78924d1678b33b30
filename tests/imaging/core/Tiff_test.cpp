// TIFF reader and writer: fixtures made at test time with ImageMagick and the libtiff
// tools, compared pixel by pixel with what ImageMagick decodes.
#include "imaging/core/TiffCodec.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/failing_stream.h"
#include "tests/support/image_rgba.h"
#include "tests/support/pattern_picture.h"
#include "tests/support/file_bytes.h"
#include "tests/support/shell_tools.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

using gk::test::Bytes;
using gk::test::FailingStream;
using gk::test::HaveTool;
using gk::test::ReadAll;
using gk::test::RunShell;
using gk::test::WriteAll;

int CodeOf(const CErrorResult& result) { return result.GetCode(); }
// Returns non-zero on every call, which cancels at the first chance; it fits both the poll and the
// progress callback.
int CancelAlways(CProgressTracker*) { return 1; }

using gk::test::ToRgba;

// Largest difference of colour (weighted by alpha, so hidden colour does not count)
// and alpha between two RGBA buffers; 1000 when their sizes differ.
int Difference(const Bytes& a, const Bytes& b) {
  // 1000 is above any byte difference, so it fails every tolerance. Empty buffers count as
  // different, otherwise two failed decodes would pass as equal.
  if (a.size() != b.size() || a.empty()) return 1000;
  int worst = 0;
  for (size_t i = 0; i < a.size(); i += 4) {
    for (int c = 0; c < 3; ++c) {
      // At alpha 128, colours 200 and 190 weigh 100 and 95 and differ by 5; at alpha 0 every
      // colour weighs 0. Alpha itself is compared separately below.
      const int p = a[i + c] * a[i + 3] / 255;
      const int q = b[i + c] * b[i + 3] / 255;
      worst = std::max(worst, std::abs(p - q));
    }
    worst = std::max(worst, std::abs(a[i + 3] - b[i + 3]));
  }
  return worst;
}

// Every writable format with varied pixels; a 1-bit picture is black and white.
void MakePicture(CRasterImage* image, int format, int width, int height) {
  gk::test::MakePatternPicture(image, format, width, height, true);
}

// Each test works in a temporary folder. Shell runs its commands inside that folder, so they use
// bare file names, while the library calls need the full name from Path.
class TiffFiles : public gk::test::TempFolderTest {
 protected:
  TiffFiles() : TempFolderTest("gk-tiff") {}
  // All four tools are asked for together, so a test that passes this check may use any of them.
  bool HaveTools() { return HaveTool("convert") && HaveTool("tiffcp") && HaveTool("tiffset") && HaveTool("tiffinfo"); }
  bool Shell(const std::string& command) { return RunShell("cd '" + dir_ + "' && " + command + " 2>/dev/null"); }
  // An asymmetric picture, so every mirror and turn shows.
  void MakeBase() {
    // At 17 x 11 the rows do not fill whole bytes in the packed formats, and with 16 x 16 tiles
    // the second column holds a single pixel and the tiles are not filled to the bottom, so
    // padding has to be skipped.
    ASSERT_TRUE(Shell("convert -size 17x11 gradient:yellow-navy -fill red -draw 'rectangle 0,0 5,3' "
                      "-fill lime -draw 'rectangle 10,6 16,10' -fill white -draw 'point 3,8' -depth 8 base.png"));
    // A grey gradient of the same size, used as the opacity of base.png so that alpha varies over
    // the picture.
    ASSERT_TRUE(Shell("convert -size 17x11 gradient:white-black -depth 8 alpha.png"));
  }
  // The options come after the input file, so they act on the decoded picture. A failed command is
  // recorded and leaves the buffer empty or short, which Difference then reports as 1000.
  Bytes MagickRgba(const std::string& file, const std::string& options = "") {
    Bytes out;
    EXPECT_TRUE(RunShell("convert '" + Path(file) + "' " + options + " -depth 8 rgba:-", &out)) << file;
    return out;
  }
  std::string TiffInfo(const std::string& file) {
    Bytes out;
    // Error output is merged in, so warnings from the tool also appear in the text that failing
    // checks print.
    EXPECT_TRUE(RunShell("tiffinfo '" + Path(file) + "' 2>&1", &out));
    return std::string(out.begin(), out.end());
  }
};

// Each file is compared with ImageMagick's decoding of that same file, not with base.png, so loss
// from writing JPEG, CMYK or L*a*b* does not count against the reader.
TEST_F(TiffFiles, ReadsEveryLayoutAsImageMagickDoes) {
  if (!HaveTools()) GTEST_SKIP() << "ImageMagick or the libtiff tools are missing";
  MakeBase();
  struct Case {
    const char* name;
    const char* make;  // shell command writing the file
    int format;
    // Lossless 8-bit layouts must match exactly. The allowance is for layouts where two decoders
    // may round differently, such as JPEG, 16-bit samples and colour conversions.
    int tolerance;
  };
  const Case cases[] = {
      {"none.tif", "convert base.png -type TrueColor -compress None none.tif", PF_RGB24, 0},
      {"lzw.tif", "convert base.png -type TrueColor -compress LZW lzw.tif", PF_RGB24, 0},
      {"packbits.tif", "convert base.png -type TrueColor -compress RLE packbits.tif", PF_RGB24, 0},
      {"deflate.tif", "convert base.png -type TrueColor -compress Zip deflate.tif", PF_RGB24, 0},
      {"jpeg.tif", "convert base.png -type TrueColor -compress JPEG -quality 92 jpeg.tif", PF_RGB24, 6},
      {"ycbcr.tif", "convert base.png -type TrueColor -compress None y0.tif && tiffcp -c jpeg:95 y0.tif ycbcr.tif",
       PF_RGB24, 8},
      {"rgb16.tif", "convert base.png -type TrueColor -depth 16 -compress None rgb16.tif", PF_RGB24, 1},
      {"separate.tif", "convert base.png -type TrueColor -compress None s0.tif && tiffcp -p separate s0.tif separate.tif", PF_RGB24, 0},
      {"tiled.tif", "convert base.png -type TrueColor -compress None t0.tif && tiffcp -t -w 16 -l 16 t0.tif tiled.tif", PF_RGB24, 0},
      {"cmyk.tif", "convert base.png -colorspace CMYK -compress None cmyk.tif", PF_ARGB32, 3},
      // 8-bit L*a*b* values and the truncating conversion stay within a few levels.
      {"lab.tif", "convert base.png -colorspace Lab -depth 8 -compress None lab.tif", PF_RGB24, 8},
      {"grey8.tif", "convert base.png -colorspace Gray -compress LZW grey8.tif", PF_GREY8, 0},
      {"grey16.tif", "convert base.png -colorspace Gray -depth 16 grey16.tif", PF_GREY8, 1},
      {"greywhite.tif", "convert base.png -colorspace Gray -depth 8 -define quantum:polarity=min-is-white greywhite.tif",
       PF_GREY8, 0},
      {"greytiled.tif", "convert base.png -colorspace Gray -depth 8 gt0.tif && tiffcp -t -w 16 -l 16 gt0.tif greytiled.tif",
       PF_GREY8, 0},
      {"grey2.tif", "convert base.png -colorspace Gray -depth 2 grey2.tif", PF_RGB24, 0},
      {"greyalpha.tif",
       "convert base.png alpha.png -alpha off -compose CopyOpacity -composite -colorspace Gray -depth 8 greyalpha.tif",
       PF_GREY_ALPHA, 0},
      {"mono.tif", "convert base.png -monochrome -depth 1 -compress None mono.tif", PF_INDEX1, 0},
      {"g3.tif", "convert base.png -monochrome -compress Fax g3.tif", PF_INDEX1, 0},
      {"g4.tif", "convert base.png -monochrome -compress Group4 g4.tif", PF_INDEX1, 0},
      {"pal4.tif", "convert base.png -colors 12 -type Palette -depth 4 pal4.tif", PF_INDEX4, 0},
      {"pal4tiled.tif", "convert base.png -colors 12 -type Palette -depth 4 -compress None p40.tif && "
                        "tiffcp -t -w 16 -l 16 p40.tif pal4tiled.tif", PF_INDEX4, 0},
      {"pal8.tif", "convert base.png \\( -size 11x17 gradient:red-cyan -rotate 90 \\) -compose Multiply -composite "
                   "-depth 8 -type Palette pal8.tif", PF_INDEX8, 0},
      {"unassoc.tif", "convert base.png alpha.png -alpha off -compose CopyOpacity -composite "
                      "-type TrueColorAlpha -define tiff:alpha=unassociated unassoc.tif", PF_ARGB32, 2},
      {"assoc.tif", "convert base.png alpha.png -alpha off -compose CopyOpacity -composite "
                    "-type TrueColorAlpha -define tiff:alpha=associated assoc.tif", PF_ARGB32, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Shell(c.make));
    CRasterImage image;
    ASSERT_EQ(CodeOf(LoadTiffFile(nullptr, Path(c.name).c_str(), &image)), 0);
    // The format shows which way the reader took: 2-bit grey arrives as RGB and CMYK as ARGB,
    // while 1-, 4- and 8-bit palettes keep their indices.
    EXPECT_EQ(static_cast<int>(image.GetPixelFormat()), c.format);
    EXPECT_EQ(image.GetWidth(), 17);
    EXPECT_EQ(image.GetHeight(), 11);
    EXPECT_LE(Difference(ToRgba(image), MagickRgba(c.name)), c.tolerance);
  }
}

TEST_F(TiffFiles, OneBitWhiteIsZeroKeepsWhiteAtIndexZero) {
  if (!HaveTools()) GTEST_SKIP() << "ImageMagick or the libtiff tools are missing";
  MakeBase();
  ASSERT_TRUE(Shell("convert base.png -monochrome -compress Group4 g4.tif"));
  // Makes sure the file really stores white as zero; if the tool wrote the other polarity, the
  // palette checks below would say nothing about this case.
  ASSERT_NE(TiffInfo("g4.tif").find("min-is-white"), std::string::npos);
  CRasterImage image;
  ASSERT_EQ(CodeOf(LoadTiffFile(nullptr, Path("g4.tif").c_str(), &image)), 0);
  ASSERT_EQ(static_cast<int>(image.GetPixelFormat()), PF_INDEX1);
  // The bits stay as stored and the palette carries the meaning, so entry 0 has to be white.
  EXPECT_EQ(image.GetPalette()[0].rgbRed, 255);
  EXPECT_EQ(image.GetPalette()[1].rgbRed, 0);
}

TEST_F(TiffFiles, EveryOrientationLoadsLikeAutoOrient) {
  if (!HaveTools()) GTEST_SKIP() << "ImageMagick or the libtiff tools are missing";
  MakeBase();
  // The RGBA way, the strip way with whole bytes, and packed 4- and 1-bit pixels.
  ASSERT_TRUE(Shell("convert base.png -type TrueColor -compress LZW rgb.tif"));
  ASSERT_TRUE(Shell("convert base.png -colorspace Gray -depth 8 grey.tif"));
  ASSERT_TRUE(Shell("convert base.png -colors 12 -type Palette -depth 4 pal4.tif"));
  ASSERT_TRUE(Shell("convert base.png -monochrome -compress Group4 mono.tif"));
  for (const char* source : {"rgb.tif", "grey.tif", "pal4.tif", "mono.tif"}) {
    // Orientations 1 to 4 keep the axes, 5 to 8 swap them.
    for (int orientation = 1; orientation <= 8; ++orientation) {
      SCOPED_TRACE(testing::Message() << source << " orientation " << orientation);
      const std::string name = "o" + std::to_string(orientation) + source;
      // Tag 274 is Orientation. tiffset changes only the tag and not the pixels, so all turning is
      // left to the reader.
      ASSERT_TRUE(Shell(std::string("cp ") + source + " " + name + " && tiffset -s 274 " +
                        std::to_string(orientation) + " " + name));
      CRasterImage image;
      ASSERT_EQ(CodeOf(LoadTiffFile(nullptr, Path(name).c_str(), &image)), 0);
      // Swapped axes turn 17 x 11 into 11 x 17.
      EXPECT_EQ(image.GetWidth(), orientation >= 5 ? 11 : 17);
      EXPECT_EQ(image.GetHeight(), orientation >= 5 ? 17 : 11);
      // Turning only moves pixels, so no difference is allowed. ImageMagick applies the tag only
      // when asked, hence the option.
      EXPECT_EQ(Difference(ToRgba(image), MagickRgba(name, "-auto-orient")), 0);
    }
  }
}

TEST_F(TiffFiles, OnlyTheFirstPageIsRead) {
  if (!HaveTools()) GTEST_SKIP() << "ImageMagick or the libtiff tools are missing";
  MakeBase();
  // The second page differs in size and in colour, so reading the wrong page fails one of the
  // checks below.
  ASSERT_TRUE(Shell("convert base.png \\( base.png -negate -resize 8x8! \\) pages.tif"));
  CRasterImage image;
  ASSERT_EQ(CodeOf(LoadTiffFile(nullptr, Path("pages.tif").c_str(), &image)), 0);
  EXPECT_EQ(image.GetWidth(), 17);
  // The suffix [0] makes ImageMagick decode the first page only.
  EXPECT_EQ(Difference(ToRgba(image), MagickRgba("pages.tif[0]")), 0);
}

// Files written with libtiff directly, for layouts the tools do not make.
void WritePalette(const std::string& path, int bits, const std::vector<uint16_t>& map) {
  // The assertion below leaves only this helper, not the calling test, which then fails again when
  // it loads the file.
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(tif, nullptr);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 4);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 2);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  // The library reads one entry for every possible pixel value from each of the three arrays: 256
  // for 8 bits and 65536 for 16. A shorter array would be read past its end.
  std::vector<uint16_t> red(size_t{1} << bits), green(red.size()), blue(red.size());
  // Red and green share the given values, and blue and all further entries stay 0.
  for (size_t i = 0; i < map.size() && i < red.size(); ++i) red[i] = map[i], green[i] = map[i], blue[i] = 0;
  TIFFSetField(tif, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
  // Four pixels plus a spare byte: 5 bytes for 8 bits, 9 for 16. Only the 8-bit row gets the
  // indices 0 to 3; the 16-bit row stays zero.
  std::vector<uint8_t> row(size_t{4} * bits / 8 + 1);
  for (int i = 0; i < 4 && bits == 8; ++i) row[i] = static_cast<uint8_t>(i);
  for (uint32_t y = 0; y < 2; ++y) TIFFWriteScanline(tif, row.data(), y, 0);
  TIFFClose(tif);
}

TEST_F(TiffFiles, ColourMapsOfEightBitsAreTakenAsTheyAreAndWiderOnesRefused) {
  const std::string narrow = Path("narrow.tif");
  // No value is above 255, so the map counts as 8-bit. Scaling it from 16 bits would turn 100 into
  // 0.
  WritePalette(narrow, 8, {0, 100, 200, 255});
  CRasterImage image;
  ASSERT_EQ(CodeOf(LoadTiffFile(nullptr, narrow.c_str(), &image)), 0);
  EXPECT_EQ(image.GetPalette()[1].rgbRed, 100);
  EXPECT_EQ(image.GetPalette()[3].rgbGreen, 255);

  const std::string wide = Path("wide.tif");
  // One value above 255 makes the whole map 16-bit. 100 * 257 = 25700 then scales to 25700 * 255 /
  // 65535 = 100.
  WritePalette(wide, 8, {0, 100 * 257, 65535, 256});
  ASSERT_EQ(CodeOf(LoadTiffFile(nullptr, wide.c_str(), &image)), 0);
  EXPECT_EQ(image.GetPalette()[1].rgbRed, 100);
  EXPECT_EQ(image.GetPalette()[2].rgbRed, 255);
  EXPECT_EQ(image.GetPalette()[3].rgbRed, 0);  // 256 * 255 / 65535

  const std::string sixteen = Path("sixteen.tif");
  WritePalette(sixteen, 16, {0, 1000});
  // Pixels of 16 bits do not fit any indexed format here, so the file is refused although it is
  // well formed.
  EXPECT_EQ(CodeOf(LoadTiffFile(nullptr, sixteen.c_str(), &image)), ME_TIFF_DECODE);
}

TEST_F(TiffFiles, WrittenFilesCarryTheirTagsAndReadBackTheSame) {
  // The round trip through the library runs without any tools; only the checks on tags and on
  // ImageMagick's view need them.
  const bool tools = HaveTools();
  struct Case {
    int format;
    std::vector<const char*> info;  // what tiffinfo must show
    // Whether horizontal differencing must be present. It is expected for LZW with 8-bit samples,
    // and must be absent for 4-bit indices and for Group 4.
    bool predictor;
  };
  const Case cases[] = {
      {PF_GREY8, {"min-is-black", "LZW"}, true},
      {PF_GREY_ALPHA, {"min-is-black", "unassoc-alpha", "Samples/Pixel: 2"}, true},
      {PF_RGB24, {"RGB color", "LZW", "Samples/Pixel: 3"}, true},
      {PF_ARGB32, {"RGB color", "unassoc-alpha", "Samples/Pixel: 4"}, true},
      {PF_INDEX1, {"min-is-black", "CCITT Group 4", "Bits/Sample: 1"}, false},
      {PF_INDEX4, {"palette color", "LZW", "Bits/Sample: 4"}, false},
      {PF_INDEX8, {"palette color", "LZW", "Bits/Sample: 8"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.format);
    CRasterImage image;
    // A width of 19 leaves a partly used last byte in 1-bit and 4-bit rows.
    MakePicture(&image, c.format, 19, 13);
    const std::string name = "w" + std::to_string(c.format) + ".tif";
    ASSERT_EQ(CodeOf(SaveTiffFile(nullptr, Path(name).c_str(), &image)), 0);
    CRasterImage back;
    ASSERT_EQ(CodeOf(LoadTiffFile(nullptr, Path(name).c_str(), &back)), 0);
    EXPECT_EQ(static_cast<int>(back.GetPixelFormat()), c.format);
    const Bytes expected = ToRgba(image);
    // All default compressions are lossless, so the pixels must come back exactly.
    EXPECT_EQ(ToRgba(back), expected);
    if (!tools) continue;
    const std::string info = TiffInfo(name);
    for (const char* text : c.info) EXPECT_NE(info.find(text), std::string::npos) << text << "\n" << info;
    // Checked both ways: a predictor that appears where none is expected fails as well.
    EXPECT_EQ(info.find("horizontal differencing") != std::string::npos, c.predictor) << info;
    // A second decoder confirms the file. A mistake made in the same way by writer and reader
    // would pass the round trip above.
    EXPECT_EQ(Difference(MagickRgba(name), expected), 0);
  }
}

TEST_F(TiffFiles, PremultipliedAndIndexAlphaAreWrittenAsStraightRgba) {
  CRasterImage premultiplied;
  ASSERT_TRUE(premultiplied.Create(2, 1, PF_PARGB32) == 0);
  BYTE* row = nullptr;
  ASSERT_TRUE(premultiplied.GetRow(&row, 0) == 0);
  // The second pixel has colour 9 at alpha 0, which cannot be turned back into straight colour and
  // is expected as 0.
  const BYTE pixels[] = {50, 100, 0, 200, 9, 9, 9, 0};  // blue, green, red, alpha
  std::memcpy(row, pixels, sizeof pixels);
  premultiplied.ReleaseRow(0);

  CRasterImage indexed;
  ASSERT_TRUE(indexed.Create(2, 1, PF_INDEX_ALPHA) == 0);
  RGBQUAD palette[256] = {};
  // The entry is blue 10, green 20, red 30, so the RGBA result reads 30, 20, 10.
  palette[3] = RGBQUAD{10, 20, 30, 0};
  indexed.SetPalette(palette, 256);
  ASSERT_TRUE(indexed.GetRow(&row, 0) == 0);
  // Pairs of index and alpha: entry 3 at alpha 77, then entry 0, which is black, at 255.
  row[0] = 3, row[1] = 77, row[2] = 0, row[3] = 255;
  indexed.ReleaseRow(0);

  struct Case {
    CRasterImage* image;
    Bytes rgba;
  };
  // The expected values are rounded, not truncated: at alpha 200, 100 gives 127.5 and becomes 128,
  // and 50 gives 63.75 and becomes 64.
  const Case cases[] = {{&premultiplied, {0, 128, 64, 200, 0, 0, 0, 0}}, {&indexed, {30, 20, 10, 77, 0, 0, 0, 255}}};
  int n = 0;
  for (const Case& c : cases) {
    const std::string path = Path("alpha" + std::to_string(n++) + ".tif");
    ASSERT_EQ(CodeOf(SaveTiffFile(nullptr, path.c_str(), c.image)), 0);
    CRasterImage back;
    ASSERT_EQ(CodeOf(LoadTiffFile(nullptr, path.c_str(), &back)), 0);
    // Neither source format survives a round trip; both return as straight ARGB.
    ASSERT_EQ(static_cast<int>(back.GetPixelFormat()), PF_ARGB32);
    EXPECT_EQ(ToRgba(back), c.rgba);
  }
}

TEST_F(TiffFiles, JpegOptionWritesJpegWithItsQuality) {
  CRasterImage image;
  MakePicture(&image, PF_RGB24, 24, 20);
  CTiffSaveOptions options;
  options.compression = COMPRESSION_JPEG;
  options.quality = 95;
  const std::string path = Path("jpeg.tif");
  ASSERT_EQ(CodeOf(SaveTiffFile(nullptr, path.c_str(), &image, &options)), 0);
  CRasterImage back;
  ASSERT_EQ(CodeOf(LoadTiffFile(nullptr, path.c_str(), &back)), 0);
  // JPEG is lossy, so only the size is compared and not the pixels.
  EXPECT_EQ(back.GetWidth(), 24);
  EXPECT_EQ(back.GetHeight(), 20);
  if (HaveTool("tiffinfo")) {
    const std::string info = TiffInfo("jpeg.tif");
    EXPECT_NE(info.find("JPEG"), std::string::npos) << info;
  }
  // A codec libtiff does not have is a bad argument, and nothing is left behind.
  options.compression = 34676 + 1000;
  const std::string other = Path("other.tif");
  EXPECT_EQ(CodeOf(SaveTiffFile(nullptr, other.c_str(), &image, &options)), ME_BAD_ARGUMENT);
  // The refusal must come without leaving an empty or partial file under the target name.
  EXPECT_FALSE(fs::exists(other));
}

TEST_F(TiffFiles, CancelAndFailedWritesKeepTheOldFile) {
  CRasterImage image;
  MakePicture(&image, PF_RGB24, 40, 30);
  const std::string path = Path("keep.tif");
  // The old content is not a picture, so any byte written to the file itself would show.
  WriteAll(path, Bytes{'o', 'l', 'd'});
  CProgressTracker root;
  root.SetPollCallback(CancelAlways);
  root.SetProgressCallback(CancelAlways);
  EXPECT_EQ(CodeOf(SaveTiffFile(&root, path.c_str(), &image)), ME_CANCELLED);
  EXPECT_EQ(ReadAll(path), (Bytes{'o', 'l', 'd'}));
  size_t entries = 0;
  // Only keep.tif may remain, which proves that a cancelled save leaves no temporary file beside
  // it.
  for (const auto& e : fs::directory_iterator(dir_)) entries += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(entries, 1u);

  const std::string whole = Path("whole.tif");
  ASSERT_EQ(CodeOf(SaveTiffFile(nullptr, whole.c_str(), &image)), 0);
  // The size of a complete file places the failures below; the same picture is written each time,
  // so the limits fall in the intended parts.
  const auto size = static_cast<DWORD>(fs::file_size(whole));
  fs::remove(whole);
  // Failing in the header (nothing can be created), in the rows, and in the directory
  // that closing writes.
  const struct {
    DWORD limit;
    int code;
  } failures[] = {{0, ME_FILE_CREATE}, {8, ME_FILE_WRITE}, {size / 2, ME_FILE_WRITE}, {size - 4, ME_FILE_WRITE}};
  for (const auto& f : failures) {
    SCOPED_TRACE(f.limit);
    FailingStream stream(f.limit);
    EXPECT_EQ(CodeOf(WriteTiff(nullptr, &stream, &image)), f.code);
    // After every failure the writer must have told the stream to delete its output.
    EXPECT_TRUE(stream.m_deleted);
  }

  const std::string good = Path("good.tif");
  ASSERT_EQ(CodeOf(SaveTiffFile(nullptr, good.c_str(), &image)), 0);
  CRasterImage back;
  // The same tracker cancels a load, and the file it reads is valid, so the code can only come
  // from the callbacks.
  EXPECT_EQ(CodeOf(LoadTiffFile(&root, good.c_str(), &back)), ME_CANCELLED);
  // Only the group of the error is checked: any code from 200 to 299 passes.
  EXPECT_EQ(CodeOf(SaveTiffFile(nullptr, Path("no/such/folder/x.tif").c_str(), &image)) / 100, 2);
}

TEST_F(TiffFiles, DamagedFilesGiveADecodingError) {
  CRasterImage image;
  MakePicture(&image, PF_RGB24, 30, 20);
  // Written now and read at the end of the test. Nothing rewinds it in between, so ReadTiff has to
  // find the start by itself.
  CMemoryImageStream stream;
  ASSERT_EQ(CodeOf(WriteTiff(nullptr, &stream, &image)), 0);
  const std::string good = Path("good.tif");
  ASSERT_EQ(CodeOf(SaveTiffFile(nullptr, good.c_str(), &image)), 0);
  const Bytes file = ReadAll(good);
  // Makes sure that half of the file is still more than a bare header.
  ASSERT_GT(file.size(), 64u);

  // In order: an empty file, a header cut before the directory offset, plain text, the first half
  // of a good file, and a header whose offset 0x7FFFFFFF lies far past the end.
  const Bytes cases[] = {
      Bytes{},
      Bytes{'I', 'I', 42, 0},
      Bytes{'n', 'o', 't', ' ', 'a', ' ', 't', 'i', 'f', 'f'},
      Bytes(file.begin(), file.begin() + static_cast<long>(file.size() / 2)),
      Bytes{'I', 'I', 42, 0, 0xFF, 0xFF, 0xFF, 0x7F},
  };
  int n = 0;
  for (const Bytes& bytes : cases) {
    SCOPED_TRACE(n);
    const std::string path = Path("bad" + std::to_string(n++) + ".tif");
    WriteAll(path, bytes);
    CRasterImage back;
    // Every kind of damage gives the same code, while a file that does not exist is reported as an
    // open error below.
    EXPECT_EQ(CodeOf(LoadTiffFile(nullptr, path.c_str(), &back)), ME_TIFF_DECODE);
  }
  CRasterImage back;
  EXPECT_EQ(CodeOf(LoadTiffFile(nullptr, Path("missing.tif").c_str(), &back)), ME_FILE_OPEN);
  EXPECT_EQ(CodeOf(ReadTiff(nullptr, &stream, &back)), 0);
  // Memory and file streams go through the same reader, and this round trip shows the picture used
  // for the damaged cases was good.
  EXPECT_EQ(ToRgba(back), ToRgba(image));
}

TEST(TiffRows, CopyTileRowsSkipsTheGaps) {
  const BYTE source[] = {1, 2, 9, 3, 4, 9};
  BYTE destination[8] = {};
  // Two rows of two bytes. The source has one byte of padding after each row, the 9, and the
  // destination has two, which must be skipped and stay 0.
  CopyTileRows(destination, source, 2, 2, 2, 1);
  const BYTE expected[] = {1, 2, 0, 0, 3, 4, 0, 0};
  EXPECT_EQ(std::memcmp(destination, expected, sizeof expected), 0);
}

}  // namespace
