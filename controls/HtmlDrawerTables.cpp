// Tables of the HTML drawer: table, tr and td found in the raw text (lower case only),
// a grid of cells measured in the measuring pass and drawn from it.
//
// Measuring counts the rows (tr tags) and columns (the widest row that has its /tr,
// colspans counted), lays every cell's content out to learn its size, and gives each
// column the width and each row the height its cells need (single cells first, then
// cells spanning 2, 3, ... columns or rows). Drawing places the table (its width
// attribute, its alignment), fills its background and border, shares any extra width
// among the columns and draws each cell's background, border and content.
//
// A cell's content runs to its /td; a cell or row whose closing tag is missing ends
// at the next td, tr or /table. A cell for which its row has no free slot left is
// left out, content and all, in both passes. Spans are kept inside the grid, and a
// table of more than kMaxTableSlots slots draws nothing, like a table without rows or
// columns.
#include <algorithm>
#include <climits>
#include <initializer_list>
#include <numeric>

#include "controls/HtmlDrawer.h"
#include "controls/HtmlPicture.h"
#include "controls/ScopedGdi.h"

namespace {

constexpr int kMaxSpan = 1000;
constexpr int64_t kMaxTableSlots = int64_t{1} << 16;

constexpr size_t npos = std::string_view::npos;

bool TagIs(std::string_view text, size_t at, std::string_view name) {
  return at != npos && text.substr(at + 1, name.size()) == name;
}

// The first of the tags `names` at or after `from` that is not inside a nested table.
size_t FindOutsideTables(std::string_view text, size_t from, std::initializer_list<std::string_view> names) {
  for (;;) {
    size_t first = npos;
    for (std::string_view name : names) first = std::min(first, FindHtmlTableTag(text, from, name));
    const size_t nested = FindHtmlTableTag(text, from, "table");
    if (nested == npos || nested >= first) return first;
    from = SkipHtmlTable(text, nested);
  }
}

int Sum(const std::vector<int>& values, int from, int count) {
  int64_t sum = 0;
  for (int i = from; i < from + count && i < static_cast<int>(values.size()); ++i) sum += values[static_cast<size_t>(i)];
  return static_cast<int>(std::clamp<int64_t>(sum, 0, INT_MAX));
}

// The border's share of each side: three times the width for the double style.
int BorderSide(const HtmlStyle& style) {
  const int width = std::clamp(style.borderWidth, 0, CHtmlDrawManager::kMaxPenWidth);
  return style.borderStyle == kHtmlBorderDouble ? 3 * width : width;
}

RECT Shrunk(const RECT& r, int64_t left, int64_t top, int64_t right, int64_t bottom) {
  auto clamp = [](int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX)); };
  return RECT{clamp(r.left + left), clamp(r.top + top), clamp(r.right - right), clamp(r.bottom - bottom)};
}

// Spreads `extra` (positive) over `count` entries from `from`: an equal share each, the
// remainder to the entry `remainderAt`.
void Spread(std::vector<int>& values, int from, int count, int64_t extra, int remainderAt) {
  if (count <= 0 || extra <= 0) return;
  for (int i = from; i < from + count; ++i)
    values[static_cast<size_t>(i)] = static_cast<int>(std::min<int64_t>(values[static_cast<size_t>(i)] + extra / count, INT_MAX));
  values[static_cast<size_t>(remainderAt)] =
      static_cast<int>(std::min<int64_t>(values[static_cast<size_t>(remainderAt)] + extra % count, INT_MAX));
}

// The column widths (or row heights) the cells need: single cells first, then cells
// over 2, 3, ... columns (rows). A cell over several columns whose content is wider
// than they are gives each an equal share of what its full width lacks, the remainder
// to the last; a cell over several rows taller than they are does the same with the
// remainder to the first.
void FitSpans(HtmlTableInfo& table, bool columns) {
  std::vector<int>& sizes = columns ? table.columnWidths : table.rowHeights;
  const int count = columns ? table.columns : table.rows;
  for (int span = 1; span <= count; ++span)
    for (int r = 0; r < table.rows; ++r)
      for (int c = 0; c < table.columns; ++c) {
        const HtmlTableCell& cell = *table.At(r, c);
        if ((columns ? cell.colspan : cell.rowspan) != span) continue;
        const int first = columns ? c : r;
        const int full = columns ? cell.fullWidth : cell.fullHeight;
        const int sum = Sum(sizes, first, span);
        if (span == 1) {
          sizes[static_cast<size_t>(first)] = std::max(sum, full);
        } else if (sum < (columns ? cell.contentWidth : cell.fullHeight)) {
          Spread(sizes, first, span, int64_t{full} - sum, columns ? first + span - 1 : first);
        }
      }
}

}  // namespace

