// Flips and quarter turns: the setters' settings, the checks on settings and
// destinations, cancelling, and the pixels of every format against ImageMagick.
#include "imaging/filters/FlipFilter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "imaging/core/PixelFormat.h"
#include "imaging/core/ProgressTracker.h"
#include "imaging/core/RasterImage.h"

namespace {

// Holds both flip flags and the four matrix entries in the order GetMatrix writes them, so a test
// can compare a filter's entire setting as one value.
struct Setting {
  int flipX, flipY, a, b, c, d;
};

Setting Read(const CFlipRotateFilter& filter) {
  int m[4];
  filter.GetMatrix(m);
  return {filter.GetFlipX(), filter.GetFlipY(), m[0], m[1], m[2], m[3]};
}

// Setting has no built-in equality. Comparing the flags along with the matrix catches a setter
// that updates one and leaves the other stale.
bool operator==(const Setting& x, const Setting& y) {
  return x.flipX == y.flipX && x.flipY == y.flipY && x.a == y.a && x.b == y.b && x.c == y.c && x.d == y.d;
}

constexpr Setting kIdentity{0, 0, 1, 0, 0, 1};
// The rows read as destination to source: source x = a*x + c*y, plus width - 1 when flipX is set;
// source y = b*x + d*y, plus height - 1 when flipY is set. For this row, destination (x, y) takes
// source (width - 1 - y, x).
constexpr Setting kTurn90{1, 0, 0, 1, -1, 0};
constexpr Setting kTurn180{1, 1, -1, 0, 0, -1};
constexpr Setting kTurn270{0, 1, 0, -1, 1, 0};

TEST(FlipRotateFilter, QuarterTurnAnglesFoldIntoRange) {
  struct Case {
    int angle;
    Setting expected;
  };
  // Angles wrap by full turns in both directions: 450 - 360 = 90, and -450 + 720 = 270. The %
  // operator keeps the sign (-450 % 360 is -90), so negative angles need their own rows.
  const Case cases[] = {{0, kIdentity}, {90, kTurn90},   {180, kTurn180},  {270, kTurn270}, {-90, kTurn270},
                        {450, kTurn90}, {-360, kIdentity}, {-450, kTurn270}, {720, kIdentity}};
  for (const Case& c : cases) {
    CFlipRotateFilter filter;
    // Starting from a mirror means that angle 0 has to write the identity; on a fresh filter, a
    // setter that did nothing could pass.
    filter.SetFlipVertical();
    filter.SetQuarterTurn(c.angle);
    EXPECT_TRUE(Read(filter) == c.expected) << c.angle;
  }
  CFlipRotateFilter filter;
  filter.SetQuarterTurn(90);
  filter.SetQuarterTurn(45);  // not a quarter turn: the previous setting stays
  EXPECT_TRUE(Read(filter) == kTurn90);
  // INT32_MIN has no positive counterpart in an int, so negating it would overflow. It is not a
  // multiple of 90 either, so the earlier setting must survive.
  filter.SetReverseQuarterTurn(INT32_MIN);
  EXPECT_TRUE(Read(filter) == kTurn90);

  // The second setter replaces the mirror; the rotate command's 90 is the 270 row.
  filter.SetFlipHorizontal();
  filter.SetReverseQuarterTurn(90);
  EXPECT_TRUE(Read(filter) == kTurn270);
  // Nonzero flags read back as 1. The constructor takes flags that contradict its identity matrix;
  // it is Apply that refuses such a pair with 101.
  CFlipRotateFilter flags(5, -3, 1, 0, 0, 1);
  EXPECT_EQ(flags.GetFlipX(), 1);
  EXPECT_EQ(flags.GetFlipY(), 1);
}

// ---- pictures ------------------------------------------------------------------------

// A distinct-looking value for pixel i of a format, within the format's bits.
uint32_t PatternValue(int format, int i) {
  const uint32_t h = static_cast<uint32_t>(i) * 2654435761u + 0x9E3779B9u;
  const int bits = GetFormatBitsPerPixel(format);
  // Shifting a 32-bit value by 32 is undefined, hence the separate case for wide formats. After
  // the shift by 7, 25 bits remain, enough to fill a 24-bit pixel.
  return bits >= 32 ? h : (h >> 7) & ((1u << bits) - 1);
}

uint32_t GetPixel(CRasterImage& image, int x, int y) {
  BYTE* row = nullptr;
  int offset = 0;
  // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function returning
  // void.
  EXPECT_TRUE(image.AccessRow(&row, y, 0, -1, &offset) == 0);
  const int bits = image.GetBitsPerPixel();
  // The offset counts pixels, not bytes: in a view it says where column 0 lies within the row,
  // possibly in the middle of a byte.
  const int64_t position = int64_t{offset} + x;
  uint32_t value = 0;
  if (bits < 8) {
    const int perByte = 8 / bits;
    // The leftmost pixel sits in the highest bits. With 1 bit per pixel, position 3 shifts by 8 -
    // 1 - 3 = 4; with 4 bits, position 1 shifts by 0.
    value = (row[position / perByte] >> (8 - bits - (position % perByte) * bits)) & ((1u << bits) - 1);
  } else {
    // Going from the last byte down leaves byte 0 lowest in the value, the same order SetPixel
    // writes.
    for (int k = bits / 8 - 1; k >= 0; --k) value = value << 8 | row[position * (bits / 8) + k];
  }
  image.CommitRow(y);
  return value;
}

void SetPixel(CRasterImage& image, int x, int y, uint32_t value) {
  BYTE* row = nullptr;
  int offset = 0;
  ASSERT_TRUE(image.AccessRow(&row, y, 0, -1, &offset) == 0);
  const int bits = image.GetBitsPerPixel();
  const int64_t position = int64_t{offset} + x;
  if (bits < 8) {
    const int perByte = 8 / bits;
    const int shift = 8 - bits - static_cast<int>(position % perByte) * bits;
    BYTE& b = row[position / perByte];
    // Clears only this pixel's bits before setting them, as its neighbours share the byte. The
    // value must already fit the format, or it would spill into them; PatternValue masks it for
    // that reason.
    b = static_cast<BYTE>((b & ~(((1u << bits) - 1) << shift)) | (value << shift));
  } else {
    for (int k = 0; k < bits / 8; ++k) row[position * (bits / 8) + k] = static_cast<BYTE>(value >> (8 * k));
  }
  image.CommitRow(y);
}

// Numbers pixels row by row, as RunConvert does, so one pixel number means the same place in both
// pictures.
void MakePattern(CRasterImage& image, int format, int width, int height) {
  ASSERT_TRUE(image.Create(width, height, format) == 0) << format;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) SetPixel(image, x, y, PatternValue(format, y * width + x));
}

