// GIF reading: files from ImageMagick and hand-made ones give ImageMagick's first
// picture (opaque), interlaced rows land in their places, pictures outside the screen
// are passed over, and cut or damaged files give 304 or a partial picture, never a
// crash.
#include "imaging/core/GifReader.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/file_bytes.h"
#include "tests/support/shell_tools.h"
#include "tests/support/temp_folder.h"


namespace {

using Bytes = std::vector<uint8_t>;

// Tests that compare with ImageMagick ask this first, then skip or leave out the comparison when
// the tool is not there.
bool HaveConvert() { return gk::test::HaveTool("convert"); }

using gk::test::RunShell;

// The palette index of pixel (x, y) of an indexed image.
int IndexAt(CRasterImage& image, int x, int y) {
  BYTE* row = nullptr;
  EXPECT_TRUE(image.GetRow(&row, y) == 0);
  const int bits = image.GetBitsPerPixel();
  const int bit = x * bits;
  // Pixels are packed from the high bits down. With 4 bits, x = 2 starts at bit 8, so it is the
  // high half of byte 1 (shift 4), and x = 3 is the low half (shift 0). Only depths that divide 8
  // work, as an index may not cross a byte.
  const int index = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1 << bits) - 1);
  // Each row taken with GetRow is given back before the next one is asked for.
  image.ReleaseRow(y);
  return index;
}

// The picture as red, green, blue, alpha through its palette.
Bytes ToRgba(CRasterImage& image) {
  Bytes out;
  for (int y = 0; y < image.GetHeight(); ++y)
    for (int x = 0; x < image.GetWidth(); ++x) {
      const RGBQUAD& c = image.GetPalette()[IndexAt(image, x, y)];
      // Alpha is fixed at 255 because the reader's pictures are opaque; this gives the same
      // four-byte layout as Magick returns.
      out.insert(out.end(), {c.rgbRed, c.rgbGreen, c.rgbBlue, 255});
    }
  return out;
}

// --- a small GIF writer for hand-made files ------------------------------------------

// LZW data of `pixels` with fixed-width codes: a clear code goes out before the table
// would make the codes wider. Starts with the code size byte, ends with the terminator.
Bytes Lzw(const Bytes& pixels, int minCodeSize, bool leadingClear = true) {
  // Pixel values must be below this code, or they would be read as the clear or end code.
  // minCodeSize must be at least 2: with 1, chunk would be 0, and count would pass it after one
  // pixel and never match again.
  const int clear = 1 << minCodeSize;
  const int size = minCodeSize + 1;
  // For a code size of 4, codes are 5 bits and new table entries start at 18. After a clear, 14
  // pixels make a decoder add 13 entries, 18 to 30, so it never reaches 32, where codes would grow
  // to 6 bits.
  const int chunk = clear - 2;
  Bytes data;
  uint32_t acc = 0;
  int bits = 0;
  // Codes are packed from the low bits up, and fewer than 8 bits wait in acc between calls. With
  // 5-bit codes, 16 and then 1 make 16 + (1 << 5) = 48, so byte 0x30 goes out and two bits stay.
  auto put = [&](int code) {
    acc |= static_cast<uint32_t>(code) << bits;
    bits += size;
    while (bits >= 8) {
      data.push_back(static_cast<uint8_t>(acc));
      acc >>= 8;
      bits -= 8;
    }
  };
  if (leadingClear) put(clear);
  int count = 0;
  for (uint8_t p : pixels) {
    // The clear code goes out before the next pixel, still at the old width. No clear follows the
    // last pixel, even when it fills a chunk.
    if (count == chunk) {
      put(clear);
      count = 0;
    }
    put(p);
    ++count;
  }
  // The end code is the one after the clear code. It is written even for no pixels, so data is
  // never empty.
  put(clear + 1);
  // The bits left over go out as a last byte, filled up with zeros.
  if (bits > 0) data.push_back(static_cast<uint8_t>(acc));
  Bytes out = {static_cast<uint8_t>(minCodeSize)};
  // Data is cut into blocks of at most 255 bytes, each after its length byte, since a length has
  // one byte only.
  for (size_t at = 0; at < data.size(); at += 255) {
    const size_t n = std::min<size_t>(255, data.size() - at);
    out.push_back(static_cast<uint8_t>(n));
    out.insert(out.end(), data.begin() + static_cast<ptrdiff_t>(at), data.begin() + static_cast<ptrdiff_t>(at + n));
  }
  out.push_back(0);
  return out;
}

