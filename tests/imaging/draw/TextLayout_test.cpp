// Text strings, code pages, and the layout of glyphs on a baseline and along a guide,
// with a small font of its own whose glyphs are rectangles.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "imaging/core/LibraryTables.h"
#include "imaging/draw/ImageDrawable.h"
#include "imaging/draw/TextLayout.h"
#include "imaging/filters/AffineMatrix.h"
#include "tests/imaging/draw/DrawingTestUtil.h"
#include "tests/imaging/draw/PathTestUtil.h"
#include "tests/support/image_rgba.h"

namespace {

// ---- A font of rectangles ------------------------------------------------------

struct TestGlyph {
  double width, height;  // the rectangle (0, -height) to (width, 0)
  double advance;
  bool blank;
};

// 'A' 4x6, 'B' 2x3, ' ' blank, the Shift-JIS character 0x82A0 8x8. Anything else has
// no glyph. Bitmaps are the rectangles scaled by the matrix's diagonal, full coverage.
class RectFont : public CGlyphFont {
 public:
  // The flag, when given, turns true as the font is destroyed. With the constructor and destructor
  // private, a RectFont can't live on the stack, and its holders let go of it through Release.
  static RectFont* Create(bool* deleted = nullptr) { return new RectFont(deleted); }

  // A character without a glyph answers false here, the same as a visible one. Its absence shows
  // in GetGlyph, which returns false.
  bool IsBlank(WORD c) override { return Find(c) && Find(c)->blank; }
  bool HasBitmaps() override { return bitmaps; }
  bool GetGlyph(WORD c, const GlyphRecord** record) override {
    auto it = m_records.find(c);
    // The record handed out points into m_records. Map nodes do not move when others are added, so
    // the pointer stays good as long as the font lives.
    if (it == m_records.end()) return false;
    *record = &it->second;
    return true;
  }
  bool GetOutline(WORD c, CVectorPath** path, int) override {
    // A test sets failOutline to a character to make its outline fetch fail. That differs from a
    // blank, which succeeds with a null path.
    if (c == failOutline) return false;
    auto it = m_paths.find(c);
    *path = it == m_paths.end() ? nullptr : it->second.Get();
    return true;
  }
  // Reads the two scale entries m[0] and m[4] and ignores the shears. With both at 2, 'A' (4x6)
  // gives 8x12; a character without a glyph gives 0x0.
  void GetBitmapSize(int* w, int* h, WORD c, const double* m) override {
    const TestGlyph* g = Find(c);
    *w = g ? int(std::lround(g->width * m[0])) : 0;
    *h = g ? int(std::lround(g->height * m[4])) : 0;
  }
  bool RenderBitmap(WORD c, CRasterImage& image, DoublePoint* offset, int bits, const double* m) override {
    // One entry per call, so the list also tells how often the layout asked for a bitmap. The
    // matrix below keeps just the latest call.
    bitmapBits.push_back(bits);
    CopyMatrix(bitmapMatrix, m);
    int w = 0, h = 0;
    GetBitmapSize(&w, &h, c, m);
    // The image is 8-bit grey at full coverage even when bits is 1. The offset then lifts it by
    // its own height, so its bottom row ends on the baseline.
    image = gk::test::MakeImage(w, h, PF_GREY8, [](int, int) { return 255u; });
    *offset = DoublePoint{0, -double(h)};
    return true;
  }
  void GetAdvances(DoublePoint* advances, int count, CTextString& text) override {
    for (int i = 0; i < count; ++i) {
      // NextChar moves the text's own cursor, so this uses up count characters. A character
      // without a glyph gets advance 0 and does not stop the loop.
      const TestGlyph* g = Find(text.NextChar());
      advances[i] = DoublePoint{g ? g->advance : 0, 0};
    }
  }
  const GlyphFontInfo& GetFontInfo() override { return info; }

  // The public fields are switches the tests set (bitmaps, failOutline, info) and traces that
  // RenderBitmap leaves for them (bitmapBits, bitmapMatrix).
  bool bitmaps = false;
  WORD failOutline = 0;
  GlyphFontInfo info;
  std::vector<int> bitmapBits;
  double bitmapMatrix[9] = {};

 private:
  explicit RectFont(bool* deleted) : m_deleted(deleted) {
    // Each advance differs from its glyph's width, so a layout that stepped by width would put the
    // next glyph in the wrong place: after 'A' at 10, 'B' belongs at 15, not 14.
    Add('A', {4, 6, 5, false});
    Add('B', {2, 3, 3, false});
    Add(' ', {0, 0, 2, true});
    Add(0x82A0, {8, 8, 9, false});
  }
  ~RectFont() override {
    if (m_deleted) *m_deleted = true;
  }
  void Add(WORD c, const TestGlyph& g) {
    m_glyphs[c] = g;
    m_records[c] = GlyphRecord{{g.advance, 0}, c};
    // A blank keeps its record, and so its advance, but gets no path. GetOutline then finds
    // nothing in m_paths and returns null.
    if (!g.blank) {
      // The rectangle stands on y = 0 and reaches up to -height, as y grows downwards. The map's
      // CVectorPathRef holds a reference of its own, so the one from creation is released here.
      CVectorPath* path = CreateRectPath(0, -g.height, g.width, 0);
      m_paths[c] = CVectorPathRef(path);
      path->Release();
    }
  }
  const TestGlyph* Find(WORD c) const {
    auto it = m_glyphs.find(c);
    return it == m_glyphs.end() ? nullptr : &it->second;
  }

