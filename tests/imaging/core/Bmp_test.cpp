// BMP files: every header and pixel layout ImageMagick writes is read with the pixels
// ImageMagick itself sees; every file we write is read back by ImageMagick (and by us)
// with the pixels we stored; the run-length encoder's exact bytes; and the codes of
// damaged and truncated files, which must never read or write outside a block.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "imaging/core/BmpCodec.h"
#include "imaging/core/ImageStream.h"
#include "imaging/core/PackedDib.h"
#include "imaging/core/PixelFormat.h"
#include "imaging/core/ProgressTracker.h"
#include "imaging/core/RasterImage.h"
#include "platform/kernel/globalmem.h"
#include "tests/support/file_bytes.h"
#include "tests/support/shell_tools.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<BYTE>;

// Pixels as red, green, blue, alpha bytes, top row first.
struct Rgba {
  int width = 0;
  int height = 0;
  Bytes pixels;
};

bool HaveConvert() { return gk::test::HaveTool("convert"); }

// The command's standard output, whatever its exit status.
Bytes RunCapture(const std::string& command) {
  Bytes out;
  gk::test::RunShell(command, &out);
  return out;
}

// What ImageMagick reads from a file.
Rgba ConvertToRgba(const std::string& path, int width, int height) {
  Rgba r{width, height, RunCapture("convert '" + path + "' -depth 8 rgba:- 2>/dev/null")};
  return r;
}

using gk::test::ReadAll;
using gk::test::WriteAll;

uint32_t Le32(const Bytes& b, size_t at) {
  return b[at] | static_cast<uint32_t>(b[at + 1]) << 8 | static_cast<uint32_t>(b[at + 2]) << 16 |
         static_cast<uint32_t>(b[at + 3]) << 24;
}
uint32_t Le16(const Bytes& b, size_t at) { return b[at] | static_cast<uint32_t>(b[at + 1]) << 8; }

// The pixels of a packed DIB of the library (any bit count, 16 bits being index or
// grey with alpha through the table).
Rgba DibToRgba(const CMemoryBlock& block) {
  Rgba r;
  auto* base = static_cast<const BYTE*>(GlobalLock(block.GetHandle()));
  if (base == nullptr) return r;
  BITMAPINFOHEADER h{};
  std::memcpy(&h, base, sizeof h);
  const int bits = h.biBitCount;
  const int entries = h.biClrUsed != 0 ? static_cast<int>(h.biClrUsed) : DibTableEntries(bits);
  const BYTE* table = base + 40;
  const BYTE* rows = table + 4 * entries;
  const int64_t stride = DibRowBytes(h.biWidth, bits);
  r.width = h.biWidth;
  r.height = h.biHeight;
  for (int y = 0; y < r.height; ++y) {
    const BYTE* row = rows + (r.height - 1 - y) * stride;
    for (int x = 0; x < r.width; ++x) {
      BYTE bgra[4] = {0, 0, 0, 255};
      int index = -1;
      switch (bits) {
        case 1: index = (row[x / 8] >> (7 - x % 8)) & 1; break;
        case 4: index = (row[x / 2] >> (x % 2 != 0 ? 0 : 4)) & 15; break;
        case 8: index = row[x]; break;
        case 16: index = row[2 * x]; bgra[3] = row[2 * x + 1]; break;
        case 24: std::memcpy(bgra, row + 3 * x, 3); break;
        default: std::memcpy(bgra, row + 4 * x, 4); break;
      }
      if (index >= 0) std::memcpy(bgra, table + 4 * index, 3);
      r.pixels.insert(r.pixels.end(), {bgra[2], bgra[1], bgra[0], bgra[3]});
    }
  }
  GlobalUnlock(block.GetHandle());
  return r;
}

Rgba ImageToRgba(const CRasterImage& image) { return DibToRgba(image.GetMemoryBlock()); }

// Largest difference of any channel; 256 when the sizes differ. Alpha is skipped
// unless asked for.
int MaxDifference(const Rgba& a, const Rgba& b, bool withAlpha) {
  if (a.width != b.width || a.height != b.height || a.pixels.size() != b.pixels.size()) return 256;
  int worst = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) {
    if (!withAlpha && i % 4 == 3) continue;
    worst = std::max(worst, std::abs(a.pixels[i] - b.pixels[i]));
  }
  return worst;
}

// Reads `bytes` through a memory stream.
CErrorResult ReadBytes(const Bytes& bytes, CMemoryBlock* block) {
  CMemoryImageStream stream(IMAGE_STREAM_WRITE);
  if (!bytes.empty()) stream.Write(bytes.data(), static_cast<DWORD>(bytes.size()));
  stream.Close();
  return ReadBmp(nullptr, &stream, block);
}

