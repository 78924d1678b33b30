// Attributes of table, hr, string and picture tags, and where pictures come from.
#include <gtest/gtest.h>

#include <cstring>

#include <cstdint>
#include <string>
#include <vector>

#include "controls/HtmlDrawer.h"
#include "controls/HtmlPicture.h"
#include "imaging/core/LibraryTables.h"
#include "imaging/core/RasterImage.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/gdiobject.h"
#include "platform/gdi/icons.h"
#include "tests/support/surface_png.h"
#include "tests/support/temp_folder.h"

namespace {

// Starts from the defaults of `kind` and lets the tag overwrite them, so a value the tag does not
// name is the kind's default. The kind is passed apart from the tag's name, which is why later
// tests can write a tag simply called "x".
HtmlImageAttributes Read(CHtmlDrawer& drawer, HtmlTagKind kind, const std::string& tag) {
  HtmlImageAttributes attributes = HtmlImageAttributes::Defaults(kind);
  drawer.ParseImageAttributes(HtmlTag::Parse(tag), &attributes);
  return attributes;
}

}  // namespace

// All three calls write to one style, attribute by attribute from left to right, so later tags
// build on what earlier ones left in it.
TEST(HtmlAttributes, TableAttributesApplyInOrder) {
  CHtmlDrawer drawer;
  HtmlStyle s;
  // Starting at 0 shows that the call itself writes a span of 1 when the tag has none.
  int colspan = 0, rowspan = 0;
  drawer.ParseTableAttributes(HtmlTag::Parse("table border=2 bordercolor=red bordercolordark=Blue bgcolor=#00FF00 "
                                             "bgmidcolor=navy BGENDCOLOR=0xFF cellpadding=5 cellspacing=3 align=center "
                                             "valign=bottom background=\"file:Textures/Paper.bmp;\""),
                              s, &colspan, &rowspan);
  EXPECT_EQ(colspan, 1);
  EXPECT_EQ(rowspan, 1);
  EXPECT_EQ(s.borderWidth, 2);
  EXPECT_EQ(s.borderStyle, kHtmlBorderSolid);
  // Colours are stored as 0x00BBGGRR: red is 0x0000FF and blue 0xFF0000, the reverse of the
  // "#RRGGBB" order in markup.
  EXPECT_EQ(s.borderLightColor, 0x0000FFu);
  EXPECT_EQ(s.borderDarkColor, 0xFF0000u);
  EXPECT_EQ(s.backColor, 0x00FF00u);
  EXPECT_EQ(s.backEffect, kHtmlEffectSolid);  // bgcolor makes "none" solid
  EXPECT_EQ(s.midColor, 0x800000u);
  // A "0x" number is taken as the stored value itself: 0xFF is red here, where "#0000FF" would be
  // blue.
  EXPECT_EQ(s.endColor, 0x0000FFu);
  // cellpadding lands in the margins (4 sides of 5 make 20) and cellspacing in the paddings (4
  // sides of 3 make 12).
  EXPECT_EQ(s.marginLeft + s.marginRight + s.marginTop + s.marginBottom, 20);
  EXPECT_EQ(s.paddingLeft + s.paddingRight + s.paddingTop + s.paddingBottom, 12);
  EXPECT_EQ(s.align, kHtmlAlignCenter);
  EXPECT_EQ(s.valign, kHtmlValignBottom);
  // Kept whole, with the prefix, the semicolon and the letter case.
  EXPECT_EQ(s.backImage, "file:Textures/Paper.bmp;");

  drawer.ParseTableAttributes(HtmlTag::Parse("td bgeffect=vbump bgcolor=red borderstyle=dashed border=0 colspan=3 rowspan"),
                              s, &colspan, &rowspan);
  EXPECT_EQ(s.backEffect, 12);  // an effect given before bgcolor stays
  EXPECT_EQ(s.borderStyle, kHtmlBorderNone);  // border 0 clears the style
  EXPECT_EQ(colspan, 3);
  EXPECT_EQ(rowspan, 1);
  // The span pointers are optional. The style was cleared by border 0 above; here borderstyle
  // follows border and decides.
  drawer.ParseTableAttributes(HtmlTag::Parse("td border=1 borderstyle=double"), s, nullptr, nullptr);
  EXPECT_EQ(s.borderStyle, kHtmlBorderDouble);
}