  bool* m_deleted;
  std::map<WORD, TestGlyph> m_glyphs;
  std::map<WORD, GlyphRecord> m_records;
  std::map<WORD, CVectorPathRef> m_paths;
};

// The font is reference counted, so the pointer gives up one reference instead of deleting. A
// layout or drawable that holds the font can keep it alive beyond this.
struct FontReleaser {
  void operator()(CGlyphFont* f) const { f->Release(); }
};
using FontPtr = std::unique_ptr<RectFont, FontReleaser>;

// ---- Guides ---------------------------------------------------------------------

// Runs from (start) in the unit direction d; the normal is d turned a quarter
// clockwise on a y-down surface, (-d.y, d.x).
class LineGuide : public CSharedTextGuide {
 public:
  LineGuide(DoublePoint start, DoublePoint d) : m_start(start), m_d(d) {}
  // SetArcLength selects the place on the guide, and GetPoint answers for the latest one set. It
  // has to be called before the point is read.
  void SetArcLength(double s) override { m_s = s; }
  void GetPoint(DoublePoint* p) override { *p = {m_start.x + m_s * m_d.x, m_start.y + m_s * m_d.y}; }
  // For a guide running down, d = (0, 1), this gives (-1, 0). A glyph's upward side, at negative
  // y, then lies towards +x.
  void GetNormal(DoublePoint* n) override { *n = {-m_d.y, m_d.x}; }

 private:
  DoublePoint m_start, m_d;
  double m_s = 0;
};

// Turns arc length into an angle, so 10 units on a radius of 50 are 0.2 radians, starting from the
// point right of the centre. The normal points away from the centre, which puts a glyph's negative
// y inside the circle.
class CircleGuide : public CSharedTextGuide {
 public:
  CircleGuide(DoublePoint c, double r) : m_c(c), m_r(r) {}
  void SetArcLength(double s) override { m_a = s / m_r; }
  void GetPoint(DoublePoint* p) override { *p = {m_c.x + m_r * std::cos(m_a), m_c.y + m_r * std::sin(m_a)}; }
  void GetNormal(DoublePoint* n) override { *n = {std::cos(m_a), std::sin(m_a)}; }

 private:
  DoublePoint m_c;
  double m_r, m_a = 0;
};

struct ObjectReleaser {
  void operator()(CTextObject* o) const { o->Release(); }
};
template <typename T>
using GuidePtr = std::unique_ptr<T, ObjectReleaser>;

// ---- A renderer that records --------------------------------------------------

struct RenderedPath {
  std::vector<PathSegment> records;  // end points already mapped through the matrix
  bool hadMatrix;
  double tolerance;
  int fillRule;  // the settings' rule while the path was drawn
  DoubleRect Bounds() const {
    // Starts inside out so that the first end point sets all four sides. A path without points
    // leaves it that way. Control points are not looked at, which is enough for the font's
    // rectangles.
    DoubleRect r{1e300, 1e300, -1e300, -1e300};
    for (const PathSegment& s : records) {
      if (s.type == kSegClose) continue;
      r = {std::min(r.left, s.end.x), std::min(r.top, s.end.y), std::max(r.right, s.end.x),
           std::max(r.bottom, s.end.y)};
    }
    return r;
  }
};

struct PaintedBitmap {
  DoubleRect rect;
  int width, height;
};

class RecordingRenderer : public CPathRenderer {
 public:
  // The settings are kept by pointer and must be the same object the layout works with. RenderPath
  // reads the fill rule from it during the call, which catches a change that is undone afterwards.
  explicit RecordingRenderer(const CFlattenSettings* settings) : m_settings(settings) {}
  bool RenderPath(CPathSource* path, const double* matrix, double tolerance) override {
    RenderedPath r{ReadAll(path), matrix != nullptr, tolerance, m_settings->fillRule};
    // Just the end points are mapped. The other values of a segment stay in the path's own
    // coordinates.
    for (PathSegment& s : r.records) TransformPoint(matrix, &s.end);
    paths.push_back(r);
    return Answer();
  }
  bool PaintCoverageImage(CRasterImage& image, const DoubleRect& rect) override {
    bitmaps.push_back({rect, image.GetWidth(), image.GetHeight()});
    return Answer();
  }
  bool CanPaintCoverage() override { return coverage; }

  bool coverage = false;
  // At -1 no call is refused, because the first one already counts as 0.
  int failAt = -1;  // the call number (from 0) that answers false
  std::vector<RenderedPath> paths;
  std::vector<PaintedBitmap> bitmaps;