// A file with a 40-byte header, `table` (4 bytes an entry) and `data`.
struct FileSpec {
  int32_t width = 4;
  int32_t height = 2;
  int bits = 8;
  uint32_t compression = 0;
  uint32_t headerSize = 40;
  uint32_t colorsUsed = 0;
  uint16_t planes = 1;
  Bytes afterHeader;  // masks or extra header bytes
  Bytes table;
  Bytes data;
  int64_t dataOffsetDelta = 0;
};

void Put16(Bytes* b, uint32_t v) { b->insert(b->end(), {static_cast<BYTE>(v), static_cast<BYTE>(v >> 8)}); }
void Put32(Bytes* b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

Bytes MakeFile(const FileSpec& s) {
  Bytes header;
  Put32(&header, s.headerSize);
  if (s.headerSize == 12) {
    Put16(&header, static_cast<uint32_t>(s.width));
    Put16(&header, static_cast<uint32_t>(s.height));
    Put16(&header, s.planes);
    Put16(&header, static_cast<uint32_t>(s.bits));
  } else {
    Put32(&header, static_cast<uint32_t>(s.width));
    Put32(&header, static_cast<uint32_t>(s.height));
    Put16(&header, s.planes);
    Put16(&header, static_cast<uint32_t>(s.bits));
    Put32(&header, s.compression);
    Put32(&header, static_cast<uint32_t>(s.data.size()));
    Put32(&header, 2835);
    Put32(&header, 2835);
    Put32(&header, s.colorsUsed);
    Put32(&header, 0);
  }
  header.insert(header.end(), s.afterHeader.begin(), s.afterHeader.end());
  Bytes file = {'B', 'M'};
  const int64_t offset = 14 + static_cast<int64_t>(header.size() + s.table.size()) + s.dataOffsetDelta;
  Put32(&file, static_cast<uint32_t>(offset + static_cast<int64_t>(s.data.size())));
  Put32(&file, 0);
  Put32(&file, static_cast<uint32_t>(offset));
  file.insert(file.end(), header.begin(), header.end());
  file.insert(file.end(), s.table.begin(), s.table.end());
  file.insert(file.end(), s.data.begin(), s.data.end());
  return file;
}

// A grey table of `n` four-byte entries, entry i = (i, i, i, 0) scaled to 0..255.
Bytes GreyTable(int n, int scale = 1) {
  Bytes t;
  for (int i = 0; i < n; ++i) {
    const BYTE v = static_cast<BYTE>(i * scale);
    t.insert(t.end(), {v, v, v, 0});
  }
  return t;
}

class BmpFiles : public gk::test::TempFolderTest {
 protected:
  BmpFiles() : TempFolderTest("gk-bmp") {}
};

constexpr int kWidth = 23;
constexpr int kHeight = 9;

// A colour picture with many colours (and one with alpha) for ImageMagick to turn
// into every BMP variant.
void WriteSources(const std::string& ppm, const std::string& pam) {
  Bytes rgb, rgba;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const BYTE r = static_cast<BYTE>(x * 11), g = static_cast<BYTE>(y * 29), b = static_cast<BYTE>(x * y * 7);
      rgb.insert(rgb.end(), {r, g, b});
      rgba.insert(rgba.end(), {r, g, b, static_cast<BYTE>(x * y * 13)});
    }
  }
  std::string head = "P6 " + std::to_string(kWidth) + " " + std::to_string(kHeight) + " 255\n";
  Bytes file(head.begin(), head.end());
  file.insert(file.end(), rgb.begin(), rgb.end());
  WriteAll(ppm, file);
  head = "P7\nWIDTH " + std::to_string(kWidth) + "\nHEIGHT " + std::to_string(kHeight) +
         "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  file.assign(head.begin(), head.end());
  file.insert(file.end(), rgba.begin(), rgba.end());
  WriteAll(pam, file);
}

struct MagickCase {
  const char* name;
  const char* options;  // convert options, source chosen by `alpha`
  bool alpha;
  uint32_t headerSize;
  int bits;
  uint32_t compression;
  int tolerance;
};

