// Loading pictures by content: detection rules, the general entry point against
// ImageMagick's decode, thumbnails, failures and the resource pictures.
#include "imaging/filters/ImageLoad.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "imaging/core/ImageStream.h"
#include "imaging/core/LibraryTables.h"
#include "imaging/core/JpegSections.h"
#include "imaging/core/PixelFormat.h"
#include "imaging/core/RasterImage.h"
#include "platform/resources/resources.h"
#include "tests/support/file_bytes.h"
#include "tests/support/shell_tools.h"
#include "tests/support/temp_folder.h"

namespace {

using gk::test::Bytes;
using gk::test::HaveTool;
using gk::test::ReadAll;
using gk::test::RunShell;
using gk::test::WriteAll;

// Pads the sample with zeros to the buffer size plus four, so that the classifier may read beyond
// a short sample. The true length has to be taken before the resize, because it is what tells the
// classifier how many bytes are real.
int Classify(Bytes bytes, bool full = false) {
  const DWORD available = static_cast<DWORD>(bytes.size());
  bytes.resize(kDetectBufferSize + 4, 0);
  return ClassifyImageBytes(bytes.data(), available, full);
}

TEST(FormatDetect, RulesByFirstBytes) {
  struct Case {
    Bytes bytes;
    int id;
  };
  // Pairs of near misses pin down which bytes matter. For GIF the fifth byte is free but the sixth
  // must be 'a', and for PNG the bytes after "PNG" count too. Targa has no signature and is judged
  // by plausible header fields: the 4 and 3 at offsets 12 and 14 are width and height, and a zero
  // width is enough to reject it.
  const std::vector<Case> cases = {
      {{'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 2},
      {{'G', 'I', 'F', '8', '7', 'a'}, 17},
      {{'G', 'I', 'F', '8', '9', 'a'}, 17},
      {{'G', 'I', 'F', '8', 'x', 'a'}, 17},
      {{'G', 'I', 'F', '8', '9', 'b'}, 0},
      {{0xFF, 0xD8, 0xFF, 0xE0}, 23},
      {{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, 39},
      {{0x89, 'P', 'N', 'G', '\r', 'X', 'X', 'X'}, 0},
      {{'I', 'I', 0x2A, 0x00}, 50},
      {{'M', 'M', 0x00, 0x2A}, 50},
      {{'F', 'O', 'R', 'M'}, 19},
      {{'C', 'A', 'T', ' '}, 19},
      {{0x0A, 0x05, 0x01, 0x08}, 34},
      {{0x01, 0x00, 0x09, 0x00, 0x00, 0x03}, 53},
      {{0xD7, 0xCD, 0xC6, 0x9A}, 53},
      {{'8', 'B', 'P', 'S', 0, 1, 0, 0}, 41},
      {{0x95, 0x6A, 0xA6, 0x59}, 43},
      {{0, 0, 0, 0, 0x11, 0xAF, 0, 0, 0, 0, 0, 0, 0, 0x08}, 103},
      // Targa: type 2, 4 x 3, 24 bits.
      {{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 3, 0, 24, 0}, 49},
      {{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 24, 0}, 0},
      {Bytes(40, 0), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Classify(c.bytes), c.id) << "first byte " << int(c.bytes[0]);
}

TEST(FormatDetect, MpegAudioNeedsTwoFramesInAFullBuffer) {
  // MPEG-1 Layer III, 128 kbit/s, 44100 Hz: 417-byte frames.
  const BYTE header[4] = {0xFF, 0xFB, 0x90, 0x00};
  double duration = 0;
  int length = 0;
  MpegAudioHeader h;
  ASSERT_TRUE(FindMpegAudioFrame(header, &duration, &length, &h));
  // The frame takes 144 * 128000 / 44100 = 417.96 bytes, cut to 417. The returned length leaves
  // out the four header bytes, so it is the distance from the end of this header to the next one.
  EXPECT_EQ(length, 417 - 4);
  EXPECT_EQ(h.bitRate, 128000);
  EXPECT_EQ(h.sampleRate, 44100);
  // A Layer III frame of MPEG-1 holds 1152 samples, which gives about 26 ms.
  EXPECT_NEAR(duration, 1152.0 / 44100, 1e-12);

  // The 0x20 filler contains no FF byte, so the two headers placed here are the only candidates.
  // They sit at 10 and 427, exactly one frame apart.
  Bytes bytes(kDetectBufferSize, 0x20);
  std::copy(header, header + 4, bytes.begin() + 10);
  std::copy(header, header + 4, bytes.begin() + 10 + 417);
  EXPECT_EQ(Classify(bytes, true), 106);
  // The same bytes are not taken for audio when the caller does not report a full buffer.
  EXPECT_EQ(Classify(bytes, false), 0);
  // Breaking the second header leaves a single frame, which is not enough evidence.
  bytes[10 + 417] = 0;
  EXPECT_EQ(Classify(bytes, true), 0);

  // Only FF bytes at 2045 or later: nothing to examine.
  Bytes late(kDetectBufferSize, 0x20);
  late[2045] = 0xFF;
  late[2046] = 0xFB;
  EXPECT_EQ(Classify(late, true), 0);

  // The high half of the third byte is the bit rate index, and 15 is not a valid one. The length
  // is still written, as 0 - 4 = -4, so callers must test the return value before using it. Null
  // is accepted for the outputs that are not wanted.
  const BYTE badRate[4] = {0xFF, 0xFB, 0xF0, 0x00};
  EXPECT_FALSE(FindMpegAudioFrame(badRate, nullptr, &length, nullptr));
  EXPECT_EQ(length, -4);
}

// Gives each test its own temporary folder, made in SetUp and removed in TearDown, so file names
// may repeat between tests. The library tables are set up once for the whole suite, before its
// first test.
class ImageLoadTest : public ::testing::Test {
 protected:
  // The blend rows used for compositing need the shared tables.
  static void SetUpTestSuite() { ASSERT_EQ(InitImageLibrary(), 0); }
  void SetUp() override { dir_ = gk::test::MakeTempFolder("imageload"); }
  void TearDown() override { gk::test::RemoveTempFolder(dir_); }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  // Makes `name` with convert (the output format given by `coder`, whatever the name).
  std::string Make(const std::string& name, const std::string& arguments, const std::string& coder) {
    const std::string path = Path(name);
    // Runs inside the folder so that arguments can name earlier files without a path. The coder
    // prefix overrides the extension, which is how files with misleading names are made. EXPECT is
    // used because ASSERT cannot return from a function that yields a value.
    EXPECT_TRUE(RunShell("cd '" + dir_ + "' && convert " + arguments + " " + coder + ":'" + path + "' 2>/dev/null"))
        << arguments;
    return path;
  }

  // ImageMagick's decode of the first picture of the file, 8-bit RGBA.
  static Bytes Reference(const std::string& path) {
    Bytes out;
    // The [0] suffix selects the first frame or page, matching what the loader is expected to
    // return. The raw pixels arrive on standard output, without a header.
    EXPECT_TRUE(RunShell("convert '" + path + "[0]' -depth 8 rgba:-", &out));
    return out;
  }

  std::string dir_;
};

// The picture as 8-bit RGBA, presented through the ARGB converter.
Bytes ToRgba(CRasterImage& image) {
  Bytes out;
  // Asks for rows in one fixed layout whatever the storage format is, so that pictures of
  // different depths can be compared byte by byte.
  EXPECT_TRUE(image.SetAccessFormat(PF_ARGB32, ACCESS_READ) == 0);
  for (int y = 0; y < image.GetHeight(); ++y) {
    BYTE* row = nullptr;
    EXPECT_TRUE(image.GetRow(&row, y) == 0);
    for (int x = 0; x < image.GetWidth(); ++x) {
      const BYTE* p = row + 4 * x;
      // An ARGB32 pixel lies in memory as blue, green, red, alpha, so the first and third bytes
      // change places.
      out.insert(out.end(), {p[2], p[1], p[0], p[3]});
    }
    image.ReleaseRow(y);
  }
  // Puts the access format back to the storage format, so that the caller gets the image as it was
  // before the comparison.
  EXPECT_TRUE(image.SetAccessFormat(image.GetStorageFormat(), ACCESS_READ) == 0);
  return out;
}

int MaxDifference(const Bytes& a, const Bytes& b) {
  // A size mismatch reports 1000, more than two bytes can ever differ (255), so it fails any
  // tolerance used here.
  if (a.size() != b.size()) return 1000;
  int worst = 0;
  for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
  return worst;
}

TEST_F(ImageLoadTest, LoadsEveryFormatByContentLikeImageMagick) {
  if (!HaveTool("convert")) GTEST_SKIP() << "ImageMagick is not installed";
  // The odd width gives 24-bit rows of 111 bytes, which BMP has to pad to 112, so a wrong stride
  // would show. The off-centre yellow box and the vertical gradient reveal a flipped or mirrored
  // picture.
  const std::string picture = "-size 37x23 gradient:red-blue -depth 8 -fill yellow -draw 'rectangle 5,5 15,12'";
  struct Case {
    const char* name;  // extensions lie on purpose
    std::string arguments;
    const char* coder;
    int id;
    int tolerance;  // JPEG decoders may round differently
  };
  // In the animated GIF and the two-page TIFF the second picture is the negative of the first.
  // Decoding the wrong one would therefore break the zero tolerance.
  const std::vector<Case> cases = {
      {"bmp.png", picture, "bmp3", 2, 0},
      {"gif.jpg", picture + " -colors 64", "gif", 17, 0},
      {"animated.bmp", picture + " -colors 32 \\( +clone -negate \\) -loop 0", "gif", 17, 0},
      {"jpeg.png", picture + " -quality 90", "jpeg", 23, 3},
      {"progressive.gif", picture + " -interlace JPEG", "jpeg", 23, 3},
      {"grey.tif", picture + " -colorspace Gray", "jpeg", 23, 3},
      {"png.jpg", picture, "png", 39, 0},
      {"interlaced.tif", picture + " -interlace PNG", "png", 39, 0},
      {"alpha.bmp", picture + " -alpha set -channel A -fx 'i/w' +channel", "png", 39, 0},
      {"tiff.png", picture + " -compress lzw", "tiff", 50, 0},
      {"pages.jpg", picture + " \\( +clone -negate \\)", "tiff", 50, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Make(c.name, c.arguments, c.coder);
    int detected = -1;
    ASSERT_TRUE(DetectImageFileFormat(path.c_str(), &detected) == 0);
    EXPECT_EQ(detected, c.id);
    // The declared size, from the header alone.
    int width = 0;
    int height = 0;
    EXPECT_EQ(ReadImageFileSize(path.c_str(), &width, &height), 0);
    EXPECT_EQ(width, 37);
    EXPECT_EQ(height, 23);
    CRasterImage image;
    CImageFileInfo info;
    // The compositing flag is 0, so alpha survives and can be compared with the reference.
    ASSERT_EQ(LoadImageFile(nullptr, path.c_str(), &image, &info, 0, 0), 0);
    EXPECT_EQ(info.fileFormat, c.id);
    EXPECT_EQ(info.width, 37);
    EXPECT_EQ(info.height, 23);
    EXPECT_EQ(info.pixelFormat, int(image.GetPixelFormat()));
    EXPECT_EQ(info.attributes.nFileSizeLow, ReadAll(path).size());
    // The full load hands out no section list here, so there is nothing to free, unlike in the
    // thumbnail test.
    EXPECT_EQ(info.sections, nullptr);
    EXPECT_LE(MaxDifference(ToRgba(image), Reference(path)), c.tolerance);
  }
}

TEST_F(ImageLoadTest, LoadsFilesOfLibjpegAndLibtiffTools) {
  if (!HaveTool("convert") || !HaveTool("cjpeg") || !HaveTool("tiffcp")) GTEST_SKIP() << "tools missing";
  Make("p.ppm", "-size 30x20 gradient:green-white -depth 8", "ppm");
  Make("a.tif", "-size 30x20 gradient:green-white -depth 8", "tiff");
  Make("b.tif", "-size 12x9 xc:purple -depth 8", "tiff");
  // tiffcp joins the two files into one with two pages. The second page is 12x9, so returning it
  // instead of the first would fail on size alone. The .bin names give no hint of the format.
  ASSERT_TRUE(RunShell("cd '" + dir_ + "' && cjpeg -progressive -quality 85 p.ppm > prog.bin && tiffcp a.tif b.tif two.bin"));
  for (const auto& [name, id, tolerance] : std::vector<std::tuple<std::string, int, int>>{{"prog.bin", 23, 3},
                                                                                       {"two.bin", 50, 0}}) {
    SCOPED_TRACE(name);
    CRasterImage image;
    CImageFileInfo info;
    ASSERT_EQ(LoadImageFile(nullptr, Path(name).c_str(), &image, &info, 0, 0), 0);
    EXPECT_EQ(info.fileFormat, id);
    EXPECT_LE(MaxDifference(ToRgba(image), Reference(Path(name))), tolerance);
  }
}

TEST_F(ImageLoadTest, DamagedAndUnknownFilesFailWithoutLoss) {
  if (!HaveTool("convert")) GTEST_SKIP() << "ImageMagick is not installed";
  const std::vector<std::pair<const char*, int>> formats = {
      {"bmp3", 2}, {"gif", 17}, {"jpeg", 23}, {"png", 39}, {"tiff", 50}};
  for (const auto& [coder, id] : formats) {
    SCOPED_TRACE(coder);
    const std::string path = Make(std::string("cut.") + coder, "-size 64x48 xc:orange -noise 3", coder);
    Bytes bytes = ReadAll(path);
    // A BMP cut inside its rows keeps the rows that are there; cut it in its header.
    bytes.resize(id == 2 ? 30 : bytes.size() / 3);
    WriteAll(path, bytes);
    CRasterImage image;
    CImageFileInfo info;
    const int code = LoadImageFile(nullptr, path.c_str(), &image, &info, 1, 0);
    EXPECT_NE(code, 0);
    // Detection succeeded before decoding failed, so the format id is filled in while the size
    // stays 0.
    EXPECT_EQ(info.fileFormat, id);
    EXPECT_EQ(info.width, 0);
  }

  // Recognised by the detector only, or not at all: 101, info keeps its format id.
  WriteAll(Path("zeros.png"), Bytes(40, 0));
  // This header passes the Targa rule of the detector, as in the table above, but the loader
  // answers with the same code as for unknown content.
  WriteAll(Path("targa.jpg"), Bytes{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 3, 0, 24, 0, 1, 2, 3});
  for (const char* name : {"zeros.png", "targa.jpg"}) {
    CRasterImage image;
    CImageFileInfo info;
    // An arbitrary marker, to show that a file rejected at this stage leaves the record alone.
    info.fileFormat = 77;
    EXPECT_EQ(LoadImageFile(nullptr, Path(name).c_str(), &image, &info, 0, 0), 101) << name;
    EXPECT_EQ(info.fileFormat, 77);
    CRasterImage thumb;
    EXPECT_EQ(LoadImageThumbnail(Path(name).c_str(), &thumb, 10, 10, nullptr, 1, 0), 101) << name;
  }

  // No declared size: the code, never an exception, and 0 x 0.
  for (const auto& [name, expected] : std::vector<std::pair<std::string, int>>{
           {"zeros.png", 101}, {"targa.jpg", 101}, {"short.bin", 202}, {"none.png", 201}, {"bm20.bin", 101}}) {
    // The two files are written only when their turn comes; none.png is never created and stands
    // for a missing file.
    if (name == "short.bin") WriteAll(Path(name), Bytes(15, 'B'));
    if (name == "bm20.bin") WriteAll(Path(name), Bytes{'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    // Starting at -1 proves that a failing call writes 0 to both outputs and does not merely leave
    // them alone.
    int width = -1;
    int height = -1;
    EXPECT_EQ(ReadImageFileSize(Path(name).c_str(), &width, &height), expected) << name;
    EXPECT_EQ(width, 0) << name;
    EXPECT_EQ(height, 0) << name;
  }

  // Too short to tell, or missing: the detector's failure is thrown.
  WriteAll(Path("short.bmp"), Bytes(15, 'B'));
  WriteAll(Path("bm20.bin"), Bytes{'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  int format = -1;
  // Twenty bytes starting with "BM" are enough to be detected as a bitmap, although reading the
  // size of the same file fails with 101 above because the header is incomplete.
  EXPECT_EQ(DetectImageFileFormat(Path("bm20.bin").c_str(), &format).GetCode(), 0);
  EXPECT_EQ(format, 2);
  for (const auto& [name, expected] : std::vector<std::pair<std::string, int>>{{"short.bmp", 202}, {"none.png", 201}}) {
    CRasterImage image;
    // LoadImageFile reports failure in two ways. A damaged or unsupported picture comes back as a
    // return code, but a file that is too short or cannot be found raises CMException, so callers
    // have to handle both.
    try {
      LoadImageFile(nullptr, Path(name).c_str(), &image, nullptr, 0, 0);
      ADD_FAILURE() << name << " loaded";
    } catch (const CMException& e) {
      EXPECT_EQ(e.GetCode(), expected) << name;
    }
  }
  EXPECT_EQ(DetectImageFileFormat("", &format).GetCode(), 101);
  CFileImageStream stream(Path("bm20.bin").c_str());
  // The output pointer is required: the same file is detected above, but null here yields 101.
  EXPECT_EQ(DetectImageFormat(&stream, nullptr).GetCode(), 101);
}

TEST_F(ImageLoadTest, CompositeFlagLaysAlphaOntoTheBackground) {
  if (!HaveTool("convert")) GTEST_SKIP() << "ImageMagick is not installed";
  // Left half opaque red, right half fully transparent.
  const std::string path =
      Make("alpha.png", "-size 8x2 xc:red -alpha set -region 4x2+4+0 -alpha transparent +region", "png32");
  CRasterImage kept;
  // Without the flag the alpha channel is kept and the background colour is ignored.
  ASSERT_EQ(LoadImageFile(nullptr, path.c_str(), &kept, nullptr, 0, 0), 0);
  EXPECT_EQ(int(kept.GetPixelFormat()), PF_ARGB32);

  CRasterImage flat;
  CImageFileInfo info;
  // With the flag, transparent pixels take the green background and the result has no alpha
  // channel left.
  ASSERT_EQ(LoadImageFile(nullptr, path.c_str(), &flat, &info, 1, RGB(0, 255, 0)), 0);
  EXPECT_EQ(int(flat.GetPixelFormat()), PF_RGB24);
  EXPECT_EQ(info.pixelFormat, PF_ARGB32);  // as the reader presented it
  const Bytes rgba = ToRgba(flat);
  // Must hold before the indexing below, hence ASSERT.
  ASSERT_EQ(rgba.size(), 8u * 2 * 4);
  EXPECT_EQ((Bytes{rgba[0], rgba[1], rgba[2]}), (Bytes{255, 0, 0}));
  // Offset 28 is pixel 7, the last of the first row and inside the transparent half.
  EXPECT_EQ((Bytes{rgba[28], rgba[29], rgba[30]}), (Bytes{0, 255, 0}));
}

TEST(Thumbnail, FittedSizes) {
  struct Case {
    int w, h, mw, mh, cx, cy;
  };
  // The tighter side sets the scale: for 2000x4000 the height does, and 2000 * 120 / 4000 = 60.
  // Pictures that already fit, such as 100x50, are not enlarged. For 100000x2 the height would
  // come to 0.003, so it is held at 1.
  for (const Case& c : std::vector<Case>{{4000, 3000, 160, 120, 160, 120},
                                        {2000, 4000, 160, 120, 60, 120},
                                        {100, 50, 160, 120, 100, 50},
                                        {4000, 1000, 160, 120, 160, 40},
                                        {100000, 2, 160, 120, 160, 1},
                                        {1, 100000, 160, 120, 1, 120}}) {
    const SIZE s = FitThumbnailSize(c.w, c.h, c.mw, c.mh);
    EXPECT_EQ(s.cx, c.cx) << c.w << "x" << c.h;
    EXPECT_EQ(s.cy, c.cy) << c.w << "x" << c.h;
  }
}

TEST_F(ImageLoadTest, ThumbnailsComeOutAtTheFittedSize) {
  if (!HaveTool("convert")) GTEST_SKIP() << "ImageMagick is not installed";
  struct Case {
    const char* name;
    std::string arguments;
    const char* coder;
    int id, width, height, format;
  };
  // The indexed and the transparent source also come out as 24-bit RGB, the latter because the
  // call composites onto white.
  const std::vector<Case> cases = {
      {"wide.jpg", "-size 640x480 gradient:white-red", "jpeg", 23, 160, 120, PF_RGB24},
      {"tall.png", "-size 200x400 gradient:white-blue -depth 8", "png", 39, 60, 120, PF_RGB24},
      {"small.bmp", "-size 100x50 xc:teal", "bmp3", 2, 100, 50, PF_RGB24},
      {"indexed.gif", "-size 400x100 gradient:red-green -colors 16", "gif", 17, 160, 40, PF_RGB24},
      {"alpha.tif", "-size 320x240 xc:none -fill blue -draw 'circle 160,120 160,10'", "tiff", 50, 160, 120,
       PF_RGB24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Make(c.name, c.arguments, c.coder);
    CRasterImage thumb;
    CImageFileInfo info;
    ASSERT_EQ(LoadImageThumbnail(path.c_str(), &thumb, 160, 120, &info, 1, RGB(255, 255, 255)), 0);
    EXPECT_EQ(thumb.GetWidth(), c.width);
    EXPECT_EQ(thumb.GetHeight(), c.height);
    EXPECT_EQ(int(thumb.GetPixelFormat()), c.format);
    EXPECT_EQ(info.fileFormat, c.id);
    int fullWidth = 0, fullHeight = 0;
    Bytes size;
    // Asks ImageMagick for the size of the source, since info must describe the full picture and
    // not the thumbnail.
    ASSERT_TRUE(RunShell("identify -format '%w %h' '" + path + "[0]'", &size));
    sscanf(std::string(size.begin(), size.end()).c_str(), "%d %d", &fullWidth, &fullHeight);
    EXPECT_EQ(info.width, fullWidth);
    EXPECT_EQ(info.height, fullHeight);
    // The caller owns the section list. Deleting it is also right when there is none, as delete
    // accepts null.
    delete info.sections;
  }
  if (HaveTool("exiftool")) {
    // A photograph with Exif data hands its section list to the caller.
    const std::string photo = Make("photo.jpg", "-size 800x600 gradient:red-yellow", "jpeg");
    Make("small.jpg", "-size 160x120 gradient:red-yellow", "jpeg");
    // Embeds small.jpg as the Exif thumbnail and adds a Make tag. The quotes keep the shell from
    // reading <= as a redirection.
    ASSERT_TRUE(RunShell("cd '" + dir_ + "' && exiftool -q -overwrite_original -Make=Glim '-ThumbnailImage<=small.jpg' photo.jpg"));
    CRasterImage thumb;
    CImageFileInfo info;
    ASSERT_EQ(LoadImageThumbnail(photo.c_str(), &thumb, 160, 120, &info, 1, 0), 0);
    EXPECT_EQ(thumb.GetWidth(), 160);
    EXPECT_EQ(thumb.GetHeight(), 120);
    // The size reported is that of the photograph, even though a picture of exactly the requested
    // size is embedded in it.
    EXPECT_EQ(info.width, 800);
    EXPECT_EQ(info.height, 600);
    EXPECT_NE(info.sections, nullptr);
    delete info.sections;
    // Without an info record the section list is not leaked (the sanitizer checks).
    ASSERT_EQ(LoadImageThumbnail(photo.c_str(), &thumb, 160, 120, nullptr, 1, 0), 0);
  }
  CRasterImage thumb;
  const std::string path = Make("box.png", "-size 10x10 xc:red", "png");
  // A box with no width cannot hold a thumbnail, so the call fails although the file itself is
  // good.
  EXPECT_EQ(LoadImageThumbnail(path.c_str(), &thumb, 0, 120, nullptr, 1, 0), 101);
}

TEST_F(ImageLoadTest, ResourcePictures) {
  CRasterImage image;
  // No resource has this id. These two checks stand before the skip, so they run even without
  // ImageMagick.
  EXPECT_EQ(LoadPngResource(&image, 0xFFF1).GetCode(), 101);
  EXPECT_EQ(LoadBitmapResource(&image, 0xFFF1).GetCode(), 101);
  if (!HaveTool("convert")) GTEST_SKIP() << "ImageMagick is not installed";

  const std::string png = Make("face.png", "-size 5x3 gradient:red-blue -depth 8", "png24");
  const std::string bmp = Make("face.bmp", "-size 5x3 gradient:red-blue -depth 8", "bmp3");
  const Bytes pngBytes = ReadAll(png);
  const Bytes bmpBytes = ReadAll(bmp);
  // Guards the subtraction of 14 below, which would wrap around for a shorter file.
  ASSERT_GT(bmpBytes.size(), 14u);
  const Bytes damaged(pngBytes.begin(), pngBytes.begin() + pngBytes.size() / 2);
  // PNG entries are found by the type name "PNGImage", the bitmap by the numeric type 2. The
  // entries hold plain pointers into the byte vectors, so those must stay alive and unchanged
  // until the last load.
  const gk::res::BinaryEntry binaries[] = {
      {0, "PNGImage", 7, nullptr, pngBytes.data(), pngBytes.size()},
      {0, "PNGImage", 8, nullptr, damaged.data(), damaged.size()},
      // A bitmap resource is the file without its 14-byte file header.
      {2, nullptr, 9, nullptr, bmpBytes.data() + 14, bmpBytes.size() - 14},
  };
  // The last field is the number of entries and has to follow any change to the array above.
  const gk::res::ModuleTable table = {nullptr, 0, binaries, 3};
  const HINSTANCE module = GkModuleFromTable(&table);

  ASSERT_EQ(LoadPngResource(&image, 7, module).GetCode(), 0);
  EXPECT_EQ(ToRgba(image), Reference(png));
  // Half a PNG is found under its id, so this failure comes from decoding and not from the lookup.
  EXPECT_NE(LoadPngResource(&image, 8, module).GetCode(), 0);
  EXPECT_EQ(LoadPngResource(&image, 9, module).GetCode(), 101);  // not a PNGImage

  CRasterImage bitmap;
  ASSERT_EQ(LoadBitmapResource(&bitmap, 9, module).GetCode(), 0);
  // The resource starts at the info header, yet it must give the same pixels as the complete file.
  EXPECT_EQ(ToRgba(bitmap), Reference(bmp));
  EXPECT_EQ(LoadBitmapResource(&bitmap, 7, module).GetCode(), 101);  // not a bitmap
}

}  // namespace
