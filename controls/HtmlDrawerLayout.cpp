// Placing runs, strings and rules into lines, in a measuring pass and a drawing pass.
//
// Measuring records one HtmlLineInfo per line: its fixed width, its largest ascent and
// descent, the percentages of its rules and the alignment of its last item. Drawing
// reads the same records in the same order, so every line starts where its alignment
// puts it and every item sits where its vertical alignment says within the line's
// measured height. Lines end only at br (and line feeds when control characters are
// tags); there is no wrapping.
#include <algorithm>
#include <climits>

#include "controls/HtmlDrawer.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/text.h"

namespace {

// br=n and t=n repeat at most this often (a larger count is as good as endless).
constexpr int kMaxRepeat = 10000;

// Just the letters a to z change, whatever the locale; other bytes pass through as they are.
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

void Transform(std::string& run, int transform) {
  switch (transform) {
    case kHtmlTransformUpper:
      for (char& c : run) c = Upper(c);
      break;
    case kHtmlTransformLower:
      for (char& c : run) c = Lower(c);
      break;
    case kHtmlTransformCapitalize:
      // Lowers each letter and raises those at the start of the run or after a space: "hELLO
      // wORLD" becomes "Hello World". A tag inside a word starts a new run and so a new capital.
      for (size_t i = 0; i < run.size(); ++i) {
        run[i] = Lower(run[i]);
        if (i == 0 || run[i - 1] == ' ') run[i] = Upper(run[i]);
      }
      break;
    default: break;
  }
}

}  // namespace

// Has to run before DrawHtml with the same text, which relies on the lines recorded here. Content
// of 50 x 16 leaves Layout as 51 x 17 and this method as 52 x 18; zero comes back for a null dc.
SIZE CHtmlDrawer::MeasureHtml(HDC dc, LPCSTR text) {
  SIZE size = Layout(dc, text != nullptr ? text : "", RECT{0, 0, 0, 0}, true);
  if (size.cx == 0 && size.cy == 0) return size;
  return SIZE{ClampToInt(int64_t{size.cx} + 1), ClampToInt(int64_t{size.cy} + 1)};
}

// Takes one pixel off right and bottom, within the extra that MeasureHtml added: a measured width
// of 52 leaves 51 for content of 50. The maximum keeps a tiny rectangle from turning inside out.
SIZE CHtmlDrawer::DrawHtml(HDC dc, LPCSTR text, int left, int top, int right, int bottom) {
  const RECT rect{left, top, std::max(left, right - 1), std::max(top, bottom - 1)};
  return Layout(dc, text != nullptr ? text : "", rect, false);
}

// Runs both passes through the same code, so that they meet the same lines in the same order.
// Measuring empties the records and hot areas; drawing reads the records and appends hot areas, so
// a drawing should follow its own measuring.
SIZE CHtmlDrawer::Layout(HDC dc, std::string_view text, const RECT& rect, bool measuring) {
  if (dc == nullptr) return SIZE{0, 0};
  m_measuring = measuring;
  if (measuring) {
    m_hotAreas.clear();
    m_lines.clear();
  }
  if (measuring) m_tables.clear();
  // Both passes count from the first record, which is how a drawn line finds its measured one.
  m_lineIndex = 0;
  m_tableIndex = 0;
  BeginStylePass(dc);
  const SIZE size = LayoutFlow(text, rect);
  EndStylePass();
  return SIZE{ClampToInt(int64_t{size.cx} + 1), ClampToInt(int64_t{size.cy} + 1)};
}

// Splits the text into stretches between tables and stacks them. Widths take the maximum and
// heights add up: text of 100 x 40 above a table of 200 x 60 gives 200 x 100. rect is a copy
// because its top moves down with each part.
SIZE CHtmlDrawer::LayoutFlow(std::string_view text, RECT rect) {
  SIZE total{0, 0};
  auto add = [&](const SIZE& part) {
    total.cx = std::max(total.cx, part.cx);
    total.cy = ClampToInt(int64_t{total.cy} + part.cy);
    rect.top = ClampToInt(int64_t{rect.top} + part.cy);
  };
  size_t position = 0;
  while (position < text.size()) {
    const size_t table = FindHtmlTableTag(text, position, "table");
    // With no table left, the length exceeds the text and substr cuts it to the remainder.
    add(LayoutBody(text.substr(position, table - position), rect));
    if (table == std::string_view::npos) break;
    const size_t end = SkipHtmlTable(text, table);
    add(LayoutTable(text.substr(table, end - table), rect));
    position = end;
  }
  return total;
}