// ImageMagick cannot write RLE4; files with it are our own writer's (below).
const MagickCase kMagickCases[] = {
    {"bmp3-1", "-monochrome -compress None BMP3:", false, 40, 1, 0, 0},
    {"bmp3-4", "+dither -colors 12 -compress None BMP3:", false, 40, 4, 0, 0},
    {"bmp3-8", "+dither -colors 200 -compress None BMP3:", false, 40, 8, 0, 0},
    {"bmp3-rle8", "+dither -colors 200 -compress RLE BMP3:", false, 40, 8, 1, 0},
    {"bmp3-24", "-type TrueColor BMP3:", false, 40, 24, 0, 0},
    {"bmp3-32-alpha", "-define bmp3:alpha=true BMP3:", true, 40, 32, 0, 0},
    {"bmp5-32-alpha", "BMP:", true, 124, 32, 3, 0},
    {"bmp5-555", "-define bmp:subtype=RGB555 BMP:", false, 124, 16, 3, 2},
    {"bmp5-565", "-define bmp:subtype=RGB565 BMP:", false, 124, 16, 3, 2},
    {"bmp2-4", "+dither -colors 12 BMP2:", false, 12, 4, 0, 0},
    {"bmp2-8", "+dither -colors 200 BMP2:", false, 12, 8, 0, 0},
    {"bmp2-24", "-type TrueColor BMP2:", false, 12, 24, 0, 0},
};

TEST_F(BmpFiles, ReadsEveryVariantImageMagickWritesWithItsPixels) {
  if (!HaveConvert()) GTEST_SKIP() << "ImageMagick convert is not installed";
  const std::string ppm = Path("source.ppm"), pam = Path("source.pam");
  WriteSources(ppm, pam);
  for (const MagickCase& c : kMagickCases) {
    SCOPED_TRACE(c.name);
    const std::string file = Path(std::string(c.name) + ".bmp");
    const std::string command = "convert '" + (c.alpha ? pam : ppm) + "' " + c.options + "'" + file + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    // The fixture really is the variant it stands for.
    const Bytes bytes = ReadAll(file);
    ASSERT_GE(bytes.size(), 34u);
    ASSERT_EQ(Le32(bytes, 14), c.headerSize);
    ASSERT_EQ(Le16(bytes, c.headerSize == 12 ? 24 : 28), static_cast<uint32_t>(c.bits));
    if (c.headerSize != 12) {
      ASSERT_EQ(Le32(bytes, 30), c.compression);
    }

    CRasterImage image;
    ASSERT_EQ(LoadBmpFile(nullptr, file.c_str(), &image), 0);
    const Rgba ours = ImageToRgba(image);
    const Rgba theirs = ConvertToRgba(file, kWidth, kHeight);
    EXPECT_LE(MaxDifference(ours, theirs, c.alpha), c.tolerance);
  }
}

struct WriteCase {
  int format;
  int compression;
  int headerType;
  uint32_t fileBits;  // what the file must declare
  uint32_t fileCompression;
};

const WriteCase kWriteCases[] = {
    {PF_INDEX1, 0, 0, 1, 0},       {PF_INDEX1, 0, 1, 1, 0},        {PF_INDEX4, 0, 0, 4, 0},
    {PF_INDEX4, 1, 0, 4, BI_RLE4}, {PF_INDEX4, 0, 1, 4, 0},        {PF_INDEX8, 0, 0, 8, 0},
    {PF_INDEX8, 2, 0, 8, BI_RLE8}, {PF_INDEX8, 0, 1, 8, 0},        {PF_INDEX8, 1, 1, 8, 0},
    {PF_GREY8, 1, 0, 8, BI_RLE8},  {PF_RGB24, 0, 0, 24, 0},        {PF_RGB24, 0, 1, 24, 0},
    {PF_ARGB32, 0, 0, 32, 0},      {PF_GREY_ALPHA, 0, 0, 32, 0},  {PF_INDEX_ALPHA, 0, 0, 32, 0},
    {PF_GREY_ALPHA, 0, 1, 32, 0},
};