void CHtmlDrawer::RestoreStyleDepth(size_t depth) {
  if (m_styleStack.size() <= depth) return;
  m_style = m_styleStack[depth];
  m_styleStack.resize(depth);
  SelectStyleFont();
}

int CHtmlDrawer::GetTableWidth(const HtmlTag& tableTag, int available, int content, bool measuring) {
  const std::string* width = tableTag.Find("width");
  int64_t result = available;
  if (width != nullptr && !width->empty() && width->back() == '%') {
    const int64_t p = ParseLength(*width, 100);
    if (measuring) {
      result = p > 100 ? int64_t{content} * p / 100 : p > 0 ? int64_t{content} * 100 / p : content;
    } else {
      result = p < 100 ? int64_t{available} * p / 100 : available;
    }
  } else if (width != nullptr) {
    result = ParseLength(*width, available);
  }
  return ClampToInt(std::max<int64_t>(result, content));
}

void CHtmlDrawer::DrawBackgroundImage(HDC dc, int left, int top, int width, int height, const CString& text) {
  const std::string spec = text.str();
  const size_t colon = spec.find(':');
  if (spec.size() <= 5 || colon == std::string::npos) return;
  const std::string key = spec.substr(0, colon);
  const size_t end = spec.find(';', colon + 1);
  const std::string value = spec.substr(colon + 1, end == std::string::npos ? std::string::npos : end - colon - 1);
  HtmlImageAttributes attributes;
  if (HtmlEqualNoCase(key, "idres")) {
    attributes.resourceId = ParseLength(value, 0);
  } else if (HtmlEqualNoCase(key, "file")) {
    attributes.file = value;
  } else {
    return;  // "iddll": this system loads no resource modules
  }
  CHtmlPicture picture;
  if (!picture.Load(HtmlTagKind::Bitmap, attributes)) return;
  const SIZE tile = CHtmlDrawManager::GetBitmapSize(picture.GetBitmap());
  ScopedMemoryDc source(dc, picture.GetBitmap());
  if (!source) return;
  CHtmlDrawManager::TileBitmap(dc, left, top, width, height, source.Get(), 0, 0, tile.cx, tile.cy);
}

