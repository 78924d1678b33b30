/*
 * Turns UTF-8 text into lines and measures or draws them. DrawTextEx hands the text to
 * LayoutDrawText, where Paragraphs splits it, ReadPrefixes resolves the ampersands, Wrap breaks
 * lines and the ellipsis functions shorten those still too wide. The order matters, since widths
 * must be measured on the text as shown, without its ampersands. A DrawnLine's prefix is a byte
 * offset into that line's own text, so a step that removes or inserts bytes has to move it too.
 * The drawing loop lays out each finished line once more to get its glyph positions.
 */
#include "platform/gdi/drawtext.h"

#include <algorithm>
#include <cstring>

#include "platform/base/winerror.h"
#include "platform/gdi/fontface.h"
#include "platform/gdi/text.h"
#include "platform/gdi/textrun.h"

namespace gk::gdi {
namespace {

constexpr char kEllipsis[] = "...";
constexpr int kDefaultTabChars = 8;

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The byte where the character before `at` starts.
size_t PreviousCharacter(const std::string& s, size_t at) {
  if (at == 0) return 0;
  --at;
  while (at > 0 && IsContinuation(s[at])) --at;
  return at;
}

// Measures lines under one set of face, extra and tab settings. LayoutDrawText and DrawTextEx each
// build one, and both need the same values, or lines would be drawn at other widths than they were
// wrapped for.
struct Layout {
  FaceSize& face;
  int extra;
  bool expandTabs;
  int tabWidth;

  // The line with tab stops measured from its start.
  TextRun Run(const std::string& line) const {
    if (!expandTabs || line.find('\t') == std::string::npos)
      return LayoutRun(face, line.data(), line.size(), extra);
    TextRun run;
    size_t start = 0;
    int pen = 0;
    while (true) {
      const size_t tab = std::min(line.find('\t', start), line.size());
      TextRun part = LayoutRun(face, line.data() + start, tab - start, extra);
      for (RunGlyph& g : part.glyphs) {
        // LayoutRun counts from the start of the part, so positions and byte offsets are moved to
        // count from the line's start; DrawTextEx later finds the underlined character by this
        // byteStart.
        g.x += pen;
        g.byteStart += start;
        g.byteEnd += start;
        run.glyphs.push_back(std::move(g));
      }
      pen += part.width;
      if (tab == line.size()) break;
      // Goes to the next stop beyond the pen: with a tabWidth of 48 a pen at 50 moves to 96, and
      // so does one already at 48.
      pen = tabWidth > 0 ? (pen / tabWidth + 1) * tabWidth : pen;
      start = tab + 1;
    }
    run.width = pen;
    return run;
  }
  int Width(const std::string& line) const { return Run(line).width; }
};

// Resolves "&" prefixes of one line.
DrawnLine ReadPrefixes(const std::string& in, UINT format) {
  DrawnLine line;
  if (format & DT_NOPREFIX) {
    line.text = in;
    return line;
  }
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '&') {
      line.text += in[i];
      continue;
    }
    if (i + 1 >= in.size()) break;  // a lone "&" at the end shows nothing
    if (in[i + 1] == '&') {
      line.text += '&';
      ++i;
      continue;
    }
    // Taken before the marked character is appended, the offset points at it: "a&bc" gives "abc"
    // and prefix 1. Later marks just vanish from the text.
    if (line.prefix < 0 && !(format & DT_HIDEPREFIX)) line.prefix = static_cast<int>(line.text.size());
  }
  return line;
}

// The line cut at `keep` bytes (a character boundary); the prefix survives when kept.
DrawnLine Cut(const DrawnLine& line, size_t keep, const std::string& tail, size_t tailFrom) {
  DrawnLine out;
  std::string head = line.text.substr(0, keep);
  while (!head.empty() && head.back() == ' ') head.pop_back();  // no gap before the ellipsis
  out.text = head + kEllipsis + tail;
  if (line.prefix >= 0 && static_cast<size_t>(line.prefix) < head.size()) out.prefix = line.prefix;
  // A prefix in the tail moves with it: in "C:/docs/file.txt" prefix 8 with tailFrom 7 and the
  // head "C:/do" becomes 5 + 3 + 1 = 9, still the "f". One in the dropped part stays -1.
  if (line.prefix >= 0 && static_cast<size_t>(line.prefix) >= tailFrom && !tail.empty())
    out.prefix = static_cast<int>(head.size() + std::strlen(kEllipsis) + (line.prefix - tailFrom));
  return out;
}

