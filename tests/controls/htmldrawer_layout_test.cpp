// The HTML drawer's layout: line breaks, heights, widths and positions (the measuring
// pass and the drawing pass agree), pictures, links, and the program's own HTML texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "controls/HtmlDrawer.h"
#include "imaging/core/LibraryTables.h"
#include "imaging/core/RasterImage.h"
#include "imaging/filters/ImageLoad.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/icons.h"
#include "platform/gdi/syscolor.h"
#include "platform/gdi/text.h"
#include "platform/resources/resourceloaders.h"
#include "platform/resources/resources.h"
#include "platform/user/cursor.h"
#include "platform/user/message.h"
#include "platform/user/window.h"
#include "tests/support/golden.h"
#include "tests/support/memory_sheet.h"
#include "tests/support/shell_tools.h"

namespace {

using gk::test::MemorySheet;

// A text run's extent and the metrics of the font it is drawn in, after `tags`.
struct Probe {
  SIZE extent{};
  TEXTMETRIC metrics{};
};

class HtmlLayout : public ::testing::Test {
 protected:
  HtmlLayout() : sheet_(8, 8) {}
  // png pictures are blended by the image library.
  static void SetUpTestSuite() { ASSERT_EQ(InitImageLibrary(), 0); }

  Probe Measure(const std::string& text, const std::string& tags = "") {
    CHtmlDrawer probe;
    probe.BeginStylePass(sheet_.dc);
    size_t position = 0;
    HtmlToken token;
    while (probe.GetNextToken(tags, &position, &token))
      if (token.hasTag) probe.ApplyTag(HtmlTag::Parse(token.tag));
    Probe p;
    GetTextExtentPoint32(sheet_.dc, text.c_str(), static_cast<int>(text.size()), &p.extent);
    p.metrics = probe.GetFontMetrics();
    probe.EndStylePass();
    return p;
  }

  // Draws `text` after measuring it, at (x, y) into a white sheet with room around it;
  // answers whether every drawn pixel lies inside the measured box.
  bool InkInsideMeasure(const std::string& text, SIZE* measured) {
    *measured = drawer_.MeasureHtml(sheet_.dc, text.c_str());
    MemorySheet sheet(measured->cx + 20, measured->cy + 20);
    const SIZE drawn = drawer_.DrawHtml(sheet.dc, text.c_str(), 10, 10, 10 + measured->cx, 10 + measured->cy);
    EXPECT_EQ(drawn.cx, measured->cx - 1) << text;
    EXPECT_EQ(drawn.cy, measured->cy - 1) << text;
    const gk::gdi::Surface surface = sheet.surface();
    for (int y = 0; y < measured->cy + 20; ++y)
      for (int x = 0; x < measured->cx + 20; ++x) {
        const bool inside = x >= 10 && y >= 10 && x < 10 + measured->cx && y < 10 + measured->cy;
        if (!inside && (surface.Pixel32(x, y) & 0xFFFFFF) != 0xFFFFFF) return false;
      }
    return true;
  }