SIZE CHtmlDrawer::LayoutTable(std::string_view text, const RECT& rect) {
  const size_t number = m_tableIndex++;
  size_t position = 0;
  const HtmlTag tableTag = HtmlTag::Parse(HtmlTagTextAt(text, 0, &position));

  if (m_measuring) {
    // Rows and columns: every tr starts a row; a row's td tags (with their colspans)
    // count toward the columns once its /tr comes.
    int64_t rows = 0, columns = 0, inRow = -1;
    for (size_t at = position;;) {
      at = FindOutsideTables(text, at, {"tr", "td", "/tr", "/table"});
      if (at == npos || TagIs(text, at, "/table")) break;
      size_t end = 0;
      const HtmlTag tag = HtmlTag::Parse(HtmlTagTextAt(text, at, &end));
      if (TagIs(text, at, "tr")) {
        ++rows;
        inRow = 0;
      } else if (TagIs(text, at, "td")) {
        HtmlStyle scratch;
        int colspan = 1;
        ParseTableAttributes(tag, scratch, &colspan, nullptr);
        if (inRow >= 0) inRow += std::clamp(colspan, 1, kMaxSpan);
      } else if (inRow >= 0) {
        columns = std::max(columns, inRow);
        inRow = -1;
      }
      at = end;
    }
    HtmlTableInfo info;
    if (rows > 0 && columns > 0 && rows * columns <= kMaxTableSlots) {
      info.rows = static_cast<int>(rows);
      info.columns = static_cast<int>(columns);
      info.cells.assign(static_cast<size_t>(rows * columns), HtmlTableCell());
      info.columnWidths.assign(static_cast<size_t>(columns), 0);
      info.rowHeights.assign(static_cast<size_t>(rows), 0);
    }
    if (m_tables.size() <= number) m_tables.resize(number + 1);
    m_tables[number] = std::move(info);
  }
  if (number >= m_tables.size() || m_tables[number].rows == 0) return SIZE{0, 0};

  // The table's content does not inherit the surrounding text's style.
  const size_t depth = m_styleStack.size();
  PushStyle("table");
  SetDefaultStyle();
  ApplyNamedStyle("table", m_style);
  ParseTableAttributes(tableTag, m_style, nullptr, nullptr);
  SelectStyleFont();
  const HtmlStyle tableStyle = m_style;
  const int border = BorderSide(tableStyle);

  std::vector<int> widths = m_tables[number].columnWidths;
  const int columnCount = m_tables[number].columns;
  RECT grid{};
  int drawnHeight = 0;
  if (!m_measuring) {
    const int available = ClampToInt(int64_t{rect.right} - rect.left);
    const int width = GetTableWidth(tableTag, available, ClampToInt(int64_t{Sum(widths, 0, columnCount)} + 2 * border), false);
    int64_t left = rect.left;
    if (width < available && tableStyle.align == kHtmlAlignCenter) left += (available - width) / 2;
    if (width < available && tableStyle.align == kHtmlAlignRight) left += available - width;
    drawnHeight = ClampToInt(int64_t{Sum(m_tables[number].rowHeights, 0, m_tables[number].rows)} + 2 * border);
    const RECT box{ClampToInt(left), rect.top, ClampToInt(left + width), ClampToInt(int64_t{rect.top} + drawnHeight)};
    if (tableStyle.backEffect == kHtmlEffectNone) {
      if (!tableStyle.backImage.IsEmpty())
        DrawBackgroundImage(m_dc, box.left, box.top, box.right - box.left, box.bottom - box.top, tableStyle.backImage);
    } else {
      m_drawManager.FillEffect(m_dc, tableStyle.backEffect, box, tableStyle.backColor, tableStyle.midColor,
                               tableStyle.endColor, kHtmlEffectGranularity, kHtmlEffectTint);
    }
    CHtmlDrawManager::DrawRectangle(m_dc, box, tableStyle.borderLightColor, tableStyle.borderDarkColor,
                                    tableStyle.borderStyle, tableStyle.borderWidth);
    grid = Shrunk(box, border, border, border, border);
    const int64_t extra = int64_t{grid.right} - grid.left - Sum(widths, 0, columnCount);
    Spread(widths, 0, columnCount, extra, 0);
  }

  int row = -1;
  for (;;) {
    const size_t tr = FindOutsideTables(text, position, {"tr", "/table"});
    if (tr == npos || !TagIs(text, tr, "tr")) break;
    ++row;
    const HtmlTag trTag = HtmlTag::Parse(HtmlTagTextAt(text, tr, &position));
    const size_t rowDepth = m_styleStack.size();
    PushStyle("tr");
    ApplyNamedStyle("tr", m_style);
    ParseTableAttributes(trTag, m_style, nullptr, nullptr);
    SelectStyleFont();
    int column = 0;
    for (;;) {
      const size_t td = FindOutsideTables(text, position, {"td", "/tr", "tr", "/table"});
      if (td == npos || !TagIs(text, td, "td")) {
        if (TagIs(text, td, "/tr")) HtmlTagTextAt(text, td, &position);
        break;
      }
      const HtmlTag tdTag = HtmlTag::Parse(HtmlTagTextAt(text, td, &position));
      const size_t contentEnd = FindOutsideTables(text, position, {"/td", "td", "/tr", "tr", "/table"});
      const std::string_view content = text.substr(position, contentEnd == npos ? npos : contentEnd - position);
      if (TagIs(text, contentEnd, "/td")) {
        HtmlTagTextAt(text, contentEnd, &position);
      } else {
        position = contentEnd == npos ? text.size() : contentEnd;
      }
      const size_t cellDepth = m_styleStack.size();
      PushStyle("td");
      ApplyNamedStyle("td", m_style);
      HtmlTableInfo* table = &m_tables[number];
      while (table->At(row, column) != nullptr && table->At(row, column)->Covered()) ++column;
      int colspan = 1, rowspan = 1;
      ParseTableAttributes(tdTag, m_style, &colspan, &rowspan);
      SelectStyleFont();
      if (table->At(row, column) != nullptr) {
        if (m_measuring) {
          HtmlTableCell* cell = table->At(row, column);
          cell->colspan = std::clamp(colspan, 1, table->columns - column);
          cell->rowspan = std::clamp(rowspan, 1, table->rows - row);
          for (int c = column + 1; c < column + cell->colspan; ++c) *table->At(row, c) = HtmlTableCell{-1, -1};
          for (int r = row + 1; r < row + cell->rowspan; ++r) *table->At(r, column) = HtmlTableCell{-1, -1};
        }
        const int span = table->At(row, column)->colspan;
        LayoutCell(content, number, row, column, grid, widths);
        column += span;
      }
      RestoreStyleDepth(cellDepth);
    }
    RestoreStyleDepth(rowDepth);
  }

  SIZE result{0, 0};
  if (m_measuring) {
    HtmlTableInfo& table = m_tables[number];
    FitSpans(table, true);
    FitSpans(table, false);
    result.cx = GetTableWidth(tableTag, 0, ClampToInt(int64_t{Sum(table.columnWidths, 0, table.columns)} + 2 * border), true);
    result.cy = ClampToInt(int64_t{Sum(table.rowHeights, 0, table.rows)} + 2 * border);
  } else {
    result = SIZE{ClampToInt(int64_t{rect.right} - rect.left), drawnHeight};
  }
  RestoreStyleDepth(depth);
  return result;
}

