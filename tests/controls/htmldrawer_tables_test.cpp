// Tables of the HTML drawer: grids, column widths and row heights, placement when
// drawn, links in cells, and malformed tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/HtmlDrawer.h"
#include "platform/gdi/syscolor.h"
#include "platform/user/resimages.h"
#include "platform/gdi/text.h"
#include "tests/support/golden.h"
#include "tests/support/memory_sheet.h"
#include "tests/support/shell_tools.h"

namespace {

using gk::test::MemorySheet;

// A cell whose content is exactly w pixels wide and 9 high (a rule); with the default
// margins of 2 it is w + 4 by 13.
std::string Rule(int w) { return "<hr width=" + std::to_string(w) + ">"; }

class HtmlTables : public ::testing::Test {
 protected:
  HtmlTables() : sheet_(8, 8) {}
  SIZE Measure(const std::string& text) { return drawer_.MeasureHtml(sheet_.dc, text.c_str()); }
  int TextWidth(const char* text, int* ascent = nullptr) {
    CHtmlDrawer probe;
    probe.BeginStylePass(sheet_.dc);
    SIZE size{};
    GetTextExtentPoint32(sheet_.dc, text, static_cast<int>(strlen(text)), &size);
    if (ascent != nullptr) *ascent = probe.GetFontMetrics().tmAscent;
    probe.EndStylePass();
    return size.cx;
  }
  MemorySheet sheet_;
  CHtmlDrawer drawer_;
};

TEST_F(HtmlTables, ColumnWidthsRowHeightsAndTableSizes) {
  const std::string two = "<tr><td>" + Rule(36) + "</td><td>" + Rule(56) + "</td></tr>";
  const struct {
    std::string markup;
    std::vector<int> widths;  // of the first table
    std::vector<int> heights;
    SIZE size;  // as MeasureHtml answers it (2 more than the table)
  } kCases[] = {
      {"<table>" + two + "</table>", {40, 60}, {13}, {102, 15}},
      // A border of 1: each cell 2 more, the table 2 more.
      {"<table border=1>" + two + "</table>", {42, 62}, {15}, {108, 19}},
      {"<table border=1 borderstyle=double>" + two + "</table>", {46, 66}, {19}, {120, 27}},
      {"<table cellpadding=0 cellspacing=3>" + two + "</table>", {42, 62}, {15}, {106, 17}},
      // A cell over two columns wider than both: each grows by half of what it lacks.
      {"<table><tr><td>" + Rule(36) + "<td>" + Rule(56) + "</tr><tr><td colspan=2>" + Rule(146) + "</td></tr></table>",
       {65, 85}, {13, 13}, {152, 28}},
      // A cell over two rows taller than both: the first row takes the odd pixel.
      {"<table><tr><td rowspan=2><hr width=6 size=25></td><td>" + Rule(6) + "</td></tr><tr><td>" + Rule(6) +
           "</td></tr></table>",
       {10, 10}, {19, 18}, {22, 39}},
      // Width attributes while measuring: at least the content.
      {"<table width=300>" + two + "</table>", {40, 60}, {13}, {302, 15}},
      {"<table width=10>" + two + "</table>", {40, 60}, {13}, {102, 15}},
      {"<table width=50%>" + two + "</table>", {40, 60}, {13}, {202, 15}},
      {"<table width=200%>" + two + "</table>", {40, 60}, {13}, {202, 15}},
      {"<table width=0%>" + two + "</table>", {40, 60}, {13}, {102, 15}},
      // An empty cell is its margins.
      {"<table><tr><td></td><td>" + Rule(36) + "</td></tr></table>", {4, 40}, {13}, {46, 15}},
      // A second row without /tr adds no columns; its third cell has no slot.
      {"<table><tr><td>" + Rule(6) + "<td>" + Rule(6) + "</tr><tr><td>" + Rule(6) + "<td>" + Rule(6) + "<td>" +
           Rule(96) + "</table>",
       {10, 10}, {13, 13}, {22, 28}},
      // A nested table is a part of its cell's content.
      {"<table><tr><td><table><tr><td>" + Rule(16) + "</td></tr></table>x</td><td>" + Rule(36) + "</td></tr></table>",
       {std::max(24, TextWidth("x") + 4), 40}, {}, {}},
  };
  for (const auto& test : kCases) {
    const SIZE size = Measure(test.markup);
    ASSERT_FALSE(drawer_.GetTables().empty()) << test.markup;
    const HtmlTableInfo& table = drawer_.GetTables()[0];
    EXPECT_EQ(table.columnWidths, test.widths) << test.markup;
    if (test.heights.empty()) continue;
    EXPECT_EQ(table.rowHeights, test.heights) << test.markup;
    EXPECT_EQ(size.cx, test.size.cx) << test.markup;
    EXPECT_EQ(size.cy, test.size.cy) << test.markup;
  }
  // The rowspan cell covers the slot below it; the second row's cell moves right.
  Measure(kCases[5].markup);
  const HtmlTableInfo& spans = drawer_.GetTables()[0];
  EXPECT_EQ(spans.cells[0].rowspan, 2);
  EXPECT_TRUE(spans.cells[2].Covered());
  EXPECT_EQ(spans.cells[3].colspan, 1);
  // Nested tables are numbered in the order their start tags come.
  Measure(kCases[std::size(kCases) - 1].markup);
  ASSERT_EQ(drawer_.GetTables().size(), 2u);
  EXPECT_EQ(drawer_.GetTables()[1].columnWidths, std::vector<int>{20});
  // Spans are bounded and kept inside the grid: the last of 1000 columns takes the width.
  const SIZE wide = Measure("<table><tr><td colspan=100000 rowspan=-7>" + Rule(6) + "</td></tr></table>");
  const HtmlTableInfo& bounded = drawer_.GetTables()[0];
  EXPECT_EQ(bounded.columns, 1000);
  EXPECT_EQ(bounded.cells[0].colspan, 1000);
  EXPECT_EQ(bounded.cells[0].rowspan, 1);
  EXPECT_EQ(bounded.columnWidths.back(), 10);
  EXPECT_EQ(wide.cx, 12);
}

TEST_F(HtmlTables, MalformedTablesAreTextOrNothing) {
  const int x = TextWidth("x"), h = Measure("x").cy - 2;
  const struct {
    std::string markup;
    SIZE size;
  } kCases[] = {
      {"<TABLE><TR><TD>x</TD></TR></TABLE>", {x + 2, h + 2}},  // upper case: unknown tags
      {"<table><tr><td>x", {2, 2}},                             // no row is closed: no columns
      {"<table></table>x", {x + 2, h + 2}},
      {"<table><td>x</td></tr></table>", {2, 2}},               // a cell outside any row
      {"<table><tr><td>" + Rule(6) + "</td></tr>", {12, 15}},   // unclosed table: to the end
      {"x<table><tr><td>" + Rule(6) + "</td></tr></table>x", {std::max(12, x + 2), h + 13 + h + 2}},
      {"<table><tr><td><b>" + Rule(6) + "</td></tr></table>x", {std::max(12, x + 2), 13 + h + 2}},
  };
  for (const auto& test : kCases) {
    const SIZE size = Measure(test.markup);
    EXPECT_EQ(size.cx, test.size.cx) << test.markup;
    EXPECT_EQ(size.cy, test.size.cy) << test.markup;
    MemorySheet sheet(size.cx, size.cy);
    drawer_.DrawHtml(sheet.dc, test.markup.c_str(), 0, 0, size.cx, size.cy);
  }
  // An unclosed b in a cell ends with its table.
  const SIZE bold = Measure("<table><tr><td><b>" + Rule(6) + "</td></tr></table>x");
  EXPECT_EQ(bold.cx, std::max(12, x + 2));
  EXPECT_EQ(drawer_.GetCurrentStyle().fontWeight, 400);
}

// Where cells land when drawn, read from the hot areas of links in them.
TEST_F(HtmlTables, DrawnTablesFillTheWidthAlignAndOpenLinksInCells) {
  int ascent = 0;
  const int ab = TextWidth("ab", &ascent), h = Measure("ab").cy - 2;
  const int extra = 201 - 40 - (ab + 4);
  const std::string link = "<a href=\"http://example.org/a b\">ab</a>";
  const struct {
    std::string markup;
    POINT at;
  } kCases[] = {
      // Columns share the rest of the 201 pixels, the odd one to the first.
      {"<table><tr><td>" + Rule(36) + "</td><td>" + link + "</td></tr></table>",
       {10 + 40 + extra / 2 + extra % 2 + 2, 20 + 2}},
      // A narrower table is placed by its alignment, which its cells' text takes too.
      {"<table width=50% align=center><tr><td>" + link + "</td></tr></table>", {10 + 50 + 2 + (96 - ab) / 2, 20 + 2}},
      {"<table width=" + std::to_string(ab + 4) + " align=right><tr><td>" + link + "</td></tr></table>",
       {211 - ab - 2, 20 + 2}},
      {"<table border=2 cellspacing=3><tr><td>" + link + "</td></tr></table>", {10 + 2 + 3 + 1 + 2, 20 + 2 + 3 + 1 + 2}},
      {"<table><tr><td><hr size=40 width=1></td><td valign=middle>" + link + "</td></tr></table>",
       {0, 20 + 2 + (48 - h) / 2}},
      {"<table><tr><td><hr size=40 width=1></td><td valign=bottom>" + link + "</td></tr></table>",
       {0, 20 + 52 - 2 - ascent}},  // the run's baseline on the cell's bottom
      {"<table><tr><td align=right>" + link + "</td><td>" + Rule(36) + "</td></tr><tr><td>" + Rule(96) +
           "</td></tr></table>",
       {10 + 131 - 2 - ab, 20 + 2}},
  };
  gk::test::RecordingTools tools;
  tools.Add("xdg-open");
  for (const auto& test : kCases) {
    Measure(test.markup);
    MemorySheet sheet(230, 120);
    drawer_.DrawHtml(sheet.dc, test.markup.c_str(), 10, 20, 212, 120);
    ASSERT_EQ(drawer_.GetHotAreas().size(), 1u) << test.markup;
    const RECT r = drawer_.GetHotAreas()[0].rect;
    if (test.at.x != 0) {
      EXPECT_EQ(r.left, test.at.x) << test.markup;
    }
    EXPECT_EQ(r.top, test.at.y) << test.markup;
    drawer_.OnLinkClick(POINT{r.left + 1, r.top + 1});
  }
  const auto calls = tools.Calls("xdg-open");
  ASSERT_EQ(calls.size(), std::size(kCases));
  EXPECT_EQ(calls[0], std::vector<std::string>{"http://example.org/a b"});
}

TEST_F(HtmlTables, BackgroundPicturesAreTiledOverTheTable) {
  HBITMAP about = LoadBitmap(nullptr, MAKEINTRESOURCE(186));
  ASSERT_NE(about, nullptr);
  MemorySheet source(189, 184);
  SelectObject(source.dc, about);
  const std::string text = "<table background=\"idres:186;\"><tr><td><hr width=300 size=1></td></tr></table>";
  const SIZE size = Measure(text);
  MemorySheet sheet(size.cx, size.cy);
  drawer_.DrawHtml(sheet.dc, text.c_str(), 0, 0, size.cx, size.cy);
  // The second tile starts at x 189; rows of the table are only 13 high.
  for (POINT p : {POINT{0, 0}, POINT{100, 3}, POINT{189 + 3, 11}}) {  // off the rule at y 6
    const int sx = p.x % 189;
    EXPECT_EQ(sheet.surface().Pixel32(p.x, p.y) & 0xFFFFFF, source.surface().Pixel32(sx, p.y) & 0xFFFFFF) << p.x;
  }
  SelectObject(source.dc, source.bitmap);
  DeleteObject(about);
  // Unknown keys and missing pictures draw nothing.
  for (const char* background : {"iddll:5;", "file:/nonexistent.bmp;", "idres:;", "x"}) {
    const std::string other = "<table background=\"" + std::string(background) + "\"><tr><td>" + Rule(6) +
                              "</td></tr></table>";
    const SIZE s = Measure(other);
    MemorySheet blank(s.cx, s.cy);
    drawer_.DrawHtml(blank.dc, other.c_str(), 0, 0, s.cx, s.cy);
    EXPECT_EQ(blank.surface().Pixel32(1, 1) & 0xFFFFFF, 0xFFFFFFu) << background;
  }
}

TEST_F(HtmlTables, SampleTableMatchesItsPicture) {
  const std::string text =
      "<b>Таблица</b><br>"
      "<table border=1 bordercolor=#404080 bgcolor=#f0f0ff cellpadding=4 width=100%>"
      "<tr bgcolor=#ffe0a0><td colspan=2 align=center><b>Команда</b></td><td>Клавиши</td></tr>"
      "<tr><td bgeffect=vgradient bgcolor=#ffffff bgendcolor=#a0c0ff>Открыть</td><td>файл</td>"
      "<td align=right>Ctrl+O</td></tr>"
      "<tr><td>Галерея</td><td><table border=1 borderstyle=dotted><tr><td>в</td><td>ней</td></tr></table></td>"
      "<td valign=middle><a href=\"https://example.org/\">справка</a></td></tr>"
      "</table>"
      "после таблицы";
  const SIZE size = Measure(text);
  MemorySheet sheet(size.cx + 48, size.cy + 8, GetSysColor(COLOR_BTNFACE));
  drawer_.DrawHtml(sheet.dc, text.c_str(), 4, 4, 4 + size.cx + 40, 4 + size.cy);
  EXPECT_TRUE(gk::test::MatchesGolden(sheet.surface(), "golden/htmldraw/table.png"));
}

}  // namespace