// A picture of `format` with runs and single pixels in every row (odd width, so
// rows are padded and 4-bit rows end in half a byte).
void MakePicture(int format, CRasterImage* image) {
  const int bits = GetFormatBitsPerPixel(format);
  const bool grey = format == PF_GREY8 || format == PF_GREY_ALPHA;
  const int colours = bits == 1 ? 2 : bits == 4 ? 16 : 256;
  std::vector<RGBQUAD> palette(256);
  for (int i = 0; i < 256; ++i)
    palette[i] = {static_cast<BYTE>(i * 37), static_cast<BYTE>(i * 91 + 5), static_cast<BYTE>(255 - i), 0};
  CMemoryBlock block;
  ASSERT_EQ(CreatePackedDib(&block, kWidth, kHeight, bits, grey, nullptr, grey ? nullptr : palette.data(),
                            bits <= 16 && !grey ? colours : 0),
            0);
  auto* base = static_cast<BYTE*>(GlobalLock(block.GetHandle()));
  BYTE* rows = base + 40 + 4 * DibTableEntries(bits);
  const int64_t stride = DibRowBytes(kWidth, bits);
  for (int y = 0; y < kHeight; ++y) {
    BYTE* row = rows + y * stride;
    for (int x = 0; x < kWidth; ++x) {
      const int v = (x < 5 + y ? y * 3 : x * 7 + y) % colours;
      const BYTE alpha = static_cast<BYTE>(x * 11 + y * 17 + 1);
      switch (bits) {
        case 1: row[x / 8] |= static_cast<BYTE>(v << (7 - x % 8)); break;
        case 4: row[x / 2] |= static_cast<BYTE>(x % 2 != 0 ? v : v << 4); break;
        case 8: row[x] = static_cast<BYTE>(v); break;
        case 16: row[2 * x] = static_cast<BYTE>(v); row[2 * x + 1] = alpha; break;
        case 24: row[3 * x] = static_cast<BYTE>(v); row[3 * x + 1] = static_cast<BYTE>(x * 9); row[3 * x + 2] = static_cast<BYTE>(y * 25); break;
        default:
          row[4 * x] = static_cast<BYTE>(v); row[4 * x + 1] = static_cast<BYTE>(x * 9);
          row[4 * x + 2] = static_cast<BYTE>(y * 25); row[4 * x + 3] = alpha;
          break;
      }
    }
  }
  GlobalUnlock(block.GetHandle());
  ASSERT_EQ(image->AttachGlobalDib(block, kWholeDibRect, 0, 0, format), 0);
}

TEST_F(BmpFiles, WrittenFilesReadBackWithTheStoredPixels) {
  const bool magick = HaveConvert();
  for (const WriteCase& c : kWriteCases) {
    SCOPED_TRACE("format " + std::to_string(c.format) + " compression " + std::to_string(c.compression) +
                 " header " + std::to_string(c.headerType));
    CRasterImage image;
    MakePicture(c.format, &image);
    const Rgba stored = ImageToRgba(image);
    const std::string file = Path("written.bmp");
    ASSERT_EQ(SaveBmpFile(nullptr, file.c_str(), image, c.compression, c.headerType), 0);

    const Bytes bytes = ReadAll(file);
    ASSERT_GE(bytes.size(), 26u);
    EXPECT_EQ(Le32(bytes, 2), bytes.size());
    const bool os2 = c.headerType == 1;
    EXPECT_EQ(Le32(bytes, 14), os2 ? 12u : 40u);
    EXPECT_EQ(Le16(bytes, os2 ? 24 : 28), c.fileBits);
    if (!os2) {
      EXPECT_EQ(Le32(bytes, 30), c.fileCompression);
    }

    CRasterImage back;
    ASSERT_EQ(LoadBmpFile(nullptr, file.c_str(), &back), 0);
    EXPECT_EQ(MaxDifference(ImageToRgba(back), stored, true), 0);
    if (magick) {
      // ImageMagick takes no alpha from a 40-byte header, which has no alpha mask.
      EXPECT_EQ(MaxDifference(ConvertToRgba(file, kWidth, kHeight), stored, false), 0);
    }
  }
}

struct RleCase {
  const char* name;
  int bits;
  int width;
  Bytes row;       // the row's bytes
  Bytes expected;  // its encoding, end of bitmap included
};