// Passes on the filter's result code: in these tests 0 is success, 100 a cancelled run and 101 a
// refusal.
int Apply(CFlipRotateFilter& filter, CRasterImage& destination, CRasterImage& source) {
  CFilterParams params;
  params.destination = &destination;
  params.source = &source;
  return filter.Apply(params);
}

// ---- the ImageMagick oracle ----------------------------------------------------------

bool HaveConvert() { return std::system("command -v convert >/dev/null 2>&1") == 0; }

// Where each destination pixel of ImageMagick's operation comes from: the source is a
// picture whose pixel i holds i (16-bit red and green), and the result is read back.
struct SourceMap {
  int width = 0, height = 0;
  // Row by row over the destination: entry y * width + x is the number of the source pixel that
  // lands at (x, y).
  std::vector<int> index;
};

bool RunConvert(const std::string& operation, int width, int height, SourceMap* out) {
  // The process id keeps test processes running at the same time from overwriting each other's
  // files.
  const std::string base = ::testing::TempDir() + "flip_" + std::to_string(::getpid());
  const std::string in = base + "_in.rgb", result = base + "_out.rgb";
  {
    // The inner block closes the stream, and so flushes it, before convert opens the file.
    std::ofstream file(in, std::ios::binary);
    for (int i = 0; i < width * height; ++i) {
      // The number goes into red alone, high byte first; green and blue stay 0. Two bytes limit it
      // to 65535, and a 13 x 6 picture needs only 0 to 77.
      const unsigned char px[6] = {static_cast<unsigned char>(i >> 8), static_cast<unsigned char>(i), 0, 0, 0, 0};
      file.write(reinterpret_cast<const char*>(px), 6);
    }
  }
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  // Raw rgb files have no header, so the size and depth must be given on the command line.
  const std::string command = "convert -size " + size + " -depth 16 rgb:" + in + " " + operation +
                              " -depth 16 rgb:" + result + " 2>/dev/null";
  if (std::system(command.c_str()) != 0) return false;
  std::ifstream file(result, std::ios::binary);
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::remove(in.c_str());
  std::remove(result.c_str());
  // Operations other than these three exchange width and height. The match is on the exact text,
  // so a new size-preserving operation must be added here.
  const bool turns = operation != "-flip" && operation != "-flop" && operation != "-rotate 180";
  out->width = turns ? height : width;
  out->height = turns ? width : height;
  // Turning keeps the pixel count, so six bytes per source pixel is right for either orientation;
  // a missing or short result fails here.
  if (bytes.size() != static_cast<size_t>(width) * height * 6) return false;
  out->index.clear();
  for (size_t p = 0; p < bytes.size(); p += 6) out->index.push_back(bytes[p] << 8 | bytes[p + 1]);
  return true;
}

