// Regions as rectangle lists, their combinations, and the clipping of contexts by
// the application's clip region and the window system's visible region.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/rect.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/blit.h"
#include "platform/gdi/clip.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/dcstate.h"
#include "platform/gdi/penbrush.h"
#include "platform/gdi/rgn.h"
#include "platform/gdi/shapes.h"
#include "platform/gdi/surface.h"
#include "platform/gdi/windowdc.h"
#include "tests/support/memory_sheet.h"
#include "tests/support/pixel_art.h"

namespace {

using gk::gdi::Region;

// Joins the rectangles in the order the region stores them, so comparing the string checks how a
// shape is split and ordered as well as which pixels it covers. An empty region gives an empty
// string.
std::string RectsOf(const Region& r) {
  std::string out;
  for (const RECT& x : r.Rects())
    out += "(" + std::to_string(x.left) + "," + std::to_string(x.top) + "," + std::to_string(x.right) + "," +
           std::to_string(x.bottom) + ")";
  return out;
}

// Reads the handle's rectangles into a local Region and hands that to the overload above. A failed
// read marks the test as failed but does not stop it.
std::string RectsOf(HRGN rgn) {
  Region r;
  EXPECT_TRUE(gk::gdi::GetRegion(rgn, &r));
  return RectsOf(r);
}

// Each case runs twice, once into a separate destination and once in place, and both results must
// agree.
TEST(GdiRegion, CombineTable) {
  struct Case {
    RECT a, b;
    int mode;
    int kind;
    const char* rects;
  };
  const RECT a{0, 0, 4, 4}, b{2, 2, 6, 6};
  // Expected lists run in bands from top to bottom, and from left to right within a band. For a
  // XOR b, rows 0-2 hold only a, giving (0,0,4,2). Rows 2-4 hold both, and removing the shared
  // columns 2-4 leaves (0,2,2,4) and (4,2,6,4). Rows 4-6 hold only b, giving (2,4,6,6).
  const Case cases[] = {
      {a, b, RGN_AND, SIMPLEREGION, "(2,2,4,4)"},
      {a, b, RGN_OR, COMPLEXREGION, "(0,0,4,2)(0,2,6,4)(2,4,6,6)"},
      {a, b, RGN_XOR, COMPLEXREGION, "(0,0,4,2)(0,2,2,4)(4,2,6,4)(2,4,6,6)"},
      {a, b, RGN_DIFF, COMPLEXREGION, "(0,0,4,2)(0,2,2,4)"},
      {a, b, RGN_COPY, SIMPLEREGION, "(0,0,4,4)"},
      {a, {4, 0, 8, 4}, RGN_AND, NULLREGION, ""},               // touching is not overlapping
      {a, {4, 0, 8, 4}, RGN_OR, SIMPLEREGION, "(0,0,8,4)"},     // side by side: one span
      {a, {0, 4, 4, 9}, RGN_OR, SIMPLEREGION, "(0,0,4,9)"},     // one above the other: one band
      {a, {1, 1, 3, 3}, RGN_DIFF, COMPLEXREGION, "(0,0,4,1)(0,1,1,3)(3,1,4,3)(0,3,4,4)"},
      {a, a, RGN_XOR, NULLREGION, ""},
      {a, {0, 0, 0, 0}, RGN_OR, SIMPLEREGION, "(0,0,4,4)"},
      {{0, 0, 2, 2}, {4, 0, 6, 2}, RGN_OR, COMPLEXREGION, "(0,0,2,2)(4,0,6,2)"},
  };
  for (const Case& c : cases) {
    HRGN ra = CreateRectRgnIndirect(&c.a), rb = CreateRectRgnIndirect(&c.b), out = CreateRectRgn(0, 0, 0, 0);
    // The returned kind follows the size of the result: NULLREGION for no rectangle, SIMPLEREGION
    // for one, COMPLEXREGION for more. This call has to come before the in-place one, which
    // overwrites ra.
    EXPECT_EQ(CombineRgn(out, ra, rb, c.mode), c.kind) << c.mode << " " << c.rects;
    EXPECT_EQ(RectsOf(out), c.rects) << c.mode;
    // The destination may be one of the sources.
    EXPECT_EQ(CombineRgn(ra, ra, rb, c.mode), c.kind);
    EXPECT_TRUE(EqualRgn(ra, out));
    DeleteObject(ra);
    DeleteObject(rb);
    DeleteObject(out);
  }
  HRGN r = CreateRectRgn(0, 0, 1, 1);
  // An unknown mode and a handle that names no region must both be reported through the return
  // value.
  EXPECT_EQ(CombineRgn(r, r, r, 9), RGN_ERROR);
  EXPECT_EQ(CombineRgn(r, r, reinterpret_cast<HRGN>(0x7777), RGN_OR), RGN_ERROR);
  DeleteObject(r);
}

TEST(GdiRegion, QueriesAndShapes) {
  HRGN r = CreateRectRgn(6, 5, 1, 2);  // swapped edges are ordered
  RECT box;
  EXPECT_EQ(GetRgnBox(r, &box), SIMPLEREGION);
  const RECT want{1, 2, 6, 5};
  EXPECT_TRUE(EqualRect(&box, &want));
  EXPECT_TRUE(PtInRegion(r, 1, 2));
  EXPECT_FALSE(PtInRegion(r, 6, 2)) << "the right edge is outside";
  // The region is now (1,2,6,5). The first rectangle starts at x = 6, the excluded right edge, so
  // they share nothing; the second shares exactly the pixel (5,4).
  const RECT touching{6, 0, 9, 9}, crossing{5, 4, 9, 9};
  EXPECT_FALSE(RectInRegion(r, &touching));
  EXPECT_TRUE(RectInRegion(r, &crossing));
  EXPECT_EQ(OffsetRgn(r, -1, -2), SIMPLEREGION);
  EXPECT_EQ(RectsOf(r), "(0,0,5,3)");
  // A rectangle with equal left and right edges empties the region, but the handle stays valid and
  // still has to be deleted below.
  EXPECT_TRUE(SetRectRgn(r, 0, 0, 0, 5));
  EXPECT_EQ(GetRgnBox(r, &box), NULLREGION);

  // An elliptic region holds the pixels Ellipse covers.
  HRGN e = CreateEllipticRgn(0, 0, 5, 5);
  // Rows 1 to 3 have the same span, so they are stored as one band instead of three rectangles.
  EXPECT_EQ(RectsOf(e), "(1,0,4,1)(0,1,5,4)(1,4,4,5)");
  HRGN rr = CreateRoundRectRgn(0, 0, 8, 6, 4, 4);
  EXPECT_EQ(RectsOf(rr), "(1,0,7,1)(0,1,8,5)(1,5,7,6)");
  const POINT tri[] = {{0, 0}, {4, 0}, {0, 4}};
  // A pixel belongs to the region when its centre lies inside. The slanted edge is x + y = 4, so
  // in row 0 the centre (2.5,0.5) is in, while (3.5,0.5) lies on the edge and is out. Row 3
  // therefore has no pixel at all.
  HRGN p = CreatePolygonRgn(tri, 3, ALTERNATE);
  EXPECT_EQ(RectsOf(p), "(0,0,3,1)(0,1,2,2)(0,2,1,3)") << "centres on the slanted edge stay out";
  // Curved regions taller than the limit are refused; tall straight middles are one band.
  EXPECT_EQ(CreateEllipticRgn(0, INT32_MIN, 10, INT32_MAX), nullptr);
  // From top to bottom this spans 4294967295 rows, more than a signed 32-bit height can hold.
  const POINT tall[] = {{0, INT32_MIN}, {4, 0}, {0, INT32_MAX}};
  EXPECT_EQ(CreatePolygonRgn(tall, 3, WINDING), nullptr);
  // Only the rounded first and last rows differ from the middle, so three rectangles describe more
  // than two billion rows.
  HRGN column = CreateRoundRectRgn(0, 0, 4, INT32_MAX, 4, 4);
  ASSERT_NE(column, nullptr);
  EXPECT_EQ(RectsOf(column), "(1,0,3,1)(0,1,4,2147483646)(1,2147483646,3,2147483647)");
  DeleteObject(column);
  for (HRGN h : {r, e, rr, p}) EXPECT_TRUE(DeleteObject(h));
  EXPECT_FALSE(PtInRegion(r, 0, 0)) << "deleted";
}

struct Sheet : gk::test::MemorySheet {
  using MemorySheet::MemorySheet;
  std::string Art() const { return MemorySheet::Art({{0xFFFFFF, '.'}, {0, '#'}}); }
};

const HBRUSH kBlack = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));