TEST(BmpRle, EncoderWritesTheExpectedBytes) {
  auto repeat = [](int n, BYTE v) { return Bytes(static_cast<size_t>(n), v); };
  const RleCase cases[] = {
      {"run then literal", 8, 8, {5, 5, 5, 5, 5, 7, 8, 9}, {0x05, 0x05, 0x00, 0x03, 0x07, 0x08, 0x09, 0x00, 0, 1}},
      {"short run in a literal", 8, 3, {5, 5, 7}, {0x00, 0x03, 0x05, 0x05, 0x07, 0x00, 0, 1}},
      {"two singles", 8, 2, {5, 7}, {0x01, 0x05, 0x01, 0x07, 0, 1}},
      {"long run", 8, 300, repeat(300, 4), {0xFE, 0x04, 0x2E, 0x04, 0, 1}},
      {"long run with a short rest", 8, 256, repeat(256, 4), {0xFE, 0x04, 0x01, 0x04, 0x01, 0x04, 0, 1}},
      {"4-bit short run", 4, 6, {0x12, 0x12, 0x12}, {0x00, 0x06, 0x12, 0x12, 0x12, 0x00, 0, 1}},
      {"4-bit run", 4, 8, {0x12, 0x12, 0x12, 0x12}, {0x08, 0x12, 0, 1}},
      {"4-bit odd width", 4, 3, {0x12, 0x30}, {0x00, 0x03, 0x12, 0x30, 0, 1}},
      {"4-bit run to an odd end", 4, 9, repeat(5, 0x11), {0x09, 0x11, 0, 1}},
      {"literal split at 254", 8, 260, [] { Bytes b; for (int i = 0; i < 260; ++i) b.push_back(static_cast<BYTE>(i % 2)); return b; }(),
       [] {
         Bytes e = {0x00, 0xFE};
         for (int i = 0; i < 254; ++i) e.push_back(static_cast<BYTE>(i % 2));
         e.insert(e.end(), {0x00, 0x06, 0, 1, 0, 1, 0, 1, 0, 1});
         return e;
       }()},
  };
  for (const RleCase& c : cases) {
    SCOPED_TRACE(c.name);
    CMemoryBlock source;
    ASSERT_EQ(CreatePackedDib(&source, c.width, 1, c.bits, false), 0);
    auto* base = static_cast<BYTE*>(GlobalLock(source.GetHandle()));
    std::memcpy(base + 40 + 4 * DibTableEntries(c.bits), c.row.data(), c.row.size());
    GlobalUnlock(source.GetHandle());

    CMemoryBlock out;
    ASSERT_EQ(CompressDibRle(nullptr, source, &out), 0);
    base = static_cast<BYTE*>(GlobalLock(out.GetHandle()));
    BITMAPINFOHEADER h{};
    std::memcpy(&h, base, sizeof h);
    const size_t offset = 40 + 4 * static_cast<size_t>(DibTableEntries(c.bits));
    EXPECT_EQ(GlobalSize(out.GetHandle()), offset + c.expected.size());
    EXPECT_EQ(h.biSizeImage, c.expected.size());
    EXPECT_EQ(h.biCompression, c.bits == 8 ? BI_RLE8 : BI_RLE4);
    EXPECT_EQ(Bytes(base + offset, base + offset + h.biSizeImage), c.expected);
    GlobalUnlock(out.GetHandle());
  }
}

TEST(BmpRle, RowsEndWithALineEndAndTheLastWithTheBitmapEnd) {
  CMemoryBlock source;
  ASSERT_EQ(CreatePackedDib(&source, 2, 2, 8, false), 0);
  auto* base = static_cast<BYTE*>(GlobalLock(source.GetHandle()));
  BYTE* rows = base + 40 + 1024;
  rows[0] = 5, rows[1] = 7, rows[4] = 9, rows[5] = 9;
  GlobalUnlock(source.GetHandle());
  CMemoryBlock out;
  ASSERT_EQ(CompressDibRle(nullptr, source, &out), 0);
  base = static_cast<BYTE*>(GlobalLock(out.GetHandle()));
  EXPECT_EQ(Bytes(base + 40 + 1024, base + GlobalSize(out.GetHandle())),
            (Bytes{0x01, 0x05, 0x01, 0x07, 0, 0, 0x01, 0x09, 0x01, 0x09, 0, 1}));
  GlobalUnlock(out.GetHandle());
  // Only 4- and 8-bit uncompressed DIBs can be encoded.
  CMemoryBlock rgb;
  ASSERT_EQ(CreatePackedDib(&rgb, 2, 2, 24, false), 0);
  EXPECT_EQ(CompressDibRle(nullptr, rgb, &out), ME_BAD_ARGUMENT);
  EXPECT_TRUE(out.IsEmpty());
  EXPECT_EQ(CompressDibRle(nullptr, CMemoryBlock(), &out), ME_BAD_ARGUMENT);
}

// A valid 4 x 2 8-bit file that the damage cases below change one field of.
FileSpec Base8() {
  FileSpec s;
  s.table = GreyTable(256);
  s.data = {1, 2, 3, 4, 5, 6, 7, 8};
  return s;
}

struct DamageCase {
  const char* name;
  Bytes file;
  int code;
};