 private:
  // Works out the call number from what is recorded, so the record has to be pushed first and a
  // refused call still appears in the lists. With failAt 1 the second call gives 2 - 1 = 1 and is
  // refused. Clearing the lists starts the numbering again.
  bool Answer() { return int(paths.size() + bitmaps.size()) - 1 != failAt; }
  const CFlattenSettings* m_settings;
};

void ExpectRect(const DoubleRect& r, const DoubleRect& want, double tol = 1e-6) {
  EXPECT_NEAR(r.left, want.left, tol);
  EXPECT_NEAR(r.top, want.top, tol);
  EXPECT_NEAR(r.right, want.right, tol);
  EXPECT_NEAR(r.bottom, want.bottom, tol);
}

// A layout over its own settings, the font and a recording renderer.
class LayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    font.reset(RectFont::Create(&fontDeleted));
    settings.font = font.get();
    // The expected rectangles of the baseline tests are counted from this pen position.
    settings.penPosition = {10, 20};
  }
  // Draws the text; the pen position afterwards goes to pen.
  bool Draw(CTextString& text, const double* matrix = nullptr, bool withRenderer = true) {
    // Each call builds a new layout, so one that failed leaves no state for the next. SafeDelete
    // destroys it on return.
    std::unique_ptr<CTextLayout, void (*)(CTextLayoutBase*)> layout(
        CreateTextLayout(&flatten, &settings, matrix), SafeDelete);
    EXPECT_NE(layout, nullptr);
    if (withRenderer) layout->SetRenderer(&renderer);
    EXPECT_EQ(layout->GetRenderer(), withRenderer ? &renderer : nullptr);
    const bool ok = layout->DrawText(text);
    // The pen is read from the layout, before it is destroyed. The settings keep their start
    // position, so a second Draw in the same test begins at the same place.
    layout->GetPosition(&pen);
    return ok;
  }

  // Declared before font, so it outlives it: members go in reverse order, and the font's
  // destructor writes to this flag.
  bool fontDeleted = false;
  FontPtr font;
  CFlattenSettings flatten;
  CTextSettings settings;
  RecordingRenderer renderer{&flatten};
  DoublePoint pen{0, 0};
};

// ---- Text strings ---------------------------------------------------------------

TEST(CodePageTest, CharsetsMapToTheirCodePages) {
  // The pairs ending in 0 are charsets without a code page of their own, such as 163 and 1. 0 is
  // also what a text reports when it was given none.
  const std::pair<int, int> cases[] = {{128, 932},  {129, 949},  {130, 1361}, {134, 936}, {136, 950},
                                       {161, 1253}, {162, 1254}, {177, 1255}, {178, 1256}, {186, 1257},
                                       {204, 1251}, {222, 874},  {238, 1250}, {255, 1},   {0, 0},
                                       {163, 0},    {1, 0}};
  for (const auto& [charset, codePage] : cases) EXPECT_EQ(CodePageFromCharset(charset), codePage) << charset;
}

// Moves the text's own cursor, so a second Walk goes on where the first stopped. Steps beyond the
// end are kept as zeros, which lets tests check that the cursor stays at the terminator.
std::vector<WORD> Walk(CTextString& text, int steps) {
  std::vector<WORD> codes;
  for (int i = 0; i < steps; ++i) codes.push_back(text.NextChar());
  return codes;
}

TEST(TextStringTest, DoubleByteCodePageJoinsLeadAndTrail) {
  // In code page 932 the byte 0x82 leads a pair and takes 0xA0 with it, giving 0x82A0. 0x41 stands
  // by itself, so three bytes make two characters.
  CTextString text("\x82\xA0\x41", 932);
  EXPECT_FALSE(text.IsSingleByte());
  EXPECT_EQ(Walk(text, 4), (std::vector<WORD>{0x82A0, 0x41, 0, 0}));  // the cursor stays at the zero
  EXPECT_EQ(text.GetLength(), 2);
  EXPECT_EQ(text.NextChar(), 0);  // counting kept the cursor
}

TEST(TextStringTest, SingleByteCodePageGivesBytes) {
  CTextString text("\x82\xA0\x41", 1252);
  EXPECT_TRUE(text.IsSingleByte());
  EXPECT_EQ(Walk(text, 4), (std::vector<WORD>{0x82, 0xA0, 0x41, 0}));
  EXPECT_EQ(text.GetLength(), 3);
}

TEST(TextStringTest, LeadByteBeforeTheTerminatorStandsAlone) {
  for (int codePage : {932, 936, 949, 950, 1361}) {
    // 0x88 is a lead byte in all five code pages. Joining it with the terminator would carry the
    // cursor past the end of the string, so it has to come out alone, followed by zeros.
    CTextString text("A\x88", codePage);
    EXPECT_EQ(Walk(text, 4), (std::vector<WORD>{0x41, 0x88, 0, 0})) << codePage;
    EXPECT_EQ(text.GetLength(), 2) << codePage;
  }
}

