// Drawing calls and the pixels they cover: shapes, pens, mix modes, raster
// operations, monochrome conversions, focus rectangles, edges, icons and blits.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/base/rect.h"
#include "platform/user/resimages.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/blit.h"
#include "platform/gdi/clip.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/dcstate.h"
#include "platform/gdi/drawstate.h"
#include "platform/gdi/edges.h"
#include "platform/gdi/icons.h"
#include "platform/gdi/penbrush.h"
#include "platform/gdi/raster.h"
#include "platform/gdi/shapes.h"
#include "platform/gdi/surface.h"
#include "platform/gdi/syscolor.h"
#include "tests/support/classic_look.h"
#include "tests/support/memory_sheet.h"
#include "tests/support/pixel_art.h"

namespace {

using gk::gdi::Surface;
using gk::test::PixelArt;

// The keys are 0xRRGGBB as a surface holds its pixels, not COLORREF values, whose low byte is red:
// what is drawn with RGB(255, 0, 0) is looked up as 0xFF0000 and shows as r.
const gk::test::Legend kLegend = {
    {0xFFFFFF, '.'}, {0x000000, '#'}, {0xFF0000, 'r'}, {0x00FF00, 'g'}, {0x0000FF, 'b'}, {0x808080, '+'},
    {0xD4D0C8, 'f'}, {0x404040, 'k'}, {0x00FFFF, 'c'}, {0xFF00FF, 'm'}, {0xFFFF00, 'y'},
};

struct Sheet : gk::test::MemorySheet {
  using MemorySheet::MemorySheet;
  std::string Art() const { return MemorySheet::Art(kLegend); }
};

// draw gets a fresh white sheet of w by h pixels with the default black pen and white brush; want
// is h lines of w signs, each ended by a line break.
struct ShapeCase {
  const char* what;
  int w, h;
  std::function<void(HDC)> draw;
  const char* want;
};

HPEN Pen(int style, int width, COLORREF c) { return CreatePen(style, width, c); }

TEST(GdiDraw, ShapesCoverTheirPixels) {
  const HGDIOBJ grey = GetStockObject(GRAY_BRUSH), nullPen = GetStockObject(NULL_PEN);
  const ShapeCase cases[] = {
      {"Rectangle: the pen frames [left, right) x [top, bottom)", 6, 5,
       [&](HDC dc) { SelectObject(dc, grey); Rectangle(dc, 1, 1, 5, 4); },
       "......\n"
       ".####.\n"
       ".#++#.\n"
       ".####.\n"
       "......\n"},
      {"Rectangle with the null pen fills one pixel less to the right and below", 6, 5,
       [&](HDC dc) { SelectObject(dc, grey); SelectObject(dc, nullPen); Rectangle(dc, 1, 1, 5, 4); },
       "......\n"
       ".+++..\n"
       ".+++..\n"
       "......\n"
       "......\n"},
      {"swapped corners are put in order", 6, 5,
       [&](HDC dc) { SelectObject(dc, grey); Rectangle(dc, 5, 4, 1, 1); },
       "......\n"
       ".####.\n"
       ".#++#.\n"
       ".####.\n"
       "......\n"},
      {"FillRect leaves out the right and bottom edges", 5, 4,
       [&](HDC dc) { RECT r{1, 1, 4, 3}; FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))); },
       ".....\n"
       ".###.\n"
       ".###.\n"
       ".....\n"},
      {"FrameRect and a system colour index as brush", 5, 4,
       [&](HDC dc) { RECT r{0, 0, 5, 4}; FrameRect(dc, &r, reinterpret_cast<HBRUSH>(COLOR_BTNSHADOW + 1)); },
       "+++++\n"
       "+...+\n"
       "+...+\n"
       "+++++\n"},
      {"Ellipse 5 x 5", 5, 5,
       [&](HDC dc) { SelectObject(dc, grey); Ellipse(dc, 0, 0, 5, 5); },
       ".###.\n"
       "#+++#\n"
       "#+++#\n"
       "#+++#\n"
       ".###.\n"},
      {"Ellipse 8 x 6", 8, 6,
       [&](HDC dc) { SelectObject(dc, grey); Ellipse(dc, 0, 0, 8, 6); },
       "..####..\n"
       ".#++++#.\n"
       "#++++++#\n"
       "#++++++#\n"
       ".#++++#.\n"
       "..####..\n"},
      {"Ellipse 2 x 2 and 1 x 3", 4, 3,
       [&](HDC dc) { Ellipse(dc, 0, 0, 2, 2); Ellipse(dc, 3, 0, 4, 3); },
       "##.#\n"
       "##.#\n"
       "...#\n"},
      {"RoundRect with 4 x 4 corners", 8, 6,
       [&](HDC dc) { SelectObject(dc, grey); RoundRect(dc, 0, 0, 8, 6, 4, 4); },
       ".######.\n"
       "#++++++#\n"
       "#++++++#\n"
       "#++++++#\n"
       "#++++++#\n"
       ".######.\n"},
      {"PS_INSIDEFRAME keeps a 2-pixel pen inside", 7, 6,
       [&](HDC dc) {
         SelectObject(dc, Pen(PS_INSIDEFRAME, 2, RGB(0, 0, 0)));
         SelectObject(dc, grey);
         Rectangle(dc, 0, 0, 7, 6);
         // SelectObject hands back the pen it replaces, so this puts the stock pen in place first
         // and then deletes the made one.
         DeleteObject(SelectObject(dc, GetStockObject(BLACK_PEN)));
       },
       "#######\n"
       "#######\n"
       "##+++##\n"
       "##+++##\n"
       "#######\n"
       "#######\n"},
      {"a 3-pixel pen is centred on the frame", 9, 8,
       [&](HDC dc) {
         SelectObject(dc, Pen(PS_SOLID, 3, RGB(0, 0, 0)));
         SelectObject(dc, grey);
         // The frame runs through columns 1 and 7 and rows 1 and 6. One more pixel on either side
         // covers columns 0 to 2 and 6 to 8, rows 0 to 2 and 5 to 7, which leaves 3 x 2 pixels of
         // grey.
         Rectangle(dc, 1, 1, 8, 7);
         DeleteObject(SelectObject(dc, GetStockObject(BLACK_PEN)));
       },
       "#########\n"
       "#########\n"
       "#########\n"
       "###+++###\n"
       "###+++###\n"
       "#########\n"
       "#########\n"
       "#########\n"},
      {"lines leave out their last pixel; a polyline shares its corners", 6, 5,
       [&](HDC dc) {
         MoveToEx(dc, 0, 0, nullptr);
         LineTo(dc, 5, 0);
         // Each segment leaves its end to the next one, which starts there, so just the very last
         // point (1, 4) stays blank: the bottom row has columns 4, 3 and 2 from here and column 5
         // from the line below.
         const POINT p[] = {{0, 2}, {4, 2}, {4, 4}, {1, 4}};
         Polyline(dc, p, 4);
         MoveToEx(dc, 5, 1, nullptr);
         LineTo(dc, 5, 5);
       },
       "#####.\n"
       ".....#\n"
       "######\n"
       "....##\n"
       "..####\n"},
      {"diagonals step one pixel per row", 5, 5,
       [&](HDC dc) {
         MoveToEx(dc, 0, 0, nullptr);
         LineTo(dc, 5, 5);
         // Four rows for two columns give x = 4, 3.5, 3 and 2.5; both halves go to the lower
         // column, so the pixels are 4, 3, 3 and 2.
         MoveToEx(dc, 4, 0, nullptr);
         LineTo(dc, 2, 4);
       },
       "#...#\n"
       ".#.#.\n"
       "..##.\n"
       "..##.\n"
       "....#\n"},
      {"Polygon fills pixel centres inside, then draws its outline", 7, 6,
       [&](HDC dc) {
         SelectObject(dc, grey);
         SelectObject(dc, nullPen);
         // A pixel is filled when its centre is inside: in the top row the centre of column 5 is
         // (5.5, 0.5), exactly on the slanted edge, and stays out, which leaves five pixels. Each
         // row below has one less.
         const POINT tri[] = {{0, 0}, {6, 0}, {0, 6}};
         Polygon(dc, tri, 3);
       },
       "+++++..\n"
       "++++...\n"
       "+++....\n"
       "++.....\n"
       "+......\n"
       ".......\n"},
      {"a geometric pen with flat caps", 10, 5,
       [&](HDC dc) {
         LOGBRUSH lb{BS_SOLID, RGB(0, 0, 0), 0};
         // Flat caps add nothing at the ends, so the line covers columns 2 to 7, with the width of
         // 3 spread over rows 1 to 3.
         SelectObject(dc, ExtCreatePen(PS_GEOMETRIC | PS_ENDCAP_FLAT, 3, &lb, 0, nullptr));
         MoveToEx(dc, 2, 2, nullptr);
         LineTo(dc, 8, 2);
         DeleteObject(SelectObject(dc, GetStockObject(BLACK_PEN)));
       },
       "..........\n"
       "..######..\n"
       "..######..\n"
       "..######..\n"
       "..........\n"},
      {"a geometric dashed pen: dashes of three widths, gaps of one", 16, 3,
       [&](HDC dc) {
         LOGBRUSH lb{BS_SOLID, RGB(0, 0, 0), 0};
         // With a width of 2 a dash is 6 pixels and a gap 2, so 16 pixels hold the pattern twice.
         // The even width falls on rows 0 and 1 for a line at y = 1.
         SelectObject(dc, ExtCreatePen(PS_GEOMETRIC | PS_DASH | PS_ENDCAP_FLAT, 2, &lb, 0, nullptr));
         MoveToEx(dc, 0, 1, nullptr);
         LineTo(dc, 16, 1);
         DeleteObject(SelectObject(dc, GetStockObject(BLACK_PEN)));
       },
       "######..######..\n"
       "######..######..\n"
       "................\n"},
      {"Pie of the top-right quarter", 8, 8,
       [&](HDC dc) { SelectObject(dc, grey); Pie(dc, 0, 0, 8, 8, 8, 4, 4, 0); },
       "....##..\n"
       "....#+#.\n"
       "....#++#\n"
       "....#++#\n"
       "....####\n"
       "........\n"
       "........\n"
       "........\n"},
      {"SetPixel and the viewport and window origins", 4, 3,
       [&](HDC dc) {
         SetPixel(dc, 0, 0, RGB(255, 0, 0));
         SetViewportOrgEx(dc, 2, 1, nullptr);
         SetPixel(dc, 0, 0, RGB(0, 0, 255));
         // A device point is the logical one less the window origin plus the viewport origin: (2,
         // 1) becomes (2 - 1 + 2, 1 - 0 + 1) = (3, 2).
         SetWindowOrgEx(dc, 1, 0, nullptr);
         SetPixelV(dc, 2, 1, RGB(0, 255, 0));
       },
       "r...\n"
       "..b.\n"
       "...g\n"},
  };
  for (const ShapeCase& c : cases) {
    Sheet sheet(c.w, c.h);
    c.draw(sheet.dc);
    EXPECT_EQ(sheet.Art(), c.want) << c.what;
  }
}