// The size field n stands for a table of 2 << n colours: 16 entries give 3 and 4 give 1. The entry
// count should be a power of two, or the header would promise more colours than are written.
int TableBits(size_t entries) {
  int bits = 0;
  while ((2u << bits) < entries) ++bits;
  return bits;
}

// GIF words are stored low byte first.
void PutWord(Bytes* out, int v) { out->insert(out->end(), {uint8_t(v), uint8_t(v >> 8)}); }

struct Frame {
  int left = 0, top = 0, width = 0, height = 0;
  Bytes rgbTable;  // local colour table (red, green, blue triples), empty for none
  bool interlaced = false;
  Bytes data;      // Lzw(...) output
};

// Nothing is checked against the screen or the tables, so tests can build broken files with it.
// With Table16 the fixed part takes 13 bytes and the table 48, so without extra blocks the first
// picture starts at offset 61.
Bytes Gif(int screenWidth, int screenHeight, const Bytes& rgbTable, const std::vector<Frame>& frames,
          const Bytes& blocksBefore = {}) {
  Bytes out = {'G', 'I', 'F', '8', '9', 'a'};
  PutWord(&out, screenWidth);
  PutWord(&out, screenHeight);
  // Bit 0x80 says that a global table follows; without a table the byte is 0 and the reader
  // depends on local ones.
  out.push_back(static_cast<uint8_t>(rgbTable.empty() ? 0 : 0x80 | TableBits(rgbTable.size() / 3)));
  out.insert(out.end(), {0, 0});
  out.insert(out.end(), rgbTable.begin(), rgbTable.end());
  out.insert(out.end(), blocksBefore.begin(), blocksBefore.end());
  for (const Frame& f : frames) {
    out.push_back(0x2C);
    PutWord(&out, f.left);
    PutWord(&out, f.top);
    PutWord(&out, f.width);
    PutWord(&out, f.height);
    // Bit 0x40 only declares the interlaced order. The rows in data are not rearranged here, so
    // the caller must supply them in that order.
    uint8_t packed = f.interlaced ? 0x40 : 0;
    if (!f.rgbTable.empty()) packed |= static_cast<uint8_t>(0x80 | TableBits(f.rgbTable.size() / 3));
    out.push_back(packed);
    out.insert(out.end(), f.rgbTable.begin(), f.rgbTable.end());
    out.insert(out.end(), f.data.begin(), f.data.end());
  }
  out.push_back(0x3B);
  return out;
}

// 16 distinct colours.
Bytes Table16() {
  Bytes t;
  // Red rises by 16 for each entry, which makes the colours distinct, and no component leaves the
  // byte range (the last entry is 240, 120, 78).
  for (int i = 0; i < 16; ++i) t.insert(t.end(), {uint8_t(i * 16), uint8_t(255 - i * 9), uint8_t(i * 5 + 3)});
  return t;
}

Bytes Pattern(int width, int height, int colours) {
  Bytes p;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) p.push_back(static_cast<uint8_t>((x * 3 + y * 5) % colours));
  return p;
}

// colours may not exceed 1 << minCodeSize. It may be smaller: 16 colours with a size of 8 give
// 9-bit codes that are wider than needed.
Frame PlainFrame(int left, int top, int width, int height, int colours, int minCodeSize) {
  Frame f;
  f.left = left;
  f.top = top;
  f.width = width;
  f.height = height;
  f.data = Lzw(Pattern(width, height, colours), minCodeSize);
  return f;
}

int CodeOf(const CErrorResult& result) { return result.GetCode(); }