// Drops characters from the end until the line with its dots fits. Callers pass lines already too
// wide, so one character goes before the first measuring. If nothing fits, the bare "..." is
// returned, even when wider than width.
DrawnLine EndEllipsis(const Layout& layout, const DrawnLine& line, int width) {
  size_t keep = line.text.size();
  while (keep > 0) {
    keep = PreviousCharacter(line.text, keep);
    DrawnLine cut = Cut(line, keep, "", line.text.size());
    if (layout.Width(cut.text) <= width) return cut;
  }
  return Cut(line, 0, "", line.text.size());
}

// Shortens only what stands before the last separator: "C:/docs/file.txt" is tried as
// "C:/docs.../file.txt", then as "C:/doc.../file.txt". The tail is never cut, so ".../file.txt"
// comes back even if too wide.
DrawnLine PathEllipsis(const Layout& layout, const DrawnLine& line, int width) {
  const size_t separator = line.text.find_last_of("/\\");
  if (separator == std::string::npos) return EndEllipsis(layout, line, width);
  const std::string tail = line.text.substr(separator);
  size_t keep = separator;
  while (true) {
    DrawnLine cut = Cut(line, keep, tail, separator);
    if (layout.Width(cut.text) <= width || keep == 0) return cut;
    keep = PreviousCharacter(line.text, keep);
  }
}

// A word wider than the line, starting at `at` on the line from `lineStart`: the end
// of as many of its whole characters as fit, at least one.
size_t BreakWord(const Layout& layout, const std::string& s, size_t lineStart, size_t at, size_t wordEnd,
                 int width) {
  // Where its characters end, as far as any could fit (no glyph is narrower than a
  // quarter pixel but for marks).
  std::vector<size_t> ends;
  const size_t most = static_cast<size_t>(std::max(1, width)) * 4 + 16;
  for (size_t i = at; i < wordEnd && ends.size() < most;) {
    NextUtf8(s.data(), wordEnd, &i);
    ends.push_back(i);
  }
  // A binary search, which relies on widths not shrinking as characters are added. With five
  // characters of which three fit, mid 2 fits (lo becomes 3), mid 4 and then 3 do not, and ends[2]
  // is the answer.
  size_t lo = 0, hi = ends.size();  // ends[lo - 1] fits, ends[hi] does not
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (layout.Width(s.substr(lineStart, ends[mid] - lineStart)) <= width) lo = mid + 1;
    else hi = mid;
  }
  // With lo 0 not even the first character fits; it is taken all the same, so that Wrap gets
  // further with every line and ends.
  return ends[lo == 0 ? 0 : lo - 1];
}

// Greedy wrapping at spaces; spaces where a line breaks are dropped. A word wider
// than the line is broken between characters.
std::vector<DrawnLine> Wrap(const Layout& layout, const DrawnLine& para, int width) {
  std::vector<DrawnLine> lines;
  const std::string& s = para.text;
  size_t lineStart = 0;
  while (true) {
    size_t fitEnd = std::string::npos;  // end of the last word that fits
    size_t at = lineStart;
    while (at < s.size()) {
      size_t wordEnd = s.find(' ', at);
      if (wordEnd == std::string::npos) wordEnd = s.size();
      // An empty word turns up only where the line starts with spaces. It counts as a first fit of
      // no width, so a word after it that does not fit moves to the next line instead of being
      // broken here.
      if (wordEnd > at || fitEnd == std::string::npos) {
        const bool fits = layout.Width(s.substr(lineStart, wordEnd - lineStart)) <= width;
        if (!fits && fitEnd != std::string::npos) break;
        fitEnd = fits ? wordEnd : BreakWord(layout, s, lineStart, at, wordEnd, width);
        if (!fits) break;
      }
      at = wordEnd;
      while (at < s.size() && s[at] == ' ') ++at;
    }
    // Still npos only for an empty paragraph, which yields one blank line.
    if (fitEnd == std::string::npos) fitEnd = s.size();
    DrawnLine line;
    line.text = s.substr(lineStart, fitEnd - lineStart);
    while (!line.text.empty() && line.text.back() == ' ') line.text.pop_back();
    if (para.prefix >= 0 && static_cast<size_t>(para.prefix) >= lineStart &&
        static_cast<size_t>(para.prefix) < lineStart + line.text.size())
      line.prefix = para.prefix - static_cast<int>(lineStart);
    lines.push_back(std::move(line));
    size_t next = fitEnd;
    while (next < s.size() && s[next] == ' ') ++next;
    if (next >= s.size()) break;
    lineStart = next;
  }
  return lines;
}