TEST(GdiDraw, PenStylesDashAndFillGaps) {
  struct Case {
    int style;
    const char* want;
  };
  // Each pattern begins at the start of the line. PS_DASH is 18 on and 6 off, PS_DASHDOT 9, 6, 3
  // and 6; both repeat after 24 pixels, so 30 end with 6 of the second round.
  const Case cases[] = {
      {PS_SOLID, "##############################"},
      {PS_DASH, "##################rrrrrr######"},
      {PS_DOT, "###rrr###rrr###rrr###rrr###rrr"},
      {PS_DASHDOT, "#########rrrrrr###rrrrrr######"},
      {PS_DASHDOTDOT, "#########rrr###rrr###rrr######"},
      {PS_NULL, ".............................."},
  };
  for (const Case& c : cases) {
    Sheet sheet(30, 2);
    // In the opaque mode of a fresh context gaps are painted in the background colour, red here;
    // the second line is drawn with the mode changed.
    SetBkColor(sheet.dc, RGB(255, 0, 0));
    HGDIOBJ old = SelectObject(sheet.dc, CreatePen(c.style, 1, RGB(0, 0, 0)));
    MoveToEx(sheet.dc, 0, 0, nullptr);
    LineTo(sheet.dc, 30, 0);
    SetBkMode(sheet.dc, TRANSPARENT);  // gaps keep what is there
    MoveToEx(sheet.dc, 0, 1, nullptr);
    LineTo(sheet.dc, 30, 1);
    DeleteObject(SelectObject(sheet.dc, old));
    std::string transparent = c.want;
    for (char& ch : transparent) ch = ch == 'r' ? '.' : ch;
    EXPECT_EQ(sheet.Art(), std::string(c.want) + "\n" + transparent + "\n") << c.style;
  }
  // The pattern runs on over the corners of one polyline.
  Sheet sheet(8, 3);
  HGDIOBJ old = SelectObject(sheet.dc, CreatePen(PS_DOT, 1, RGB(0, 0, 0)));
  SetBkMode(sheet.dc, TRANSPARENT);
  const POINT p[] = {{0, 0}, {5, 0}, {5, 3}};
  // The first side has three black pixels and two of the gap; the corner (5, 0) is the third gap
  // pixel, so the next black run begins at row 1.
  Polyline(sheet.dc, p, 3);
  DeleteObject(SelectObject(sheet.dc, old));
  EXPECT_EQ(sheet.Art(), "###.....\n.....#..\n.....#..\n");
  // Wider dashed pens draw solid.
  LOGPEN lp{};
  HPEN wide = CreatePen(PS_DASH, 2, RGB(0, 0, 0));
  ASSERT_EQ(GetObject(wide, sizeof lp, &lp), static_cast<int>(sizeof lp));
  EXPECT_EQ(lp.lopnStyle, static_cast<UINT>(PS_SOLID));
  EXPECT_EQ(lp.lopnWidth.x, 2);
  DeleteObject(wide);
}