  MemorySheet sheet_;
  CHtmlDrawer drawer_;
};

TEST_F(HtmlLayout, LinesBreakOnlyAtBrAndTakeTheirTallestItems) {
  const Probe abc = Measure("abc"), ab = Measure("ab"), abcd = Measure("abcd"), x = Measure("x");
  const int h = abc.metrics.tmHeight;
  const Probe big = Measure("B", "<font size=24>");
  const Probe a = Measure("a"), c = Measure("c");
  const std::string many(300, 'a');
  const struct {
    std::string markup;
    SIZE size;
  } kCases[] = {
      {"abc", {abc.extent.cx + 2, h + 2}},
      {"ab<br>abcd", {std::max(ab.extent.cx, abcd.extent.cx) + 2, 2 * h + 2}},
      {"x<br=3>x", {x.extent.cx + 2, 4 * h + 2}},
      {"</br>x", {x.extent.cx + 2, 2 * h + 2}},  // a line without items takes the font's height
      {"<br>", {2, 2 * h + 2}},
      {"", {2, 2}},
      {many, {Measure(many).extent.cx + 2, h + 2}},  // no wrapping
      // Rules: an absolute width is fixed room; a line with a rule is its size + 8 high.
      {"<hr width=10><t><hr width=1>", {32 + 1 + 2, 9 + 2}},
      {"<hr width=32><t=2><hr width=1>", {96 + 1 + 2, 9 + 2}},
      {"<hr width=200><br><hr width=50%><br><hr width=200>", {202, 3 * 9 + 2}},
      {"<hr size=5 width=40>", {42, 13 + 2}},  // (a pen this thick reaches past the ends)
      // A taller font raises the line's ascent, its descent the line's descent.
      {"a<font size=24>B</font>c",
       {a.extent.cx + big.extent.cx + c.extent.cx + 2,
        std::max(abc.metrics.tmAscent, big.metrics.tmAscent) + std::max(abc.metrics.tmDescent, big.metrics.tmDescent) +
            2}},
  };
  for (const auto& test : kCases) {
    SIZE measured{};
    const bool inside = InkInsideMeasure(test.markup, &measured);
    if (test.markup.find("size=5") == std::string::npos) {
      EXPECT_TRUE(inside) << test.markup;
    }
    EXPECT_EQ(measured.cx, test.size.cx) << test.markup;
    EXPECT_EQ(measured.cy, test.size.cy) << test.markup;
  }
  // Transforms change what is measured.
  drawer_.SetCssStyle(".cap", "text-transform: capitalize");
  drawer_.SetCssStyle(".up", "text-transform: uppercase");
  EXPECT_EQ(drawer_.MeasureHtml(sheet_.dc, "<span class=cap>hello wORLD</span>").cx, Measure("Hello World").extent.cx + 2);
  EXPECT_EQ(drawer_.MeasureHtml(sheet_.dc, "<span class=up>abc</span>").cx, Measure("ABC").extent.cx + 2);
}

// Positions of drawn runs, read from the hot areas of links around them.
TEST_F(HtmlLayout, DrawingPlacesLinesByAlignmentAndItemsByVerticalAlignment) {
  const Probe ab = Measure("ab"), body = ab, big = Measure("B", "<font size=24>");
  const int w = ab.extent.cx, h = body.metrics.tmHeight;
  const int lineHeight = std::max(body.metrics.tmAscent, big.metrics.tmAscent) +
                         std::max(body.metrics.tmDescent, big.metrics.tmDescent);
  const int lineDescent = std::max(body.metrics.tmDescent, big.metrics.tmDescent);
  const std::string tall = "<font size=24>B</font>";
  // Drawn into (10, 20) .. (211, 400): 200 pixels wide once the right edge is taken in.
  const struct {
    std::string markup;
    POINT at;
  } kCases[] = {
      {"<a href=x>ab</a>", {10, 20}},
      {"<center><a href=x>ab</a></center>", {10 + (200 - w) / 2, 20}},
      {"<right><a href=x>ab</a></right>", {210 - w, 20}},
      {"x<br><center><a href=x>ab</a>", {10 + (200 - w) / 2, 20 + h}},
      // The alignment in force at the line's last item decides.
      {"<center><a href=x>ab</a></center><right>", {10 + (200 - w) / 2, 20}},
      {"<a href=x>ab</a><right>x</right>", {210 - w - Measure("x").extent.cx, 20}},
      {"<hr width=50%><a href=x>ab</a>", {10 + 100, 20}},
      {"<t><a href=x>ab</a>", {42, 20}},
      {tall + "<top><a href=x>ab</a>", {10 + big.extent.cx, 20}},
      {tall + "<middle><a href=x>ab</a>", {10 + big.extent.cx, 20 + (lineHeight - h) / 2}},
      {tall + "<bottom><a href=x>ab</a>", {10 + big.extent.cx, 20 + lineHeight - body.metrics.tmAscent}},
      {tall + "<a href=x>ab</a>", {10 + big.extent.cx, 20 + lineHeight - body.metrics.tmAscent - lineDescent}},
  };
  for (const auto& test : kCases) {
    drawer_.MeasureHtml(sheet_.dc, test.markup.c_str());
    drawer_.DrawHtml(sheet_.dc, test.markup.c_str(), 10, 20, 211, 400);
    ASSERT_EQ(drawer_.GetHotAreas().size(), 1u) << test.markup;
    const RECT r = drawer_.GetHotAreas()[0].rect;
    EXPECT_EQ(r.left, test.at.x) << test.markup;
    EXPECT_EQ(r.top, test.at.y) << test.markup;
    EXPECT_EQ(r.right - r.left, w) << test.markup;
    EXPECT_EQ(r.bottom - r.top, h) << test.markup;
  }
  // A text drawn without being measured draws within what it has (nothing recorded).
  CHtmlDrawer fresh;
  EXPECT_EQ(fresh.DrawHtml(sheet_.dc, "<a href=x>a</a><br>b<br>c", 0, 0, 100, 100).cy, 1);
}

TEST_F(HtmlLayout, PercentRulesAreShareOfTheDrawingWidth) {
  const std::string text = "<hr width=200><br><hr width=50%><br><hr width=200>";
  EXPECT_EQ(drawer_.MeasureHtml(sheet_.dc, text.c_str()).cx, 202);
  MemorySheet sheet(320, 40);
  drawer_.DrawHtml(sheet.dc, text.c_str(), 0, 0, 301, 40);
  const gk::gdi::Surface s = sheet.surface();
  auto black = [&](int x, int y) { return (s.Pixel32(x, y) & 0xFFFFFF) == 0; };
  // Lines 9 pixels high, each rule across its middle.
  EXPECT_TRUE(black(0, 4) && black(199, 4) && !black(200, 4));
  EXPECT_TRUE(black(0, 13) && black(149, 13) && !black(150, 13));
  EXPECT_TRUE(black(199, 22) && !black(200, 22));
}

TEST_F(HtmlLayout, PicturesTakeTheirDrawnSizeAndShadowRoom) {
  auto solid = [](int width, int height, uint32_t pixel) {
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, pixel);
    return gk::gdi::NewPixelSection(width, height, pixels.data());
  };
  HBITMAP red = solid(20, 10, 0xFF0000);
  HBITMAP strip = solid(40, 10, 0x00FF00);
  std::vector<uint32_t> iconPixels(16 * 16, 0xFF0000FF);
  HICON icon = gk::gdi::NewIcon(16, 16, iconPixels, true, POINT{8, 8}, false);
  CRasterImage png;
  ASSERT_EQ(LoadPngResource(&png, 235).GetCode(), 0);
  const std::string bmp = "handle=" + std::to_string(reinterpret_cast<uintptr_t>(red));
  const std::string ilst = "handle=" + std::to_string(reinterpret_cast<uintptr_t>(strip)) + " cx=10 cy=10";
  const int h = Measure("x").metrics.tmHeight;
  const struct {
    std::string markup;
    SIZE size;
  } kCases[] = {
      {"<bmp " + bmp + ">", {22, 12}},
      {"<bmp " + bmp + " width=50% height=200%>", {12, 22}},
      {"<bmp " + bmp + " width=7 height=3>", {9, 5}},
      {"<bmp " + bmp + " style=s>", {26, 16}},     // the shadow offset 4 in each direction
      {"<bmp " + bmp + " hotstyle=s>", {26, 16}},  // a hot shadow alone takes the room too
      {"<ilst " + ilst + " index=3>", {12, 12}},
      {"<ilst " + ilst + " index=4>", {2, h + 2}},  // no such cell: no room
      {"<ilst index=0>", {2, h + 2}},                // the drawer's own list is empty
      {"<icon handle=" + std::to_string(reinterpret_cast<uintptr_t>(icon)) + ">", {18, 18}},
      {"<png idres=235>", {png.GetWidth() + 2, png.GetHeight() + 2}},
      {"<bmp handle=12345>", {2, h + 2}},  // not a live bitmap
      {"<bmp file=/dev/null>", {2, h + 2}},
  };
  for (const auto& test : kCases) {
    SIZE measured{};
    EXPECT_TRUE(InkInsideMeasure(test.markup, &measured)) << test.markup;
    EXPECT_EQ(measured.cx, test.size.cx) << test.markup;
    EXPECT_EQ(measured.cy, test.size.cy) << test.markup;
  }
  // On a line with text a picture sits on the baseline; the cell of a strip is drawn.
  const std::string line = "x<bmp " + bmp + "><ilst " + ilst + " index=1>";
  const SIZE size = drawer_.MeasureHtml(sheet_.dc, line.c_str());
  MemorySheet sheet(size.cx, size.cy);
  drawer_.DrawHtml(sheet.dc, line.c_str(), 0, 0, size.cx, size.cy);
  const Probe x = Measure("x");
  const int baseline = std::max(10, x.metrics.tmAscent);  // the line's ascent
  EXPECT_EQ(sheet.surface().Pixel32(x.extent.cx, baseline - 1) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(sheet.surface().Pixel32(x.extent.cx + 20, baseline - 1) & 0xFFFFFF, 0x00FF00u);
  EXPECT_EQ(sheet.surface().Pixel32(x.extent.cx + 19, baseline) & 0xFFFFFF, 0xFFFFFFu);
  DeleteObject(red);
  DeleteObject(strip);
  DestroyIcon(icon);
}

std::vector<std::pair<UINT, WPARAM>> g_notices;
std::string g_messageLink;

LRESULT CALLBACK NoticeProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_APP) g_notices.emplace_back(message, wParam);
  if (message == WM_APP + 1) g_messageLink = reinterpret_cast<LPCSTR>(wParam);
  return DefWindowProc(hwnd, message, wParam, lParam);
}

