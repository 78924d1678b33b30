// Push-button faces and drop arrows with and without visual styles, and the work area.
#include <gtest/gtest.h>

#include <string>

#include "controls/VisualStyles.h"
#include "platform/gdi/look.h"
#include "platform/gdi/syscolor.h"
#include "platform/user/screen.h"
#include "tests/support/memory_sheet.h"

namespace {

// Sets the drawing look and the visual-styles switch for one test scope. The member initializer
// reads the active look before the constructor body replaces it, so the destructor can put it
// back. The styles switch is not saved: leaving a scope turns styles on, whatever they were
// before.
struct LookAndStyles {
  gk::gdi::Look old = gk::gdi::ActiveLook();
  LookAndStyles(gk::gdi::Look look, bool styles) {
    gk::gdi::SetActiveLook(look);
    EnableVisualStyles(styles);
  }
  ~LookAndStyles() {
    gk::gdi::SetActiveLook(old);
    EnableVisualStyles(true);
  }
};

// The glyph area of a 13 x 13 drop button: '#' text colour, 's' shadow, 'h' highlight,
// '.' anything else.
std::string Glyph(const gk::test::MemorySheet& sheet) {
  // The window read is x 3 to 9 and y 3 to 10, giving eight rows of seven characters.
  const gk::gdi::Surface s = sheet.surface();
  // A COLORREF keeps red in its low byte, while Pixel32 values are compared here with red in bits
  // 16 to 23, so the channels are swapped first.
  auto rgb = [](COLORREF c) { return static_cast<DWORD>((GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c)); };
  std::string art;
  for (int y = 3; y < 11; ++y) {
    for (int x = 3; x < 10; ++x) {
      const DWORD p = s.Pixel32(x, y);
      // The first match wins, so if two of these system colours were equal the earlier letter
      // would be reported.
      art += p == rgb(GetSysColor(COLOR_BTNTEXT))        ? '#'
             : p == rgb(GetSysColor(COLOR_BTNSHADOW))    ? 's'
             : p == rgb(GetSysColor(COLOR_BTNHIGHLIGHT)) ? 'h'
                                                         : '.';
    }
    art += '\n';
  }
  return art;
}

TEST(VisualStyles, ClassicDropArrowsAreShiftedWhenPressedAndEmbossedWhenDisabled) {
  LookAndStyles scope(gk::gdi::Look::kClassic, false);
  EXPECT_FALSE(VisualStylesInUse());
  struct Case {
    int state;
    const char* art;
  };
  // The pressed glyph is the normal one moved one pixel right and down: the top row of the arrow
  // goes from columns 1-5 of row 1 to columns 2-6 of row 2. The disabled glyph has a highlight
  // copy at that shifted place with the shadow copy over it at the normal place, so row 2 reads
  // "..ssshh": shadow covers columns 2-4 and highlight shows at 5 and 6.
  const Case cases[] = {
      {kButtonStateNormal,
       ".......\n"
       ".#####.\n"
       "..###..\n"
       "...#...\n"
       ".......\n"
       ".#####.\n"
       ".......\n"
       ".......\n"},
      {kButtonStatePressed,
       ".......\n"
       ".......\n"
       "..#####\n"
       "...###.\n"
       "....#..\n"
       ".......\n"
       "..#####\n"
       ".......\n"},
      {kButtonStateDisabled,
       ".......\n"
       ".sssss.\n"
       "..ssshh\n"
       "...shh.\n"
       "....h..\n"
       ".sssss.\n"
       "..hhhhh\n"
       ".......\n"},
  };
  for (const Case& c : cases) {
    gk::test::MemorySheet sheet(13, 13, RGB(1, 2, 3));
    DrawComboDropArrow(sheet.dc, c.state, RECT{0, 0, 13, 13});
    EXPECT_EQ(Glyph(sheet), c.art) << c.state;
    // The face and its frames: highlight outside at the top left unless pressed.
    const gk::gdi::Surface s = sheet.surface();
    const COLORREF outer = GetSysColor(c.state == kButtonStatePressed ? COLOR_3DDKSHADOW : COLOR_BTNHIGHLIGHT);
    EXPECT_EQ(s.Pixel32(5, 0), static_cast<DWORD>((GetRValue(outer) << 16) | (GetGValue(outer) << 8) | GetBValue(outer)));
  }
}

TEST(VisualStyles, FacesAreThemedOnlyWhileStylesAreOnAndTheLookHasThem) {
  auto draw = [](bool focus) {
    auto sheet = std::make_unique<gk::test::MemorySheet>(40, 20, RGB(1, 2, 3));
    DrawButtonFace(sheet->dc, kButtonStateNormal, RECT{0, 0, 40, 20}, focus);
    return sheet;
  };
  auto same = [](const gk::test::MemorySheet& a, const gk::test::MemorySheet& b) {
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 40; ++x)
        if (a.surface().Pixel32(x, y) != b.surface().Pixel32(x, y)) return false;
    return true;
  };
  // Declared outside the scopes below so that the drawn pixels outlive the look and styles
  // settings they were drawn under.
  std::unique_ptr<gk::test::MemorySheet> classic, classicFocus, themed, classicLookStyled;
  {
    LookAndStyles scope(gk::gdi::Look::kFlat, false);
    classic = draw(false);
    classicFocus = draw(true);
  }
  {
    LookAndStyles scope(gk::gdi::Look::kFlat, true);
    EXPECT_TRUE(LoadThemeLibrary());
    EXPECT_TRUE(VisualStylesInUse());
    themed = draw(true);
  }
  EXPECT_FALSE(same(*classic, *classicFocus));  // the focus rectangle
  EXPECT_FALSE(same(*classic, *themed));
  {
    // The classic look has no themes: styles on still draw classically.
    LookAndStyles scope(gk::gdi::Look::kClassic, true);
    classicLookStyled = draw(false);
    // Nested scopes unwind in reverse: this one restores the classic look set by the outer scope,
    // which then restores the look from before the test.
    LookAndStyles off(gk::gdi::Look::kClassic, false);
    EXPECT_TRUE(same(*classicLookStyled, *draw(false)));
  }
}

TEST(VisualStyles, TheWorkAreaIsTheMonitorsOrTheWholeVirtualScreen) {
  gk::user::SetScreen({gk::user::Monitor{RECT{0, 0, 1024, 768}, RECT{0, 0, 1024, 728}}});
  RECT r{};
  GetWorkArea(&r);
  EXPECT_EQ(r.bottom, 728);
  EXPECT_EQ(r.right, 1024);
  gk::user::SetScreen({gk::user::Monitor{RECT{0, 0, 1024, 768}, RECT{0, 0, 1024, 728}},
                       gk::user::Monitor{RECT{1024, 0, 2304, 1024}, RECT{1024, 0, 2304, 1024}}});
  GetWorkArea(&r);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  // The right and bottom edges equal the virtual screen's width and height only because its origin
  // is (0, 0). Here the width is 1024 + 1280 = 2304.
  EXPECT_EQ(r.right, GetSystemMetrics(SM_CXVIRTUALSCREEN));
  EXPECT_EQ(r.bottom, GetSystemMetrics(SM_CYVIRTUALSCREEN));
  EXPECT_EQ(r.right, 2304);
  // EXPECT failures do not end the test, so the two-monitor layout is replaced here even when a
  // check above fails.
  gk::user::SetScreen({});
}

}  // namespace