TEST(GdiDraw, MixModesOnFourColours) {
  // Columns black, white, red, green under a red pen.
  struct Case {
    int mode;
    const char* want;
  };
  // Each sign is the mode applied per bit. R2_XORPEN with red FF0000: black gives red, white
  // 00FFFF (c), red 000000 and green FFFF00 (y).
  const Case cases[] = {
      {R2_COPYPEN, "rrrr"},  {R2_XORPEN, "rc#y"},  {R2_NOT, ".#cm"},  {R2_MASKPEN, "#rr#"},
      {R2_MERGEPEN, "r.ry"}, {R2_NOTCOPYPEN, "cccc"}, {R2_BLACK, "####"}, {R2_WHITE, "...."},
      {R2_NOP, "#.rg"},      {R2_NOTXORPEN, "cr.b"},
  };
  const COLORREF columns[] = {RGB(0, 0, 0), RGB(255, 255, 255), RGB(255, 0, 0), RGB(0, 255, 0)};
  for (const Case& c : cases) {
    Sheet sheet(4, 1);
    for (int x = 0; x < 4; ++x) SetPixel(sheet.dc, x, 0, columns[x]);
    HGDIOBJ old = SelectObject(sheet.dc, CreatePen(PS_SOLID, 1, RGB(255, 0, 0)));
    EXPECT_EQ(SetROP2(sheet.dc, c.mode), R2_COPYPEN);
    MoveToEx(sheet.dc, 0, 0, nullptr);
    LineTo(sheet.dc, 4, 0);
    DeleteObject(SelectObject(sheet.dc, old));
    EXPECT_EQ(sheet.Art(), std::string(c.want) + "\n") << c.mode;
  }
}

// Colour words of a 4 x 4 pattern: destination columns black, white, red, green;
// source rows black, white, blue, yellow.
DWORD DestAt(int x) { return (const DWORD[]){0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00}[x]; }
DWORD SourceAt(int y) { return (const DWORD[]){0x000000, 0xFFFFFF, 0x0000FF, 0xFFFF00}[y]; }

