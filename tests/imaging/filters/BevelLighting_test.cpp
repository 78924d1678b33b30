// Bevel lighting: the gloss curve, flat and sloped relief in both lighting models, the
// edge band, the map's last row, masks, alpha, rectangles, the refused arguments and
// cancelling. Expected values of sloped pixels were worked out by hand from the lighting
// formulas (light at azimuth 315, elevation 30: lx = -156, ly = 156, lz = 127).
#include "imaging/filters/BevelLighting.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "imaging/core/LibraryTables.h"
#include "imaging/core/PixelFormat.h"
#include "imaging/core/ProgressTracker.h"
#include "imaging/core/RasterImage.h"

namespace {

using Painter = std::function<int(int x, int y, int byte)>;

// Counts the rows an image still has taken out of its row cache.
class RowProbe : public CRasterImage {
 public:
  int TakenRows() const {
    int taken = 0;
    for (int y = 0; m_rowCache != nullptr && y < m_height; ++y) taken += m_rowCache[y].buffer != nullptr;
    return taken;
  }
};

void Paint(CRasterImage& image, int format, int width, int height, const Painter& paint) {
  ASSERT_EQ(image.Create(width, height, format), 0);
  const int bytes = image.GetBitsPerPixel() / 8;
  for (int y = 0; y < height; ++y) {
    BYTE* row = image.GetRowFast(y);
    for (int x = 0; x < width; ++x)
      for (int b = 0; b < bytes; ++b) row[x * bytes + b] = static_cast<BYTE>(paint(x, y, b));
    image.ReleaseRow(y);
  }
}

int Byte(CRasterImage& image, int x, int y, int b) {
  BYTE* row = image.GetRowFast(y);
  const int value = row[x * (image.GetBitsPerPixel() / 8) + b];
  image.ReleaseRow(y);
  return value;
}

std::vector<int> Bytes(CRasterImage& image) {
  std::vector<int> out;
  for (int y = 0; y < image.GetHeight(); ++y)
    for (int x = 0; x < image.GetWidth(); ++x)
      for (int b = 0; b < image.GetBitsPerPixel() / 8; ++b) out.push_back(Byte(image, x, y, b));
  return out;
}

// A height map two pixels larger than a w x h picture.
void Map(CRasterImage& map, int w, int h, const std::function<int(int mx, int my)>& height, int extraRows = 2) {
  Paint(map, PF_GREY8, w + 2, h + extraRows, [&](int x, int y, int) { return height(x, y); });
}
// Rising to the right (gx = -6k, lit from the left) or falling (gx = +6k).
void RampX(CRasterImage& map, int w, int h, int k) {
  Map(map, w, h, [&](int mx, int) { return k >= 0 ? k * mx : -k * (w + 1 - mx); });
}
// Rising downwards (gy = +6k) or falling (gy = -6k).
void RampY(CRasterImage& map, int w, int h, int k, int extraRows = 2) {
  Map(
      map, w, h, [&](int, int my) { return k >= 0 ? k * my : -k * (h + extraRows - 1 - my); }, extraRows);
}
void Ramp(CRasterImage& map, int w, int h, bool vertical, int k) {
  if (vertical)
    RampY(map, w, h, k);
  else
    RampX(map, w, h, k);
}
void FlatMap(CRasterImage& map, int w, int h) {
  Map(map, w, h, [](int, int) { return 90; });
}

// Lights a picture of one colour (bytes per channel from `pixel`) and answers the
// destination's bytes at (x, y).
struct Lit {
  int code;
  CRasterImage destination;
};
void LightUniform(Lit& out, const CBevelParameters& p, int format, const std::vector<int>& pixel, CRasterImage& map,
                  int w, int h, int border = 0) {
  CRasterImage picture;
  Paint(picture, format, w, h, [&](int, int, int b) { return pixel[b]; });
  Paint(out.destination, format, w, h, [](int, int, int) { return 7; });
  out.code = ApplyBevel(nullptr, p, picture, map, nullptr, out.destination, border, nullptr).GetCode();
}

CBevelParameters Lighting(COLORREF color, int gloss, int depth = 50, double scale = 1.0) {
  CBevelParameters p;
  p.highlightColor = color;
  p.gloss = gloss;
  p.depth = depth;
  p.scale = scale;
  return p;
}

class BevelTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(InitImageLibrary(), 0); }
};