class GifFiles : public gk::test::TempFolderTest {
 protected:
  GifFiles() : TempFolderTest("gk-gif") {}
  // Writes the bytes to `name` in the folder; its path.
  std::string Put(const std::string& name, const Bytes& bytes) const {
    // Putting the same name again writes to the same path, which the loops over many variants rely
    // on.
    const std::string path = Path(name);
    gk::test::WriteAll(path, bytes);
    return path;
  }
  // ImageMagick's reading of picture `frame` as opaque RGBA (transparent pixels keep
  // whatever colour ImageMagick reports; callers compare them separately).
  Bytes Magick(const std::string& path, int frame) {
    Bytes out;
    // The number in brackets picks one picture of the file, and the output is four raw bytes per
    // pixel with no header. The path stands in single quotes, so it must not contain one.
    EXPECT_TRUE(RunShell("convert '" + path + "[" + std::to_string(frame) + "]' -depth 8 rgba:-", &out));
    return out;
  }
  int Load(const std::string& path, CRasterImage* image) { return CodeOf(LoadGifFile(nullptr, path.c_str(), image)); }
};

constexpr const char* kFew =
    "-size 13x9 xc:navy -fill orange -draw 'rectangle 2,2 6,5' -fill teal -draw 'rectangle 8,1 11,7' "
    "-fill red -draw 'point 0,8'";