TEST(GdiDraw, RasterOperationsOnAFourColourPattern) {
  // Its red and blue bytes are equal, so the value reads the same as 0xRRGGBB and as COLORREF and
  // needs no conversion.
  const DWORD p = 0x00FF00FF;  // the brush: magenta
  struct Case {
    const char* name;
    DWORD rop;
    // The expected result is worked out bit by bit on 0xRRGGBB words; ~ also sets the top byte,
    // which the comparison masks off.
    std::function<DWORD(DWORD d, DWORD s)> want;
  };
  const Case cases[] = {
      {"SRCCOPY", SRCCOPY, [](DWORD, DWORD s) { return s; }},
      {"SRCAND", SRCAND, [](DWORD d, DWORD s) { return d & s; }},
      {"SRCPAINT", SRCPAINT, [](DWORD d, DWORD s) { return d | s; }},
      {"SRCINVERT", SRCINVERT, [](DWORD d, DWORD s) { return d ^ s; }},
      {"SRCERASE", SRCERASE, [](DWORD d, DWORD s) { return s & ~d; }},
      {"NOTSRCCOPY", NOTSRCCOPY, [](DWORD, DWORD s) { return ~s; }},
      {"NOTSRCERASE", NOTSRCERASE, [](DWORD d, DWORD s) { return ~(d | s); }},
      {"MERGECOPY", MERGECOPY, [p](DWORD, DWORD s) { return s & p; }},
      {"MERGEPAINT", MERGEPAINT, [](DWORD d, DWORD s) { return ~s | d; }},
      {"PATCOPY", PATCOPY, [p](DWORD, DWORD) { return p; }},
      {"PATINVERT", PATINVERT, [p](DWORD d, DWORD) { return p ^ d; }},
      {"DSTINVERT", DSTINVERT, [](DWORD d, DWORD) { return ~d; }},
      {"BLACKNESS", BLACKNESS, [](DWORD, DWORD) { return 0u; }},
      {"WHITENESS", WHITENESS, [](DWORD, DWORD) { return 0xFFFFFFu; }},
  };
  Sheet source(4, 4);
  // Source rows against destination columns: 4 x 4 pixels bring each of the four source colours
  // onto each destination colour, 16 pairs per operation.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) SetPixel(source.dc, x, y, gk::gdi::ToColorRef(SourceAt(y)));
  for (const Case& c : cases) {
    Sheet dest(4, 4);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) SetPixel(dest.dc, x, y, gk::gdi::ToColorRef(DestAt(x)));
    HGDIOBJ old = SelectObject(dest.dc, CreateSolidBrush(RGB(255, 0, 255)));
    ASSERT_TRUE(BitBlt(dest.dc, 0, 0, 4, 4, source.dc, 0, 0, c.rop)) << c.name;
    DeleteObject(SelectObject(dest.dc, old));
    const Surface s = dest.surface();
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x)
        EXPECT_EQ(s.Pixel32(x, y) & 0xFFFFFF, c.want(DestAt(x), SourceAt(y)) & 0xFFFFFF)
            << c.name << " at " << x << ", " << y;
  }
  // PatBlt refuses operations that need a source.
  Sheet dest(2, 2);
  EXPECT_FALSE(PatBlt(dest.dc, 0, 0, 2, 2, SRCCOPY));
  EXPECT_TRUE(PatBlt(dest.dc, 0, 0, 2, 2, BLACKNESS));
  EXPECT_EQ(dest.Art(), "##\n##\n");
}

TEST(GdiDraw, MonochromeConversionsBothWays) {
  // Mono to colour: 0 bits take the text colour, 1 bits the background colour.
  const BYTE rows[] = {0xA0, 0x00, 0x50, 0x00};  // 1010 / 0101
  // CreateBitmap reads rows padded to 16 bits, so each row has a second byte that plays no part;
  // of the first the top four bits count, 0xA0 being 1010.
  HBITMAP mono = CreateBitmap(4, 2, 1, 1, rows);
  HDC monoDc = CreateCompatibleDC(nullptr);
  HGDIOBJ oldMono = SelectObject(monoDc, mono);
  Sheet sheet(4, 2);
  SetTextColor(sheet.dc, RGB(255, 0, 0));
  SetBkColor(sheet.dc, RGB(0, 0, 255));
  BitBlt(sheet.dc, 0, 0, 4, 2, monoDc, 0, 0, SRCCOPY);
  EXPECT_EQ(sheet.Art(), "brbr\nrbrb\n");

  // Colour to mono: the source's background colour becomes white, the rest black.
  SetPixel(sheet.dc, 0, 0, RGB(0, 255, 0));
  SetPixel(sheet.dc, 3, 1, RGB(0, 255, 0));
  // Green is made the background colour because the colour to mono blit compares with the source
  // context, so the two green pixels become 1 and the red and blue ones 0.
  SetBkColor(sheet.dc, RGB(0, 255, 0));
  BitBlt(monoDc, 0, 0, 4, 2, sheet.dc, 0, 0, SRCCOPY);
  Sheet back(4, 2);
  SetTextColor(back.dc, RGB(0, 0, 0));
  SetBkColor(back.dc, RGB(255, 255, 255));
  BitBlt(back.dc, 0, 0, 4, 2, monoDc, 0, 0, SRCCOPY);
  EXPECT_EQ(back.Art(), ".###\n###.\n");
  // Drawing on the monochrome bitmap takes the nearer of black and white.
  SetPixel(monoDc, 1, 0, RGB(200, 200, 200));
  EXPECT_EQ(GetPixel(monoDc, 1, 0), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(monoDc, 2, 0), RGB(0, 0, 0));

  // A monochrome pattern brush takes the same colours.
  HBRUSH pattern = CreatePatternBrush(mono);
  SetTextColor(sheet.dc, RGB(0, 0, 0));
  SetBkColor(sheet.dc, RGB(255, 0, 0));
  RECT all{0, 0, 4, 2};
  FillRect(sheet.dc, &all, pattern);
  // The blit left 1000 / 0001 and the light grey pixel set a second bit, which gives 1100 / 0001;
  // here 1 takes the red background.
  EXPECT_EQ(sheet.Art(), "rr##\n###r\n") << "the bitmap as the blit above left it";
  DeleteObject(pattern);
  SelectObject(monoDc, oldMono);
  DeleteDC(monoDc);
  DeleteObject(mono);
}

