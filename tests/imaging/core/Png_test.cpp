// PNG reading and writing: every layout ImageMagick writes is read with its pixels or
// refused, our files pass pngcheck and read back the same, damaged files fail with a
// code, and a failed or cancelled save keeps the file that was there.
#include "imaging/core/PngCodec.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/file_bytes.h"
#include "tests/support/failing_stream.h"
#include "tests/support/image_rgba.h"
#include "tests/support/pattern_picture.h"
#include "tests/support/shell_tools.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

using gk::test::HaveTool;
using gk::test::ReadAll;
using gk::test::RunShell;
using gk::test::WriteAll;

using gk::test::ToRgba;

// Every writable format with varied pixels and, when indexed, a palette of its own.
void MakePicture(CRasterImage* image, int format, int width, int height) {
  gk::test::MakePatternPicture(image, format, width, height, false);
}

// IHDR fields of a PNG file: bit depth, colour type, interlace method.
struct Ihdr {
  // The fields stay at -1 when the file is too short, a value that no real header can match.
  int bitDepth = -1, colorType = -1, interlace = -1;
};
Ihdr ReadIhdr(const Bytes& png) {
  Ihdr h;
  // The signature takes 8 bytes, the chunk length and type 4 each, and the IHDR data 13, which
  // makes 29. Width and height fill bytes 16 to 23, so the bit depth is byte 24.
  if (png.size() >= 29) {
    h.bitDepth = png[24];
    h.colorType = png[25];
    h.interlace = png[28];
  }
  return h;
}

// The length of the first chunk of `type`, or -1.
int ChunkLength(const Bytes& png, const char* type) {
  // Chunks start behind the 8-byte signature. The loop needs 8 readable bytes, length and type, so
  // a cut file ends the search instead of being read past its end.
  for (size_t at = 8; at + 8 <= png.size();) {
    const uint32_t length = (uint32_t{png[at]} << 24) | (png[at + 1] << 16) | (png[at + 2] << 8) | png[at + 3];
    if (std::memcmp(&png[at + 4], type, 4) == 0) return static_cast<int>(length);
    // Length, type and CRC add 12 bytes to the data, and the length field counts the data alone.
    at += 12 + static_cast<size_t>(length);
  }
  return -1;
}

int CodeOf(const CErrorResult& result) { return result.GetCode(); }

// Gives each test a temporary folder and the two ways of using ImageMagick: making a source file,
// and reading a file back as reference pixels.
class PngFiles : public gk::test::TempFolderTest {
 protected:
  PngFiles() : TempFolderTest("gk-png") {}
  // Makes a file with convert; fails the test when convert refuses.
  std::string Convert(const std::string& arguments, const std::string& name) {
    const std::string path = Path(name);
    // An EXPECT is used because the function returns a value, so the test goes on after a failed
    // conversion and later checks fail as well.
    EXPECT_TRUE(RunShell("cd '" + dir_ + "' && convert " + arguments + " '" + path + "' 2>/dev/null")) << arguments;
    return path;
  }
  Bytes MagickRgba(const std::string& path) {
    Bytes out;
    // The raw output has no header, just four bytes per pixel from the top row down, the same form
    // as ToRgba gives.
    EXPECT_TRUE(RunShell("convert '" + path + "' -depth 8 rgba:-", &out));
    return out;
  }
};

// The sources the layouts below are written from.
constexpr const char* kGrey = "-size 13x9 gradient:black-white";
// A width of 13 is odd, so rows of 1, 2 or 4 bits per pixel end inside a byte.
constexpr const char* kColour =
    "-size 13x9 gradient:red-blue -fill 'rgba(0,255,0,0.5)' -draw 'rectangle 2,2 6,5'";
constexpr const char* kFewColours =
    "-size 13x9 xc:navy -fill orange -draw 'rectangle 2,2 6,5' -fill teal -draw 'rectangle 8,1 11,7' "
    "-fill red -draw 'point 0,8'";