TEST_F(GifFiles, ImageMagickFilesGiveItsFirstPicture) {
  if (!HaveConvert()) GTEST_SKIP() << "ImageMagick is not installed";
  struct Case {
    const char* name;
    std::string arguments;
    int format;
    bool transparent;
  };
  const std::string few = kFew;
  // The expected formats follow the number of colours: two fit 1 bit, four are held in 4 bits, and
  // 32 or more need 8.
  const Case cases[] = {
      {"two", "-size 13x9 xc:navy -fill orange -draw 'rectangle 2,2 6,5'", PF_INDEX1, false},
      {"four", few, PF_INDEX4, false},
      {"thirtytwo", "-seed 7 -size 40x9 plasma: -colors 32", PF_INDEX8, false},
      {"interlaced", "-seed 7 -size 40x10 plasma: -colors 200 -interlace GIF", PF_INDEX8, false},
      {"transparent", few + " -transparent orange", PF_INDEX4, true},
      {"animated", "-delay 10 -loop 3 -size 13x9 xc:red \\( -size 13x9 xc:blue -fill yellow -draw 'point 3,3' \\)",
       PF_INDEX1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Path(std::string(c.name) + ".gif");
    ASSERT_TRUE(RunShell("convert " + c.arguments + " '" + path + "' 2>/dev/null"));
    CRasterImage image;
    ASSERT_EQ(Load(path, &image), 0);
    EXPECT_EQ(image.GetPixelFormat().GetId(), c.format);
    const Bytes ours = ToRgba(image);
    Bytes theirs = Magick(path, 0);
    ASSERT_EQ(ours.size(), theirs.size());
    if (c.transparent) {
      // The transparent index shows the colour the file's table gives it, opaque.
      const Bytes file = gk::test::ReadAll(path);
      const Bytes control = {0x21, 0xF9, 0x04};
      // Finds the graphic control extension by its first three bytes. From there, byte 3 holds the
      // flags, with bit 0 for transparency, and byte 6 the transparent index.
      const auto gce = std::search(file.begin(), file.end(), control.begin(), control.end());
      ASSERT_NE(gce, file.end());
      ASSERT_EQ(gce[3] & 1, 1);
      // The global table starts after the 13 header bytes with three bytes per colour, so index 2
      // would be at offset 19.
      const size_t entry = 13 + 3 * static_cast<size_t>(gce[6]);
      const Bytes shown = {file[entry], file[entry + 1], file[entry + 2], 255};
      int transparent = 0;
      for (size_t i = 0; i < theirs.size(); i += 4) {
        if (theirs[i + 3] != 0) continue;
        ++transparent;
        EXPECT_EQ((Bytes(ours.begin() + static_cast<ptrdiff_t>(i), ours.begin() + static_cast<ptrdiff_t>(i + 4))),
                  shown);
        // Once checked, the reader's pixel replaces the transparent one, so the full comparison
        // below tests the remaining pixels.
        std::copy(ours.begin() + static_cast<ptrdiff_t>(i), ours.begin() + static_cast<ptrdiff_t>(i + 4),
                  theirs.begin() + static_cast<ptrdiff_t>(i));
      }
      // The orange rectangle from (2, 2) to (6, 5) includes both corners: 5 by 4 pixels. The count
      // also guards against a file in which nothing was transparent.
      EXPECT_EQ(transparent, 20);
    }
    EXPECT_EQ(ours, theirs);
  }
}

TEST_F(GifFiles, HandMadeFilesMatchImageMagick) {
  const bool convert = HaveConvert();
  const Bytes global = Table16();
  Bytes local;
  // These colours differ from the first four of the global table, so using the wrong table would
  // show in the comparison.
  for (int i = 0; i < 4; ++i) local.insert(local.end(), {uint8_t(200 - i * 50), uint8_t(i * 60), 77});
  Frame localFrame = PlainFrame(0, 0, 11, 7, 4, 2);
  localFrame.rgbTable = local;
  Frame noClear = PlainFrame(0, 0, 11, 7, 16, 4);
  // Same pixels, but the data starts directly with a pixel code, so the decoder must begin with
  // its table already set up.
  noClear.data = Lzw(Pattern(11, 7, 16), 4, false);
  struct Case {
    const char* name;
    Bytes file;
    // This is 1 where the first picture leaves the screen (4 + 9 is more than 11): the reader
    // passes it over and must give the second one.
    int magickFrame;  // the picture ImageMagick must show the same
    int format;
  };
  const Case cases[] = {
      {"local table", Gif(11, 7, global, {localFrame}), 0, PF_INDEX4},
      {"no global table", Gif(11, 7, {}, {localFrame}), 0, PF_INDEX4},
      {"no leading clear code", Gif(11, 7, global, {noClear}), 0, PF_INDEX4},
      {"wide codes", Gif(11, 7, global, {PlainFrame(0, 0, 11, 7, 16, 8)}), 0, PF_INDEX4},
      {"later frame partly off the screen",
       Gif(11, 7, global, {PlainFrame(0, 0, 11, 7, 16, 4), PlainFrame(6, 3, 9, 9, 16, 4)}), 0, PF_INDEX4},
      {"first frame partly off the screen",
       Gif(11, 7, global, {PlainFrame(4, 2, 9, 9, 16, 4), PlainFrame(2, 1, 5, 4, 16, 4)}), 1, PF_INDEX4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Put("made.gif", c.file);
    CRasterImage image;
    ASSERT_EQ(Load(path, &image), 0);
    EXPECT_EQ(image.GetPixelFormat().GetId(), c.format);
    // Without ImageMagick the test still checks that each file loads and has the right format.
    if (convert) {
      EXPECT_EQ(ToRgba(image), Magick(path, c.magickFrame));
    }
  }
}

TEST_F(GifFiles, InterlacedRowsLandInTheirPlaces) {
  // Rows are stored 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9; each holds its number.
  const int order[] = {0, 8, 4, 2, 6, 1, 3, 5, 7, 9};
  Bytes pixels;
  for (int row : order)
    for (int x = 0; x < 5; ++x) pixels.push_back(static_cast<uint8_t>(row));
  // Rows past the picture are dropped, in both layouts.
  for (int x = 0; x < 15; ++x) pixels.push_back(15);
  for (bool interlaced : {true, false}) {
    Frame f;
    f.width = 5;
    f.height = 10;
    f.interlaced = interlaced;
    f.data = Lzw(pixels, 4);
    const std::string path = Put("interlaced.gif", Gif(5, 10, Table16(), {f}));
    CRasterImage image;
    ASSERT_EQ(Load(path, &image), 0);
    // The same data serves both layouts. Read as interlaced, row y holds y; read plainly, it holds
    // the number stored in that place, so row 1 shows 8.
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 5; ++x)
        EXPECT_EQ(IndexAt(image, x, y), interlaced ? y : order[y]) << interlaced << " " << x << "," << y;
  }
}

TEST_F(GifFiles, RefusedFilesGive304) {
  const Bytes table = Table16();
  // An application block announcing 10 bytes instead of 11. The loop data and the terminator after
  // it are well formed, so the length is the only thing wrong.
  Bytes shortApplication = {0x21, 0xFF, 10};
  shortApplication.insert(shortApplication.end(), 10, 'N');
  shortApplication.insert(shortApplication.end(), {3, 1, 0, 0, 0});
  Bytes noSignature = Gif(4, 4, table, {PlainFrame(0, 0, 4, 4, 16, 4)});
  // The version becomes 79a, while the rest of the file is one that would load.
  noSignature[3] = '7';
  struct Case {
    const char* name;
    Bytes file;
  };
  // Pictures that leave the screen are refused here because no later one can take their place: at
  // left 1, a width of 4 reaches column 5 of a 4 wide screen.
  const Case cases[] = {
      {"empty", {}},
      {"header only", {'G', 'I', 'F', '8', '9', 'a', 4, 0, 4, 0}},
      {"no signature", noSignature},
      {"no picture", Gif(4, 4, table, {})},
      {"larger than the screen", Gif(4, 4, table, {PlainFrame(0, 0, 5, 4, 16, 4)})},
      {"beyond the screen", Gif(4, 4, table, {PlainFrame(1, 0, 4, 4, 16, 4)})},
      {"empty picture", Gif(4, 4, table, {PlainFrame(0, 0, 0, 4, 16, 4)})},
      {"application block of 10", Gif(4, 4, table, {PlainFrame(0, 0, 4, 4, 16, 4)}, shortApplication)},
      {"cut in an extension", Bytes{'G', 'I', 'F', '8', '9', 'a', 4, 0, 4, 0, 0, 0, 0, 0x21, 0xF9, 4, 1}},
  };
  for (const Case& c : cases) {
    CRasterImage image;
    EXPECT_EQ(Load(Put("refused.gif", c.file), &image), ME_GIF_DECODE) << c.name;
  }
}

TEST_F(GifFiles, BadCodeSizeLeavesIndexZero) {
  for (int size : {0, 1, 10, 12, 255}) {
    Frame f = PlainFrame(0, 0, 6, 3, 16, 4);
    // The first byte of Lzw's output is the code size. The codes after it stay valid for a size of
    // 4, so the load must succeed while no pixel is decoded from them.
    f.data[0] = static_cast<uint8_t>(size);
    CRasterImage image;
    ASSERT_EQ(Load(Put("codesize.gif", Gif(6, 3, Table16(), {f})), &image), 0) << size;
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 6; ++x) EXPECT_EQ(IndexAt(image, x, y), 0) << size;
  }
}