TEST_F(BevelTest, GlossTable) {
  const int* table = GetGlossTable(0);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(table[i], 256) << i;
  // round(pow(i / 256, 0.8 gloss) x 255.9)
  struct Case {
    int gloss, index, value;
  } cases[] = {{1, 0, 0},    {1, 128, 147},  {1, 255, 255},  {60, 230, 1},  {60, 250, 82},
               {60, 255, 212}, {100, 250, 38}, {100, 255, 187}, {150, 255, 187}, {-3, 0, 256}};
  for (const Case& c : cases) EXPECT_EQ(GetGlossTable(c.gloss)[c.index], c.value) << c.gloss << " " << c.index;
  // One unchanging table per gloss: asking for another gloss leaves the first as it was.
  EXPECT_EQ(GetGlossTable(0), table);
  EXPECT_EQ(GetGlossTable(150), GetGlossTable(100));
  EXPECT_NE(GetGlossTable(60), table);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(table[i], 256) << i;
}

TEST_F(BevelTest, Defaults) {
  const CBevelParameters p;
  EXPECT_EQ(p.azimuth, 315);
  EXPECT_EQ(p.elevation, 30);
  EXPECT_EQ(p.highlightColor, 0xFFFFFFu);
  EXPECT_EQ(p.depth, 50);
  EXPECT_EQ(p.brightness, 0);
  EXPECT_EQ(p.softness, 20);
  EXPECT_EQ(p.gloss, 0);
  EXPECT_EQ(p.reserved, 0);
  EXPECT_EQ(p.scale, 1.0);
}

// Flat relief, grey model: (S x (lz A >> 8) >> 8) + (gloss[hz] A >> 8). With a light of
// grey 100: A = 203, lz A >> 8 = 100, and gloss 0 adds 203.
TEST_F(BevelTest, GreyFlatRelief) {
  struct Case {
    COLORREF color;
    int gloss, depth, brightness, value, expected;
  } cases[] = {
      {0xFFFFFF, 0, 50, 0, 0, 255},     // defaults saturate
      {0xFFFFFF, 0, 50, 0, 200, 255},   //
      {0x646464, 0, 50, 0, 0, 203},     //
      {0x646464, 0, 50, 0, 100, 242},   //
      {0x646464, 0, 50, 0, 128, 253},   //
      {0x646464, 0, 50, 100, 50, 242},  // brightness 100 doubles the value
      {0x646464, 0, 50, -100, 200, 203},
      {0xFFFFFF, 100, 50, 0, 77, 77},   // no gloss at hz = 221, white light keeps the value
      {0xFFFFFF, 0, 0, 0, 100, 0},      // depth 0 darkens to black rather than wrapping
  };
  for (int format : {PF_GREY8, PF_GREY_ALPHA})
    for (const Case& c : cases) {
      CBevelParameters p = Lighting(c.color, c.gloss, c.depth);
      p.brightness = c.brightness;
      CRasterImage map;
      FlatMap(map, 3, 2);
      Lit lit;
      LightUniform(lit, p, format, {c.value, 255}, map, 3, 2);
      ASSERT_EQ(lit.code, 0);
      for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
          EXPECT_EQ(Byte(lit.destination, x, y, 0), c.expected) << format << " value " << c.value;
          if (format == PF_GREY_ALPHA) { EXPECT_EQ(Byte(lit.destination, x, y, 1), 7) << "alpha is not written"; }
        }
    }
}