TEST(GdiRegion, ClipRegionsCutEveryDrawingCall) {
  Sheet sheet(6, 5);
  HRGN e = CreateEllipticRgn(0, 0, 5, 5);
  EXPECT_EQ(SelectClipRgn(sheet.dc, e), COMPLEXREGION);
  RECT all{0, 0, 6, 5};
  FillRect(sheet.dc, &all, kBlack);
  const char* ellipse =
      ".###..\n"
      "#####.\n"
      "#####.\n"
      "#####.\n"
      ".###..\n";
  EXPECT_EQ(sheet.Art(), ellipse);

  // Blits and DIBs too.
  Sheet black(6, 5);
  // This sheet has no clip, so it becomes a fully black source. The white fill that follows passes
  // through the ellipse clip, which is enough because the pixels outside it were never painted.
  FillRect(black.dc, &all, kBlack);
  FillRect(sheet.dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  BitBlt(sheet.dc, 0, 0, 6, 5, black.dc, 0, 0, SRCCOPY);
  EXPECT_EQ(sheet.Art(), ellipse);
  FillRect(sheet.dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  BITMAPINFO info{};
  // One 32-bit pixel of value zero, stretched over the whole sheet, acts as a black fill.
  info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 1, 1, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  const DWORD pixel = 0;
  StretchDIBits(sheet.dc, 0, 0, 6, 5, 0, 0, 1, 1, &pixel, &info, DIB_RGB_COLORS, SRCCOPY);
  EXPECT_EQ(sheet.Art(), ellipse);

  // The clip is a copy in device coordinates: changing the region or the origins later
  // does not move it.
  OffsetRgn(e, 1, 0);
  SetViewportOrgEx(sheet.dc, 1, 0, nullptr);
  RECT box;
  EXPECT_EQ(GetClipBox(sheet.dc, &box), COMPLEXREGION);
  // The clip's device box is (0,0,5,5); with the viewport origin at x = 1, device x 0 is logical
  // -1 and device x 5 is logical 4.
  const RECT logical{-1, 0, 4, 5};
  EXPECT_TRUE(EqualRect(&box, &logical));
  HRGN copy = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(GetClipRgn(sheet.dc, copy), 1);
  EXPECT_EQ(RectsOf(copy), "(1,0,4,1)(0,1,5,4)(1,4,4,5)");
  SetViewportOrgEx(sheet.dc, 0, 0, nullptr);

  // Combining modes and rectangles in logical coordinates.
  EXPECT_EQ(IntersectClipRect(sheet.dc, 0, 0, 3, 5), COMPLEXREGION);
  // The intersection kept columns 0-2 of the ellipse. Taking out rows 1-3 leaves (1,0,3,1) and
  // (1,4,3,5), two separate pieces.
  EXPECT_EQ(ExcludeClipRect(sheet.dc, 0, 1, 3, 4), COMPLEXREGION);
  SelectClipRgn(sheet.dc, nullptr);
  EXPECT_EQ(GetClipRgn(sheet.dc, copy), 0);
  FillRect(sheet.dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  HRGN band = CreateRectRgn(0, 1, 6, 4);
  EXPECT_EQ(ExtSelectClipRgn(sheet.dc, band, RGN_DIFF), COMPLEXREGION) << "without a clip the whole device counts";
  FillRect(sheet.dc, &all, kBlack);
  EXPECT_EQ(sheet.Art(),
            "######\n"
            "......\n"
            "......\n"
            "......\n"
            "######\n");
  EXPECT_FALSE(PtVisible(sheet.dc, 0, 2));
  EXPECT_TRUE(PtVisible(sheet.dc, 0, 0));
  // A null region removes the clip in SelectClipRgn, but here RGN_AND has nothing to combine with.
  EXPECT_EQ(ExtSelectClipRgn(sheet.dc, nullptr, RGN_AND), RGN_ERROR);
  // For a region SelectObject returns the region kind instead of the previous object, hence the
  // cast of an integer to a handle.
  EXPECT_EQ(SelectObject(sheet.dc, e), reinterpret_cast<HGDIOBJ>(static_cast<LONG_PTR>(COMPLEXREGION)))
      << "selecting a region sets the clip";
  for (HRGN h : {e, copy, band}) DeleteObject(h);
}

TEST(GdiRegion, SystemClipAndOriginOfAWindowContext) {
  // A 10 x 6 top-level surface; a child at (3, 2) whose visible part is cut by a
  // sibling covering the surface from x = 7 on.
  Sheet top(10, 6);
  // This context draws on the same bitmap that is selected into top.dc, so top.Art() shows what is
  // drawn through the window.
  HDC window = gk::gdi::CreateSurfaceDC(top.bitmap);
  ASSERT_NE(window, nullptr);
  // The visible rectangles are in surface coordinates, while drawing calls use window coordinates
  // shifted by the origin (3,2). The 5-wide client area would reach x = 8 but is cut at 7, leaving
  // four columns.
  const std::vector<RECT> visible{{3, 2, 7, 5}};
  ASSERT_TRUE(gk::gdi::SetDCSystemClip(window, visible, POINT{3, 2}));
  RECT client{0, 0, 5, 3};
  FillRect(window, &client, kBlack);
  EXPECT_EQ(top.Art(),
            "..........\n"
            "..........\n"
            "...####...\n"
            "...####...\n"
            "...####...\n"
            "..........\n");
  RECT box;
  EXPECT_EQ(GetClipBox(window, &box), SIMPLEREGION);
  const RECT want{0, 0, 4, 3};
  EXPECT_TRUE(EqualRect(&box, &want));
  HRGN own = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(GetClipRgn(window, own), 0) << "the system part is not the application's";

  // The application's clip is relative to the window and meets the visible region.
  IntersectClipRect(window, 1, 1, 9, 2);
  RECT all{0, 0, 10, 6};
  // Painting through top.dc bypasses the window's clips and resets the whole surface.
  FillRect(top.dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  // The rectangle overshoots the surface on every side, so only the clips limit it. The
  // application's (1,1,9,2) is (4,3,12,4) on the surface, and the visible region cuts it to
  // (4,3,7,4): three pixels in row 3.
  PatBlt(window, -5, -5, 25, 25, BLACKNESS);
  EXPECT_EQ(top.Art(),
            "..........\n"
            "..........\n"
            "..........\n"
            "....###...\n"
            "..........\n"
            "..........\n");
  EXPECT_EQ(SelectObject(window, top.bitmap), nullptr) << "a surface context selects no bitmap";
  POINT org;
  EXPECT_TRUE(gk::gdi::GetDCOrgEx(window, &org));
  EXPECT_EQ(org.x, 3);
  EXPECT_TRUE(DeleteDC(window));
  DeleteObject(own);
  // SelectObject returns what was selected before, which shows that deleting the window context
  // left the bitmap in top.dc. The next line restores that selection.
  EXPECT_EQ(SelectObject(top.dc, top.old), top.bitmap) << "the surface stays selected where it was";
  SelectObject(top.dc, top.bitmap);
}

TEST(GdiRegion, FillFrameAndInvertRegions) {
  Sheet sheet(6, 5);
  HRGN r = CreateRectRgn(0, 0, 6, 5);
  HRGN hole = CreateRectRgn(2, 2, 4, 3);
  // The region becomes the full sheet without columns 2 and 3 of row 2.
  CombineRgn(r, r, hole, RGN_DIFF);
  ASSERT_TRUE(FrameRgn(sheet.dc, r, kBlack, 1, 1));
  EXPECT_EQ(sheet.Art(),
            "######\n"
            "#.##.#\n"
            "##..##\n"  // the hole's edge is a frame too
            "#.##.#\n"
            "######\n");
  // Inverting turns the hole's two white pixels black, and the fill paints the same two; the white
  // pixels in rows 1 and 3 must stay untouched.
  ASSERT_TRUE(InvertRgn(sheet.dc, hole));
  ASSERT_TRUE(FillRgn(sheet.dc, hole, kBlack));
  EXPECT_EQ(sheet.Art(),
            "######\n"
            "#.##.#\n"
            "######\n"
            "#.##.#\n"
            "######\n");
  DeleteObject(r);
  DeleteObject(hole);
}

}  // namespace