// Lays out one stretch without tables, starting a fresh line at the top left of rect. An empty
// stretch, as between two adjoining tables, returns early and so adds no blank line.
SIZE CHtmlDrawer::LayoutBody(std::string_view text, const RECT& rect) {
  if (text.empty()) return SIZE{0, 0};
  std::string wrapped;
  // 13 is the length of the two body tags, 6 + 7.
  wrapped.reserve(text.size() + 13);
  wrapped.append("<body>").append(text).append("</body>");
  m_rect = rect;
  m_x = rect.left;
  m_y = rect.top;
  m_chunkWidth = 0;
  // m_lines also holds the lines of earlier stretches, so the width calculation below must start
  // here.
  const size_t firstLine = m_lineIndex;
  BeginLine();

  size_t position = 0;
  HtmlToken token;
  while (GetNextToken(wrapped, &position, &token)) {
    // The text goes first: it must be placed in the style that held before ApplyTag changes it.
    if (!token.run.empty()) LayoutRun(std::move(token.run), true);
    if (!token.hasTag) continue;
    const HtmlTag tag = HtmlTag::Parse(token.tag);
    const HtmlTagInfo* info = ApplyTag(tag);
    if (info == nullptr) continue;
    switch (info->kind) {
      case HtmlTagKind::NewLine: NewLine(GetTagRepeat(tag)); break;
      case HtmlTagKind::Tab: NextTabStop(GetTagRepeat(tag)); break;
      case HtmlTagKind::Rule: LayoutRule(tag); break;
      case HtmlTagKind::String: {
        CString string;
        if (GetStringTagText(tag, &string)) LayoutRun(string.str(), false);
        break;
      }
      default:
        if (IsPictureTag(info->kind)) LayoutPicture(info->kind, tag);
        break;
    }
  }
  // Closes the last line, which is otherwise neither recorded nor counted in the height. "a<br>"
  // therefore measures two lines.
  NewLine(1);

  int width = m_chunkWidth;
  if (m_measuring) {
    // Percentage rules have no width while measuring, so they are reckoned against the widest line
    // here. With 200 as the widest, a line of 20 plus a 100 percent rule needs 20 + 200 = 220.
    for (size_t i = firstLine; i < m_lines.size() && i < m_lineIndex; ++i)
      if (m_lines[i].percent != 0)
        width = std::max(width, ClampToInt(int64_t{m_lines[i].width} + int64_t{m_chunkWidth} * m_lines[i].percent / 100));
  }
  return SIZE{width, ClampToInt(int64_t{m_y} - rect.top)};
}

// Measuring opens a blank record; drawing fetches the measured one and works out where the line
// starts.
void CHtmlDrawer::BeginLine() {
  if (m_measuring) {
    m_line = HtmlLineInfo();
    m_line.align = m_style.align;
    m_x = m_rect.left;
  } else {
    m_line = m_lineIndex < m_lines.size() ? m_lines[m_lineIndex] : HtmlLineInfo();
    const int64_t available = int64_t{m_rect.right} - m_rect.left;
    // Must come before the alignment, which needs the full width. In an area of 200, a line of 40
    // with 25 percent becomes 90 wide and starts (200 - 90) / 2 = 55 from the left when centred.
    if (m_line.percent != 0) m_line.width = ClampToInt(m_line.width + available * m_line.percent / 100);
    if (m_line.align == kHtmlAlignCenter) {
      m_x = ClampToInt(m_rect.left + (available - m_line.width) / 2);
    } else if (m_line.align == kHtmlAlignRight) {
      m_x = ClampToInt(int64_t{m_rect.right} - m_line.width);
    } else {
      m_x = m_rect.left;
    }
  }
  m_lineLeft = m_x;
}

// Ends the current line and moves down. A repeated break has one record, whose height is taken
// count times.
void CHtmlDrawer::NewLine(int count) {
  const int width = ClampToInt(int64_t{m_x} - m_lineLeft);
  m_chunkWidth = std::max(m_chunkWidth, width);
  if (m_measuring) {
    // A line with nothing on it gets the height of the current font.
    if (m_line.height == 0 && m_line.descent == 0) m_line.height = m_metrics.tmHeight;
    m_line.width = width;
    // Up to here height held the largest ascent; from now on it is the whole line, which the
    // drawing pass expects.
    m_line.height = ClampToInt(int64_t{m_line.height} + m_line.descent);
    m_lines.push_back(m_line);
  }
  const int lines = std::clamp(count, 1, kMaxRepeat);
  m_y = ClampToInt(m_y + int64_t{lines} * m_line.height);
  ++m_lineIndex;
  BeginLine();
}

// Measuring raises the line's ascent and descent; drawing returns the top of the text. By default
// baselines meet: with ascents 20 and 13 and descents 5 and 3, the line is 25 high, and the
// smaller text starts at 25 - 13 - 5 = 7, putting both baselines at 20.
int CHtmlDrawer::PlaceText(int height) {
  if (m_measuring) {
    m_line.descent = std::max<int>(m_line.descent, height - m_metrics.tmAscent);
    m_line.height = std::max<int>(m_line.height, m_metrics.tmAscent);
    return m_y;
  }
  switch (m_style.valign) {
    case kHtmlValignTop: return m_y;
    case kHtmlValignMiddle: return ClampToInt(m_y + (int64_t{m_line.height} - m_metrics.tmHeight) / 2);
    // Leaves the descent out, so the baseline sits on the lower edge of the line.
    case kHtmlValignBottom: return ClampToInt(int64_t{m_y} + m_line.height - m_metrics.tmAscent);
    default: return ClampToInt(int64_t{m_y} + m_line.height - m_metrics.tmAscent - m_line.descent);
  }
}