// Flat relief, colour model: gloss 0 adds the full light, plus S x c >> 8.
TEST_F(BevelTest, ColourFlatRelief) {
  for (int format : {PF_RGB24, PF_ARGB32}) {
    CRasterImage map;
    FlatMap(map, 4, 3);
    CBevelParameters p;
    Lit white;
    LightUniform(white, p, format, {10, 100, 200, 255}, map, 4, 3);
    ASSERT_EQ(white.code, 0);
    p.highlightColor = RGB(100, 50, 0);
    Lit tinted;
    LightUniform(tinted, p, format, {10, 100, 200, 255}, map, 4, 3);
    ASSERT_EQ(tinted.code, 0);
    for (int b = 0; b < 3; ++b) EXPECT_EQ(Byte(white.destination, 2, 1, b), 255);
    EXPECT_EQ(Byte(tinted.destination, 2, 1, 0), 0);    // no blue in the light
    EXPECT_EQ(Byte(tinted.destination, 2, 1, 1), 69);   // 50 + (100 x 50 >> 8)
    EXPECT_EQ(Byte(tinted.destination, 2, 1, 2), 178);  // 100 + (200 x 100 >> 8)
    if (format == PF_ARGB32) { EXPECT_EQ(Byte(tinted.destination, 2, 1, 3), 7) << "alpha is not written"; }
  }
}

TEST_F(BevelTest, GreySlopes) {
  struct Case {
    bool vertical;
    int k, depth, gloss;
    COLORREF color;
    std::vector<int> expected;  // for values 50, 100, 200
  } cases[] = {
      {false, 5, 50, 0, 0x646464, {229, 255, 255}},   // facing the light
      {false, -5, 50, 0, 0x646464, {212, 221, 239}},  // turned a little away
      {false, -20, 50, 0, 0x646464, {0, 0, 0}},       // facing away: black
      {false, 5, 25, 100, 0xFFFFFF, {33, 67, 135}},   // depth and gloss of the artistic frame
      {true, 5, 25, 100, 0xFFFFFF, {33, 67, 135}},
      {false, 20, 25, 100, 0xFFFFFF, {38, 76, 153}},
  };
  for (const Case& c : cases) {
    CRasterImage map;
    Ramp(map, 3, 3, c.vertical, c.k);
    const CBevelParameters p = Lighting(c.color, c.gloss, c.depth);
    const int values[] = {50, 100, 200};
    for (int i = 0; i < 3; ++i) {
      Lit lit;
      LightUniform(lit, p, PF_GREY8, {values[i]}, map, 3, 3);
      ASSERT_EQ(lit.code, 0);
      EXPECT_EQ(Bytes(lit.destination), std::vector<int>(9, c.expected[i])) << c.k << " value " << values[i];
    }
  }
}

TEST_F(BevelTest, ColourSlopes) {
  struct Case {
    bool vertical;
    int k, gloss;
    double scale;
    COLORREF color;
    std::vector<int> bgr;
  } cases[] = {
      {false, 5, 0, 1.0, RGB(100, 50, 0), {0, 72, 189}},
      {false, -30, 0, 1.0, RGB(100, 50, 0), {0, 0, 0}},  // facing away: black
      {false, 5, 60, 0.2, 0xFFFFFF, {18, 111, 215}},     // the bevel frame's set-up
      {true, -5, 60, 0.2, 0xFFFFFF, {9, 94, 188}},
      {true, -5, 60, 1.0, 0xFFFFFF, {6, 69, 139}},       // steeper with a larger scale
  };
  for (const Case& c : cases) {
    CRasterImage map;
    Ramp(map, 3, 2, c.vertical, c.k);
    const CBevelParameters p = Lighting(c.color, c.gloss, 50, c.scale);
    Lit lit;
    LightUniform(lit, p, PF_ARGB32, {10, 100, 200, 255}, map, 3, 2);
    ASSERT_EQ(lit.code, 0);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x)
        EXPECT_EQ((std::vector<int>{Byte(lit.destination, x, y, 0), Byte(lit.destination, x, y, 1),
                                    Byte(lit.destination, x, y, 2)}),
                  c.bgr)
            << c.k << " scale " << c.scale;
  }
}