TEST(GdiDraw, FocusRectanglesInvertEveryOtherPixel) {
  Sheet sheet(7, 5);
  RECT r{0, 0, 7, 5};
  ASSERT_TRUE(DrawFocusRect(sheet.dc, &r));
  // A border pixel is inverted when x + y is even in device coordinates: the top row has 0, 2, 4
  // and 6, while in row 1 both sides, x 0 and x 6, give odd sums and stay.
  EXPECT_EQ(sheet.Art(),
            "#.#.#.#\n"
            ".......\n"
            "#.....#\n"
            ".......\n"
            "#.#.#.#\n");
  DrawFocusRect(sheet.dc, &r);
  EXPECT_EQ(sheet.Art(), ".......\n.......\n.......\n.......\n.......\n")
      << "a second one takes it away";
  // The dots keep to device parity when the rectangle moves by one.
  RECT moved{1, 0, 7, 3};
  DrawFocusRect(sheet.dc, &moved);
  // The rectangle starts at x 1, yet the dots of its top row stay at 2, 4 and 6. In row 1 the left
  // side has 1 + 1 = 2 and is inverted, the right side 6 + 1 = 7 and is not.
  EXPECT_EQ(PixelArt(sheet.surface(), kLegend, 7, 3), "..#.#.#\n.#.....\n..#.#.#\n");
}

TEST(GdiDraw, EdgesInTheSystemColours) {
  struct Case {
    UINT edge, flags;
    const char* want;
    // Just BF_ADJUST moves the rectangle: two border lines on each side turn {0, 0, 6, 5} into {2,
    // 2, 4, 3}. The other cases give it back unchanged.
    RECT adjusted;
  };
  // 'f' face and 3D light, '.' highlight, '+' shadow, 'k' dark shadow.
  const Case cases[] = {
      {EDGE_RAISED, BF_RECT | BF_MIDDLE,
       "fffffk\n"
       "f...+k\n"
       "f.ff+k\n"
       "f++++k\n"
       "kkkkkk\n",
       {0, 0, 6, 5}},
      {EDGE_SUNKEN, BF_RECT | BF_ADJUST,
       "+++++.\n"
       "+kkkf.\n"
       "+k..f.\n"
       "+ffff.\n"
       "......\n",
       {2, 2, 4, 3}},
      {EDGE_ETCHED, BF_RECT,
       "+++++.\n"
       "+...+.\n"
       "+...+.\n"
       "+++++.\n"
       "......\n",
       {0, 0, 6, 5}},
      {BDR_RAISEDINNER, BF_TOP | BF_BOTTOM,
       "......\n"
       "......\n"
       "......\n"
       "......\n"
       "++++++\n",
       {0, 0, 6, 5}},
      {EDGE_RAISED, BF_RECT | BF_FLAT,
       "++++++\n"
       "+ffff+\n"
       "+f..f+\n"
       "+ffff+\n"
       "++++++\n",
       {0, 0, 6, 5}},
  };
  for (const Case& c : cases) {
    Sheet sheet(6, 5);
    RECT r{0, 0, 6, 5};
    ASSERT_TRUE(DrawEdge(sheet.dc, &r, c.edge, c.flags));
    EXPECT_EQ(sheet.Art(), c.want) << c.edge << " " << c.flags;
    EXPECT_TRUE(EqualRect(&r, &c.adjusted)) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
  }
}