// A picture counts wholly as ascent and by default stands on the baseline of the text beside it.
int CHtmlDrawer::PlaceImage(int height) {
  if (m_measuring) {
    m_line.height = std::max(m_line.height, height);
    return m_y;
  }
  switch (m_style.valign) {
    case kHtmlValignTop: return m_y;
    case kHtmlValignMiddle: return ClampToInt(m_y + (int64_t{m_line.height} - height) / 2);
    case kHtmlValignBottom: return ClampToInt(int64_t{m_y} + m_line.height - height);
    default: return ClampToInt(int64_t{m_y} + m_line.height - m_line.descent - height);
  }
}

// Tab stops every 32 pixels from where the line begins, so that a centred or
// right-aligned line is as wide when drawn as when it was measured.
void CHtmlDrawer::NextTabStop(int count) {
  int64_t n = std::clamp(count, 1, kMaxRepeat);
  int64_t x = m_x;
  // The way to the next stop uses up one count: 40 pixels into the line the remainder is 8, so x
  // goes to 64. On a stop already, as at 64, a full 32 is added.
  const int64_t r = (x - m_lineLeft) % 32;
  if (r != 0) {
    x += (r > 0 ? 32 - r : -r);
    --n;
  }
  m_x = ClampToInt(x + 32 * n);
}

// Places one run at m_x and moves m_x past it, by the same extent in both passes. Text of a string
// tag comes with transform false and so gets neither letter changes nor an overline.
void CHtmlDrawer::LayoutRun(std::string run, bool transform) {
  if (transform) Transform(run, m_style.textTransform);
  const int length = static_cast<int>(std::min<size_t>(run.size(), INT_MAX));
  SIZE extent{0, 0};
  GetTextExtentPoint32(m_dc, run.c_str(), length, &extent);
  const int top = PlaceText(extent.cy);
  if (m_measuring) {
    m_line.align = m_style.align;
  } else {
    const int right = ClampToInt(int64_t{m_x} + extent.cx);
    if (m_style.linkType != kHtmlLinkNone) AddHotArea(m_x, top, right, ClampToInt(int64_t{top} + extent.cy));
    TextOut(m_dc, m_x, top, run.c_str(), length);
    if (transform && m_style.overline) {
      // The overline runs along the top of the line, m_y, not of the text, and is doubled for bold
      // weights.
      const int thickness = m_style.fontWeight >= 700 ? 2 : 1;
      CHtmlDrawManager::DrawLine(m_dc, m_x, m_y, right, m_y, m_style.textColor, kHtmlBorderSolid, thickness);
    }
  }
  m_x = ClampToInt(int64_t{m_x} + extent.cx);
}

void CHtmlDrawer::LayoutRule(const HtmlTag& tag) {
  const HtmlRuleAttributes rule = ParseRuleAttributes(tag);
  if (m_measuring) {
    // The area's width is not settled while measuring, so a share is just noted; several rules on
    // a line add up. BeginLine turns the sum into pixels when drawing.
    if (rule.widthIsPercent) {
      m_line.percent = ClampToInt(int64_t{m_line.percent} + rule.width);
    } else {
      m_x = ClampToInt(int64_t{m_x} + rule.width);
    }
    // Leaves 8 pixels around the rule: a thickness of 2 asks for a line of at least 10.
    m_line.height = std::max(m_line.height, ClampToInt(int64_t{rule.size} + 8));
    m_line.align = m_style.align;
    return;
  }
  const int width = rule.widthIsPercent
                        ? ClampToInt((int64_t{m_rect.right} - m_rect.left) * rule.width / 100)
                        : rule.width;
  // The rule runs through the middle of the line, whatever else made the line higher.
  const int y = ClampToInt(m_y + int64_t{m_line.height} / 2);
  const int right = ClampToInt(int64_t{m_x} + width);
  CHtmlDrawManager::DrawLine(m_dc, m_x, y, right, y, rule.color, kHtmlBorderSolid, rule.size);
  m_x = right;
}

// Copies the link data, since m_style moves on. Runs and pictures of one link share a number and
// so hover together, and where areas overlap HitTestHotArea picks the one added first.
void CHtmlDrawer::AddHotArea(int left, int top, int right, int bottom) {
  HtmlHotArea area;
  area.rect = RECT{left, top, right, bottom};
  area.linkType = m_style.linkType;
  area.linkNumber = m_linkCounter;
  area.target = m_style.linkTarget;
  m_hotAreas.push_back(std::move(area));
}