// Pixels within the border are lit as flat; the map's last row repeats when the map
// has only one row below the picture.
TEST_F(BevelTest, BorderAndLastMapRow) {
  CBevelParameters p;
  p.highlightColor = 0x646464;
  CRasterImage map;
  RampX(map, 8, 6, 5);
  Lit lit;
  LightUniform(lit, p, PF_GREY8, {50}, map, 8, 6, 2);
  ASSERT_EQ(lit.code, 0);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) {
      const bool edge = x < 2 || x > 5 || y < 2 || y > 3;
      EXPECT_EQ(Byte(lit.destination, x, y, 0), edge ? 222 : 229) << x << "," << y;
    }

  CRasterImage shortMap;
  RampY(shortMap, 3, 4, 5, 1);  // 5 x 5: bottom row of the picture reads rows 4, 5, 5
  Lit bottom;
  LightUniform(bottom, p, PF_GREY8, {50}, shortMap, 3, 4);
  ASSERT_EQ(bottom.code, 0);
  for (int y = 0; y < 4; ++y) EXPECT_EQ(Byte(bottom.destination, 1, y, 0), y < 3 ? 229 : 226) << y;
}

// The frame command's use: the mask is the alpha channel of another picture, seen
// through a channel view; 0 keeps the destination, 255 writes, 128 blends with the
// picture's own value: (0 x 128 + 200 x 127) x 257 + 32768 >> 16 = 100.
TEST_F(BevelTest, MaskBlendsWithThePicture) {
  for (int format : {PF_GREY8, PF_RGB24}) {
    CRasterImage frame;
    const int coverage[] = {0, 255, 128};
    Paint(frame, PF_ARGB32, 3, 2, [&](int x, int, int b) { return b == 3 ? coverage[x] : 40; });
    RowProbe mask;
    static_cast<CRasterImage&>(mask) = frame;
    ASSERT_EQ(mask.SetChannel(CH_ALPHA, ACCESS_READ), 0);

    CRasterImage picture, map, destination;
    Paint(picture, format, 3, 2, [](int, int, int) { return 200; });
    Paint(destination, format, 3, 2, [](int, int, int) { return 7; });
    RampX(map, 3, 2, -30);  // facing away: the lit value is 0
    CBevelParameters p;
    ASSERT_EQ(ApplyBevel(nullptr, p, picture, map, &mask, destination, 0, nullptr), 0);
    EXPECT_EQ(mask.TakenRows(), 0);
    const int expected[] = {7, 0, 100};
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x)
        for (int b = 0; b < picture.GetBitsPerPixel() / 8; ++b)
          EXPECT_EQ(Byte(destination, x, y, b), expected[x]) << format << " " << x;
  }
}

// A pixel of alpha 0 is not lit; the alpha of lit pixels is left as the destination had it.
TEST_F(BevelTest, TransparentPixelsAreNotLit) {
  for (int format : {PF_GREY_ALPHA, PF_ARGB32}) {
    const int bytes = format == PF_ARGB32 ? 4 : 2;
    CRasterImage picture, map, destination;
    Paint(picture, format, 2, 1, [&](int x, int, int b) { return b == bytes - 1 ? (x == 0 ? 0 : 255) : 100; });
    Paint(destination, format, 2, 1, [](int, int, int) { return 7; });
    FlatMap(map, 2, 1);
    ASSERT_EQ(ApplyBevel(nullptr, CBevelParameters(), picture, map, nullptr, destination, 0, nullptr), 0);
    for (int b = 0; b < bytes; ++b) {
      EXPECT_EQ(Byte(destination, 0, 0, b), 7) << format;
      EXPECT_EQ(Byte(destination, 1, 0, b), b == bytes - 1 ? 7 : 255) << format;
    }
  }
}