TEST_F(PngFiles, ReadsEveryLayoutAsImageMagickDoesOrRefusesIt) {
  if (!HaveTool("convert")) GTEST_SKIP() << "ImageMagick is not installed";
  // Depth, colour type and interlace describe the file that convert is expected to write; format
  // is what the reader should make of it.
  struct Case {
    const char* name;
    std::string arguments;
    int bitDepth, colorType, interlace;
    int format;  // PF_NONE: refused with 551
    bool alphaIgnored;
  };
  const std::string grey = kGrey, colour = kColour, few = kFewColours;
  const std::string depth = " -define png:bit-depth=", type = " -define png:color-type=";
  const std::string greyAlpha = grey + " -alpha set -channel A -fx 'i/w' +channel";
  // The refused layouts are those with 2 or 16 bits per channel, for which no image format is
  // listed. Grey at 1 and 4 bits is read as an indexed image, and at 8 bits as a grey one.
  const Case cases[] = {
      {"grey1", grey + depth + "1" + type + "0", 1, 0, 0, PF_INDEX1, false},
      {"grey2", grey + depth + "2" + type + "0", 2, 0, 0, PF_NONE, false},
      {"grey4", grey + depth + "4" + type + "0", 4, 0, 0, PF_INDEX4, false},
      {"grey8", grey + depth + "8" + type + "0", 8, 0, 0, PF_GREY8, false},
      {"grey16", grey + depth + "16" + type + "0", 16, 0, 0, PF_NONE, false},
      {"greyalpha8", greyAlpha + depth + "8" + type + "4", 8, 4, 0, PF_GREY_ALPHA, false},
      {"greyalpha16", greyAlpha + depth + "16" + type + "4", 16, 4, 0, PF_NONE, false},
      {"rgb8", colour + " -alpha off" + depth + "8" + type + "2", 8, 2, 0, PF_RGB24, false},
      {"rgb16", colour + " -alpha off" + depth + "16" + type + "2", 16, 2, 0, PF_NONE, false},
      {"rgba8", colour + depth + "8" + type + "6", 8, 6, 0, PF_ARGB32, false},
      {"rgba16", colour + depth + "16" + type + "6", 16, 6, 0, PF_NONE, false},
      {"palette2", "-size 13x9 xc:navy -fill orange -draw 'rectangle 2,2 6,5'" + type + "3", 2, 3, 0, PF_NONE,
       false},
      {"palette4", few + type + "3", 4, 3, 0, PF_INDEX4, false},
      {"palette8", colour + " -alpha off -colors 100 -type palette PNG8:", 8, 3, 0, PF_INDEX8, false},
      {"palette8trns", few + " -fill lime -draw 'point 12,0' -transparent lime PNG8:", 8, 3, 0, PF_INDEX8, true},
      {"rgba8interlaced", colour + " -interlace PNG" + depth + "8" + type + "6", 8, 6, 1, PF_ARGB32, false},
      {"palette4interlaced", colour + " -alpha off -depth 8 -interlace PNG", 4, 3, 1, PF_INDEX4, false},
      {"grey1interlaced", grey + " -interlace PNG" + depth + "1" + type + "0", 1, 0, 1, PF_INDEX1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // convert takes a "PNG8:" prefix on the output name.
    std::string arguments = c.arguments;
    std::string prefix;
    // The case stores the marker at the end of its arguments; it is cut off here and put directly
    // before the quoted path, with no space between.
    if (arguments.size() >= 5 && arguments.compare(arguments.size() - 5, 5, "PNG8:") == 0) {
      prefix = "PNG8:";
      arguments.resize(arguments.size() - 5);
    }
    const std::string path = Path(std::string(c.name) + ".png");
    ASSERT_TRUE(RunShell("convert " + arguments + " " + prefix + "'" + path + "' 2>/dev/null"));
    const Ihdr ihdr = ReadIhdr(ReadAll(path));
    // convert is free to choose another layout than the one asked for, so the header is checked
    // first. Otherwise a case could pass without testing the layout it names.
    ASSERT_EQ(ihdr.bitDepth, c.bitDepth);
    ASSERT_EQ(ihdr.colorType, c.colorType);
    ASSERT_EQ(ihdr.interlace, c.interlace);

    CRasterImage image;
    const int code = CodeOf(LoadPngFile(nullptr, path.c_str(), &image));
    if (c.format == PF_NONE) {
      // A refused layout has no pixels to compare, so the loop moves on to the next case.
      EXPECT_EQ(code, ME_PNG_LIBRARY);
      continue;
    }
    ASSERT_EQ(code, 0);
    EXPECT_EQ(image.GetPixelFormat().GetId(), c.format);
    Bytes ours = ToRgba(image);
    Bytes theirs = MagickRgba(path);
    ASSERT_EQ(ours.size(), theirs.size());
    if (c.alphaIgnored) {
      // We read the picture opaque; under ImageMagick's transparent pixels any colour
      // may be reported, so those are compared by alpha only.
      int transparent = 0;
      for (size_t i = 0; i < theirs.size(); i += 4) {
        EXPECT_EQ(ours[i + 3], 255) << "pixel " << i / 4;
        if (theirs[i + 3] == 0) {
          ++transparent;
          // Our colour replaces theirs under a transparent pixel, so the full comparison below
          // passes there and stays strict for the rest.
          std::copy(ours.begin() + static_cast<ptrdiff_t>(i), ours.begin() + static_cast<ptrdiff_t>(i + 4),
                    theirs.begin() + static_cast<ptrdiff_t>(i));
        }
      }
      // Guards against a file that came out without transparency, in which case nothing about
      // ignored alpha would have been tested.
      EXPECT_GT(transparent, 0);
    }
    EXPECT_EQ(ours, theirs);
    if (c.colorType == 0 && c.bitDepth == 4) {
      // The grey ramp, not the 16-colour table.
      for (int i = 0; i < 16; ++i) {
        // Sixteen levels spread over 0 to 255 are 17 apart, so entry 5 is 85 and entry 15 is 255.
        EXPECT_EQ(image.GetPalette()[i].rgbRed, i * 17);
        EXPECT_EQ(image.GetPalette()[i].rgbBlue, i * 17);
      }
    }
  }
}

TEST_F(PngFiles, InterlacedFileReadsLikeItsPlainTwin) {
  if (!HaveTool("convert")) GTEST_SKIP() << "ImageMagick is not installed";
  // Both files come from the same arguments except for the interlacing, so any difference in
  // pixels is due to how the passes are put together.
  const std::string source = std::string(kColour) + " -define png:bit-depth=8 -define png:color-type=6";
  const std::string plain = Convert(source, "plain.png");
  const std::string interlaced = Convert(source + " -interlace PNG", "interlaced.png");
  CRasterImage a, b;
  ASSERT_EQ(CodeOf(LoadPngFile(nullptr, plain.c_str(), &a)), 0);
  ASSERT_EQ(CodeOf(LoadPngFile(nullptr, interlaced.c_str(), &b)), 0);
  EXPECT_EQ(ToRgba(a), ToRgba(b));
}

TEST_F(PngFiles, WrittenFilesPassPngcheckAndReadBackTheSame) {
  // Both tools are optional: without them the header checks and the round trip through our own
  // reader still run.
  const bool pngcheck = HaveTool("pngcheck");
  const bool convert = HaveTool("convert");
  struct Case {
    int format, colorType, bitDepth;
  };
  const Case cases[] = {{PF_GREY8, 0, 8},  {PF_GREY_ALPHA, 4, 8}, {PF_RGB24, 2, 8}, {PF_ARGB32, 6, 8},
                        {PF_INDEX1, 3, 1}, {PF_INDEX4, 3, 4},     {PF_INDEX8, 3, 8}};
  for (const Case& c : cases) {
    for (bool interlace : {false, true}) {
      SCOPED_TRACE(testing::Message() << "format " << c.format << " interlace " << interlace);
      CRasterImage image;
      // Nineteen pixels do not fill whole bytes at 1 or 4 bits, so the ends of rows are tested as
      // well.
      MakePicture(&image, c.format, 19, 11);
      const std::string path = Path("out" + std::to_string(c.format) + (interlace ? "i" : "") + ".png");
      ASSERT_EQ(CodeOf(SavePngFile(nullptr, path.c_str(), &image, interlace)), 0);

      const Bytes file = ReadAll(path);
      const Ihdr ihdr = ReadIhdr(file);
      EXPECT_EQ(ihdr.colorType, c.colorType);
      EXPECT_EQ(ihdr.bitDepth, c.bitDepth);
      EXPECT_EQ(ihdr.interlace, interlace ? 1 : 0);
      // A palette takes 3 bytes for each of its 2^depth entries: 6 bytes at 1 bit, 48 at 4 bits
      // and 768 at 8 bits. The other colour types must have no PLTE chunk at all.
      EXPECT_EQ(ChunkLength(file, "PLTE"), c.colorType == 3 ? 3 << c.bitDepth : -1);
      EXPECT_EQ(ChunkLength(file, "tRNS"), -1);
      if (pngcheck) {
        EXPECT_TRUE(RunShell("pngcheck -q '" + path + "' >/dev/null"));
      }

      CRasterImage back;
      ASSERT_EQ(CodeOf(LoadPngFile(nullptr, path.c_str(), &back)), 0);
      EXPECT_EQ(back.GetPixelFormat().GetId(), c.format);
      const Bytes expected = ToRgba(image);
      EXPECT_EQ(ToRgba(back), expected);
      if (convert) {
        // Comparing with a second decoder catches an error that our writer and reader might share.
        EXPECT_EQ(MagickRgba(path), expected);
      }
    }
  }
}

TEST_F(PngFiles, ViewStartingInsideAByteIsWrittenFromItsFirstPixel) {
  for (int format : {PF_INDEX1, PF_INDEX4}) {
    CRasterImage image;
    MakePicture(&image, format, 21, 6);
    // Both offsets are odd, so the view begins inside a byte at 1 and at 4 bits per pixel. Its
    // bits do not line up with those of a file row, which starts at a byte boundary.
    for (int left : {1, 3}) {
      CRasterImage view;
      ASSERT_TRUE(view.CreateView(image, RECT{left, 1, left + 13, 5}, false) == 0);
      const std::string path = Path("view.png");
      ASSERT_EQ(CodeOf(SavePngFile(nullptr, path.c_str(), &view, false)), 0);
      CRasterImage back;
      ASSERT_EQ(CodeOf(LoadPngFile(nullptr, path.c_str(), &back)), 0);
      EXPECT_EQ(ToRgba(back), ToRgba(view)) << format << " " << left;
    }
  }
}

TEST_F(PngFiles, WriterRefusesFormatsWithoutALayoutAndKeepsTheOldFile) {
  const std::string path = Path("keep.png");
  WriteAll(path, Bytes{'o', 'l', 'd'});
  for (int format : {PF_PARGB32, PF_INDEX_ALPHA, PF_NONE}) {
    CRasterImage image;
    // For PF_NONE the image is left uncreated, which tests saving an image that has no pixels.
    if (format != PF_NONE) {
      ASSERT_TRUE(image.Create(4, 4, format) == 0);
    }
    int code = 0;
    // The refusal may be returned or thrown; either way the code is what counts.
    try {
      CErrorResult r = SavePngFile(nullptr, path.c_str(), &image, false);
      code = r.GetCode();
    } catch (const CMException& e) {
      code = e.GetCode();
    }
    EXPECT_EQ(code, ME_BAD_ARGUMENT) << format;
    // The refusal has to come before the target is touched, because a file opened for writing
    // would already have lost its old bytes.
    EXPECT_EQ(ReadAll(path), (Bytes{'o', 'l', 'd'}));
  }
}

// Any nonzero answer means stop.
int CancelAlways(CProgressTracker*) { return 1; }

TEST_F(PngFiles, CancellingGivesHundredAndKeepsTheOldFile) {
  CRasterImage image;
  MakePicture(&image, PF_RGB24, 8, 8);
  const std::string path = Path("cancel.png");
  WriteAll(path, Bytes{'o', 'l', 'd'});
  CProgressTracker root;
  // Both callbacks are set, so the cancel is seen whichever of them the codec asks first.
  root.SetPollCallback(CancelAlways);
  root.SetProgressCallback(CancelAlways);
  EXPECT_EQ(CodeOf(SavePngFile(&root, path.c_str(), &image, false)), ME_CANCELLED);
  EXPECT_EQ(ReadAll(path), (Bytes{'o', 'l', 'd'}));
  size_t entries = 0;
  for (const auto& e : fs::directory_iterator(dir_)) entries += e.is_regular_file() ? 1 : 0;
  // The one file left is the old cancel.png.
  EXPECT_EQ(entries, 1u);  // no temporary file stays behind

  const std::string good = Path("good.png");
  // This save gets no tracker, so it succeeds and provides a complete file; the load then fails
  // because of the cancel alone.
  ASSERT_EQ(CodeOf(SavePngFile(nullptr, good.c_str(), &image, false)), 0);
  CRasterImage back;
  EXPECT_EQ(CodeOf(LoadPngFile(&root, good.c_str(), &back)), ME_CANCELLED);
}

using gk::test::FailingStream;

TEST_F(PngFiles, FailedWriteLeavesAsTheStreamErrorAndDeletes) {
  CRasterImage image;
  MakePicture(&image, PF_ARGB32, 40, 40);
  // In a PNG the signature ends at byte 8 and the IHDR chunk at byte 33, so the values lie before,
  // at and behind the header.
  for (DWORD limit : {0u, 8u, 40u, 200u}) {
    FailingStream stream(limit);
    int code = 0;
    try {
      CErrorResult r = WritePng(nullptr, &stream, &image, true);
      code = r.GetCode();
    } catch (const CMException& e) {
      code = e.GetCode();
    }
    // The stream's own error has to come through libpng unchanged and not turn into
    // ME_PNG_LIBRARY.
    EXPECT_EQ(code, ME_FILE_WRITE) << limit;
    EXPECT_TRUE(stream.m_deleted) << limit;
  }
}

TEST_F(PngFiles, ReadsFromAMemoryStream) {
  CRasterImage image;
  MakePicture(&image, PF_INDEX8, 9, 5);
  CMemoryImageStream stream;
  ASSERT_EQ(CodeOf(WritePng(nullptr, &stream, &image, false)), 0);
  CRasterImage back;
  // The stream goes straight from writer to reader with no rewind in the test, so the codec
  // functions must see to the position themselves.
  ASSERT_EQ(CodeOf(ReadPng(nullptr, &stream, &back)), 0);
  EXPECT_EQ(ToRgba(back), ToRgba(image));
}

// Big-endian CRC-32 of a chunk's type and data, for hand-made chunks.
uint32_t Crc(const uint8_t* data, size_t size) {
  // The register starts with all bits set and is inverted at the end, as PNG requires.
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    // Subtracting the low bit from 0 gives all ones or zero, so the polynomial is applied only
    // when the bit shifted out was 1.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

void PutBig(Bytes* out, uint32_t v) {
  // The highest byte goes first, so 13 is stored as 0, 0, 0, 13.
  out->insert(out->end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
}

// A PNG signature and IHDR with the given fields (valid CRC), then `rest`.
Bytes HeaderOnly(uint32_t width, uint32_t height, int bitDepth, int colorType) {
  Bytes out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Bytes chunk = {'I', 'H', 'D', 'R'};
  PutBig(&chunk, width);
  PutBig(&chunk, height);
  // The three zeros are the compression method, the filter method and no interlacing.
  chunk.insert(chunk.end(), {uint8_t(bitDepth), uint8_t(colorType), 0, 0, 0});
  // The length counts the 13 data bytes, but the CRC below covers 17, as the chunk type is
  // included.
  PutBig(&out, 13);
  out.insert(out.end(), chunk.begin(), chunk.end());
  PutBig(&out, Crc(chunk.data(), chunk.size()));
  return out;
}

TEST_F(PngFiles, CutOrChangedFilesGiveACode) {
  CRasterImage image;
  MakePicture(&image, PF_RGB24, 30, 20);
  const std::string good = Path("good.png");
  ASSERT_EQ(CodeOf(SavePngFile(nullptr, good.c_str(), &image, false)), 0);
  const Bytes file = ReadAll(good);

  // Cut at every length: libpng's 551 or the stream's 202, never a crash.
  const std::string cut = Path("cut.png");
  // The loop starts with an empty file and ends one byte short of the whole, so even a file
  // lacking just the last CRC byte has to give an error.
  for (size_t length = 0; length < file.size(); ++length) {
    WriteAll(cut, Bytes(file.begin(), file.begin() + static_cast<ptrdiff_t>(length)));
    CRasterImage damaged;
    const int code = CodeOf(LoadPngFile(nullptr, cut.c_str(), &damaged));
    EXPECT_TRUE(code == ME_PNG_LIBRARY || code == ME_FILE_READ) << "length " << length << " code " << code;
  }

  // A byte changed anywhere: a CRC or format error, or (in the IEND CRC's case) none.
  const std::string flipped = Path("flipped.png");
  for (size_t at = 0; at < file.size(); at += 3) {
    // Each round starts from the intact file, so exactly one byte is wrong. XOR with 0x55 flips
    // four of its bits and can never leave it unchanged.
    Bytes copy = file;
    copy[at] ^= 0x55;
    WriteAll(flipped, copy);
    CRasterImage damaged;
    const int code = CodeOf(LoadPngFile(nullptr, flipped.c_str(), &damaged));
    EXPECT_TRUE(code == 0 || code == ME_PNG_LIBRARY || code == ME_FILE_READ) << "at " << at << " code " << code;
  }

}

TEST_F(PngFiles, TruncatedDataKeepsTheRowsBeforeTheCut) {
  // Noise, so the data spans many of libpng's reads.
  CRasterImage image;
  ASSERT_TRUE(image.Create(200, 200, PF_RGB24) == 0);
  // A fixed seed gives the same noise in each run. The product wraps at 32 bits, and the top byte
  // is used because the low bits of such a generator repeat quickly.
  uint32_t seed = 12345;
  for (int y = 0; y < 200; ++y) {
    BYTE* row = nullptr;
    ASSERT_TRUE(image.GetRow(&row, y) == 0);
    for (int i = 0; i < 600; ++i) {
      seed = seed * 1103515245u + 12345u;
      row[i] = static_cast<BYTE>(seed >> 24);
    }
  }
  const std::string good = Path("noise.png");
  ASSERT_EQ(CodeOf(SavePngFile(nullptr, good.c_str(), &image, false)), 0);
  const Bytes file = ReadAll(good);
  const std::string cut = Path("cut.png");
  // Noise hardly compresses, so half the file holds roughly the first 100 of the 200 rows.
  WriteAll(cut, Bytes(file.begin(), file.begin() + static_cast<ptrdiff_t>(file.size() / 2)));
  // A destination that held a picture of the same size: none of it may show through.
  CRasterImage partial;
  const CColorValue white(255, 255, 255, 255);
  // White is all 255, so an old row left in place would show up in the zero check on the last row.
  ASSERT_TRUE(partial.Create(200, 200, PF_RGB24, &white) == 0);
  const int code = CodeOf(LoadPngFile(nullptr, cut.c_str(), &partial));
  EXPECT_TRUE(code == ME_PNG_LIBRARY || code == ME_FILE_READ) << code;
  ASSERT_TRUE(partial.IsValid());
  // Fifty rows lie well before the cut, which leaves room for data that was read but not yet
  // decoded.
  for (int y = 0; y < 50; ++y) {
    BYTE* a = nullptr;
    BYTE* b = nullptr;
    ASSERT_TRUE(partial.GetRow(&a, y) == 0);
    ASSERT_TRUE(image.GetRow(&b, y) == 0);
    EXPECT_EQ(std::memcmp(a, b, 600), 0) << "row " << y;
  }
  BYTE* last = nullptr;
  ASSERT_TRUE(partial.GetRow(&last, 199) == 0);
  // The last row was never decoded and must be black. The OR of bytes from its start, middle and
  // end is 0 only if all three are.
  EXPECT_EQ(last[0] | last[300] | last[599], 0);
}

TEST_F(PngFiles, ImplausibleHeadersAreRefused) {
  struct Case {
    uint32_t width, height;
    int bitDepth, colorType;
  };
  // The fourth case would need 4 * 10^12 bytes of pixels, so it tests that a failed allocation
  // ends in a code.
  const Case cases[] = {
      {0, 5, 8, 2},             // no width
      {0x7FFFFFFFu, 1, 8, 6},   // wider than libpng allows
      {0x80000000u, 1, 8, 6},   // beyond 31 bits
      {1000000, 1000000, 8, 6}, // fits libpng's limits, not memory
      {5, 5, 3, 0},             // no such bit depth
      {5, 5, 8, 5},             // no such colour type
  };
  const std::string path = Path("header.png");
  for (const Case& c : cases) {
    // The CRC is valid, so a refusal cannot be put down to a damaged chunk. There is no image data
    // behind the header either.
    WriteAll(path, HeaderOnly(c.width, c.height, c.bitDepth, c.colorType));
    CRasterImage image;
    const int code = CodeOf(LoadPngFile(nullptr, path.c_str(), &image));
    // Different layers notice these headers, the library, the allocation or the stream, so each of
    // their codes is accepted.
    EXPECT_TRUE(code == ME_PNG_LIBRARY || code == ME_OUT_OF_MEMORY || code == ME_FILE_READ)
        << c.width << "x" << c.height << " code " << code;
  }
}

TEST_F(PngFiles, MissingFileAndLongName) {
  CRasterImage image;
  EXPECT_EQ(CodeOf(LoadPngFile(nullptr, Path("none.png").c_str(), &image)), ME_FILE_OPEN);
  const std::string longName(600, 'a');
  // The name has no file behind it either, yet the answer is not ME_FILE_OPEN: an overlong name is
  // treated as a bad argument.
  EXPECT_EQ(CodeOf(LoadPngFile(nullptr, longName.c_str(), &image)), ME_BAD_ARGUMENT);
}

}  // namespace