void CHtmlDrawer::LayoutCell(std::string_view content, size_t number, int row, int column, const RECT& grid,
                             const std::vector<int>& widths) {
  const HtmlStyle& s = m_style;
  const int cellBorder = s.borderWidth != 0 ? (s.borderStyle == kHtmlBorderDouble ? 3 : 1) : 0;
  if (m_measuring) {
    const SIZE size = LayoutFlow(content, RECT{0, 0, 0, 0});
    HtmlTableCell& cell = *m_tables[number].At(row, column);  // after the content: nested tables add records
    cell.contentWidth = size.cx;
    cell.contentHeight = size.cy;
    cell.fullWidth = ClampToInt(int64_t{size.cx} + s.paddingLeft + s.paddingRight + s.marginLeft + s.marginRight +
                                2 * cellBorder);
    cell.fullHeight = ClampToInt(int64_t{size.cy} + s.paddingTop + s.paddingBottom + s.marginTop + s.marginBottom +
                                 2 * cellBorder);
    return;
  }
  const HtmlTableInfo& table = m_tables[number];
  const HtmlTableCell cell = table.cells[static_cast<size_t>(row) * table.columns + column];
  const int64_t left = int64_t{grid.left} + Sum(widths, 0, column);
  const int64_t top = int64_t{grid.top} + Sum(table.rowHeights, 0, row);
  RECT box{ClampToInt(left), ClampToInt(top), ClampToInt(left + Sum(widths, column, cell.colspan)),
           ClampToInt(top + Sum(table.rowHeights, row, cell.rowspan))};
  box = Shrunk(box, s.paddingLeft, s.paddingTop, s.paddingRight, s.paddingBottom);
  if (s.backEffect >= 0)
    m_drawManager.FillEffect(m_dc, s.backEffect, box, s.backColor, s.midColor, s.endColor, kHtmlEffectGranularity,
                             kHtmlEffectTint);
  CHtmlDrawManager::DrawRectangle(m_dc, box, s.borderLightColor, s.borderDarkColor, s.borderStyle, 1);
  box = Shrunk(box, cellBorder, cellBorder, cellBorder, cellBorder);
  box = Shrunk(box, s.marginLeft, s.marginTop, s.marginRight, s.marginBottom);
  if (s.valign == kHtmlValignMiddle) {
    box.top = ClampToInt(box.top + (int64_t{box.bottom} - box.top - cell.contentHeight) / 2);
  } else if (s.valign == kHtmlValignBottom) {
    box.top = ClampToInt(int64_t{box.bottom} - cell.contentHeight);
  }
  LayoutFlow(content, box);
}