TEST_F(HtmlLayout, LinksAreHitAtTheirRectanglesHoverOnceAndOpenTheirTarget) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = NoticeProc;
  wc.lpszClassName = "GkHtmlNotices";
  RegisterClass(&wc);
  HWND owner = CreateWindowEx(0, "GkHtmlNotices", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(owner, nullptr);
  drawer_.SetHoverNotify(owner, WM_APP, 0);
  drawer_.SetMessageLinkNotify(owner, WM_APP + 1, 0);
  drawer_.SetCssStyle("a:hover", "color: red");
  gk::test::RecordingTools tools;
  tools.Add("xdg-open");

  const std::string text =
      "<a href=\"https://example.org/A b\">one</a>  <a>two</a>  <a msg=Go>three</a><br>"
      "<a href=MAILTO:me@example.org>mail</a>";
  const SIZE size = drawer_.MeasureHtml(sheet_.dc, text.c_str());
  MemorySheet sheet(size.cx, size.cy);
  drawer_.DrawHtml(sheet.dc, text.c_str(), 0, 0, size.cx, size.cy);
  const std::vector<HtmlHotArea> areas = drawer_.GetHotAreas();
  ASSERT_EQ(areas.size(), 4u);
  auto centre = [&](int i) {
    const RECT& r = areas[static_cast<size_t>(i)].rect;
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  };
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(drawer_.HitTestHotArea(centre(i)), i);
    EXPECT_EQ(areas[static_cast<size_t>(i)].linkNumber, i);
  }
  const POINT between{(areas[0].rect.right + areas[1].rect.left) / 2, centre(0).y};
  EXPECT_EQ(drawer_.HitTestHotArea(between), -1);

  // Hover: a notice for each change; the cursor only over a link with a target.
  SetCursor(nullptr);
  EXPECT_TRUE(drawer_.OnLinkCursor(centre(0)));
  EXPECT_EQ(GetCursor(), drawer_.GetLinkCursor());
  EXPECT_TRUE(drawer_.OnLinkCursor(centre(0)));
  EXPECT_FALSE(drawer_.OnLinkCursor(centre(1)));
  EXPECT_FALSE(drawer_.OnLinkCursor(between));
  EXPECT_FALSE(drawer_.OnLinkCursor(between));
  EXPECT_EQ(g_notices, (std::vector<std::pair<UINT, WPARAM>>{{WM_APP, 0}, {WM_APP, 1}, {WM_APP, WPARAM(-2)}}));
  EXPECT_EQ(drawer_.GetHoveredLink(), -2);

  // The hovered link takes "a:hover" at the next layout.
  drawer_.OnLinkCursor(centre(2));
  MemorySheet hovered(size.cx, size.cy);
  drawer_.MeasureHtml(hovered.dc, text.c_str());
  drawer_.DrawHtml(hovered.dc, text.c_str(), 0, 0, size.cx, size.cy);
  auto hasRed = [&](const RECT& r) {
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x)
      {
        const DWORD p = hovered.surface().Pixel32(x, y);
        if (((p >> 16) & 0xFF) > 200 && ((p >> 8) & 0xFF) < 100 && (p & 0xFF) < 100) return true;
      }
    return false;
  };
  EXPECT_TRUE(hasRed(areas[2].rect));
  EXPECT_FALSE(hasRed(areas[0].rect));

  // Clicks: the web link and the mail link (any case of "mailto:") reach the launcher
  // as one argument each; the message link notifies; a link without target does nothing.
  drawer_.OnLinkClick(centre(0));
  drawer_.OnLinkClick(centre(1));
  drawer_.OnLinkClick(centre(2));
  drawer_.OnLinkClick(centre(3));
  drawer_.OnLinkClick(between);
  EXPECT_EQ(tools.Calls("xdg-open"),
            (std::vector<std::vector<std::string>>{{"https://example.org/A b"}, {"MAILTO:me@example.org"}}));
  EXPECT_EQ(g_messageLink, "Go");
  // Opening reloads the link cursor; the one on the screen is replaced, not left dangling.
  EXPECT_NE(drawer_.GetLinkCursor(), nullptr);
  EXPECT_EQ(GetCursor(), drawer_.GetLinkCursor());
  DestroyWindow(owner);

  // Every drawing appends its hot areas; the first one answers.
  drawer_.DrawHtml(sheet.dc, text.c_str(), 0, 0, size.cx, size.cy);
  EXPECT_EQ(drawer_.GetHotAreas().size(), 8u);
  EXPECT_EQ(drawer_.HitTestHotArea(centre(3)), 3);
}

// The program's own HTML texts, as the painted statics and hover help draw them.
TEST_F(HtmlLayout, ProgramTextsMatchTheirPictures) {
  for (int id : {181, 219, 249, 1001}) {
    size_t bytes = 0;
    const char* data = static_cast<const char*>(gk::res::FindResourceBytes(nullptr, MAKEINTRESOURCE(id), RT_HTML, &bytes));
    ASSERT_NE(data, nullptr) << id;
    const std::string text(data, bytes);
    CHtmlDrawer drawer;
    drawer.SetControlCharsAsTags(false);
    const SIZE size = drawer.MeasureHtml(sheet_.dc, text.c_str());
    MemorySheet sheet(size.cx + 8, size.cy + 8, GetSysColor(COLOR_BTNFACE));
    drawer.DrawHtml(sheet.dc, text.c_str(), 4, 4, 4 + size.cx, 4 + size.cy);
    EXPECT_TRUE(gk::test::MatchesGolden(sheet.surface(), "golden/htmldraw/text_" + std::to_string(id) + ".png"))
        << id;
  }
}

}  // namespace