TEST_F(GifFiles, ExtensionsAreReadButNotApplied) {
  // Flags 0x09 are bit 0 for transparency and the value 2 in bits 2 to 4 for disposal. The delay
  // is 10, low byte first, then comes the index.
  Bytes blocks = {0x21, 0xF9, 4, 0x09, 10, 0, 3, 0};  // disposal 2, transparent index 3
  // The comment has two blocks, "hello" and "xy"; GetComment is expected to give the first alone.
  blocks.insert(blocks.end(), {0x21, 0xFE, 5, 'h', 'e', 'l', 'l', 'o', 2, 'x', 'y', 0});
  // The loop block holds 1 and then the count as a word: 7, 0 is 7.
  blocks.insert(blocks.end(), {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 7, 0, 0});
  blocks.insert(blocks.end(), {0x21, 0x01, 3, 1, 2, 3, 0});  // plain text: skipped
  const Bytes file = Gif(6, 3, Table16(), {PlainFrame(0, 0, 6, 3, 16, 4)}, blocks);
  CMemoryImageStream stream(IMAGE_STREAM_READWRITE);
  stream.Write(file.data(), static_cast<DWORD>(file.size()));
  // Closing a memory stream keeps its bytes, so they are there for the decoder.
  stream.Close();
  CGifDecoder decoder;
  CRasterImage image;
  ASSERT_TRUE(decoder.Decode(nullptr, &stream, &image));
  EXPECT_EQ(decoder.GetDisposal(), 2);
  // The control bytes are counted from the flags: flags, two delay bytes, then the transparent
  // index at 3.
  EXPECT_EQ(decoder.GetGraphicControl()[3], 3);
  EXPECT_STREQ(decoder.GetComment(), "hello");
  EXPECT_EQ(decoder.GetLoopCount(), 7);
  // Index 3 was declared transparent, yet the pixels must equal the pattern unchanged, including
  // those that hold 3.
  const Bytes pattern = Pattern(6, 3, 16);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(IndexAt(image, x, y), pattern[static_cast<size_t>(y) * 6 + x]);
}

