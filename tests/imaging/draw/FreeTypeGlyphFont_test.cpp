// The glyph font over the installed faces: real outlines filled by the picture
// drawable, unhinted advances, and boxes for characters no face has.
#include <gtest/gtest.h>

#include <memory>

#include "imaging/core/LibraryTables.h"
#include "imaging/draw/FillBrush.h"
#include "imaging/draw/FreeTypeGlyphFont.h"
#include "imaging/draw/ImageDrawable.h"
#include "tests/imaging/draw/DrawingTestUtil.h"
#include "tests/support/image_rgba.h"

namespace {

struct FontReleaser {
  void operator()(CGlyphFont* f) const { f->Release(); }
};

class FreeTypeGlyphFontTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(InitImageLibrary(), 0); }
  void SetUp() override {
    image = gk::test::MakeImage(kW, kH, PF_RGB24, [](int, int) { return 0u; });
    drawable.reset(CImageDrawable::Create(PF_RGB24));
    ASSERT_NE(drawable, nullptr);
    ASSERT_EQ(drawable->AttachImage(image), 0);
    CFillBrush* red = CFillBrush::CreateSolid(0xFF0000FF);
    drawable->SetFillBrush(red);
    red->Release();
    drawable->SetStrokeBrush(nullptr);
  }
  // Draws the text at (x, baseline) in Arial at 40 pixels; false when it failed.
  bool Draw(const char* text, double x, double baseline) {
    font.reset(CFreeTypeGlyphFont::Create("Arial", 40));
    if (!font) return false;
    drawable->SetFont(font.get());
    drawable->SetTextPosition(x, baseline);
    CTextString string(text);
    return drawable->DrawText(string);
  }
  int Red(int x, int y) { return gk::test::ToRgba(image)[size_t(y * kW + x) * 4]; }
  // The box of pixels at least half red.
  void Ink(int* left, int* top, int* right, int* bottom) {
    const std::vector<uint8_t> rgba = gk::test::ToRgba(image);
    *left = kW, *top = kH, *right = 0, *bottom = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        if (rgba[size_t(y * kW + x) * 4] >= 128) {
          *left = std::min(*left, x), *top = std::min(*top, y);
          *right = std::max(*right, x + 1), *bottom = std::max(*bottom, y + 1);
        }
  }

  static constexpr int kW = 120, kH = 70;
  CRasterImage image;
  std::unique_ptr<CImageDrawable> drawable;
  std::unique_ptr<CFreeTypeGlyphFont, FontReleaser> font;
};

TEST_F(FreeTypeGlyphFontTest, DrawsRealOutlinesWithTheFacesAdvances) {
  ASSERT_TRUE(Draw("Ag", 10, 45));
  EXPECT_STREQ(font->GetFamily(), "Liberation Sans");
  // Liberation Sans keeps Arial's advances: A 1366 and g 1139 of 2048 units.
  EXPECT_NEAR(drawable->GetTextPosition().x, 10 + (1366 + 1139) * 40.0 / 2048, 1e-6);
  EXPECT_DOUBLE_EQ(drawable->GetTextPosition().y, 45);
  int left, top, right, bottom;
  Ink(&left, &top, &right, &bottom);
  EXPECT_NEAR(left, 10, 1);
  EXPECT_NEAR(top, 45 - 1409 * 40 / 2048, 1);  // the cap height
  EXPECT_GT(bottom, 50);  // the descender of g
  EXPECT_LE(right, 60);
}

TEST_F(FreeTypeGlyphFontTest, CountersStayOpenUnderTheNonzeroRule) {
  ASSERT_TRUE(Draw("o", 10, 45));
  int left, top, right, bottom;
  Ink(&left, &top, &right, &bottom);
  const int cx = (left + right) / 2, cy = (top + bottom) / 2;
  EXPECT_EQ(Red(cx, cy), 0);
  EXPECT_EQ(Red(left + 1, cy), 255);
  EXPECT_EQ(Red(right - 2, cy), 255);
}

TEST_F(FreeTypeGlyphFontTest, BlanksAdvanceAndMissingCharactersShowABox) {
  ASSERT_TRUE(Draw(" ", 10, 45));
  int left, top, right, bottom;
  Ink(&left, &top, &right, &bottom);
  EXPECT_EQ(right, 0);  // nothing drawn
  EXPECT_NEAR(drawable->GetTextPosition().x, 10 + 569 * 40.0 / 2048, 1e-6);

  ASSERT_TRUE(Draw("\xEF\xBF\xBF", 10, 45));  // U+FFFF: no face has it
  Ink(&left, &top, &right, &bottom);
  ASSERT_LT(left, right);
  EXPECT_EQ(Red((left + right) / 2, (top + bottom) / 2), 0);  // an open box
  EXPECT_EQ(Red(left, (top + bottom) / 2), 255);
  EXPECT_EQ(bottom, 45);

  EXPECT_EQ(CFreeTypeGlyphFont::Create("Arial", 0), nullptr);
}

}  // namespace
