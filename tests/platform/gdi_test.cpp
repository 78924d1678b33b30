/*
 * Checks bitmap drawing, conversion and object lifetimes by comparing exact pixels and return
 * values. Most drawing tests build a DIB from a fixed colour formula, draw it onto a small 32-bit
 * canvas and then recompute each expected pixel from the same formula through a mapping from
 * destination to source. Pixels that a mapping leaves out must still hold the background, so
 * drawing too much fails as surely as drawing too little. A canvas has to be refilled between
 * draws that are compared separately. The other tests cover refused input, reading pixels back,
 * selection and deletion rules, the screen context and a PNG round trip.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/winerror.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/blit.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gdiobject.h"
#include "platform/gdi/surface.h"
#include "tests/support/file_bytes.h"
#include "tests/support/shell_tools.h"
#include "tests/support/surface_png.h"

namespace {

using gk::gdi::Surface;

// Sixteen distinct colours whose channels (0, 132, 255) survive 5-bit channels exactly.
const DWORD kColours[16] = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
                            0x840000, 0x008400, 0x000084, 0x848400, 0x840084, 0x008484, 0x848484, 0xFF8400};
// Differs from every picture colour, so an untouched pixel cannot pass for a drawn one. The top
// byte is zero because comparisons take in all 32 bits.
constexpr DWORD kBackground = 0x00123456;
// Several literals below follow from this size, such as the row widths in the GetObject test, the
// stride of 16 in the SetDIBits test and the image size limit of 8 * kH, and must change with it.
constexpr int kW = 5, kH = 4;  // odd width: the 1- and 4-bit rows end inside a byte

// The colour index of the test picture at (x, y), top row 0: an irregular pattern, so
// that mirrored or shifted drawings differ from straight ones.
int IndexAt(int x, int y, int colours) { return static_cast<int>((x * 7u + y * 13u + (x * y) % 3 + x / 2) % colours); }

// One-bit pictures use just the first two colours, black and red. Eight-bit ones also stop at 16,
// although their table has room for 256.
int ColourCount(int depth) { return depth == 1 ? 2 : 16; }
// The expected colour, with y counted from the top whatever the DIB's row order. For depth 8 at
// (1, 1) the index is (7 + 13 + 1 + 0) % 16 = 5, which is 0xFF00FF.
DWORD ColourAt(int depth, int x, int y) { return kColours[IndexAt(x, y, ColourCount(depth))]; }

// A DIB written field by field: a BITMAPINFO buffer and the rows.
struct TestDib {
  std::vector<BYTE> info;
  std::vector<BYTE> bits;
  // Points into the info buffer, so it goes stale if that vector is resized.
  BITMAPINFO* bmi() { return reinterpret_cast<BITMAPINFO*>(info.data()); }
};

// The height passed in is positive in both orientations; only biHeight carries the sign. Both
// orientations hold the same picture, so tests can expect the same pixels from either.
TestDib MakeDib(int depth, bool topDown, int width = kW, int height = kH, bool bitfields = false) {
  TestDib dib;
  const int tableEntries = depth <= 8 ? (1 << depth) : (bitfields ? 3 : 0);
  // There is room for at least one entry because BITMAPINFO itself ends in one; a smaller buffer
  // could not be viewed as that type.
  dib.info.assign(sizeof(BITMAPINFOHEADER) + 4 * static_cast<size_t>(std::max(tableEntries, 1)), 0);
  BITMAPINFOHEADER h{};
  h.biSize = sizeof h;
  h.biWidth = width;
  h.biHeight = topDown ? -height : height;
  h.biPlanes = 1;
  h.biBitCount = static_cast<WORD>(depth);
  h.biCompression = bitfields ? BI_BITFIELDS : BI_RGB;
  // Rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 =
  // 4 words, so 16 bytes.
  const size_t stride = (static_cast<size_t>(width) * depth + 31) / 32 * 4;
  h.biSizeImage = static_cast<DWORD>(stride * height);
  h.biClrUsed = depth <= 8 ? static_cast<DWORD>(ColourCount(depth)) : 0;
  std::memcpy(dib.info.data(), &h, sizeof h);
  BYTE* table = dib.info.data() + sizeof h;
  if (depth <= 8) {
    for (int i = 0; i < ColourCount(depth); ++i) {
      // Table entries are stored blue, green, red and a zero byte: 0xFF8400 becomes 00 84 FF 00.
      table[4 * i + 0] = static_cast<BYTE>(kColours[i]);
      table[4 * i + 1] = static_cast<BYTE>(kColours[i] >> 8);
      table[4 * i + 2] = static_cast<BYTE>(kColours[i] >> 16);
    }
  } else if (bitfields) {  // 32 bits as R, G, B from the low byte up
    // Red sits in the low byte, the opposite of plain 32-bit rows, so a reader that ignores the
    // masks swaps red and blue and fails the comparison.
    const DWORD masks[3] = {0x000000FF, 0x0000FF00, 0x00FF0000};
    std::memcpy(table, masks, sizeof masks);
  }
  dib.bits.assign(stride * height, 0);
  for (int y = 0; y < height; ++y) {
    // Here y counts from the top of the picture; bottom-up storage puts row 0 last, at index 3 of
    // 4.
    BYTE* row = dib.bits.data() + stride * (topDown ? y : height - 1 - y);
    for (int x = 0; x < width; ++x) {
      const int index = IndexAt(x, y, ColourCount(depth));
      const DWORD c = kColours[index];
      const BYTE r = static_cast<BYTE>(c >> 16), g = static_cast<BYTE>(c >> 8), b = static_cast<BYTE>(c);
      switch (depth) {
        // The leftmost pixel takes the highest bit. OR is enough because the rows start out
        // zeroed.
        case 1: row[x / 8] |= static_cast<BYTE>(index << (7 - x % 8)); break;
        // Two pixels share a byte, the left one in the high half. With 5 pixels the low half of
        // the third byte stays zero.
        case 4: row[x / 2] |= static_cast<BYTE>(x % 2 ? index : index << 4); break;
        case 8: row[x] = static_cast<BYTE>(index); break;
        case 16: {
          // Five bits per channel, red on top. 132 is stored as 16 and widens again to 16 << 3 |
          // 16 >> 2 = 132, so the colours can be compared exactly.
          const int v = ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
          row[2 * x] = static_cast<BYTE>(v);
          row[2 * x + 1] = static_cast<BYTE>(v >> 8);
          break;
        }
        case 24:
          row[3 * x] = b, row[3 * x + 1] = g, row[3 * x + 2] = r;
          break;
        case 32:
          if (bitfields) row[4 * x] = r, row[4 * x + 1] = g, row[4 * x + 2] = b;
          else row[4 * x] = b, row[4 * x + 1] = g, row[4 * x + 2] = r;
          break;
      }
    }
  }
  return dib;
}

// A memory DC with a 32-bit bitmap of w x h filled with kBackground.
struct Canvas {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
  // Fill writes 4 bytes per pixel, so it depends on a bitmap compatible with a fresh memory DC
  // being 32-bit; GetObjectDescribesBitmaps checks that.
  Canvas(int w, int h) {
    dc = CreateCompatibleDC(nullptr);
    bitmap = CreateCompatibleBitmap(dc, w, h);
    old = SelectObject(dc, bitmap);
    Fill(kBackground);
  }
  // The bitmap has to leave the DC before it can be deleted.
  ~Canvas() {
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  // The result refers to the bitmap's pixels instead of copying them: Fill writes through it, and
  // later drawing shows in one already held.
  Surface surface() const { return gk::gdi::GetSurface(dc); }
  // Writes memory directly, so the starting state does not depend on the drawing calls under test.
  void Fill(DWORD colour) {
    Surface s = surface();
    for (int y = 0; y < s.height; ++y)
      for (int x = 0; x < s.width; ++x) std::memcpy(s.Row(y) + 4 * x, &colour, 4);
  }
};

// Destination pixel -> source pixel (top-down), or none where the drawing leaves it alone.
using Mapping = std::function<std::optional<std::pair<int, int>>(int x, int y)>;

// The identity mapping, cut off at the picture's edges. Cases shift x and y before calling it,
// which is why negative values are expected and mean no source pixel.
std::optional<std::pair<int, int>> Inside(int x, int y) {
  if (x < 0 || y < 0 || x >= kW || y >= kH) return std::nullopt;
  return std::make_pair(x, y);
}

// Compares every pixel of the canvas with the picture drawn through `map`; returns
// the number of mismatches (reported once each, up to a few).
int Mismatches(const Surface& s, int depth, const Mapping& map, const std::string& what) {
  int bad = 0;
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) {
      auto src = map(x, y);
      const DWORD want = src ? ColourAt(depth, src->first, src->second) : kBackground;
      const DWORD got = s.Pixel32(x, y);
      // Bad pixels are all counted but only the first three are reported, so a wholly wrong
      // drawing does not flood the log. Each report already fails the test, so callers may ignore
      // the count.
      if (got != want && ++bad <= 3)
        ADD_FAILURE() << what << " at (" << x << ", " << y << "): got " << std::hex << got << " want " << want;
    }
  return bad;
}

// The numbers follow the argument order of StretchDIBits: destination x, y, width and height, then
// the same for the source.
struct DrawCase {
  const char* name;
  int xd, yd, wd, hd, xs, ys, ws, hs;
  // Maps with knowledge of the source's row order (source y counts from the bottom
  // of a bottom-up DIB).
  std::function<Mapping(bool topDown)> map;
};

// Most mappings ignore the row order because they draw the full source height, which looks the
// same from either end. The halftone test picks the enlarged case by its index 1, so keep it
// second.
const DrawCase kDrawCases[] = {
    {"one-to-one", 2, 3, kW, kH, 0, 0, kW, kH,
     [](bool) -> Mapping { return [](int x, int y) { return Inside(x - 2, y - 3); }; }},
    {"enlarged", 1, 1, 2 * kW, 2 * kH, 0, 0, kW, kH,
     [](bool) -> Mapping {
       return [](int x, int y) -> std::optional<std::pair<int, int>> {
         if (x < 1 || y < 1 || x >= 1 + 2 * kW || y >= 1 + 2 * kH) return std::nullopt;
         // Each source pixel covers a 2 x 2 block from (1, 1) on: x = 3 and x = 4 both give column
         // 1.
         return std::make_pair((x - 1) / 2, (y - 1) / 2);
       };
     }},
    {"reduced", 0, 0, 2, 2, 0, 0, 4, 4,
     [](bool) -> Mapping {
       return [](int x, int y) -> std::optional<std::pair<int, int>> {
         if (x >= 2 || y >= 2) return std::nullopt;
         return std::make_pair(2 * x + 1, 2 * y + 1);  // the centre samples
       };
     }},
    {"mirrored by destination width", kW + 1, 0, -kW, kH, 0, 0, kW, kH,
     [](bool) -> Mapping {
       return [](int x, int y) -> std::optional<std::pair<int, int>> {
         if (x < 1 || x > kW || y >= kH) return std::nullopt;
         // Drawing runs left from the edge at x = 6 and covers columns 1 to 5: x = 5 shows source
         // column 0 and x = 1 shows column 4.
         return std::make_pair(kW - x, y);
       };
     }},
    {"mirrored by source height", 0, 0, kW, kH, 0, kH, kW, -kH,
     [](bool) -> Mapping {
       return [](int x, int y) -> std::optional<std::pair<int, int>> {
         if (x >= kW || y >= kH) return std::nullopt;
         // The source rectangle starts at the far edge and runs back, so the picture comes out
         // upside down.
         return std::make_pair(x, kH - 1 - y);
       };
     }},
    {"partly outside top left", -2, -1, kW, kH, 0, 0, kW, kH,
     [](bool) -> Mapping { return [](int x, int y) { return Inside(x + 2, y + 1); }; }},
    {"partly outside bottom right", 10, 7, kW, kH, 0, 0, kW, kH,
     [](bool) -> Mapping { return [](int x, int y) { return Inside(x - 10, y - 7); }; }},
    {"source part", 3, 3, 2, 2, 1, 0, 2, 2,
     [](bool topDown) -> Mapping {
       // The two rows wanted are picture rows 0 and 1 when top-down, but 2 and 3 when bottom-up.
       const int top = topDown ? 0 : kH - 2;  // y 0 of a bottom-up DIB is its bottom row
       return [top](int x, int y) -> std::optional<std::pair<int, int>> {
         if (x < 3 || y < 3 || x >= 5 || y >= 5) return std::nullopt;
         return std::make_pair(1 + x - 3, top + y - 3);
       };
     }},
    {"source rectangle beyond the DIB", 0, 0, kW, kH, 2, 0, kW, kH,
     [](bool topDown) -> Mapping {
       return [topDown](int x, int y) -> std::optional<std::pair<int, int>> {
         (void)topDown;
         // The source starts at column 2, so only three columns exist. Destination columns 3 and 4
         // must stay background, neither clamped to the last column nor stretched over.
         if (y >= kH || x + 2 >= kW) return std::nullopt;  // columns 5 and 6 do not exist
         return std::make_pair(x + 2, y);
       };
     }},
};

TEST(Gdi, StretchDIBitsDrawsEveryDepthAndOrientation) {
  struct Depth { int bits; bool bitfields; };
  // Thirty-two bits come twice, with the default channel order and with explicit masks. Each
  // format runs through every case in both row orders.
  const Depth depths[] = {{1, false}, {4, false}, {8, false}, {16, false}, {24, false}, {32, false}, {32, true}};
  Canvas canvas(16, 11);
  for (const Depth& d : depths)
    for (bool topDown : {false, true}) {
      TestDib dib = MakeDib(d.bits, topDown, kW, kH, d.bitfields);
      for (const DrawCase& c : kDrawCases) {
        const std::string what = std::to_string(d.bits) + (d.bitfields ? " bitfields " : " bits ") +
                                 (topDown ? "top-down " : "bottom-up ") + c.name;
        // Without a refill, pixels from the previous case would count as mismatches or hide
        // missing ones.
        canvas.Fill(kBackground);
        // The result is the number of source lines, positive for a mirrored source and not reduced
        // when part of the drawing falls outside the canvas.
        EXPECT_EQ(StretchDIBits(canvas.dc, c.xd, c.yd, c.wd, c.hd, c.xs, c.ys, c.ws, c.hs, dib.bits.data(), dib.bmi(),
                                DIB_RGB_COLORS, SRCCOPY),
                  std::abs(c.hs))
            << what;
        Mismatches(canvas.surface(), d.bits, c.map(topDown), what);
      }
    }
}

TEST(Gdi, MirroredDrawingDiffersFromStraight) {  // guards the pattern the cases rely on
  int differ = 0;
  // Depth 1 is the hardest test of the pattern: with two colours, mirrored pixels coincide most
  // easily.
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) differ += ColourAt(1, x, y) != ColourAt(1, kW - 1 - x, y);
  EXPECT_GT(differ, 0);
}

TEST(Gdi, StretchModeIsKeptAndHalftoneSamplesTheNearestPixel) {
  Canvas canvas(12, 8);
  // The setter returns the mode it replaces, so this also pins the default of a new DC.
  EXPECT_EQ(SetStretchBltMode(canvas.dc, HALFTONE), BLACKONWHITE);
  EXPECT_EQ(GetStretchBltMode(canvas.dc), HALFTONE);
  TestDib dib = MakeDib(24, false);
  const DrawCase& c = kDrawCases[1];  // enlarged
  StretchDIBits(canvas.dc, c.xd, c.yd, c.wd, c.hd, c.xs, c.ys, c.ws, c.hs, dib.bits.data(), dib.bmi(), DIB_RGB_COLORS,
                SRCCOPY);
  // The mapping is the one used for the default mode, so halftone must not blend neighbouring
  // pixels.
  EXPECT_EQ(Mismatches(canvas.surface(), 24, c.map(false), "halftone"), 0);
}

TEST(Gdi, MalformedBitmapInfoIsRefused) {
  struct Case { const char* name; std::function<void(BITMAPINFOHEADER&)> spoil; UINT usage; };
  // Each entry spoils one aspect of an otherwise valid 8-bit DIB. Its rows take 8 bytes, so an
  // image size of 31 is one short of 32. The most negative height has no positive counterpart to
  // negate to. The huge bitmap sets its image size to 0, so that the size check is not what
  // refuses it.
  const Case cases[] = {
      {"core header size", [](BITMAPINFOHEADER& h) { h.biSize = 12; }, DIB_RGB_COLORS},
      {"two planes", [](BITMAPINFOHEADER& h) { h.biPlanes = 2; }, DIB_RGB_COLORS},
      {"zero width", [](BITMAPINFOHEADER& h) { h.biWidth = 0; }, DIB_RGB_COLORS},
      {"negative width", [](BITMAPINFOHEADER& h) { h.biWidth = -5; }, DIB_RGB_COLORS},
      {"zero height", [](BITMAPINFOHEADER& h) { h.biHeight = 0; }, DIB_RGB_COLORS},
      {"most negative height", [](BITMAPINFOHEADER& h) { h.biHeight = INT32_MIN; }, DIB_RGB_COLORS},
      {"7 bits", [](BITMAPINFOHEADER& h) { h.biBitCount = 7; }, DIB_RGB_COLORS},
      {"run-length", [](BITMAPINFOHEADER& h) { h.biCompression = BI_RLE8; }, DIB_RGB_COLORS},
      {"bit fields on 8 bits", [](BITMAPINFOHEADER& h) { h.biCompression = BI_BITFIELDS; }, DIB_RGB_COLORS},
      {"image size short of the rows", [](BITMAPINFOHEADER& h) { h.biSizeImage = 8 * kH - 1; }, DIB_RGB_COLORS},
      {"rows beyond 2 GB", [](BITMAPINFOHEADER& h) { h.biWidth = 0x7FFFFFF0, h.biHeight = 0x10000, h.biSizeImage = 0; },
       DIB_RGB_COLORS},
      {"palette indices", [](BITMAPINFOHEADER&) {}, DIB_PAL_COLORS},
      {"unknown usage", [](BITMAPINFOHEADER&) {}, 7},
  };
  Canvas canvas(8, 8);
  for (const Case& c : cases) {
    TestDib dib = MakeDib(8, false);
    BITMAPINFOHEADER h;
    std::memcpy(&h, dib.info.data(), sizeof h);
    c.spoil(h);
    std::memcpy(dib.info.data(), &h, sizeof h);
    // Cleared so that an error left by the previous case cannot satisfy the check below.
    SetLastError(0);
    EXPECT_EQ(StretchDIBits(canvas.dc, 0, 0, kW, kH, 0, 0, kW, kH, dib.bits.data(), dib.bmi(), c.usage, SRCCOPY), 0)
        << c.name;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << c.name;
    // A non-null start value proves that a failed call sets the pointer to null and does not
    // merely leave it alone.
    void* bits = reinterpret_cast<void*>(1);
    EXPECT_EQ(CreateDIBSection(nullptr, dib.bmi(), c.usage, &bits, nullptr, 0), nullptr) << c.name;
    EXPECT_EQ(bits, nullptr) << c.name;
  }
  TestDib dib = MakeDib(8, false);
  EXPECT_EQ(StretchDIBits(canvas.dc, 0, 0, kW, kH, 0, 0, kW, kH, nullptr, dib.bmi(), DIB_RGB_COLORS, SRCCOPY), 0);
  EXPECT_EQ(StretchDIBits(canvas.dc, 0, 0, kW, kH, 0, 0, kW, kH, dib.bits.data(), nullptr, DIB_RGB_COLORS, SRCCOPY), 0);
  // The mapping gives no source anywhere, so the canvas must be pure background after all the
  // refused draws.
  EXPECT_EQ(Mismatches(canvas.surface(), 8, [](int, int) { return std::nullopt; }, "refused draw"), 0);
}

TEST(Gdi, GetDIBitsGivesBackWhatWasDrawn) {
  Canvas canvas(kW, kH);
  TestDib dib = MakeDib(8, false);
  // Everything below reads this drawing back, so there is no point in going on if it failed.
  ASSERT_EQ(StretchDIBits(canvas.dc, 0, 0, kW, kH, 0, 0, kW, kH, dib.bits.data(), dib.bmi(), DIB_RGB_COLORS, SRCCOPY),
            kH);
  for (int depth : {24, 32})
    for (bool topDown : {false, true}) {
      const std::string what = std::to_string(depth) + (topDown ? " top-down" : " bottom-up");
      BITMAPINFO info{};
      info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
      // With no bits and no depth the header describes the bitmap.
      ASSERT_EQ(GetDIBits(canvas.dc, canvas.bitmap, 0, 0, nullptr, &info, DIB_RGB_COLORS), kH);
      EXPECT_EQ(info.bmiHeader.biWidth, kW);
      EXPECT_EQ(info.bmiHeader.biHeight, kH);
      EXPECT_EQ(info.bmiHeader.biBitCount, 32);
      // The header filled in by the query now becomes the request: the depth picks the output
      // format and the sign of the height its row order.
      info.bmiHeader.biBitCount = static_cast<WORD>(depth);
      info.bmiHeader.biHeight = topDown ? -kH : kH;
      const size_t stride = (static_cast<size_t>(kW) * depth + 31) / 32 * 4;
      // The filler makes unwritten bytes visible; the padding and the fourth byte of each 32-bit
      // pixel have to be set to zero by the call.
      std::vector<BYTE> rows(stride * kH, 0xEE);
      ASSERT_EQ(GetDIBits(canvas.dc, canvas.bitmap, 0, kH, rows.data(), &info, DIB_RGB_COLORS), kH) << what;
      EXPECT_EQ(info.bmiHeader.biSizeImage, stride * kH);
      for (int y = 0; y < kH; ++y) {
        const BYTE* row = rows.data() + stride * (topDown ? y : kH - 1 - y);
        for (int x = 0; x < kW; ++x) {
          // The offset is a whole number of bytes only because both depths are multiples of 8.
          const BYTE* p = row + x * depth / 8;
          EXPECT_EQ(DWORD{p[0]} | DWORD{p[1]} << 8 | DWORD{p[2]} << 16, ColourAt(8, x, y)) << what << " " << x << "," << y;
          if (depth == 32) { EXPECT_EQ(p[3], 0); }
        }
        // Five pixels take 15 bytes of the 16-byte row, leaving one byte of padding.
        if (depth == 24) { EXPECT_EQ(row[stride - 1], 0) << "row padding"; }
      }
      // A range of scan lines: lines 1 and 2 in the DIB's own order.
      std::vector<BYTE> band(stride * 2, 0xEE);
      ASSERT_EQ(GetDIBits(canvas.dc, canvas.bitmap, 1, 2, band.data(), &info, DIB_RGB_COLORS), 2) << what;
      // The band must equal the second and third stored rows of the full read, whichever way up
      // they are.
      EXPECT_EQ(0, std::memcmp(band.data(), rows.data() + stride, 2 * stride)) << what;
      // Lines past the end are not counted.
      EXPECT_EQ(GetDIBits(canvas.dc, canvas.bitmap, kH - 1, 5, band.data(), &info, DIB_RGB_COLORS), 1) << what;
    }
}

TEST(Gdi, IndexedDibSectionsComeBackAsIndices) {
  TestDib dib = MakeDib(4, false);
  void* bits = nullptr;
  HBITMAP section = CreateDIBSection(nullptr, dib.bmi(), DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(section, nullptr);
  // Fills the section through its pointer, bypassing drawing, so the indices read back are exactly
  // those written.
  std::memcpy(bits, dib.bits.data(), dib.bits.size());
  HDC screen = GetDC(nullptr);
  std::vector<BYTE> info(sizeof(BITMAPINFOHEADER) + 16 * 4, 0);
  auto* bmi = reinterpret_cast<BITMAPINFO*>(info.data());
  // The positive height asks for the section's own bottom-up order, which lets whole buffers be
  // compared. The buffer has room for 16 colours because the call writes the table behind the
  // header.
  bmi->bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), kW, kH, 1, 4, BI_RGB, 0, 0, 0, 0, 0};
  std::vector<BYTE> rows(dib.bits.size(), 0xEE);
  ASSERT_EQ(GetDIBits(screen, section, 0, kH, rows.data(), bmi, DIB_RGB_COLORS), kH);
  EXPECT_EQ(rows, dib.bits);
  // The colour table must come back along with the indices, as they mean nothing without it.
  EXPECT_EQ(0, std::memcmp(info.data() + sizeof(BITMAPINFOHEADER), dib.info.data() + sizeof(BITMAPINFOHEADER), 16 * 4));
  // A 32-bit copy of a 4-bit bitmap is refused rather than guessed at the other way.
  bmi->bmiHeader.biBitCount = 8;
  EXPECT_EQ(GetDIBits(screen, section, 0, kH, rows.data(), bmi, DIB_RGB_COLORS), 0);
  EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
  EXPECT_TRUE(DeleteObject(section));
}

TEST(Gdi, GetObjectDescribesBitmaps) {
  struct Case { int depth; bool topDown; LONG widthBytes; };
  // Five pixels need 1, 3, 5, 15 and 20 bytes at these depths, each rounded up to a multiple of 4.
  const Case cases[] = {{1, false, 4}, {4, true, 4}, {8, false, 8}, {24, true, 16}, {32, false, 20}};
  for (const Case& c : cases) {
    TestDib dib = MakeDib(c.depth, c.topDown);
    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(nullptr, dib.bmi(), DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(section, nullptr) << c.depth;
    ASSERT_NE(bits, nullptr);
    // A null buffer asks for the size alone, which tells a section (DIBSECTION) from a plain
    // bitmap (BITMAP).
    EXPECT_EQ(GetObject(section, 0, nullptr), static_cast<int>(sizeof(DIBSECTION)));
    BITMAP bm{};
    ASSERT_EQ(GetObject(section, sizeof bm, &bm), static_cast<int>(sizeof bm));
    EXPECT_EQ(bm.bmWidth, kW);
    EXPECT_EQ(bm.bmHeight, kH);
    EXPECT_EQ(bm.bmWidthBytes, c.widthBytes);
    EXPECT_EQ(bm.bmPlanes, 1);
    EXPECT_EQ(bm.bmBitsPixel, c.depth);
    EXPECT_EQ(bm.bmBits, bits);
    DIBSECTION ds{};
    ASSERT_EQ(GetObject(section, sizeof ds, &ds), static_cast<int>(sizeof ds));
    EXPECT_EQ(ds.dsBm.bmBits, bits);
    // The sign that marks top-down rows survives only in this header; bmHeight above is positive
    // for both orders.
    EXPECT_EQ(ds.dsBmih.biHeight, c.topDown ? -kH : kH);
    EXPECT_EQ(ds.dsBmih.biSizeImage, static_cast<DWORD>(c.widthBytes * kH));
    EXPECT_EQ(ds.dshSection, nullptr);
    // The section's pixels are the bits pointer: what is drawn into it lands there.
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, section);
    ASSERT_NE(old, nullptr);
    StretchDIBits(dc, 0, 0, kW, kH, 0, 0, kW, kH, dib.bits.data(), dib.bmi(), DIB_RGB_COLORS, SRCCOPY);
    // Indexed sections must turn each colour back into its original index for this to match. The
    // comparison spans whole rows, so the padding has to be zero too.
    EXPECT_EQ(0, std::memcmp(bits, dib.bits.data(), dib.bits.size())) << c.depth;
    SelectObject(dc, old);
    DeleteDC(dc);
    EXPECT_TRUE(DeleteObject(section));
  }
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP plain = CreateCompatibleBitmap(dc, 3, 2);
  BITMAP bm{};
  EXPECT_EQ(GetObject(plain, 0, nullptr), static_cast<int>(sizeof(BITMAP)));
  // The size given is larger than bm really is, so the call must write no more than a BITMAP for a
  // plain bitmap; anything beyond would overrun the variable.
  ASSERT_EQ(GetObject(plain, sizeof(DIBSECTION), &bm), static_cast<int>(sizeof bm));  // not a section
  EXPECT_EQ(bm.bmBitsPixel, 32);
  EXPECT_EQ(bm.bmWidthBytes, 12);
  EXPECT_EQ(bm.bmBits, nullptr);
  // A buffer one byte too small gets 0, not a truncated structure.
  EXPECT_EQ(GetObject(plain, sizeof bm - 1, &bm), 0);
  DeleteObject(plain);
  DeleteDC(dc);
}

TEST(Gdi, SelectionAndDeletion) {
  // The steps build on each other: the bitmap moves from a to b, and each refusal is checked while
  // the state that causes it still holds.
  HDC a = CreateCompatibleDC(nullptr);
  HDC b = CreateCompatibleDC(a);
  HBITMAP bitmap = CreateCompatibleBitmap(a, 4, 4);
  // A new memory DC holds the 1 x 1 monochrome stock bitmap.
  HGDIOBJ stock = SelectObject(a, bitmap);
  BITMAP bm{};
  ASSERT_EQ(GetObject(stock, sizeof bm, &bm), static_cast<int>(sizeof bm));
  EXPECT_EQ(bm.bmWidth, 1);
  EXPECT_EQ(bm.bmHeight, 1);
  EXPECT_EQ(bm.bmBitsPixel, 1);
  EXPECT_EQ(GetCurrentObject(a, OBJ_BITMAP), bitmap);
  EXPECT_EQ(SelectObject(b, bitmap), nullptr) << "a bitmap is in one DC at a time";
  EXPECT_FALSE(DeleteObject(bitmap)) << "still selected";
  // Selecting the stock bitmap back is what frees ours, so that b can take it below.
  EXPECT_EQ(SelectObject(a, stock), bitmap);
  EXPECT_TRUE(DeleteObject(stock)) << "stock objects survive deletion";
  ASSERT_NE(SelectObject(b, bitmap), nullptr);
  EXPECT_TRUE(DeleteDC(b));  // releases its bitmap
  EXPECT_TRUE(DeleteObject(bitmap));
  // The handle is stale from here on; a second deletion and a selection must both fail without
  // harm.
  EXPECT_FALSE(DeleteObject(bitmap));
  EXPECT_EQ(SelectObject(a, bitmap), nullptr);
  EXPECT_FALSE(DeleteObject(a)) << "contexts go through DeleteDC";
  EXPECT_TRUE(DeleteDC(a));
  EXPECT_FALSE(DeleteDC(a));
  // A query on the deleted context returns 0.
  EXPECT_EQ(GetDeviceCaps(a, BITSPIXEL), 0);
}

TEST(Gdi, BitBltAndStretchBltCopyBetweenContexts) {
  TestDib dib = MakeDib(8, true);
  void* bits = nullptr;
  HBITMAP section = CreateDIBSection(nullptr, dib.bmi(), DIB_RGB_COLORS, &bits, nullptr, 0);
  std::memcpy(bits, dib.bits.data(), dib.bits.size());
  HDC src = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(src, section);
  Canvas canvas(16, 11);
  ASSERT_TRUE(BitBlt(canvas.dc, 3, 2, kW, kH, src, 0, 0, SRCCOPY));
  EXPECT_EQ(Mismatches(canvas.surface(), 8, [](int x, int y) { return Inside(x - 3, y - 2); }, "BitBlt"), 0);

  canvas.Fill(kBackground);
  // A negative width runs left from x = 10 and covers columns 0 to 9: x = 0 shows source column 4
  // and x = 9 shows column 0.
  ASSERT_TRUE(StretchBlt(canvas.dc, 2 * kW, 0, -2 * kW, 2 * kH, src, 0, 0, kW, kH, SRCCOPY));
  EXPECT_EQ(Mismatches(canvas.surface(), 8,
                       [](int x, int y) -> std::optional<std::pair<int, int>> {
                         if (x >= 2 * kW || y >= 2 * kH) return std::nullopt;
                         return std::make_pair(kW - 1 - x / 2, y / 2);
                       },
                       "mirrored StretchBlt"),
            0);

  // Within one bitmap the copy reads the pixels as they were: a shift right by one.
  canvas.Fill(kBackground);
  BitBlt(canvas.dc, 0, 0, kW, kH, src, 0, 0, SRCCOPY);
  // Source and destination overlap by all but one column. Copying left to right in place would
  // smear column 0 across the whole row.
  ASSERT_TRUE(BitBlt(canvas.dc, 1, 0, kW, kH, canvas.dc, 0, 0, SRCCOPY));
  EXPECT_EQ(Mismatches(canvas.surface(), 8,
                       [](int x, int y) -> std::optional<std::pair<int, int>> {
                         // The copy starts at x = 1, so column 0 keeps its pixel and also appears
                         // again in column 1.
                         if (x == 0) return Inside(0, y);
                         return Inside(x - 1, y);
                       },
                       "overlapping BitBlt"),
            0);

  // The raster operations combine with what is there.
  canvas.Fill(0x00F0F0F0);
  BitBlt(canvas.dc, 0, 0, 1, 1, src, 0, 0, SRCAND);
  // Picture pixel (0, 0) has index 0, black, so the AND must clear the pixel.
  EXPECT_EQ(canvas.surface().Pixel32(0, 0), ColourAt(8, 0, 0) & 0xF0F0F0);
  canvas.Fill(0x00F0F0F0);
  ASSERT_TRUE(BitBlt(canvas.dc, 0, 0, 1, 1, src, 0, 0, MERGEPAINT));  // NOT source OR destination
  // Inverting the source also sets the unused top byte, so both sides are masked to the 24 colour
  // bits.
  EXPECT_EQ(canvas.surface().Pixel32(0, 0) & 0xFFFFFF, (~ColourAt(8, 0, 0) | 0xF0F0F0) & 0xFFFFFF);
  // The code differs from SRCCOPY, 0x00CC0020, only in its top byte, so a check of the lower bits
  // alone would let it through.
  EXPECT_FALSE(BitBlt(canvas.dc, 0, 0, 1, 1, src, 0, 0, 0x01CC0020));  // not a raster operation
  SelectObject(src, old);
  DeleteDC(src);
  DeleteObject(section);
}

// Sums such as x + width overflow 32 bits for these values, so clipping has to use wider
// arithmetic. Results are not compared for the extreme cases; what matters is that no access
// leaves the pixels.
TEST(Gdi, ExtremeRectanglesStayInsideTheSurface) {
  struct Case { int xd, yd, wd, hd, xs, ys, ws, hs; };
  const Case cases[] = {
      {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 0, 0, kW, kH},
      {0, 0, INT32_MAX, INT32_MAX, 0, 0, kW, kH},
      {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN, 0, 0, kW, kH},
      {0, 0, 8, 8, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX},
      {0, 0, 8, 8, INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN},
      {0, 0, 8, 8, 0, 0, 1, 1},
  };
  Canvas canvas(8, 8);
  TestDib dib = MakeDib(24, false);
  for (const Case& c : cases) {
    StretchDIBits(canvas.dc, c.xd, c.yd, c.wd, c.hd, c.xs, c.ys, c.ws, c.hs, dib.bits.data(), dib.bmi(),
                  DIB_RGB_COLORS, SRCCOPY);
    // The canvas is its own source here. In the last case it spreads pixel (0, 0) over a surface
    // already of that one colour, so the final check still sees the DIB's pixel.
    StretchBlt(canvas.dc, c.xd, c.yd, c.wd, c.hd, canvas.dc, c.xs, c.ys, c.ws, c.hs, SRCCOPY);
  }
  // The last one spreads the DIB's pixel (0, 0), its bottom-left, over the whole surface.
  EXPECT_EQ(canvas.surface().Pixel32(7, 7), ColourAt(24, 0, kH - 1));
}

TEST(Gdi, MonochromeBitmapsFromWordAlignedRows) {
  // 10 x 2 pixels, rows of 2 bytes: row 0 all set but the last pixel, row 1 only the first.
  const BYTE rows[] = {0xFF, 0x80, 0x80, 0x00};
  HBITMAP mask = CreateBitmap(10, 2, 1, 1, rows);
  ASSERT_NE(mask, nullptr);
  BITMAP bm{};
  ASSERT_EQ(GetObject(mask, sizeof bm, &bm), static_cast<int>(sizeof bm));
  EXPECT_EQ(bm.bmWidthBytes, 2);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, mask);
  Canvas canvas(10, 2);
  // With the default colours of the DC, set bits turn white and clear bits black.
  ASSERT_TRUE(BitBlt(canvas.dc, 0, 0, 10, 2, dc, 0, 0, SRCCOPY));
  Surface s = canvas.surface();
  for (int x = 0; x < 10; ++x) {
    EXPECT_EQ(s.Pixel32(x, 0), x < 9 ? 0xFFFFFFu : 0u) << x;
    EXPECT_EQ(s.Pixel32(x, 1), x == 0 ? 0xFFFFFFu : 0u) << x;
  }
  EXPECT_EQ(CreateBitmap(4, 4, 1, 8, nullptr), nullptr) << "only monochrome and 32-bit bitmaps";
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(mask);
}

TEST(Gdi, SetDIBitsAndSetDIBitsToDevice) {
  TestDib dib = MakeDib(24, false);
  Canvas canvas(8, 6);
  // The bits hold only scan lines 1 and 2 (counted from the bottom) of the DIB.
  const size_t stride = 16;
  // The arguments 1 and 2 are the first scan line and the line count. The pointer is moved on one
  // stride because it must address the first line supplied, not the start of the DIB. The result
  // is the number of lines drawn.
  ASSERT_EQ(SetDIBitsToDevice(canvas.dc, 1, 1, kW, kH, 0, 0, 1, 2, dib.bits.data() + stride, dib.bmi(),
                              DIB_RGB_COLORS),
            2);
  EXPECT_EQ(Mismatches(canvas.surface(), 24,
                       [](int x, int y) -> std::optional<std::pair<int, int>> {
                         auto p = Inside(x - 1, y - 1);
                         if (p && (p->second == 1 || p->second == 2)) return p;  // DIB rows 1 and 2 from the top
                         return std::nullopt;
                       },
                       "SetDIBitsToDevice band"),
            0);
  HBITMAP target = CreateCompatibleBitmap(canvas.dc, kW, kH);
  // The target is selected into no DC. It is exactly as large as the picture, so every pixel is
  // checked against a source.
  ASSERT_EQ(SetDIBits(canvas.dc, target, 0, kH, dib.bits.data(), dib.bmi(), DIB_RGB_COLORS), kH);
  EXPECT_EQ(Mismatches(gk::gdi::GetBitmapSurface(target), 24, Inside, "SetDIBits"), 0);
  DeleteObject(target);
}

TEST(Gdi, ScreenContextAndPaletteCalls) {
  HDC screen = GetDC(nullptr);
  ASSERT_NE(screen, nullptr);
  struct Cap { int index, want; };
  // NUMCOLORS is -1 for devices deeper than 8 bits, and the palette size of 0 goes with the
  // missing RC_PALETTE flag below.
  const Cap caps[] = {{BITSPIXEL, 32}, {PLANES, 1}, {LOGPIXELSX, 96}, {LOGPIXELSY, 96}, {SIZEPALETTE, 0},
                      {NUMCOLORS, -1}, {HORZRES, gk::gdi::kScreenWidth}, {VERTRES, gk::gdi::kScreenHeight}};
  for (const Cap& c : caps) EXPECT_EQ(GetDeviceCaps(screen, c.index), c.want) << c.index;
  EXPECT_EQ(GetDeviceCaps(screen, RASTERCAPS) & RC_PALETTE, 0);
  Surface s = gk::gdi::GetSurface(screen);
  EXPECT_EQ(s.width, gk::gdi::kScreenWidth);
  EXPECT_EQ(s.bitsPerPixel, 32);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 2, 2);
  EXPECT_EQ(SelectObject(screen, bitmap), nullptr) << "the screen draws into itself";

  PALETTEENTRY entries[4] = {};
  EXPECT_EQ(GetSystemPaletteEntries(screen, 0, 4, entries), 0u);
  HPALETTE stock = static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
  ASSERT_NE(stock, nullptr);
  WORD count = 0;
  // For a palette, GetObject gives only the number of entries, as a WORD.
  EXPECT_EQ(GetObject(stock, sizeof count, &count), static_cast<int>(sizeof count));
  EXPECT_EQ(count, 20);
  // LOGPALETTE already contains one entry, so three more make room for four.
  std::vector<BYTE> logical(sizeof(LOGPALETTE) + 3 * sizeof(PALETTEENTRY), 0);
  auto* lp = reinterpret_cast<LOGPALETTE*>(logical.data());
  lp->palVersion = 0x300;
  lp->palNumEntries = 4;
  HPALETTE palette = CreatePalette(lp);
  ASSERT_NE(palette, nullptr);
  EXPECT_EQ(SelectPalette(screen, palette, FALSE), stock);
  EXPECT_EQ(RealizePalette(screen), 0u);
  // The stock palette goes back first, which frees ours for deletion; the return value confirms
  // that it was the one selected.
  EXPECT_EQ(SelectPalette(screen, stock, FALSE), palette);
  EXPECT_TRUE(DeleteObject(palette));
  EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
  // A context can be released only once; the second call reports failure.
  EXPECT_EQ(ReleaseDC(nullptr, screen), 0);
  DeleteObject(bitmap);
  // A handle that belongs to no window gets no context, not the screen's.
  EXPECT_EQ(GetDC(reinterpret_cast<HWND>(0x1234)), nullptr);
}

TEST(Gdi, DrawingWrittenAsPngDecodesToTheSamePixels) {
  Canvas canvas(40, 30);
  TestDib dib = MakeDib(4, false);
  // Six times the size is 30 x 24 pixels, placed at (2, 2), so a margin of background surrounds
  // the picture in the file.
  StretchDIBits(canvas.dc, 2, 2, 6 * kW, 6 * kH, 0, 0, kW, kH, dib.bits.data(), dib.bmi(), DIB_RGB_COLORS, SRCCOPY);
  const std::string path = gk::test::PngOutputPath("gdi_stretch_4bit.png");
  ASSERT_TRUE(gk::test::WriteSurfacePng(path, canvas.surface()));
  // The file is written and checked before this point, so a machine without the tool still tests
  // the writing.
  if (!gk::test::HaveTool("convert")) GTEST_SKIP() << "ImageMagick convert is not installed";
  const std::string raw = path + ".rgb";
  // The output is bare red, green and blue bytes with no header, which is why its size must be
  // exactly 40 * 30 * 3 = 3600.
  ASSERT_EQ(std::system(("convert '" + path + "' -depth 8 'rgb:" + raw + "'").c_str()), 0);
  const gk::test::Bytes rgb = gk::test::ReadAll(raw);
  ASSERT_EQ(rgb.size(), size_t{40 * 30 * 3});
  Surface s = canvas.surface();
  int bad = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) {
      const unsigned char* p = &rgb[3 * (y * 40 + x)];
      // The bytes are put together as 0x00RRGGBB to match Pixel32, whose top byte must therefore
      // be zero.
      bad += (DWORD{p[0]} << 16 | DWORD{p[1]} << 8 | p[2]) != s.Pixel32(x, y);
    }
  EXPECT_EQ(bad, 0);
}

}  // namespace
