// Sample sheets of every drawing primitive, compared exactly with golden pictures
// (tests/data/gdi/, see the README there).
#include <gtest/gtest.h>

#include <vector>

#include "platform/user/resimages.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/blit.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/dcstate.h"
#include "platform/gdi/drawstate.h"
#include "platform/gdi/edges.h"
#include "platform/gdi/icons.h"
#include "platform/gdi/penbrush.h"
#include "platform/gdi/shapes.h"
#include "platform/gdi/surface.h"
#include "platform/gdi/syscolor.h"
#include "tests/support/classic_look.h"
#include "tests/support/golden.h"
#include "tests/support/memory_sheet.h"

namespace {

// Side of a square cell in pixels. Nothing clips a drawing to its cell, so each one has to stay
// within 0 to 40 by its own coordinates or it spills into its neighbour.
constexpr int kCell = 40;

// The origin set by Cell is absolute, not added to the last one, so cells can be visited in any
// order: Cell(5, 3) puts (0, 0) at pixel (200, 120).
struct Sheet : gk::test::MemorySheet {
  using MemorySheet::MemorySheet;
  // Moves the drawing origin to cell (col, row).
  void Cell(int col, int row) { SetViewportOrgEx(dc, col * kCell, row * kCell, nullptr); }
};

// Selects a new pen or brush and deletes the one it replaces when done.
struct Use {
  HDC dc;
  HGDIOBJ old;
  Use(HDC d, HGDIOBJ object) : dc(d), old(SelectObject(d, object)) {}
  // SelectObject puts the old object back and returns the one it displaces, which is then free to
  // be deleted; a selected object could not be. Passing a stock object such as NULL_PEN is
  // harmless, since deleting one has no effect.
  ~Use() { DeleteObject(SelectObject(dc, old)); }
};

// End caps and joins apply to geometric pens, so wide lines that show them are made here instead
// of with CreatePen.
HPEN Geometric(DWORD style, int width, COLORREF c) {
  LOGBRUSH lb{BS_SOLID, c, 0};
  return ExtCreatePen(PS_GEOMETRIC | style, static_cast<DWORD>(width), &lb, 0, nullptr);
}

// The whole sheet is one picture and the DC's state carries over from cell to cell. A colour, mix
// mode or fill mode left changed in one cell therefore alters the cells drawn after it.
TEST(GdiSheet, Shapes) {
  Sheet s(6 * kCell, 4 * kCell, RGB(255, 255, 255));
  HDC dc = s.dc;
  // Row 0: the bounded shapes with a one-pixel pen and a grey brush.
  {
    Use brush(dc, CreateSolidBrush(RGB(160, 190, 230)));
    s.Cell(0, 0);
    Rectangle(dc, 4, 4, 36, 30);
    s.Cell(1, 0);
    RoundRect(dc, 4, 4, 36, 30, 12, 10);
    s.Cell(2, 0);
    Ellipse(dc, 4, 4, 36, 30);
    s.Cell(3, 0);
    // The last two points give the start and end directions from the centre (20, 20), and arcs run
    // counterclockwise: from right to top here, which is the upper right quarter.
    Pie(dc, 4, 4, 36, 36, 36, 20, 20, 4);
    s.Cell(4, 0);
    Chord(dc, 4, 4, 36, 36, 36, 12, 4, 28);
    s.Cell(5, 0);
    // Running counterclockwise from the left point to the right one gives the lower half of the
    // circle.
    Arc(dc, 4, 4, 36, 36, 4, 20, 36, 20);
  }
  // Row 1: cosmetic styles, wide caps and joins, fill modes, a frame inside.
  s.Cell(0, 1);
  // Background mode is opaque by default, so this colour fills the gaps of the dashed lines and
  // shows where each gap falls.
  SetBkColor(dc, RGB(255, 220, 120));
  // Relies on the five styles having consecutive values from 0; the lines land at y = 4, 11, 18,
  // 25 and 32.
  for (int style = PS_SOLID; style <= PS_DASHDOTDOT; ++style) {
    Use pen(dc, CreatePen(style, 1, RGB(0, 0, 128)));
    MoveToEx(dc, 2, 4 + 7 * style, nullptr);
    LineTo(dc, 38, 4 + 7 * style);
  }
  s.Cell(1, 1);
  const DWORD caps[] = {PS_ENDCAP_ROUND, PS_ENDCAP_SQUARE, PS_ENDCAP_FLAT};
  // All three lines run from x = 10 to 30, so the round and square caps stick out by about half
  // the pen width and the flat one does not.
  for (int i = 0; i < 3; ++i) {
    Use pen(dc, Geometric(caps[i], 7, RGB(200, 60, 40)));
    MoveToEx(dc, 10, 8 + 12 * i, nullptr);
    LineTo(dc, 30, 8 + 12 * i);
  }
  s.Cell(2, 1);
  const DWORD joins[] = {PS_JOIN_ROUND, PS_JOIN_BEVEL, PS_JOIN_MITER};
  // Each corner is 12 pixels to the right of the last, with its peak at y = 12. Flat caps keep the
  // ends alike, so the joins are what differs.
  for (int i = 0; i < 3; ++i) {
    Use pen(dc, Geometric(PS_ENDCAP_FLAT | joins[i], 5, RGB(40, 140, 60)));
    const POINT p[] = {{3 + 12 * i, 30}, {9 + 12 * i, 12}, {15 + 12 * i, 30}};
    Polyline(dc, p, 3);
  }
  // The points are listed so that the edges cross as in a pentagram. The middle is enclosed twice:
  // ALTERNATE leaves it empty and WINDING fills it.
  const POINT star[] = {{20, 2}, {31, 37}, {2, 15}, {38, 15}, {9, 37}};
  {
    Use brush(dc, CreateSolidBrush(RGB(250, 200, 60)));
    s.Cell(3, 1);
    Polygon(dc, star, 5);
    s.Cell(4, 1);
    SetPolyFillMode(dc, WINDING);
    Polygon(dc, star, 5);
    SetPolyFillMode(dc, ALTERNATE);
  }
  s.Cell(5, 1);
  {
    // An inside-frame pen keeps its full width of 4 within the bounding rectangle, where an
    // ordinary wide pen would straddle the edge.
    Use pen(dc, CreatePen(PS_INSIDEFRAME, 4, RGB(180, 0, 120)));
    Use brush(dc, CreateSolidBrush(RGB(230, 230, 230)));
    Ellipse(dc, 4, 4, 36, 36);
  }
  // Row 2: the hatches, opaque on a light background.
  SetBkColor(dc, RGB(235, 240, 255));
  // The hatch value doubles as the column, which works because the six hatches are numbered 0 to
  // 5.
  for (int h = HS_HORIZONTAL; h <= HS_DIAGCROSS; ++h) {
    s.Cell(h, 2);
    Use brush(dc, CreateHatchBrush(h, RGB(30, 60, 150)));
    Rectangle(dc, 4, 4, 36, 36);
  }
  SetBkColor(dc, RGB(255, 255, 255));
  // Row 3: a pattern brush, mix modes, focus rectangles, icons, the check mark, a disabled picture.
  s.Cell(0, 3);
  {
    // Pixels are 0x00RRGGBB, the reverse of a COLORREF. The rows differ from each other, so a
    // wrong vertical tile offset shows as well as a horizontal one.
    const DWORD tile[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x0000FF, 0xFFFFFF, 0xFF0000, 0x00FF00,
                          0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x0000FF, 0xFFFFFF, 0xFF0000, 0x00FF00};
    HBITMAP bitmap = CreateBitmap(4, 4, 1, 32, tile);
    Use brush(dc, CreatePatternBrush(bitmap));
    // The brush must hold its own copy of the pattern, as the bitmap is gone before the ellipse is
    // drawn.
    DeleteObject(bitmap);
    Ellipse(dc, 4, 4, 36, 36);
  }
  s.Cell(1, 3);
  {
    Use pen(dc, GetStockObject(NULL_PEN));
    Use brush(dc, CreateSolidBrush(RGB(0, 200, 255)));
    // Where the two rectangles overlap, from 12 to 28, the second XOR undoes the first and the
    // white ground returns. Elsewhere white becomes (255, 55, 0).
    SetROP2(dc, R2_XORPEN);
    Rectangle(dc, 4, 4, 28, 28);
    Rectangle(dc, 12, 12, 36, 36);
    SetROP2(dc, R2_COPYPEN);
  }
  s.Cell(2, 3);
  for (int i = 0; i < 4; ++i) {
    // The inset grows by 4 each time, from 4..36 down to 16..24, so no two outlines share pixels
    // that would be inverted twice.
    RECT r{4 + 4 * i, 4 + 4 * i, 36 - 4 * i, 36 - 4 * i};
    DrawFocusRect(dc, &r);
  }
  s.Cell(3, 3);
  {
    // A 16 x 16 icon: a red disc with a transparent outside (mask) and a blue
    // square of half-transparent alpha.
    std::vector<BYTE> maskRows(2 * 16, 0);
    std::vector<DWORD> colour(16 * 16, 0), alpha(16 * 16, 0);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        // The centre lies between pixels at 7.5. In column 0 the horizontal part alone is 56.25,
        // over the limit, so the disc spans columns 1 to 14.
        const bool disc = (x - 7.5) * (x - 7.5) + (y - 7.5) * (y - 7.5) <= 56;
        // A set mask bit keeps the background. Bits run from the left pixel at the high end: x = 9
        // is 0x40 in the row's second byte.
        if (!disc) maskRows[2 * y + x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
        colour[16 * y + x] = disc ? 0xE03020 : 0;
        // Alpha rises from 0 at the left to 240 at the right while blue stays 255, so the colour
        // is not premultiplied. The cast comes before the shift because 240 << 24 would overflow
        // an int.
        alpha[16 * y + x] = static_cast<DWORD>(x * 16) << 24 | 0x0000FF;
      }
    HBITMAP mask = CreateBitmap(16, 16, 1, 1, maskRows.data());
    HBITMAP image = CreateBitmap(16, 16, 1, 32, colour.data());
    HBITMAP translucent = CreateBitmap(16, 16, 1, 32, alpha.data());
    ICONINFO info{TRUE, 0, 0, mask, image};
    HICON icon = CreateIconIndirect(&info);
    info.hbmColor = translucent;
    HICON glass = CreateIconIndirect(&info);
    RECT back{0, 20, 40, 40};
    // Grey goes behind the lower two icons only, so transparency is seen against both white and
    // grey.
    FillRect(dc, &back, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    // Zero width and height without DI_DEFAULTSIZE mean the icon's own size, 16 x 16.
    DrawIconEx(dc, 2, 2, icon, 0, 0, 0, nullptr, DI_NORMAL);
    DrawIconEx(dc, 20, 2, icon, 16, 16, 0, nullptr, DI_MASK);
    DrawIconEx(dc, 2, 22, glass, 0, 0, 0, nullptr, DI_NORMAL);
    DrawIconEx(dc, 20, 22, icon, 16, 16, 0, nullptr, DI_NORMAL);
    DestroyIcon(icon);
    DestroyIcon(glass);
    for (HBITMAP b : {mask, image, translucent}) DeleteObject(b);
  }
  s.Cell(4, 3);
  {
    HBITMAP check = LoadBitmap(nullptr, MAKEINTRESOURCE(OBM_CHECK));
    HDC from = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(from, check);
    // A blit from a monochrome bitmap paints clear bits in the text colour and set bits in the
    // background colour, so the check mark takes its colour from the DC.
    SetTextColor(dc, RGB(0, 100, 0));
    BitBlt(dc, 4, 4, 13, 13, from, 0, 0, SRCCOPY);
    StretchBlt(dc, 4, 18, 26, 20, from, 0, 0, 13, 13, SRCCOPY);
    SetTextColor(dc, RGB(0, 0, 0));
    SelectObject(from, old);
    DeleteDC(from);
    DeleteObject(check);
  }
  s.Cell(5, 3);
  {
    RECT back{0, 0, 40, 40};
    FillRect(dc, &back, GetSysColorBrush(COLOR_BTNFACE));
    std::vector<DWORD> px(16 * 16, 0xFFFFFF);
    for (int i = 0; i < 16; ++i) px[16 * i + i] = px[16 * i + 15 - i] = px[16 * 8 + i] = 0x000000;
    HBITMAP picture = CreateBitmap(16, 16, 1, 32, px.data());
    // The bitmap handle travels in the LPARAM, and zero sizes stand for the picture's own 16 x 16,
    // so the two copies touch only at (20, 20).
    DrawState(dc, nullptr, nullptr, reinterpret_cast<LPARAM>(picture), 0, 4, 4, 0, 0, DST_BITMAP);
    DrawState(dc, nullptr, nullptr, reinterpret_cast<LPARAM>(picture), 0, 20, 20, 0, 0, DST_BITMAP | DSS_DISABLED);
    DeleteObject(picture);
  }
  EXPECT_TRUE(gk::test::MatchesGolden(gk::gdi::GetSurface(dc), "gdi/shapes.png"));
}

// The ground is the button face colour, against which the light and dark edge lines both stand
// out.
TEST(GdiSheet, EdgesAndFrameControls) {
  Sheet s(6 * kCell, 5 * kCell, GetSysColor(COLOR_BTNFACE));
  HDC dc = s.dc;
  struct EdgeCase {
    UINT edge, flags;
  };
  const EdgeCase edges[] = {{EDGE_RAISED, BF_RECT},
                            {EDGE_SUNKEN, BF_RECT | BF_MIDDLE},
                            {EDGE_ETCHED, BF_RECT},
                            {EDGE_BUMP, BF_RECT},
                            {EDGE_RAISED, BF_RECT | BF_SOFT | BF_MIDDLE},
                            {EDGE_SUNKEN, BF_RECT | BF_MONO | BF_MIDDLE}};
  for (int i = 0; i < 6; ++i) {
    s.Cell(i, 0);
    RECT r{4, 4, 36, 36};
    DrawEdge(dc, &r, edges[i].edge, edges[i].flags);
  }
  struct Control {
    UINT type, state;
    RECT rect;
  };
  // An entry's index decides its cell, filling rows 1 to 3 from the left: entry 13, the combo box
  // arrow, lands in column 1 of row 3. Inserting or reordering entries changes the golden picture,
  // and the loop's bound of 18 must follow the table.
  const Control controls[] = {
      {DFC_BUTTON, DFCS_BUTTONPUSH, {4, 8, 36, 32}},
      {DFC_BUTTON, DFCS_BUTTONPUSH | DFCS_PUSHED, {4, 8, 36, 32}},
      {DFC_BUTTON, DFCS_BUTTONCHECK, {13, 13, 26, 26}},
      {DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_CHECKED, {13, 13, 26, 26}},
      {DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_CHECKED | DFCS_INACTIVE, {13, 13, 26, 26}},
      {DFC_BUTTON, DFCS_BUTTON3STATE | DFCS_CHECKED, {13, 13, 26, 26}},
      {DFC_BUTTON, DFCS_BUTTONRADIO, {14, 14, 26, 26}},
      {DFC_BUTTON, DFCS_BUTTONRADIO | DFCS_CHECKED, {14, 14, 26, 26}},
      {DFC_BUTTON, DFCS_BUTTONRADIOMASK, {14, 14, 26, 26}},
      {DFC_SCROLL, DFCS_SCROLLUP, {12, 12, 28, 28}},
      {DFC_SCROLL, DFCS_SCROLLDOWN | DFCS_PUSHED, {12, 12, 28, 28}},
      {DFC_SCROLL, DFCS_SCROLLLEFT | DFCS_INACTIVE, {12, 12, 28, 28}},
      {DFC_SCROLL, DFCS_SCROLLRIGHT, {12, 12, 28, 28}},
      {DFC_SCROLL, DFCS_SCROLLCOMBOBOX, {12, 10, 29, 30}},
      {DFC_SCROLL, DFCS_SCROLLSIZEGRIP, {12, 12, 28, 28}},
      {DFC_CAPTION, DFCS_CAPTIONCLOSE, {12, 13, 28, 27}},
      {DFC_CAPTION, DFCS_CAPTIONMIN, {12, 13, 28, 27}},
      {DFC_CAPTION, DFCS_CAPTIONMAX, {12, 13, 28, 27}},
  };
  for (int i = 0; i < 18; ++i) {
    s.Cell(i % 6, 1 + i / 6);
    // The call takes a pointer to a writable rectangle, so it gets a copy and the table stays
    // constant.
    RECT r = controls[i].rect;
    DrawFrameControl(dc, &r, controls[i].type, controls[i].state);
  }
  const Control last[] = {
      {DFC_CAPTION, DFCS_CAPTIONRESTORE, {12, 13, 28, 27}}, {DFC_CAPTION, DFCS_CAPTIONHELP, {12, 13, 28, 27}},
      {DFC_CAPTION, DFCS_CAPTIONCLOSE | DFCS_INACTIVE, {12, 13, 28, 27}}, {DFC_MENU, DFCS_MENUARROW, {13, 13, 26, 26}},
      {DFC_MENU, DFCS_MENUCHECK, {13, 13, 26, 26}}, {DFC_MENU, DFCS_MENUBULLET, {13, 13, 26, 26}},
  };
  for (int i = 0; i < 6; ++i) {
    s.Cell(i, 4);
    RECT r = last[i].rect;
    DrawFrameControl(dc, &r, last[i].type, last[i].state);
  }
  EXPECT_TRUE(gk::test::MatchesGolden(gk::gdi::GetSurface(dc), "gdi/controls.png"));
}

}  // namespace