TEST(TextStringTest, ChangingTheCodePageRecountsTheLength) {
  CTextString text("\x82\xA0\x41");
  // SetCodePage returns the code page it replaces. The length is asked after each change, so a
  // count left over from the earlier code page would show: 3 under 1252, 2 under 932.
  EXPECT_EQ(text.SetCodePage(1252), 0);
  EXPECT_EQ(text.GetLength(), 3);
  EXPECT_EQ(text.SetCodePage(932), 1252);
  EXPECT_EQ(text.GetLength(), 2);
}

TEST(TextStringTest, PlatformCodePageDecodesUtf8) {
  // e-acute, euro sign, A, a character beyond 16 bits, then a lead byte cut off by
  // the terminator.
  CTextString text("\xC3\xA9\xE2\x82\xAC" "A\xF0\x9F\x98\x80\xE2\x82");
  EXPECT_EQ(text.GetCodePage(), 0);
  // C3 A9 decodes to 0xE9 and E2 82 AC to 0x20AC. A character is one WORD, so the four-byte one
  // becomes a replacement, not a surrogate pair; with the cut-off sequence that makes three
  // replacements before the zero.
  EXPECT_EQ(Walk(text, 7), (std::vector<WORD>{0xE9, 0x20AC, 0x41, kReplacementChar, kReplacementChar,
                                              kReplacementChar, 0}));
  EXPECT_EQ(text.GetLength(), 6);
  // 0x80 continues a sequence that was not begun. It costs one replacement, and decoding resumes
  // at the next byte. The literal is split because A is a hex digit and would be read as part of
  // the escape.
  CTextString stray("\x80" "A");
  EXPECT_EQ(Walk(stray, 3), (std::vector<WORD>{kReplacementChar, 0x41, 0}));
}

TEST(TextStringTest, WideTextOnlyStoresTheCodePage) {
  CTextString text(u"\x82A0xy");
  EXPECT_EQ(text.GetKind(), kTextWide);
  // The code page is stored and reported back, but the characters are 16-bit units already and
  // come out unchanged.
  EXPECT_EQ(text.SetCodePage(1252), 0);
  EXPECT_EQ(text.GetCodePage(), 1252);
  EXPECT_FALSE(text.IsSingleByte());
  EXPECT_EQ(Walk(text, 5), (std::vector<WORD>{0x82A0, 'x', 'y', 0, 0}));
  EXPECT_EQ(text.GetLength(), 3);
  // The cast picks the wide constructor, as a bare nullptr would not say which kind of text is
  // meant. A null text reads as an empty one.
  CTextString none(static_cast<const char16_t*>(nullptr));
  EXPECT_EQ(none.NextChar(), 0);
  EXPECT_EQ(none.GetLength(), 0);
}

// ---- Layout on a baseline -----------------------------------------------------

TEST_F(LayoutTest, GlyphsSitOnTheBaselineOneAdvanceApart) {
  // A rule other than the 0 glyphs are drawn with, so that both the switch and the return to the
  // old value can be seen.
  flatten.fillRule = 1;
  CTextString text("AB A");
  ASSERT_TRUE(Draw(text));
  ASSERT_EQ(renderer.paths.size(), 3u);  // the blank has no outline
  // From the pen at (10, 20), 'A' fills 4 across and 6 up. The advances 5, 3 and 2 put 'B' at 15,
  // the blank at 18 and the second 'A' at 20; its own 5 ends the pen at 25.
  ExpectRect(renderer.paths[0].Bounds(), {10, 14, 14, 20});
  ExpectRect(renderer.paths[1].Bounds(), {15, 17, 17, 20});
  ExpectRect(renderer.paths[2].Bounds(), {20, 14, 24, 20});
  for (const RenderedPath& p : renderer.paths) {
    EXPECT_EQ(p.fillRule, 0);  // nonzero while a glyph is drawn
    EXPECT_DOUBLE_EQ(p.tolerance, kGlyphOutlineTolerance);
  }
  EXPECT_EQ(flatten.fillRule, 1);
  EXPECT_DOUBLE_EQ(pen.x, 25);
  EXPECT_DOUBLE_EQ(pen.y, 20);
}

TEST_F(LayoutTest, TextScaleStretchesTheAdvancesOnly) {
  settings.textScale = 2;
  CTextString text("AB");
  ASSERT_TRUE(Draw(text));
  ASSERT_EQ(renderer.paths.size(), 2u);
  // The advance of 'A' doubles to 10, which puts 'B' at 20, yet 'B' is still 2 wide and 3 high.
  // Its doubled advance of 6 ends the pen at 26.
  ExpectRect(renderer.paths[1].Bounds(), {20, 17, 22, 20});
  EXPECT_DOUBLE_EQ(pen.x, 26);
}

TEST_F(LayoutTest, TheFontsCharacterSetChoosesTheCodePageForTheCall) {
  font->info.charset = 128;  // Shift-JIS
  CTextString text("\x82\xA0" "A");
  ASSERT_TRUE(Draw(text));
  ASSERT_EQ(renderer.paths.size(), 2u);
  ExpectRect(renderer.paths[0].Bounds(), {10, 12, 18, 20});
  ExpectRect(renderer.paths[1].Bounds(), {19, 14, 23, 20});
  // The code page chosen from the font's charset held for the drawing alone; the text is back at
  // 0.
  EXPECT_EQ(text.GetCodePage(), 0);

  // A text with its own code page keeps it: 0x82 alone has no glyph.
  CTextString own("\x82\xA0" "A", 1252);
  renderer.paths.clear();
  EXPECT_FALSE(Draw(own));
  EXPECT_TRUE(renderer.paths.empty());
  EXPECT_EQ(own.GetCodePage(), 1252);
}