struct Operation {
  const char* magick;
  Setting setting;
};

// SetQuarterTurn(90) is counter-clockwise, ImageMagick's -rotate clockwise.
const Operation kOperations[] = {
    {"-flip", {0, 1, 1, 0, 0, -1}},  {"-flop", {1, 0, -1, 0, 0, 1}},  {"-rotate 90", kTurn270},
    {"-rotate 180", kTurn180},       {"-rotate 270", kTurn90},        {"-transpose", {0, 0, 0, 1, 1, 0}},
    {"-transverse", {1, 1, 0, -1, -1, 0}},
};

TEST(FlipRotateFilter, EveryFormatMatchesImageMagick) {
  if (!HaveConvert()) GTEST_SKIP() << "ImageMagick convert is not installed";
  const int width = 13, height = 6;  // odd width: packed rows end inside a byte
  for (const Operation& op : kOperations) {
    SourceMap map;
    // One convert run per operation serves each format, because the map holds positions and no
    // colours.
    ASSERT_TRUE(RunConvert(op.magick, width, height, &map)) << op.magick;
    for (int format = 0; format < PF_COUNT; ++format) {
      SCOPED_TRACE(std::string(op.magick) + " format " + std::to_string(format));
      CRasterImage source, destination;
      MakePattern(source, format, width, height);
      CFlipRotateFilter filter;
      const Setting& s = op.setting;
      filter.SetTransform(s.flipX, s.flipY, s.a, s.b, s.c, s.d);
      ASSERT_EQ(Apply(filter, destination, source), 0);
      ASSERT_EQ(destination.GetWidth(), map.width);
      ASSERT_EQ(destination.GetHeight(), map.height);
      EXPECT_EQ(static_cast<int>(destination.GetPixelFormat()), format);
      // Counting mismatches gives one failure per format instead of one for each wrong pixel.
      int wrong = 0;
      for (int y = 0; y < map.height; ++y)
        for (int x = 0; x < map.width; ++x) {
          const int from = map.index[y * map.width + x];
          // The map is indexed with the destination's width but decoded with the source's. For
          // -rotate 90, destination (0, 0) has number 65, which is column 65 % 13 = 0, row 65 / 13
          // = 5, the bottom-left pixel.
          if (GetPixel(destination, x, y) != GetPixel(source, from % width, from / width)) ++wrong;
        }
      EXPECT_EQ(wrong, 0);
    }
  }
}

// Checks the direction of both turns without ImageMagick, so it still runs where the format test
// is skipped.
TEST(FlipRotateFilter, CornersOfAQuarterTurn) {
  CRasterImage source;
  MakePattern(source, PF_GREY8, 3, 2);
  for (int angle : {90, 270}) {
    CRasterImage destination;
    CFlipRotateFilter filter;
    filter.SetQuarterTurn(angle);
    ASSERT_EQ(Apply(filter, destination, source), 0);
    EXPECT_EQ(destination.GetWidth(), 2);
    EXPECT_EQ(destination.GetHeight(), 3);
    // 270: the bottom-left source pixel becomes the top-left; 90: the top-right does.
    const uint32_t corner = angle == 270 ? GetPixel(source, 0, 1) : GetPixel(source, 2, 0);
    EXPECT_EQ(GetPixel(destination, 0, 0), corner) << angle;
  }
}