TEST(HtmlAttributes, RuleStringAndPictureTags) {
  CHtmlDrawer drawer;
  // A rule without a colour of its own takes the current text colour, so an unusual value makes
  // its source visible.
  drawer.CurrentStyle().textColor = 0x112233;
  HtmlRuleAttributes rule = drawer.ParseRuleAttributes(HtmlTag::Parse("hr"));
  EXPECT_TRUE(rule.widthIsPercent);
  EXPECT_EQ(rule.width, 100);
  EXPECT_EQ(rule.size, 1);
  EXPECT_EQ(rule.color, 0x112233u);
  // The "hr" style replaces the built-in defaults for later rules, and attributes on the tag
  // override it in turn.
  drawer.SetCssStyle("hr", "size:3; color:red");
  rule = drawer.ParseRuleAttributes(HtmlTag::Parse("/hr width=50% size=+2px color"));
  EXPECT_EQ(rule.width, 50);
  // The plus sign and the unit are dropped: "+2px" is 2, not the style's 3 plus 2.
  EXPECT_EQ(rule.size, 2);
  EXPECT_EQ(rule.color, 0x0000FFu);  // an empty colour keeps the rule's
  rule = drawer.ParseRuleAttributes(HtmlTag::Parse("hr width=120 size="));
  EXPECT_FALSE(rule.widthIsPercent);
  EXPECT_EQ(rule.width, 120);
  // An empty size counts as not given, so the 3 from the "hr" style stays.
  EXPECT_EQ(rule.size, 3);
  EXPECT_EQ(drawer.GetCurrentStyle().borderWidth, 0);  // the current style is not changed

  CString text;
  // The text is found by its number even though srcdll names another module.
  EXPECT_TRUE(drawer.GetStringTagText(HtmlTag::Parse("string idres=1102 srcdll=x.dll"), &text));
  EXPECT_EQ(text, "Не могу создать каталог");
  // Number 0 and a missing number both give no text.
  EXPECT_FALSE(drawer.GetStringTagText(HtmlTag::Parse("string idres=0"), &text));
  EXPECT_FALSE(drawer.GetStringTagText(HtmlTag::Parse("string"), &text));

  HtmlImageAttributes a = Read(drawer, HtmlTagKind::Icon, "icon idres=5");
  EXPECT_EQ(a.width, 32);
  EXPECT_FALSE(a.widthIsPercent);
  a = Read(drawer, HtmlTagKind::ImageList,
           "ilst index=3 cx=16 cy=20 width=50% height=40 mask=#00FF00 style=gds HOTSTYLE=l "
           "file=\"Pictures/Strip.PNG\" srcdll=\"\" iddll=7 handle=0x10 alt=\"Icon\"");
  EXPECT_EQ(a.index, 3);
  EXPECT_EQ(a.cellWidth, 16);
  EXPECT_EQ(a.cellHeight, 20);
  EXPECT_TRUE(a.widthIsPercent);
  EXPECT_EQ(a.width, 50);
  EXPECT_FALSE(a.heightIsPercent);
  EXPECT_EQ(a.height, 40);
  EXPECT_TRUE(a.useMask);
  EXPECT_EQ(a.maskColor, 0x00FF00u);
  // Each letter of a style adds one flag: g grey, d darker, s shadow, and l lighter for the hot
  // style.
  EXPECT_EQ(a.normalStyle, kHtmlImageGrey | kHtmlImageDarker | kHtmlImageSoftShadow);
  EXPECT_EQ(a.hotStyle, kHtmlImageLighter);
  EXPECT_EQ(a.file, "Pictures/Strip.PNG");  // the case of a file name is kept
  EXPECT_EQ(a.module, "");
  EXPECT_EQ(a.moduleResourceId, 7);
  EXPECT_EQ(a.handle, 16u);
  a = Read(drawer, HtmlTagKind::Bitmap, "bmp file=");
  // The mask colour has a value even when no mask was asked for; useMask alone tells whether the
  // tag gave one.
  EXPECT_EQ(a.maskColor, kHtmlDefaultMaskColor);
  EXPECT_FALSE(a.useMask);
  EXPECT_EQ(a.file, "");
  // With the fourth argument false, the shadow letter, in either case, gives the hard shadow
  // instead of the soft one.
  drawer.SetShadow(4, 4, 50, false, 7, 7);
  EXPECT_EQ(drawer.ParseImageStyle("S"), kHtmlImageHardShadow);
  // With both offsets 0 the shadow letter adds no flag, and the unknown letter x is ignored.
  drawer.SetShadow(0, 0, 50, true, 7, 7);
  EXPECT_EQ(drawer.ParseImageStyle("sx"), 0);
}