TEST_F(LayoutTest, FailuresEndTheTextWhereTheyHappen) {
  CTextString missing("AZA");  // no glyph for Z
  EXPECT_FALSE(Draw(missing));
  EXPECT_EQ(renderer.paths.size(), 1u);
  // The first 'A' had moved the pen by 5 before 'Z' failed, and the layout keeps that progress.
  EXPECT_DOUBLE_EQ(pen.x, 15);

  renderer.paths.clear();
  font->failOutline = 'B';
  flatten.fillRule = 1;
  CTextString outline("AB");
  EXPECT_FALSE(Draw(outline));
  EXPECT_EQ(renderer.paths.size(), 1u);
  EXPECT_EQ(flatten.fillRule, 1);  // set back after the failed fetch

  renderer.paths.clear();
  font->failOutline = 0;
  // The lists were just cleared, so the numbering starts at 0 and the refused call is that of 'B'.
  // The third glyph is not tried.
  renderer.failAt = 1;
  CTextString refused("ABA");
  EXPECT_FALSE(Draw(refused));
  EXPECT_EQ(renderer.paths.size(), 2u);
  EXPECT_DOUBLE_EQ(pen.x, 18);  // the refused glyph still advanced the pen
}

TEST_F(LayoutTest, NoRendererFailsAndNoFontDrawsNothing) {
  CTextString text("A");
  EXPECT_FALSE(Draw(text, nullptr, false));
  settings.font = nullptr;
  // Without a font, drawing succeeds and leaves the pen where it was, unlike a missing renderer,
  // which is a failure.
  EXPECT_TRUE(Draw(text));
  EXPECT_TRUE(renderer.paths.empty());
  EXPECT_DOUBLE_EQ(pen.x, 10);
  EXPECT_DOUBLE_EQ(pen.y, 20);
}

TEST_F(LayoutTest, LayoutHoldsTheFontWhileItLives) {
  CTextLayout* layout = CreateTextLayout(&flatten, &settings, nullptr);
  ASSERT_NE(layout, nullptr);
  // Gives up the test's own reference. The font survives on the one the layout took when it was
  // created, and goes with it.
  font.reset();
  EXPECT_FALSE(fontDeleted);
  SafeDelete(layout);
  EXPECT_TRUE(fontDeleted);
}

// ---- Glyph bitmaps ------------------------------------------------------------

TEST_F(LayoutTest, BitmapsArePlacedAtThePenUnderTheDeviceMatrix) {
  // Bitmaps need both sides to agree: the renderer must accept coverage images and the font must
  // offer them.
  renderer.coverage = true;
  font->bitmaps = true;
  // The rows give x' = 2x + 0.5y + 3 and y' = 0.25x + 2y + 4. For the pen (10, 20) that is 20 + 10
  // + 3 = 33 and 2.5 + 40 + 4 = 46.5.
  const double device[9] = {2, 0.5, 3, 0.25, 2, 4, 0, 0, 1};
  CTextString text("A A");
  ASSERT_TRUE(Draw(text, device));
  EXPECT_TRUE(renderer.paths.empty());
  ASSERT_EQ(renderer.bitmaps.size(), 2u);  // the blank paints nothing
  // Pen (10, 20) maps to (33, 46.5); the font puts the 8x12 bitmap above it.
  const PaintedBitmap& first = renderer.bitmaps[0];
  ExpectRect(first.rect, {33, 34.5, 41, 46.5});
  EXPECT_EQ(first.width, 8);
  EXPECT_EQ(first.height, 12);
  // The second A: pen (17, 20) maps to (47, 48.25).
  ExpectRect(renderer.bitmaps[1].rect, {47, 36.25, 55, 48.25});
  EXPECT_DOUBLE_EQ(font->bitmapMatrix[1], -0.5);  // shear negated for the font
  EXPECT_DOUBLE_EQ(font->bitmapMatrix[3], -0.25);
  EXPECT_DOUBLE_EQ(font->bitmapMatrix[0], 2);
  EXPECT_EQ(font->bitmapBits, (std::vector<int>{8, 8}));
  // The pen stays in the text's own units, 10 + 5 + 2 + 5, and is not scaled by the device matrix.
  EXPECT_DOUBLE_EQ(pen.x, 22);
}