std::vector<std::string> Paragraphs(const char* text, size_t length, bool single) {
  std::vector<std::string> out;
  if (length == 0) return out;
  if (single) {
    std::string s(text, length);
    std::replace(s.begin(), s.end(), '\r', ' ');
    std::replace(s.begin(), s.end(), '\n', ' ');
    out.push_back(std::move(s));
    return out;
  }
  size_t start = 0;
  // i runs up to length itself so that the text after the last break is pushed too. "a\r\nb" gives
  // "a" and "b"; a break at the very end adds an empty line.
  for (size_t i = 0; i <= length; ++i) {
    if (i == length || text[i] == '\n' || text[i] == '\r') {
      out.emplace_back(text + start, i - start);
      if (i < length && text[i] == '\r' && i + 1 < length && text[i + 1] == '\n') ++i;
      start = i + 1;
    }
  }
  return out;
}

int TabChars(UINT format, int tabLength) {
  if (tabLength > 0) return tabLength;
  if (format & DT_TABSTOP) return std::max(1, static_cast<int>((format >> 8) & 0xFF));
  return kDefaultTabChars;
}

}  // namespace

std::vector<DrawnLine> LayoutDrawText(FaceSize& face, int extra, const char* text, size_t length, UINT format,
                                      int width, int tabLength) {
  const Layout layout{face, extra, (format & DT_EXPANDTABS) != 0,
                      TabChars(format, tabLength) * std::max(1, face.Metrics().aveCharWidth)};
  const bool single = (format & DT_SINGLELINE) != 0;
  std::vector<DrawnLine> lines;
  for (const std::string& para : Paragraphs(text, length, single)) {
    DrawnLine read = ReadPrefixes(para, format);
    if ((format & DT_WORDBREAK) && !single) {
      for (DrawnLine& l : Wrap(layout, read, width)) lines.push_back(std::move(l));
    } else {
      lines.push_back(std::move(read));
    }
  }
  for (DrawnLine& line : lines) {
    line.width = layout.Width(line.text);
    // Comes after wrapping, so only lines still too wide are shortened. DT_CALCRECT leaves them
    // whole, so that the width reported is the one the full text needs.
    if (line.width > width && (format & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS)) && !(format & DT_CALCRECT)) {
      line = (format & DT_PATH_ELLIPSIS) ? PathEllipsis(layout, line, width) : EndEllipsis(layout, line, width);
      line.width = layout.Width(line.text);
    }
  }
  return lines;
}

}  // namespace gk::gdi

using namespace gk::gdi;