TEST(GdiDraw, IconsWithMaskOrAlpha) {
  // 2 x 2: mask 1 keeps the background; colour red where the mask is 0.
  const BYTE maskRows[] = {0x40, 0x00, 0x80, 0x00};  // .# / #.
  HBITMAP mask = CreateBitmap(2, 2, 1, 1, maskRows);
  // The alpha bytes are all 0, yet the red is drawn: without any alpha the icon goes by its mask.
  const DWORD colours[] = {0x00FF0000, 0, 0, 0x00FF0000};
  HBITMAP colour = CreateBitmap(2, 2, 1, 32, colours);
  ICONINFO info{TRUE, 0, 0, mask, colour};
  HICON icon = CreateIconIndirect(&info);
  ASSERT_NE(icon, nullptr);
  Sheet sheet(4, 2);
  RECT right{2, 0, 4, 2};
  FillRect(sheet.dc, &right, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  // A size of 0 without DI_DEFAULTSIZE means the icon's own, so this draws 2 x 2 as the next call
  // does.
  ASSERT_TRUE(DrawIconEx(sheet.dc, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL));
  ASSERT_TRUE(DrawIconEx(sheet.dc, 2, 0, icon, 2, 2, 0, nullptr, DI_NORMAL));
  EXPECT_EQ(sheet.Art(), "r.r#\n.r#r\n");

  ICONINFO back{};
  ASSERT_TRUE(GetIconInfo(icon, &back));
  EXPECT_TRUE(back.fIcon);
  // An icon's hotspot is its centre, 2 / 2 = 1, whatever the structure it was made from said.
  EXPECT_EQ(back.xHotspot, 1u);
  BITMAP bm{};
  ASSERT_TRUE(GetObject(back.hbmColor, sizeof bm, &bm));
  EXPECT_EQ(bm.bmWidth, 2);
  DeleteObject(back.hbmMask);
  DeleteObject(back.hbmColor);
  HICON copy = CopyIcon(icon);
  EXPECT_TRUE(DestroyIcon(icon));
  EXPECT_FALSE(DestroyIcon(icon));
  EXPECT_TRUE(DrawIcon(sheet.dc, 0, 0, copy)) << "a copy outlives its original";
  EXPECT_TRUE(DestroyIcon(copy));

  // Straight alpha: half-transparent red over white.
  const DWORD translucent[] = {0x80FF0000, 0xFF0000FF, 0x00000000, 0x80FF0000};
  HBITMAP alpha = CreateBitmap(2, 2, 1, 32, translucent);
  ICONINFO ai{TRUE, 0, 0, mask, alpha};
  HICON alphaIcon = CreateIconIndirect(&ai);
  Sheet white(2, 2);
  DrawIconEx(white.dc, 0, 0, alphaIcon, 0, 0, 0, nullptr, DI_NORMAL);
  // Alpha 0x80 is 128 of 255: red stays 255, while green and blue keep 255 x 127 / 255 = 127, or
  // 0x7F.
  EXPECT_EQ(white.surface().Pixel32(0, 0) & 0xFFFFFF, 0xFF7F7Fu);
  // The mask has a 1 at this place, which would keep the white; with alpha present the alpha
  // decides and the blue is drawn.
  EXPECT_EQ(white.surface().Pixel32(1, 0) & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(white.surface().Pixel32(0, 1) & 0xFFFFFF, 0xFFFFFFu);
  DestroyIcon(alphaIcon);
  DeleteObject(alpha);
  DeleteObject(mask);
  DeleteObject(colour);

  // The check mark bitmap is drawn in the text colour.
  HBITMAP check = LoadBitmap(nullptr, MAKEINTRESOURCE(OBM_CHECK));
  ASSERT_NE(check, nullptr);
  ASSERT_TRUE(GetObject(check, sizeof bm, &bm));
  EXPECT_EQ(bm.bmWidth, gk::gdi::kMenuCheckSize);
  EXPECT_EQ(bm.bmBitsPixel, 1);
  HDC checkDc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(checkDc, check);
  Sheet mark(13, 13);
  SetTextColor(mark.dc, RGB(255, 0, 0));
  BitBlt(mark.dc, 0, 0, 13, 13, checkDc, 0, 0, SRCCOPY);
  // A row is 13 signs and a line break, so 14 * 3 skips three rows and 14 * 7 takes the next
  // seven.
  EXPECT_EQ(PixelArt(mark.surface(), kLegend, 13, 10).substr(14 * 3, 14 * 7),
            ".........r...\n"
            "........rr...\n"
            "...r...rrr...\n"
            "...rr.rrr....\n"
            "...rrrrr.....\n"
            "....rrr......\n"
            ".....r.......\n");
  SelectObject(checkDc, old);
  DeleteDC(checkDc);
  DeleteObject(check);
  EXPECT_EQ(LoadBitmap(nullptr, MAKEINTRESOURCE(1)), nullptr);
}

TEST(GdiDraw, TransparentAlphaAndHalftoneBlits) {
  Sheet source(4, 2);
  SetPixel(source.dc, 0, 0, RGB(255, 0, 0));
  SetPixel(source.dc, 1, 0, RGB(0, 0, 255));
  SetPixel(source.dc, 2, 0, RGB(0, 0, 0));
  SetPixel(source.dc, 3, 0, RGB(0, 0, 0));
  Sheet dest(4, 2);
  RECT all{0, 0, 4, 2};
  FillRect(dest.dc, &all, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
  ASSERT_TRUE(TransparentBlt(dest.dc, 0, 0, 4, 2, source.dc, 0, 0, 4, 2, RGB(255, 255, 255)));
  EXPECT_EQ(dest.Art(), "rb##\n++++\n");

  // Constant alpha 128: halfway between.
  FillRect(dest.dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  ASSERT_TRUE(AlphaBlend(dest.dc, 0, 0, 4, 2, source.dc, 0, 0, 4, 2, BLENDFUNCTION{AC_SRC_OVER, 0, 128, 0}));
  EXPECT_EQ(dest.surface().Pixel32(0, 1) & 0xFFFFFF, 0x808080u);
  EXPECT_EQ(dest.surface().Pixel32(0, 0) & 0xFFFFFF, 0x800000u);
  EXPECT_FALSE(AlphaBlend(dest.dc, 0, 0, 4, 2, source.dc, 1, 0, 4, 2, BLENDFUNCTION{AC_SRC_OVER, 0, 128, 0}))
      << "the source rectangle must lie inside the source";

  // HALFTONE averages the four source pixels of each destination pixel.
  Sheet small(2, 1);
  SetStretchBltMode(small.dc, HALFTONE);
  StretchBlt(small.dc, 0, 0, 2, 1, source.dc, 0, 0, 4, 2, SRCCOPY);
  EXPECT_EQ(small.surface().Pixel32(0, 0) & 0xFFFFFF, 0xBF80BFu);  // (red + blue + 2 white) / 4, rounded
  // Two black and two white pixels average 127.5, which is rounded up to 0x80.
  EXPECT_EQ(small.surface().Pixel32(1, 0) & 0xFFFFFF, 0x808080u);
  SetStretchBltMode(small.dc, COLORONCOLOR);
  StretchBlt(small.dc, 0, 0, 2, 1, source.dc, 0, 0, 4, 2, SRCCOPY);
  EXPECT_EQ(small.surface().Pixel32(0, 0) & 0xFFFFFF, 0xFFFFFFu) << "the sample at the box centre: column 1, row 1";
}

TEST(GdiDraw, StateIsSavedAndRestored) {
  Sheet sheet(4, 4);
  HDC dc = sheet.dc;
  HPEN red = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
  const HGDIOBJ blackPen = GetStockObject(BLACK_PEN);
  EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), blackPen);
  EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), GetStockObject(WHITE_BRUSH));
  const int depth = SaveDC(dc);
  EXPECT_EQ(depth, 1);
  SelectObject(dc, red);
  SetViewportOrgEx(dc, 1, 1, nullptr);
  SetBkMode(dc, TRANSPARENT);
  IntersectClipRect(dc, 0, 0, 1, 1);
  EXPECT_EQ(SaveDC(dc), 2);
  SetTextColor(dc, RGB(1, 2, 3));
  // The -1 undoes the latest SaveDC alone: the text colour goes back, while the transparent mode
  // set before that save stays.
  EXPECT_TRUE(RestoreDC(dc, -1));
  EXPECT_EQ(GetTextColor(dc), RGB(0, 0, 0));
  EXPECT_EQ(GetBkMode(dc), TRANSPARENT);
  EXPECT_TRUE(DeleteObject(red)) << "a selected pen goes when deleted";
  SetPixel(dc, 0, 0, RGB(0, 0, 255));
  SetPixel(dc, 1, 0, RGB(0, 0, 255));  // outside the clip
  MoveToEx(dc, 0, 1, nullptr);
  LineTo(dc, 3, 1);  // the deleted pen still draws for the context holding it, cut by the clip
  // A positive number names the saved level. Going back to level 1 also drops the clip and the
  // moved origin, which Rectangle below relies on.
  EXPECT_TRUE(RestoreDC(dc, depth));
  EXPECT_FALSE(RestoreDC(dc, 1)) << "nothing left to restore";
  EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), blackPen);
  POINT org;
  GetViewportOrgEx(dc, &org);
  EXPECT_EQ(org.x, 0);
  // Just the first SetPixel shows: logical (0, 0) is device (1, 1), and the line lies in device
  // row 2, outside the clip.
  EXPECT_EQ(sheet.Art(), "....\n.b..\n....\n....\n");

  // Stock objects survive deletion; DC_BRUSH and DC_PEN draw in the context's colours.
  EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_BRUSH)));
  SelectObject(dc, GetStockObject(DC_BRUSH));
  SelectObject(dc, GetStockObject(DC_PEN));
  SetDCBrushColor(dc, RGB(0, 255, 0));
  EXPECT_EQ(SetDCPenColor(dc, RGB(255, 0, 0)), RGB(0, 0, 0));
  Rectangle(dc, 0, 0, 3, 3);
  EXPECT_EQ(sheet.Art(), "rrr.\nrgr.\nrrr.\n....\n");
  EXPECT_NE(GetStockObject(DEFAULT_GUI_FONT), nullptr) << "the font slots hold the stock fonts";
}