TEST_F(LayoutTest, BitmapsLargerThanThePointLimitGoAsOutlines) {
  renderer.coverage = true;
  font->bitmaps = true;
  const double device[9] = {4, 0, 0, 0, 4, 0, 0, 0, 1};  // A: 16 x 24 pixels
  struct Case {
    int level, limit;
    bool bitmap;
    int bits;
  };
  // 'A' takes 16 x 24 = 384 bytes at 8 bits a pixel and 384 / 8 = 48 at one bit. A bitmap exactly
  // as large as the limit is still used; one byte less of limit sends the outline.
  const Case cases[] = {
      {3, 384, true, 8}, {3, 383, false, 0},  // a byte per pixel
      {1, 48, true, 1},  {1, 47, false, 0},   // a bit per pixel
      {3, 0, true, 8},                        // 0: the default limit
  };
  for (const Case& c : cases) {
    renderer.paths.clear();
    renderer.bitmaps.clear();
    font->bitmapBits.clear();
    flatten.antialiasLevel = c.level;
    flatten.pointLimit = c.limit;
    CTextString text("A");
    ASSERT_TRUE(Draw(text, device));
    EXPECT_EQ(renderer.bitmaps.size(), c.bitmap ? 1u : 0u) << c.level << " " << c.limit;
    EXPECT_EQ(renderer.paths.size(), c.bitmap ? 0u : 1u);
    if (c.bitmap) {
      EXPECT_EQ(font->bitmapBits, std::vector<int>{c.bits});
    }
  }
  // The settings are still those of the last case, which gave a bitmap, so the renderer's answer
  // is the one thing that differs.
  renderer.coverage = false;  // the renderer decides too
  CTextString text("A");
  renderer.bitmaps.clear();
  ASSERT_TRUE(Draw(text, device));
  EXPECT_TRUE(renderer.bitmaps.empty());
}

// ---- Layout along a guide -----------------------------------------------------

TEST_F(LayoutTest, RigidGlyphsTurnWithAStraightGuideAndTheirOffsetFollowsTheNormal) {
  struct Case {
    DoublePoint start, direction, pen;
    DoubleRect a, b;  // where "AB" lands
  };
  // On a guide the pen's x is the arc length and its y the offset along the normal. In the second
  // case the offset of 2 moves the baseline from x = 50 to 48; 'A' reaches 6 from there to 54 and
  // runs 4 down the guide, and 'B' starts at arc length 5.
  const Case cases[] = {
      // Rightwards along y = 100, the normal down.
      {{0, 100}, {1, 0}, {10, 0}, {10, 94, 14, 100}, {15, 97, 17, 100}},
      // Downwards from (50, 0); the normal points to -x, the glyphs' down, and the
      // pen's y of 2 moves them 2 along it.
      {{50, 0}, {0, 1}, {0, 2}, {48, 0, 54, 4}, {48, 5, 51, 7}},
  };
  for (const Case& c : cases) {
    GuidePtr<LineGuide> guide(new LineGuide(c.start, c.direction));
    settings.guide = guide.get();
    settings.penPosition = c.pen;
    renderer.paths.clear();
    CTextString text("AB");
    ASSERT_TRUE(Draw(text));
    ASSERT_EQ(renderer.paths.size(), 2u);
    // A rigid glyph keeps its outline and is turned by a matrix. A bent one has its points moved
    // instead and comes without a matrix.
    EXPECT_TRUE(renderer.paths[0].hadMatrix);
    // The turn constant is a hair under a quarter turn: about 1e-6 of a radian.
    ExpectRect(renderer.paths[0].Bounds(), c.a, 1e-4);
    ExpectRect(renderer.paths[1].Bounds(), c.b, 1e-4);
    EXPECT_DOUBLE_EQ(pen.x, c.pen.x);  // along a guide the pen stays
    EXPECT_DOUBLE_EQ(pen.y, c.pen.y);
  }
}

TEST_F(LayoutTest, BentGlyphsLieOnACircle) {
  const double radius = 50;
  GuidePtr<CircleGuide> guide(new CircleGuide({100, 100}, radius));
  settings.guide = guide.get();
  settings.bendMode = 1;
  settings.penPosition = {10, 0};
  CTextString text("AB");
  ASSERT_TRUE(Draw(text));
  ASSERT_EQ(renderer.paths.size(), 2u);
  for (const RenderedPath& p : renderer.paths) {
    EXPECT_FALSE(p.hadMatrix);
    EXPECT_DOUBLE_EQ(p.tolerance, kBentGlyphTolerance);
  }
  // The rectangle starts at its top left: A's at arc length 10, B's at 15, both
  // 6 and 3 units inside the circle (the normal points outward).
  auto expectOnCircle = [&](const PathSegment& s, double arc, double depth) {
    EXPECT_NEAR(s.end.x, 100 + (radius - depth) * std::cos(arc / radius), 1e-6);
    EXPECT_NEAR(s.end.y, 100 + (radius - depth) * std::sin(arc / radius), 1e-6);
  };
  expectOnCircle(renderer.paths[0].records.front(), 10, 6);
  expectOnCircle(renderer.paths[1].records.front(), 15, 3);
  // The rectangle is 6 high and stands on the guide, so its end points must stay between radius 44
  // and 50.
  for (const PathSegment& s : renderer.paths[0].records) {
    if (s.type == kSegClose) continue;
    const double r = std::hypot(s.end.x - 100, s.end.y - 100);
    EXPECT_GE(r, radius - 6 - 1e-6);
    EXPECT_LE(r, radius + 1e-6);
  }
  // A bend object turns bending on as well.
  renderer.paths.clear();
  // Mode 0 leaves the object as the only reason to bend.
  settings.bendMode = 0;
  GuidePtr<CircleGuide> object(new CircleGuide({0, 0}, 1));
  settings.bendObject = object.get();
  CTextString again("A");
  ASSERT_TRUE(Draw(again));
  ASSERT_EQ(renderer.paths.size(), 1u);
  EXPECT_FALSE(renderer.paths[0].hadMatrix);
}