TEST_F(GifFiles, CutAndDamagedFilesNeverCrash) {
  Frame interlaced = PlainFrame(0, 0, 13, 11, 16, 4);
  interlaced.interlaced = true;
  const Bytes files[] = {
      Gif(13, 11, Table16(), {interlaced}),
      Gif(13, 11, Table16(), {PlainFrame(0, 0, 13, 11, 16, 8)}),
  };
  for (const Bytes& file : files) {
    // The 13 header bytes and the 16 colour table of 48 bytes, so the picture descriptor starts at
    // 61.
    const size_t header = 13 + 48;
    // Tries each possible cut. The descriptor takes 10 bytes, so 70 bytes must still give the
    // decode error and 71 must load.
    for (size_t length = 0; length < file.size(); ++length) {
      CRasterImage image;
      const int code = Load(Put("cut.gif", Bytes(file.begin(), file.begin() + static_cast<ptrdiff_t>(length))), &image);
      // Once the picture's descriptor is in, the picture is there, however little of it.
      EXPECT_EQ(code, length >= header + 10 ? 0 : ME_GIF_DECODE) << length;
    }
    // A fixed seed makes the same damage on each run, so a failure can be repeated. The unsigned
    // arithmetic wraps by design, and the high byte is taken as it varies better than the low
    // ones.
    uint32_t seed = 99;
    // Damage starts after the header and table, so it falls on the descriptor, the picture data
    // and the trailer.
    for (size_t at = header; at < file.size(); ++at) {
      for (int round = 0; round < 4; ++round) {
        Bytes copy = file;
        seed = seed * 1103515245u + 12345u;
        copy[at] = static_cast<uint8_t>(seed >> 24);
        CRasterImage image;
        const int code = Load(Put("damaged.gif", copy), &image);
        // Damage may or may not be noticed, so success and the decode error are both accepted; any
        // other code fails.
        EXPECT_TRUE(code == 0 || code == ME_GIF_DECODE) << at;
      }
    }
  }
}

TEST_F(GifFiles, ShortDataIntoAReusedImageLeavesIndexZero) {
  // The picture loaded before must not show through where the data ends early.
  const Bytes full = Gif(6, 4, Table16(), {PlainFrame(0, 0, 6, 4, 16, 4)});
  Bytes cut = Gif(6, 4, Table16(), {PlainFrame(0, 0, 6, 4, 16, 4)});
  // Three bytes hold 24 bits, so four whole 5-bit codes: a clear and three pixels. The data
  // therefore ends inside row 0, although the block size promises more.
  cut.resize(13 + 48 + 10 + 1 + 1 + 3);  // the code size, a block size and three bytes
  CRasterImage image;
  ASSERT_EQ(Load(Put("full.gif", full), &image), 0);
  // Pixel (5, 3) is 14 in the full picture, so anything left over from it would be visible after
  // the second load.
  ASSERT_NE(IndexAt(image, 5, 3), 0);
  ASSERT_EQ(Load(Put("cut.gif", cut), &image), 0);
  // Row 0 is left out because the few decoded pixels belong there.
  for (int y = 1; y < 4; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(IndexAt(image, x, y), 0) << x << "," << y;
}

TEST_F(GifFiles, MissingFile) {
  CRasterImage image;
  // A file that cannot be opened has its own code, distinct from the one for damaged contents.
  EXPECT_EQ(Load(Path("none.gif"), &image), ME_FILE_OPEN);
}

}  // namespace