TEST(BmpReader, DamagedHeadersAndTruncatedFilesGiveTheirCodes) {
  auto with = [](auto change) {
    FileSpec s = Base8();
    change(s);
    return MakeFile(s);
  };
  Bytes badSignature = MakeFile(Base8());
  badSignature[1] = 'A';
  const Bytes whole = MakeFile(Base8());
  const DamageCase cases[] = {
      {"signature", badSignature, ME_BMP_FORMAT},
      {"header size", with([](FileSpec& s) { s.headerSize = 52; }), ME_BMP_FORMAT},
      {"zero width", with([](FileSpec& s) { s.width = 0; }), ME_BMP_FORMAT},
      {"width too large", with([](FileSpec& s) { s.width = 32768; }), ME_BMP_FORMAT},
      {"negative width", with([](FileSpec& s) { s.width = -4; }), ME_BMP_FORMAT},
      {"top-down", with([](FileSpec& s) { s.height = -2; }), ME_BMP_FORMAT},
      {"planes", with([](FileSpec& s) { s.planes = 2; }), ME_BMP_FORMAT},
      {"bit count", with([](FileSpec& s) { s.bits = 7; }), ME_BMP_FORMAT},
      {"bit fields on 8 bits", with([](FileSpec& s) { s.compression = BI_BITFIELDS; }), ME_BMP_FORMAT},
      {"RLE4 on 8 bits", with([](FileSpec& s) { s.compression = BI_RLE4; }), ME_BMP_FORMAT},
      {"JPEG inside", with([](FileSpec& s) { s.compression = 4; }), ME_BMP_FORMAT},
      {"PNG inside", with([](FileSpec& s) { s.compression = 5; }), ME_BMP_FORMAT},
      {"unknown compression", with([](FileSpec& s) { s.compression = 77; }), ME_BMP_FORMAT},
      {"data offset past the end", with([](FileSpec& s) { s.dataOffsetDelta = 100; }), ME_BMP_FORMAT},
      {"rows no block can hold", with([](FileSpec& s) { s.width = 32767, s.height = 32767, s.bits = 32, s.table.clear(); }),
       ME_BMP_FORMAT},
      {"empty file", Bytes(), ME_FILE_READ},
      {"ends in the file header", Bytes(whole.begin(), whole.begin() + 10), ME_FILE_READ},
      {"ends in the info header", Bytes(whole.begin(), whole.begin() + 40), ME_FILE_READ},
      {"ends in the table", Bytes(whole.begin(), whole.begin() + 600), ME_FILE_READ},
      {"ends in the masks", with([](FileSpec& s) { s.bits = 16, s.compression = BI_BITFIELDS, s.table.clear(), s.data.clear(); }),
       ME_FILE_READ},
  };
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.name);
    CMemoryBlock block;
    EXPECT_EQ(ReadBytes(c.file, &block), c.code);
    EXPECT_TRUE(block.IsEmpty());
  }
}