TEST_F(LayoutTest, GuideCountsCharactersUnderTheFontsCodePage) {
  GuidePtr<LineGuide> guide(new LineGuide({0, 0}, {1, 0}));
  settings.guide = guide.get();
  settings.penPosition = {0, 0};
  font->info.charset = 128;
  CTextString text("\x82\xA0" "A");
  ASSERT_TRUE(Draw(text));
  ASSERT_EQ(renderer.paths.size(), 2u);
  // The second glyph starts at 9, the advance of 0x82A0. Three bytes have to count as two
  // characters here, or the advances would no longer match the glyphs.
  ExpectRect(renderer.paths[1].Bounds(), {9, -6, 13, 0}, 1e-4);
  EXPECT_EQ(text.GetCodePage(), 0);

  renderer.paths.clear();
  // A text without characters is a success that draws nothing.
  CTextString empty("");
  EXPECT_TRUE(Draw(empty));
  EXPECT_TRUE(renderer.paths.empty());
  CTextString missing("AZ");
  EXPECT_FALSE(Draw(missing));
  EXPECT_EQ(renderer.paths.size(), 1u);
}

// ---- Through the picture drawable ----------------------------------------------

class DrawableTextTest : public ::testing::Test {
 protected:
  // Runs once before the suite's first test, since the fixture creates drawables in SetUp.
  static void SetUpTestSuite() { ASSERT_EQ(InitImageLibrary(), 0); }
  void SetUp() override {
    image = gk::test::MakeImage(40, 20, PF_RGB24, [](int, int) { return 0u; });
    drawable.reset(CImageDrawable::Create(PF_RGB24));
    ASSERT_NE(drawable, nullptr);
    ASSERT_EQ(drawable->AttachImage(image), 0);
    CFillBrush* red = CFillBrush::CreateSolid(0xFF0000FF);
    drawable->SetFillBrush(red);
    // The drawable holds the brush from here on, so the reference from creation is given up.
    red->Release();
    // With no stroke brush, the fill alone colours pixels, and the glyph edges can be checked to
    // the pixel.
    drawable->SetStrokeBrush(nullptr);
    font.reset(RectFont::Create(&fontDeleted));
  }
  // Converts the whole image on each call and picks the red byte at four bytes a pixel. 40 is the
  // image width, so (2, 4) reads byte (4 * 40 + 2) * 4 = 648.
  int Red(int x, int y) { return gk::test::ToRgba(image)[size_t(y * 40 + x) * 4]; }

  CRasterImage image;
  std::unique_ptr<CImageDrawable> drawable;
  bool fontDeleted = false;
  FontPtr font;
};

TEST_F(DrawableTextTest, DrawsGlyphOutlinesAndMovesThePen) {
  CTextString text("AB");
  EXPECT_TRUE(drawable->DrawText(text));  // no font yet: nothing
  EXPECT_EQ(Red(4, 7), 0);
  drawable->SetFont(font.get());
  drawable->SetTextPosition(2, 10);
  ASSERT_TRUE(drawable->DrawText(text));
  EXPECT_EQ(Red(2, 4), 255);  // A covers (2, 4) to (6, 10)
  EXPECT_EQ(Red(5, 9), 255);
  // The right and bottom edges are exclusive: column 6 and row 10 stay black although 'A' reaches
  // to (6, 10).
  EXPECT_EQ(Red(6, 7), 0);
  EXPECT_EQ(Red(4, 3), 0);
  EXPECT_EQ(Red(7, 7), 255);  // B covers (7, 7) to (9, 10)
  EXPECT_EQ(Red(8, 6), 0);
  EXPECT_EQ(Red(5, 10), 0);
  EXPECT_DOUBLE_EQ(drawable->GetTextPosition().x, 10);
  EXPECT_DOUBLE_EQ(drawable->GetTextPosition().y, 10);
}

TEST_F(DrawableTextTest, PaintsGlyphBitmapsWhenTheFontHasThem) {
  font->bitmaps = true;
  drawable->SetFont(font.get());
  drawable->SetTextPosition(20, 15);
  CTextString text("B");
  ASSERT_TRUE(drawable->DrawText(text));
  // One request to the font shows that the pixels below came from a bitmap and not from the
  // outline.
  EXPECT_EQ(font->bitmapBits.size(), 1u);
  EXPECT_EQ(Red(20, 12), 255);  // the 2x3 bitmap at (20, 12)
  EXPECT_EQ(Red(21, 14), 255);
  EXPECT_EQ(Red(22, 13), 0);
  EXPECT_EQ(Red(20, 15), 0);
}