// A 1-bit view starting at column 3 begins inside a byte on both sides.
TEST(FlipRotateFilter, PackedViewsStartingInsideAByte) {
  CRasterImage whole;
  MakePattern(whole, PF_INDEX1, 21, 5);
  CRasterImage view;
  // Right and bottom are exclusive, giving a 14 x 4 view. Its last column is column 16 of the
  // whole picture, the first bit of the third byte.
  const RECT rect{3, 1, 17, 5};
  ASSERT_TRUE(view.CreateView(whole, rect, false) == 0);
  for (bool turn : {false, true}) {
    CFlipRotateFilter filter;
    if (turn) filter.SetQuarterTurn(90); else filter.SetFlipHorizontal();
    CRasterImage destination;
    ASSERT_EQ(Apply(filter, destination, view), 0);
    for (int y = 0; y < destination.GetHeight(); ++y)
      for (int x = 0; x < destination.GetWidth(); ++x) {
        // With a view 14 wide, the turn's destination (0, 0) comes from view (13, 0), and row 1
        // from column 12.
        const uint32_t expected = turn ? GetPixel(view, view.GetWidth() - 1 - y, x)
                                       : GetPixel(view, view.GetWidth() - 1 - x, y);
        ASSERT_EQ(GetPixel(destination, x, y), expected) << turn << " " << x << "," << y;
      }
  }
}

TEST(FlipRotateFilter, RefusesWhatWouldReadOrWriteOutside) {
  CRasterImage source;
  MakePattern(source, PF_RGB24, 4, 3);
  const Setting bad[] = {
      {1, 1, 1, 0, 0, 1},   // flags that disagree with the matrix
      {0, 0, 1, 0, -1, 1},  // sums pass, but the width would be W + H
      {0, 0, 2, 0, -1, 1},  // an entry outside -1..1
      {0, 0, 0, 0, 0, 0},   // nothing
  };
  for (const Setting& s : bad) {
    CFlipRotateFilter filter(s.flipX, s.flipY, s.a, s.b, s.c, s.d);
    CRasterImage destination;
    EXPECT_EQ(Apply(filter, destination, source), 101);
    // A refused setting must leave the destination uncreated, not just return an error.
    EXPECT_FALSE(destination.IsValid());
  }
  CFlipRotateFilter turn;
  turn.SetQuarterTurn(90);
  CRasterImage small, other;
  ASSERT_TRUE(small.Create(3, 3, PF_RGB24) == 0);   // needs 3 x 4
  // The size is exactly what the turn needs, so only the format can cause the refusal.
  ASSERT_TRUE(other.Create(3, 4, PF_ARGB32) == 0);  // another format
  EXPECT_EQ(Apply(turn, small, source), 101);
  EXPECT_EQ(Apply(turn, other, source), 101);
  CRasterImage empty, destination;
  EXPECT_EQ(Apply(turn, destination, empty), 101);
  CFilterParams missing;
  EXPECT_EQ(turn.Apply(missing), 101);
  // A larger existing destination of the same format takes the result in its corner.
  CRasterImage large;
  ASSERT_TRUE(large.Create(5, 5, PF_RGB24) == 0);
  EXPECT_EQ(Apply(turn, large, source), 0);
  EXPECT_EQ(GetPixel(large, 0, 0), GetPixel(source, 3, 0));
}

int CancelAtOnce(CProgressTracker*) { return 1; }

// The cancel request takes effect once a row has been written, so the first destination row holds
// the result and the rest keep their old content.
TEST(FlipRotateFilter, CancelAfterTheFirstRowKeepsOneRow) {
  for (bool turn : {false, true}) {
    CRasterImage source, destination;
    MakePattern(source, PF_GREY8, 4, 4);
    ASSERT_TRUE(destination.Create(4, 4, PF_GREY8) == 0);
    // Clearing the destination first lets a nonzero pixel below row 0 show that the filter went on
    // writing.
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) SetPixel(destination, x, y, 0);
    // The filter is given a pointer to the tracker, so the tracker is declared first and outlives
    // it.
    CProgressTracker root;
    root.SetPollCallback(CancelAtOnce);
    CFlipRotateFilter filter;
    if (turn) filter.SetQuarterTurn(270); else filter.SetFlipVertical();
    filter.SetProgress(&root);
    EXPECT_EQ(Apply(filter, destination, source), 100);
    // Both cases start from the same pixel: a vertical flip and a 270 turn each bring the
    // bottom-left source pixel to the top-left.
    const uint32_t first = turn ? GetPixel(source, 0, 3) : GetPixel(source, 0, 3);
    EXPECT_EQ(GetPixel(destination, 0, 0), first);
    int written = 0;
    for (int y = 1; y < 4; ++y)
      for (int x = 0; x < 4; ++x) written += GetPixel(destination, x, y) != 0;
    EXPECT_EQ(written, 0) << turn;
  }
}

}  // namespace