TEST(BmpReader, DamagedRunLengthDataStaysInsideThePicture) {
  struct Case {
    const char* name;
    Bytes data;
    int code;
  };
  const Case cases[] = {
      {"rows past the height", {2, 1, 0, 0, 2, 1, 0, 0, 2, 1, 0, 1}, ME_BMP_FORMAT},
      {"delta past the picture", {0, 2, 1, 5, 0, 1}, ME_BMP_FORMAT},
      {"delta to the right edge and on", {0, 2, 4, 0, 1, 9, 0, 1}, ME_SUCCESS},
      {"absolute run past the data", {0, 40, 1, 2, 3}, ME_BMP_FORMAT},
      {"run past the row end", {200, 7, 0, 1}, ME_SUCCESS},
      {"no end mark", {2, 7}, ME_SUCCESS},
      {"delta cut short", {0, 2, 1}, ME_BMP_FORMAT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileSpec s = Base8();
    s.compression = BI_RLE8;
    s.data = c.data;
    CMemoryBlock block;
    EXPECT_EQ(ReadBytes(MakeFile(s), &block), c.code);
    EXPECT_EQ(block.IsEmpty(), c.code != ME_SUCCESS);
  }
}

TEST(BmpReader, HeaderVariantsTablesAndMasks) {
  // A 12-byte header with 8 bits: a 768-byte table of 3-byte entries.
  FileSpec core;
  core.headerSize = 12;
  core.width = 2;
  core.height = 1;
  for (int i = 0; i < 256; ++i) core.table.insert(core.table.end(), {static_cast<BYTE>(i), 0, static_cast<BYTE>(255 - i)});
  core.data = {0, 255, 0, 0};
  CMemoryBlock block;
  ASSERT_EQ(ReadBytes(MakeFile(core), &block), 0);
  Rgba r = DibToRgba(block);
  EXPECT_EQ(r.pixels, (Bytes{255, 0, 0, 255, 0, 0, 255, 255}));
  auto* base = static_cast<const BYTE*>(GlobalLock(block.GetHandle()));
  EXPECT_EQ(reinterpret_cast<const BITMAPINFOHEADER*>(base)->biClrUsed, 256u);
  EXPECT_EQ(base[40 + 4 * 200 + 0], 200);  // entry 200: blue 200, green 0, red 55
  EXPECT_EQ(base[40 + 4 * 200 + 2], 55);
  GlobalUnlock(block.GetHandle());

  // A 124-byte header: the table starts at file offset 138.
  FileSpec v5 = Base8();
  v5.headerSize = 124;
  v5.afterHeader = Bytes(84, 0);
  v5.table = GreyTable(256);
  v5.table[4 * 3] = 99;  // entry 3 blue
  ASSERT_EQ(ReadBytes(MakeFile(v5), &block), 0);
  r = DibToRgba(block);
  EXPECT_EQ(r.pixels[4 * (4 + 2) + 2], 99);  // value 3: the bottom row's third pixel

  // More colours used than 8 bits can index: only 256 entries are read, and the
  // pixels come from the data offset.
  FileSpec many = Base8();
  many.colorsUsed = 1000;
  many.table = GreyTable(1000);
  ASSERT_EQ(ReadBytes(MakeFile(many), &block), 0);
  EXPECT_EQ(DibToRgba(block).pixels[0], 5);
  // Fewer colours used than the bit count allows: the rest of the table stays black.
  FileSpec few = Base8();
  few.colorsUsed = 4;
  few.table = GreyTable(4, 60);
  ASSERT_EQ(ReadBytes(MakeFile(few), &block), 0);
  EXPECT_EQ(DibToRgba(block).pixels[0], 0);           // value 5: no entry
  EXPECT_EQ(DibToRgba(block).pixels[4 * 4 + 0], 60);  // value 1

  // 16 bits with a 40-byte header: compression 3 passes its 5-6-5 masks, compression 0
  // means 5-5-5. 0x07E0 is pure green in 5-6-5, and red and green in 5-5-5.
  FileSpec fields;
  fields.bits = 16;
  fields.width = 1;
  fields.height = 1;
  fields.data = {0xE0, 0x07, 0, 0};
  fields.compression = BI_BITFIELDS;
  fields.afterHeader = {0x00, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0};
  ASSERT_EQ(ReadBytes(MakeFile(fields), &block), 0);
  EXPECT_EQ(DibToRgba(block).pixels, (Bytes{0, 255, 0, 255}));
  fields.compression = BI_RGB;
  fields.afterHeader.clear();
  ASSERT_EQ(ReadBytes(MakeFile(fields), &block), 0);
  r = DibToRgba(block);
  EXPECT_GT(r.pixels[0], 0);
  EXPECT_GT(r.pixels[1], 0);

  // 32 bits whose fourth bytes are all zero are opaque; any non-zero one is alpha.
  FileSpec argb;
  argb.bits = 32;
  argb.width = 2;
  argb.height = 1;
  argb.data = {10, 20, 30, 0, 40, 50, 60, 0};
  ASSERT_EQ(ReadBytes(MakeFile(argb), &block), 0);
  EXPECT_EQ(DibToRgba(block).pixels, (Bytes{30, 20, 10, 255, 60, 50, 40, 255}));
  argb.data[7] = 9;
  ASSERT_EQ(ReadBytes(MakeFile(argb), &block), 0);
  EXPECT_EQ(DibToRgba(block).pixels, (Bytes{30, 20, 10, 0, 60, 50, 40, 9}));

  // A file shorter than its rows gives what is there, the rest black.
  FileSpec shortRows = Base8();
  shortRows.data.resize(3);
  ASSERT_EQ(ReadBytes(MakeFile(shortRows), &block), 0);
  r = DibToRgba(block);
  EXPECT_EQ(r.pixels[4 * 4], 1);   // bottom row, first pixel
  EXPECT_EQ(r.pixels[4 * 7], 0);   // bottom row, missing fourth pixel
  EXPECT_EQ(r.pixels[0], 0);       // top row missing

  // A 1 x 1 OS/2 file is shorter than the 54 bytes of a Windows header.
  FileSpec tiny;
  tiny.headerSize = 12;
  tiny.width = 1;
  tiny.height = 1;
  tiny.bits = 24;
  tiny.data = {1, 2, 3, 0};
  ASSERT_EQ(MakeFile(tiny).size(), 30u);
  ASSERT_EQ(ReadBytes(MakeFile(tiny), &block), 0);
  EXPECT_EQ(DibToRgba(block).pixels, (Bytes{3, 2, 1, 255}));
}

TEST_F(BmpFiles, WrittenRle4AndOs2FilesAreReadLikeImageMagickReadsThem) {
  if (!HaveConvert()) GTEST_SKIP() << "ImageMagick convert is not installed";
  // ImageMagick writes no RLE4, so our own file serves as the fixture of the reader.
  CRasterImage image;
  MakePicture(PF_INDEX4, &image);
  const std::string file = Path("rle4.bmp");
  ASSERT_EQ(SaveBmpFile(nullptr, file.c_str(), image, 1, 0), 0);
  CRasterImage back;
  ASSERT_EQ(LoadBmpFile(nullptr, file.c_str(), &back), 0);
  EXPECT_EQ(MaxDifference(ImageToRgba(back), ConvertToRgba(file, kWidth, kHeight), false), 0);
}

int CancelAlways(CProgressTracker*) { return 1; }

TEST_F(BmpFiles, FailedWritesLeaveNoFileAndKeepTheOldOne) {
  const std::string file = Path("kept.bmp");
  const Bytes old = {'o', 'l', 'd'};
  CRasterImage rgb;
  MakePicture(PF_RGB24, &rgb);

  // Run-length encoding of a 24-bit picture.
  EXPECT_EQ(SaveBmpFile(nullptr, Path("new.bmp").c_str(), rgb, 1, 0), ME_BAD_ARGUMENT);
  EXPECT_FALSE(fs::exists(Path("new.bmp")));
  WriteAll(file, old);
  EXPECT_EQ(SaveBmpFile(nullptr, file.c_str(), rgb, 1, 0), ME_BAD_ARGUMENT);
  EXPECT_EQ(ReadAll(file), old);

  // Cancelled while writing the pixels.
  CProgressTracker root;
  root.SetProgressCallback(CancelAlways);
  root.SetPollCallback(CancelAlways);
  EXPECT_EQ(SaveBmpFile(&root, file.c_str(), rgb, 0, 0), ME_CANCELLED);
  EXPECT_EQ(ReadAll(file), old);

  // An image whose pixels are not in a block of its own, and an OS/2 header for a
  // picture too wide for it.
  CRasterImage empty;
  EXPECT_EQ(SaveBmpFile(nullptr, file.c_str(), empty, 0, 0), ME_BAD_ARGUMENT);
  EXPECT_EQ(ReadAll(file), old);
  CRasterImage wide;
  ASSERT_EQ(wide.Create(32768, 1, PF_INDEX1), 0);
  EXPECT_EQ(SaveBmpFile(nullptr, file.c_str(), wide, 0, 1), ME_BAD_ARGUMENT);
  EXPECT_EQ(ReadAll(file), old);
  EXPECT_EQ(SaveBmpFile(nullptr, file.c_str(), wide, 0, 0), 0);

  // A folder that does not exist: nothing was created, so nothing can be deleted.
  EXPECT_EQ(SaveBmpFile(nullptr, Path("missing/x.bmp").c_str(), rgb, 0, 0), ME_FILE_DELETE);
  EXPECT_EQ(SaveBmpFile(nullptr, nullptr, rgb, 0, 0), ME_BAD_ARGUMENT);
  // A finished file then replaces the old one.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
  EXPECT_EQ(names.size(), 1u);  // no temporary files left behind
}

TEST_F(BmpFiles, FailedLoadsLeaveTheImageAsItWas) {
  const std::string file = Path("bad.bmp");
  Bytes bytes = MakeFile(Base8());
  bytes[0] = 'X';
  WriteAll(file, bytes);
  CRasterImage image;
  MakePicture(PF_RGB24, &image);
  const Rgba before = ImageToRgba(image);
  EXPECT_EQ(LoadBmpFile(nullptr, file.c_str(), &image), ME_BMP_FORMAT);
  EXPECT_EQ(LoadBmpFile(nullptr, Path("absent.bmp").c_str(), &image), ME_FILE_OPEN);
  EXPECT_EQ(MaxDifference(ImageToRgba(image), before, true), 0);
  // A picture that already holds a block is not replaced.
  WriteAll(file, MakeFile(Base8()));
  EXPECT_EQ(LoadBmpFile(nullptr, file.c_str(), &image), ME_WRONG_STATE);
  EXPECT_EQ(LoadBmpFile(nullptr, file.c_str(), nullptr), ME_BAD_ARGUMENT);
}

TEST(BmpWriter, MemoryStreamHoldsTheWholeFile) {
  // Written and read through memory, as the preview cache's callers may.
  CRasterImage image;
  MakePicture(PF_INDEX8, &image);
  CMemoryImageStream stream;
  ASSERT_EQ(WriteBmp(nullptr, &stream, image.GetMemoryBlock(), 1, 0), 0);
  CMemoryBlock block;
  ASSERT_EQ(ReadBmp(nullptr, &stream, &block), 0);
  EXPECT_EQ(MaxDifference(DibToRgba(block), ImageToRgba(image), true), 0);
  EXPECT_EQ(WriteBmp(nullptr, nullptr, image.GetMemoryBlock(), 0, 0), ME_BAD_ARGUMENT);
  EXPECT_EQ(ReadBmp(nullptr, &stream, nullptr), ME_BAD_ARGUMENT);
}

}  // namespace