TEST(GdiDraw, HatchBrushesAndSystemColourBrushes) {
  Sheet sheet(8, 8);
  HBRUSH cross = CreateHatchBrush(HS_CROSS, RGB(0, 0, 0));
  SetBkColor(sheet.dc, RGB(255, 0, 0));
  RECT all{0, 0, 8, 8};
  FillRect(sheet.dc, &all, cross);
  // The cross lies in column 7 and row 7 of an 8 x 8 cell; the rest is background colour in the
  // opaque mode.
  EXPECT_EQ(sheet.Art(),
            "rrrrrrr#\nrrrrrrr#\nrrrrrrr#\nrrrrrrr#\nrrrrrrr#\nrrrrrrr#\nrrrrrrr#\n########\n");
  SetBkMode(sheet.dc, TRANSPARENT);
  FillRect(sheet.dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  // The cell is shifted by the origin, which moves the cross to (7 + 4) mod 8 = 3 in both
  // directions.
  SetBrushOrgEx(sheet.dc, 4, 4, nullptr);
  FillRect(sheet.dc, &all, cross);
  EXPECT_EQ(sheet.Art(),
            "...#....\n...#....\n...#....\n########\n...#....\n...#....\n...#....\n...#....\n");
  DeleteObject(cross);

  HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(212, 208, 200));
  const int index = COLOR_BTNFACE;
  const COLORREF old = GetSysColor(index), blue = RGB(0, 0, 255);
  SetSysColors(1, &index, &blue);
  FillRect(sheet.dc, &all, face);
  EXPECT_EQ(sheet.surface().Pixel32(0, 0) & 0xFFFFFF, 0x0000FFu) << "the brush follows its colour";
  SetSysColors(1, &index, &old);
  // Deleting a system brush reports success and changes nothing: the next call gives the same
  // handle.
  EXPECT_TRUE(DeleteObject(face));
  EXPECT_EQ(GetSysColorBrush(COLOR_BTNFACE), face);
}