TEST_F(DrawableTextTest, DrawsAlongItsGuide) {
  GuidePtr<LineGuide> guide(new LineGuide({30, 0}, {0, 1}));  // normal -x
  drawable->SetFont(font.get());
  drawable->SetTextGuide(guide.get(), 0, nullptr);
  // The position (1, 0) set next means arc length 1 with no offset from the guide.
  drawable->SetTextPosition(1, 0);
  CTextString text("A");
  ASSERT_TRUE(drawable->DrawText(text));
  // Turned: the glyph covers (30, 1) to (36, 5).
  EXPECT_EQ(Red(31, 2), 255);
  EXPECT_EQ(Red(35, 4), 255);
  EXPECT_EQ(Red(29, 2), 0);
  EXPECT_EQ(Red(31, 6), 0);
  EXPECT_DOUBLE_EQ(drawable->GetTextPosition().x, 1);
}

TEST_F(DrawableTextTest, WithoutBrushesNothingIsDrawn) {
  drawable->SetFont(font.get());
  // SetUp already removed the stroke brush, so neither brush is left. The call still succeeds, but
  // the text is not laid out and the pen stays at 2.
  drawable->SetFillBrush(nullptr);
  drawable->SetTextPosition(2, 10);
  CTextString text("A");
  EXPECT_TRUE(drawable->DrawText(text));
  EXPECT_DOUBLE_EQ(drawable->GetTextPosition().x, 2);
  for (int y = 0; y < 20; ++y) EXPECT_EQ(Red(4, y), 0);
}

TEST_F(DrawableTextTest, GlyphRecordsCarryScaledAdvances) {
  CTextString text("AB A");
  GlyphRecord records[8];
  EXPECT_EQ(drawable->GetGlyphs(records, 8, text), -1);  // no font
  drawable->SetFont(font.get());
  drawable->SetTextScale(1.5);
  ASSERT_EQ(drawable->GetGlyphs(records, 8, text), 4);
  // The advances 5 and 3 times the scale 1.5.
  EXPECT_DOUBLE_EQ(records[0].advance.x, 7.5);
  EXPECT_DOUBLE_EQ(records[1].advance.x, 4.5);
  EXPECT_EQ(records[2].glyphIndex, UINT(' '));
  // The array's size limits the result: two of the four characters are written and counted.
  EXPECT_EQ(drawable->GetGlyphs(records, 2, text), 2);
  CTextString missing("AZ");
  // One character without a glyph fails the whole call; the count of those before it is not
  // returned.
  EXPECT_EQ(drawable->GetGlyphs(records, 8, missing), -1);
}

TEST_F(DrawableTextTest, FontSlotAndSavedStatesKeepTheirReferences) {
  CGlyphFont* out = nullptr;
  drawable->GetFont(&out);
  EXPECT_EQ(out, nullptr);
  drawable->SetFont(font.get());
  // The pointer is borrowed. Nothing here releases out, and an extra reference would keep the font
  // from being deleted at the end of the test.
  drawable->GetFont(&out);
  EXPECT_EQ(out, font.get());
  EXPECT_EQ(*drawable->GetFontSlot(), font.get());

  bool guideDeleted = false;
  // A guide that reports its destruction, as the font does through its flag.
  struct TrackedGuide : LineGuide {
    explicit TrackedGuide(bool* d) : LineGuide({0, 0}, {1, 0}), deleted(d) {}
    ~TrackedGuide() override { *deleted = true; }
    bool* deleted;
  };
  auto* guide = new TrackedGuide(&guideDeleted);
  drawable->SetTextGuide(guide, 2, nullptr);
  drawable->SetTextPosition(3, 4);
  drawable->SetTextScale(2);
  ASSERT_TRUE(drawable->SaveState());
  // Every value set before SaveState is now changed, so whatever RestoreState misses would show.
  // Meanwhile the saved state has to hold its own references to the font and guide.
  drawable->SetFont(nullptr);
  drawable->SetTextGuide(nullptr, 0, nullptr);
  drawable->SetTextPosition(7, 8);
  drawable->SetTextScale(1);
  ASSERT_TRUE(drawable->RestoreState());
  EXPECT_EQ(*drawable->GetFontSlot(), font.get());
  EXPECT_DOUBLE_EQ(drawable->GetTextPosition().x, 3);
  CTextString text("A");
  GlyphRecord record;
  ASSERT_EQ(drawable->GetGlyphs(&record, 1, text), 1);
  EXPECT_DOUBLE_EQ(record.advance.x, 10);  // scale 2 is back

  // With the test's references gone, the drawable alone keeps the guide and font alive. A
  // reference lost in saving or restoring would delete them here, and one too many would keep them
  // beyond drawable.reset().
  guide->Release();
  font.reset();
  EXPECT_FALSE(guideDeleted);
  EXPECT_FALSE(fontDeleted);
  drawable.reset();
  EXPECT_TRUE(guideDeleted);
  EXPECT_TRUE(fontDeleted);
}

}  // namespace