TEST_F(BevelTest, RectangleLimitsTheWork) {
  CRasterImage picture, map;
  Paint(picture, PF_GREY8, 5, 4, [](int, int, int) { return 100; });
  FlatMap(map, 5, 4);
  struct Case {
    RECT rect;
    int left, top, right, bottom;  // the pixels lit
  } cases[] = {{{1, 1, 3, 2}, 1, 1, 3, 2}, {{-5, -5, 2, 100}, 0, 0, 2, 4}, {{3, 1, 3, 4}, 0, 0, 0, 0},
               {{9, 9, 12, 12}, 0, 0, 0, 0}};
  for (const Case& c : cases) {
    CRasterImage destination;
    Paint(destination, PF_GREY8, 5, 4, [](int, int, int) { return 7; });
    ASSERT_EQ(ApplyBevel(nullptr, CBevelParameters(), picture, map, nullptr, destination, 0, &c.rect), 0);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 5; ++x) {
        const bool inside = x >= c.left && x < c.right && y >= c.top && y < c.bottom;
        EXPECT_EQ(Byte(destination, x, y, 0), inside ? 255 : 7) << c.rect.left << " " << x << "," << y;
      }
  }
}

TEST_F(BevelTest, RefusedArgumentsChangeNothing) {
  CRasterImage grey, map, destination;
  Paint(grey, PF_GREY8, 4, 3, [](int, int, int) { return 100; });
  FlatMap(map, 4, 3);
  Paint(destination, PF_GREY8, 4, 3, [](int, int, int) { return 7; });
  const std::vector<int> before = Bytes(destination);
  const CBevelParameters defaults;

  // Pictures of formats 4 and up, with a destination of the same format.
  for (int format = PF_PARGB32; format <= PF_INDEX_ALPHA; ++format) {
    CRasterImage picture, target;
    ASSERT_EQ(picture.Create(4, 3, format), 0);
    ASSERT_EQ(target.Create(4, 3, format), 0);
    EXPECT_EQ(ApplyBevel(nullptr, defaults, picture, map, nullptr, target, 0, nullptr), 101) << format;
  }
  CRasterImage empty, rgbMap, narrowMap, shortMap, rgbDestination, smallDestination, rgbMask, smallMask;
  Paint(rgbMap, PF_RGB24, 6, 5, [](int, int, int) { return 90; });
  Paint(narrowMap, PF_GREY8, 5, 5, [](int, int, int) { return 90; });
  Paint(shortMap, PF_GREY8, 6, 3, [](int, int, int) { return 90; });
  Paint(rgbDestination, PF_RGB24, 4, 3, [](int, int, int) { return 7; });
  Paint(smallDestination, PF_GREY8, 3, 3, [](int, int, int) { return 7; });
  Paint(rgbMask, PF_RGB24, 4, 3, [](int, int, int) { return 255; });
  Paint(smallMask, PF_GREY8, 4, 2, [](int, int, int) { return 255; });
  CBevelParameters noSoftness;
  noSoftness.softness = 0;

  EXPECT_EQ(ApplyBevel(nullptr, defaults, empty, map, nullptr, destination, 0, nullptr), 101);
  EXPECT_EQ(ApplyBevel(nullptr, defaults, grey, empty, nullptr, destination, 0, nullptr), 101);
  EXPECT_EQ(ApplyBevel(nullptr, defaults, grey, rgbMap, nullptr, destination, 0, nullptr), 101);
  EXPECT_EQ(ApplyBevel(nullptr, defaults, grey, narrowMap, nullptr, destination, 0, nullptr), 101);
  EXPECT_EQ(ApplyBevel(nullptr, defaults, grey, shortMap, nullptr, destination, 0, nullptr), 101);
  EXPECT_EQ(ApplyBevel(nullptr, defaults, grey, map, nullptr, rgbDestination, 0, nullptr), 101);
  EXPECT_EQ(ApplyBevel(nullptr, defaults, grey, map, nullptr, smallDestination, 0, nullptr), 101);
  EXPECT_EQ(ApplyBevel(nullptr, defaults, grey, map, &rgbMask, destination, 0, nullptr), 101);
  EXPECT_EQ(ApplyBevel(nullptr, defaults, grey, map, &smallMask, destination, 0, nullptr), 101);
  EXPECT_EQ(ApplyBevel(nullptr, noSoftness, grey, map, nullptr, destination, 0, nullptr), 101);
  EXPECT_EQ(Bytes(destination), before);

  // A rectangle that keeps to the part the small map covers is fine.
  const RECT top = {0, 0, 3, 2};
  EXPECT_EQ(ApplyBevel(nullptr, defaults, grey, narrowMap, nullptr, destination, 0, &top), 0);
}