TEST(GdiDraw, DrawStateEmbossesDisabledPictures) {
  // A 3 x 1 bitmap: black, white, black.
  const DWORD px[] = {0, 0xFFFFFF, 0};
  HBITMAP picture = CreateBitmap(3, 1, 1, 32, px);
  Sheet sheet(5, 3);
  RECT all{0, 0, 5, 3};
  FillRect(sheet.dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  ASSERT_TRUE(DrawState(sheet.dc, nullptr, nullptr, reinterpret_cast<LPARAM>(picture), 0, 1, 1, 0, 0,
                        DST_BITMAP | DSS_DISABLED));
  // The black pixels at x 1 and 3 turn to shadow in place, over highlight copies one pixel right
  // and down; the white one in between is left out and shows the black sheet.
  EXPECT_EQ(sheet.Art(), "#####\n#+#+#\n##.#.\n");
  // Texts are measured and drawn with the context's own font, unless other text
  // calls are put in their place, as here.
  EXPECT_TRUE(DrawState(sheet.dc, nullptr, nullptr, reinterpret_cast<LPARAM>("x"), 0, 0, 0, 0, 0, DST_TEXT));
  static int drawn = 0;
  // The hooks are shared by the process, so the program's own are kept here and put back after the
  // call.
  const gk::gdi::TextHooks own = gk::gdi::GetTextHooks();
  gk::gdi::TextHooks hooks;
  // Draws a bar of one pixel per character and adds up the lengths, so the picture needs no font.
  // The counter is static because a lambda without captures can still use it.
  hooks.draw = [](HDC dc, int x, int y, const char*, int length, bool, bool) {
    drawn += length;
    RECT r{x, y, x + length, y + 1};
    return FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  };
  gk::gdi::SetTextHooks(hooks);
  FillRect(sheet.dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  ASSERT_TRUE(DrawState(sheet.dc, nullptr, nullptr, reinterpret_cast<LPARAM>("abc"), 0, 0, 0, 4, 2,
                        DST_TEXT | DSS_DISABLED));
  gk::gdi::SetTextHooks(own);
  EXPECT_EQ(drawn, 3);
  // The bar appears in the shadow colour; its highlight, one pixel right and down, is white on
  // white.
  EXPECT_EQ(sheet.Art(), "+++..\n.....\n.....\n");
  // GrayString lays what its callback draws through every other pixel.
  FillRect(sheet.dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  // Draws at the origin of the context it is given, 4 x 2 pixels; GrayString puts that at (1, 1).
  auto block = [](HDC dc, LPARAM, int) {
    RECT r{0, 0, 4, 2};
    return FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  };
  ASSERT_TRUE(GrayString(sheet.dc, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)), block, 0, 0, 1, 1, 4, 2));
  EXPECT_EQ(sheet.Art(), ".....\n.+.+.\n..+.+\n");
  DeleteObject(picture);
}

}  // namespace

namespace {

TEST(GdiDraw, HugeShapesOnlyMakeWhatCanBeSeen) {
  Sheet sheet(8, 8);
  HDC dc = sheet.dc;
  LOGBRUSH lb{BS_SOLID, RGB(0, 0, 0), 0};
  // One pen for each way of stroking: a dotted line of one pixel, a wide solid one and a geometric
  // dotted one.
  const HPEN pens[] = {CreatePen(PS_DOT, 1, RGB(0, 0, 0)), CreatePen(PS_SOLID, 9, RGB(0, 0, 0)),
                       ExtCreatePen(PS_GEOMETRIC | PS_DOT, 3, &lb, 0, nullptr)};
  for (HPEN pen : pens) {
    HGDIOBJ old = SelectObject(dc, pen);
    // The ends are as far apart as an int can hold: 1073741823 + 1073741824 = 2147483647. The line
    // is y = x + 3, so it passes (2, 5).
    MoveToEx(dc, INT32_MIN / 2, INT32_MIN / 2 + 3, nullptr);
    EXPECT_TRUE(LineTo(dc, INT32_MAX / 2, INT32_MAX / 2 + 3));
    // For the dotted pen this pixel is 1073741826 steps from the start, a multiple of the period
    // of 6, so it begins a dot. Cutting the line to the sheet must therefore keep its place in the
    // pattern.
    EXPECT_EQ(GetPixel(dc, 2, 5), RGB(0, 0, 0)) << "the line crosses the sheet";
    EXPECT_TRUE(Ellipse(dc, -1000000000, -1000000000, 1000000000, 1000000000));
    EXPECT_TRUE(RoundRect(dc, -1000000000, 2, 1000000000, 1000000000, 1000000, 1000000));
    // The shapes reach far past the sheet and their results alone are checked; spans or dashes
    // made for the whole length would take far too much time and memory.
    const POINT far[] = {{INT32_MIN / 2, 0}, {INT32_MAX / 2, 4}, {0, INT32_MAX / 2}};
    EXPECT_TRUE(Polygon(dc, far, 3));
    DeleteObject(SelectObject(dc, old));
  }
}

}  // namespace