int DrawTextEx(HDC dc, LPSTR text, int count, LPRECT rect, UINT format, DRAWTEXTPARAMS* params) {
  if (rect == nullptr || (params && params->cbSize != sizeof(DRAWTEXTPARAMS))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  TextState state;
  if (!TakeTextState(dc, &state)) return 0;
  const size_t length = text == nullptr ? 0 : count < 0 ? std::strlen(text) : static_cast<size_t>(count);
  if (format & DT_TABSTOP) format &= ~0xFF00u;  // bits 8-15 hold the tab size, not flags
  const int leftMargin = params ? params->iLeftMargin : 0;
  const int rightMargin = params ? params->iRightMargin : 0;
  const RECT given{ClampTextCoordinate(rect->left), ClampTextCoordinate(rect->top), ClampTextCoordinate(rect->right),
                   ClampTextCoordinate(rect->bottom)};
  const RECT area{ClampTextCoordinate(int64_t{given.left} + leftMargin), given.top,
                  ClampTextCoordinate(int64_t{given.right} - rightMargin), given.bottom};
  const int width = std::max<LONG>(0, area.right - area.left);

  const std::vector<DrawnLine> lines =
      LayoutDrawText(*state.face, state.extra, text, length, format, width, params ? params->iTabLength : 0);
  if (params) params->uiLengthDrawn = static_cast<UINT>(length);
  const FaceMetrics& m = state.face->Metrics();
  const int lineHeight = m.height + ((format & DT_EXTERNALLEADING) ? m.externalLeading : 0);
  const int total = ClampTextCoordinate(int64_t{lineHeight} * static_cast<int64_t>(lines.size()));

  if (format & DT_CALCRECT) {
    int widest = 0;
    for (const DrawnLine& l : lines) widest = std::max(widest, l.width);
    rect->right = ClampTextCoordinate(int64_t{area.left} + widest + rightMargin);
    rect->bottom = ClampTextCoordinate(int64_t{given.top} + total);
    return total;
  }

  int top = area.top;
  const bool single = (format & DT_SINGLELINE) != 0;
  // DT_BOTTOM is tested second and wins over DT_VCENTER. In a rectangle from 10 to 40 with a
  // height of 16, centring gives top 17 and the answer 23, DT_BOTTOM gives 24 and 30.
  if (single && (format & DT_VCENTER)) top = area.top + (area.bottom - area.top - total) / 2;
  if (single && (format & DT_BOTTOM)) top = area.bottom - total;
  const POINT origin = state.canvas.origin;
  const RECT clip{ClampTextCoordinate(int64_t{area.left} + origin.x),
                  ClampTextCoordinate(int64_t{given.top} + origin.y),
                  ClampTextCoordinate(int64_t{area.right} + origin.x),
                  ClampTextCoordinate(int64_t{given.bottom} + origin.y)};
  const RECT* clipping = (format & DT_NOCLIP) ? nullptr : &clip;

  const Layout layout{*state.face, state.extra, (format & DT_EXPANDTABS) != 0,
                      TabChars(format, params ? params->iTabLength : 0) * std::max(1, m.aveCharWidth)};
  for (size_t i = 0; i < lines.size(); ++i) {
    const DrawnLine& line = lines[i];
    const TextRun run = layout.Run(line.text);
    int x = area.left;
    if (format & DT_CENTER) x = area.left + (width - run.width) / 2;
    else if (format & DT_RIGHT) x = area.right - run.width;
    const int y = ClampTextCoordinate(int64_t{top} + int64_t{lineHeight} * static_cast<int64_t>(i));
    if (!(format & DT_PREFIXONLY)) DrawTextLine(state, run, x, y, clipping);
    if (line.prefix >= 0) {
      // The underline runs to the x of the next glyph, or to the run's width after the last one.
      // If no glyph starts at the prefix byte, nothing is underlined.
      for (size_t g = 0; g < run.glyphs.size(); ++g) {
        if (run.glyphs[g].byteStart != static_cast<size_t>(line.prefix)) continue;
        const int x0 = x + run.glyphs[g].x;
        const int x1 = x + (g + 1 < run.glyphs.size() ? run.glyphs[g + 1].x : run.width);
        const int uy = y + m.ascent + m.underlinePosition;
        FillSolid(state.canvas, RECT{x0, uy, x1, uy + m.underlineThickness}, state.textColor, clipping);
        break;
      }
    }
  }

  if ((format & DT_MODIFYSTRING) && (format & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS)) && text && !lines.empty()) {
    const std::string& shown = lines.front().text;
    // An ellipsis can lengthen the text: "/c" may become ".../c", 5 bytes from 2, which is just
    // length + 3; the zero takes one more. DT_CALCRECT has returned before this, so measuring
    // leaves the text unchanged.
    const size_t n = WholeCharacterBytes(shown.data(), shown.size(), length + 3);
    std::memcpy(text, shown.data(), n);
    text[n] = 0;
  }
  if (single && (format & (DT_VCENTER | DT_BOTTOM))) return top - given.top + total;
  return total;
}

int DrawText(HDC dc, LPCSTR text, int count, LPRECT rect, UINT format) {
  // The text is only read: changing it is DrawTextEx's.
  return DrawTextEx(dc, const_cast<LPSTR>(text), count, rect, format & ~DT_MODIFYSTRING, nullptr);
}