// Gives each test its own folder with one small PNG. Its name holds a space, so tags must quote
// it, and mixed case, so a path lower-cased on the way would miss the file.
class HtmlPictures : public gk::test::TempFolderTest {
 protected:
  HtmlPictures() : TempFolderTest("htmlpictures") {}
  void SetUp() override {
    TempFolderTest::SetUp();
    InitImageLibrary();
    // 2 x 2: red, green / blue, white (BGRA rows, top first).
    const uint8_t pixels[] = {0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 255, 255, 255, 255};
    png_ = Path("Mixed Case.PNG");
    // The last argument is the row length in bytes: 2 pixels of 4 bytes.
    ASSERT_TRUE(gk::test::WriteBgraPng(png_, 2, 2, pixels, 8));
  }
  HtmlImageAttributes Attributes(HtmlTagKind kind, const std::string& tag) { return Read(drawer_, kind, tag); }

  CHtmlDrawer drawer_;
  std::string png_;
};

// One picture object is loaded again and again, so each load also has to replace what the one
// before left.
TEST_F(HtmlPictures, FilesAreReadOnlyWhenRegular) {
  CHtmlPicture picture;
  ASSERT_TRUE(picture.Load(HtmlTagKind::Bitmap, Attributes(HtmlTagKind::Bitmap, "bmp file=\"" + png_ + "\"")));
  ASSERT_TRUE(picture.IsOwned());
  auto bitmap = gk::gdi::LookupAs<gk::gdi::Bitmap>(picture.GetBitmap());
  ASSERT_NE(bitmap, nullptr);
  ASSERT_EQ(bitmap->layout.width, 2);
  ASSERT_EQ(bitmap->layout.height, 2);
  // Bytes run blue, green, red, alpha, so index 2 is red and index 0 blue. A bitmap stored upside
  // down would give 0 here.
  EXPECT_EQ(bitmap->Row(0)[2], 255);  // red at the top left
  EXPECT_EQ(bitmap->Row(1)[0], 255);  // blue at the bottom left

  ASSERT_TRUE(picture.Load(HtmlTagKind::Icon, Attributes(HtmlTagKind::Icon, "icon width=4 height=4 file=\"" + png_ + "\"")));
  auto icon = gk::gdi::LookupAs<gk::gdi::Icon>(picture.GetIcon());
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->width, 4);
  ASSERT_NE(icon->colour, nullptr);
  // Copies the four bytes into one number, which reads as 0xAARRGGBB on a little-endian machine.
  auto pixel = [&](int x, int y) {
    uint32_t p = 0;
    std::memcpy(&p, icon->colour->Row(y) + x * 4, 4);
    return p;
  };
  // The 2 x 2 file is stretched to 4 x 4; opposite corners must still show its red and white
  // pixels, fully opaque.
  EXPECT_EQ(pixel(0, 0), 0xFFFF0000u);
  EXPECT_EQ(pixel(3, 3), 0xFFFFFFFFu);

  ASSERT_TRUE(picture.Load(HtmlTagKind::Png, Attributes(HtmlTagKind::Png, "png file=\"" + png_ + "\"")));
  ASSERT_NE(picture.GetImage(), nullptr);
  EXPECT_EQ(picture.GetImage()->GetWidth(), 2);

  // The lower-cased name is another file; devices, folders and missing files give nothing.
  std::string lower = png_;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const std::string& file : {lower, std::string("/dev/zero"), std::string("/dev/null"), dir_, Path("none.png")}) {
    // The first round starts with the PNG loaded above still held, so the empty check proves that
    // a failed load drops the old picture.
    for (HtmlTagKind kind : {HtmlTagKind::Icon, HtmlTagKind::Bitmap, HtmlTagKind::Png, HtmlTagKind::ImageList}) {
      EXPECT_FALSE(picture.Load(kind, Attributes(kind, "x file=\"" + file + "\""))) << file;
      EXPECT_TRUE(picture.IsEmpty());
    }
  }
  // The content decides, not the extension.
  Put("text.png", "not a picture at all");
  EXPECT_FALSE(picture.Load(HtmlTagKind::Bitmap, Attributes(HtmlTagKind::Bitmap, "bmp file=\"" + Path("text.png") + "\"")));
}