// A picture of one pixel and a 3 x 3 map.
TEST_F(BevelTest, SinglePixel) {
  CRasterImage map;
  RampX(map, 1, 1, 5);
  CBevelParameters p;
  p.highlightColor = 0x646464;
  Lit lit;
  LightUniform(lit, p, PF_GREY8, {50}, map, 1, 1);
  ASSERT_EQ(lit.code, 0);
  EXPECT_EQ(Byte(lit.destination, 0, 0, 0), 229);
}

int g_cancelAt = 0;
int CancelAtRow(CProgressTracker* tracker) { return tracker->GetPosition() >= g_cancelAt ? 1 : 0; }

// Cancelling stops with 100 before the row the tracker refuses: the rows before are
// lit and written back through the destination's row cache, the rest keep their
// values, and no row of any picture is left taken.
TEST_F(BevelTest, CancelStopsWith100) {
  CRasterImage frame, picture, map;
  Paint(frame, PF_ARGB32, 4, 5, [](int, int, int b) { return b == 3 ? 255 : 0; });
  RowProbe mask;
  static_cast<CRasterImage&>(mask) = frame;
  ASSERT_EQ(mask.SetChannel(CH_ALPHA, ACCESS_READ), 0);
  Paint(picture, PF_ARGB32, 4, 5, [](int, int, int) { return 100; });
  FlatMap(map, 4, 5);
  // The destination stores RGB and presents ARGB, so lit rows reach it only when they
  // are handed back.
  RowProbe destination;
  Paint(destination, PF_RGB24, 4, 5, [](int, int, int) { return 7; });
  ASSERT_EQ(destination.SetAccessFormat(PF_ARGB32, ACCESS_READ_WRITE), 0);

  CProgressTracker tracker;
  tracker.SetPollCallback(CancelAtRow);
  g_cancelAt = 2;
  EXPECT_EQ(ApplyBevel(&tracker, CBevelParameters(), picture, map, &mask, destination, 0, nullptr), 100);
  EXPECT_EQ(tracker.GetTotal(), 5);
  EXPECT_EQ(mask.TakenRows(), 0);
  EXPECT_EQ(destination.TakenRows(), 0);
  ASSERT_EQ(destination.SetAccessFormat(PF_NONE, ACCESS_READ_WRITE), 0);
  for (int y = 0; y < 5; ++y) EXPECT_EQ(Byte(destination, 3, y, 1), y < 2 ? 255 : 7) << y;

  g_cancelAt = 0;
  CRasterImage untouched;
  Paint(untouched, PF_ARGB32, 4, 5, [](int, int, int) { return 7; });
  EXPECT_EQ(ApplyBevel(&tracker, CBevelParameters(), picture, map, nullptr, untouched, 0, nullptr), 100);
  EXPECT_EQ(Bytes(untouched), std::vector<int>(4 * 5 * 4, 7));
}

}  // namespace