TEST_F(HtmlPictures, HandlesAreDrawnOnlyWhenLiveOfTheRightKind) {
  const HBITMAP bitmap = CreateBitmap(3, 3, 1, 32, nullptr);
  const HICON icon = gk::gdi::NewIcon(2, 2, std::vector<uint32_t>(4, 0xFF00FF00u), true, POINT{1, 1}, false);
  ASSERT_NE(bitmap, nullptr);
  ASSERT_NE(icon, nullptr);
  // Writes the handle into the tag as a decimal number, the way markup passes it.
  auto tag = [](HANDLE handle) { return "x handle=" + std::to_string(reinterpret_cast<uintptr_t>(handle)); };
  {
    // The inner block ends the picture's life before the handles are checked below.
    CHtmlPicture picture;
    ASSERT_TRUE(picture.Load(HtmlTagKind::Bitmap, Attributes(HtmlTagKind::Bitmap, tag(bitmap))));
    EXPECT_EQ(picture.GetBitmap(), bitmap);
    EXPECT_FALSE(picture.IsOwned());
    // An image list takes a plain bitmap handle as its strip of cells.
    ASSERT_TRUE(picture.Load(HtmlTagKind::ImageList, Attributes(HtmlTagKind::ImageList, tag(bitmap))));
    ASSERT_TRUE(picture.Load(HtmlTagKind::Icon, Attributes(HtmlTagKind::Icon, tag(icon))));
    EXPECT_EQ(picture.GetIcon(), icon);
    // A live handle of the wrong kind is refused: icon, bitmap and png each get one here.
    EXPECT_FALSE(picture.Load(HtmlTagKind::Icon, Attributes(HtmlTagKind::Icon, tag(bitmap))));
    EXPECT_FALSE(picture.Load(HtmlTagKind::Bitmap, Attributes(HtmlTagKind::Bitmap, tag(icon))));
    EXPECT_FALSE(picture.Load(HtmlTagKind::Png, Attributes(HtmlTagKind::Png, tag(bitmap))));
    // Markup can carry any number, so values that belong to no live bitmap must fail quietly.
    for (const char* number : {"1", "12345678", "4294967295", "0x7fff0000"})
      EXPECT_FALSE(picture.Load(HtmlTagKind::Bitmap, Attributes(HtmlTagKind::Bitmap, std::string("x handle=") + number)))
          << number;
  }
  // Given handles are not freed with the picture; a freed one draws nothing.
  EXPECT_NE(gk::gdi::LookupAs<gk::gdi::Bitmap>(bitmap), nullptr);
  EXPECT_NE(gk::gdi::LookupAs<gk::gdi::Icon>(icon), nullptr);
  DeleteObject(bitmap);
  DestroyIcon(icon);
  CHtmlPicture picture;
  // The tag still carries the old number, but the lookup no longer finds an object behind it.
  EXPECT_FALSE(picture.Load(HtmlTagKind::Bitmap, Attributes(HtmlTagKind::Bitmap, tag(bitmap))));
  EXPECT_FALSE(picture.Load(HtmlTagKind::Icon, Attributes(HtmlTagKind::Icon, tag(icon))));
  // Sources without anything behind them in this system.
  EXPECT_FALSE(picture.Load(HtmlTagKind::Bitmap, Attributes(HtmlTagKind::Bitmap, "bmp iddll=5 srcdll=some.dll")));
  // An index alone picks a cell but names no strip to take it from.
  EXPECT_FALSE(picture.Load(HtmlTagKind::ImageList, Attributes(HtmlTagKind::ImageList, "ilst index=0")));
  EXPECT_FALSE(picture.Load(HtmlTagKind::Icon, Attributes(HtmlTagKind::Icon, "icon idres=65000")));
}
