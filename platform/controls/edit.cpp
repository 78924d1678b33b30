/*
 * Implements the "Edit" control, single-line and multiline, on UTF-8 text held in one string with
 * a table of laid-out lines beside it. EditProc hands messages to EditMessage, which turns keys,
 * characters, the mouse, the clipboard and EM_ messages into work on the window's EditState.
 * Typing, pasting and deleting meet in Replace, which updates the text, then the line table, then
 * the selection, and lets Changed scroll, repaint and notify the parent. Positions are byte
 * offsets; the measuring functions turn them into pixels and back through the line table, so the
 * table must follow every change of the text first.
 */
#include "platform/controls/edit.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <mutex>
#include <cstring>
#include <string>
#include <vector>

#include "platform/controls/caretpainter.h"
#include "platform/user/scrollbar.h"
#include "platform/base/rect.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gdiobject.h"
#include "platform/gdi/dcstate.h"
#include "platform/gdi/clip.h"
#include "platform/gdi/edges.h"
#include "platform/gdi/font.h"
#include "platform/gdi/penbrush.h"
#include "platform/gdi/shapes.h"
#include "platform/gdi/syscolor.h"
#include "platform/gdi/text.h"
#include "platform/kernel/globalmem.h"
#include "platform/user/caret.h"
#include "platform/user/clipboard.h"
#include "platform/user/focus.h"
#include "platform/user/framelook.h"
#include "platform/user/input.h"
#include "platform/user/paint.h"
#include "platform/user/resimages.h"
#include "platform/user/timer.h"
#include "platform/user/window.h"
#include "platform/user/windowdc.h"
#include "platform/user/windowpos.h"
#include "platform/user/windowtree.h"

namespace gk::controls {
namespace {

constexpr size_t kDefaultLimit = 32767;
constexpr size_t kLargestLimit = 0x7FFFFFFE;
constexpr int kDefaultMargin = 2;
constexpr UINT_PTR kDragTimer = 1;
constexpr UINT kDragInterval = 100;
constexpr int kWheelLines = 3;

// One line as shown: `length` bytes of text from `start`, then `breakLength` bytes of
// the line break ("\r\n", "\n" or "\r"; 0 for a wrapped line and the last line).
struct Line {
  size_t start = 0;
  size_t length = 0;
  size_t breakLength = 0;
  size_t End() const { return start + length + breakLength; }
};

// The state of one window, made at WM_NCCREATE and deleted at WM_NCDESTROY. `lines` holds at least
// one entry even for an empty text, because lookups index it without a test. `anchor` stays put
// while a selection is extended and `caret` moves, so either can be the smaller one; when they are
// equal nothing is selected.
struct EditState {
  std::string text;
  std::vector<Line> lines{Line{}};
  size_t anchor = 0;
  size_t caret = 0;
  // Counted in bytes, and applied by Replace only: SetText can store a longer text, which then
  // accepts deletions but no additions.
  size_t limit = kDefaultLimit;
  bool modified = false;
  bool canUndo = false;
  // The whole text from before the last undo step, not a difference. Undo swaps it with `text`, so
  // a second undo brings the change back.
  std::string undoText;
  size_t undoAnchor = 0;
  size_t undoCaret = 0;
  bool typing = false;  // the last change was typed text ending at `typedEnd`
  size_t typedEnd = 0;
  HFONT font = nullptr;
  HDC measure = nullptr;  // a memory context with the font selected
  int lineHeight = 16;
  int averageWidth = 7;
  int leftMargin = kDefaultMargin;
  int rightMargin = kDefaultMargin;
  char passwordChar = '*';
  // Pixels the text is shifted to the left; PointOf subtracts it and PosInLine takes it into
  // account on the way back.
  int xOffset = 0;
  size_t firstLine = 0;
  bool focused = false;
  bool dragging = false;
  POINT dragPoint{};
  int desiredX = -1;  // the caret's x while moving up and down
  // What the vertical scroll bar was last told (lines, visible lines, first line).
  long long barLines = -1;
  long long barVisible = -1;
  long long barFirst = -1;
};

EditState* StateOf(HWND hwnd) { return reinterpret_cast<EditState*>(GetWindowLongPtr(hwnd, 0)); }
DWORD Style(HWND hwnd) { return static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)); }
bool Multi(HWND hwnd) { return (Style(hwnd) & ES_MULTILINE) != 0; }
// The password style counts for a single line only; a multiline control that has it shows and
// copies its text as usual.
bool Password(HWND hwnd) { return !Multi(hwnd) && (Style(hwnd) & ES_PASSWORD) != 0; }
bool ReadOnly(HWND hwnd) { return (Style(hwnd) & ES_READONLY) != 0; }
// Wrapping and sideways scrolling exclude each other: both hang on ES_AUTOHSCROLL, which turns
// wrapping off and scrolling on.
bool Wraps(HWND hwnd) { return Multi(hwnd) && (Style(hwnd) & ES_AUTOHSCROLL) == 0; }
bool ScrollsSideways(HWND hwnd) { return (Style(hwnd) & ES_AUTOHSCROLL) != 0; }

bool Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// ----- characters -----

size_t Snap(const std::string& t, size_t pos) {
  // Moves a position from outside back to a place where the caret may stand: not past the end, not
  // inside a UTF-8 sequence and not between the two bytes of "\r\n". In "a\r\nb", position 2
  // becomes 1.
  pos = std::min(pos, t.size());
  while (pos > 0 && pos < t.size() && Continuation(t[pos])) --pos;
  if (pos > 0 && pos < t.size() && t[pos - 1] == '\r' && t[pos] == '\n') --pos;
  return pos;
}

// Steps over one whole character, with "\r\n" counting as one: in "a\r\nb", position 1 leads to 3,
// and PrevChar leads from 3 back to 1. At the end of the text it stays there, so callers need no
// test of their own.
size_t NextChar(const std::string& t, size_t pos) {
  if (pos >= t.size()) return t.size();
  if (t[pos] == '\r' && pos + 1 < t.size() && t[pos + 1] == '\n') return pos + 2;
  ++pos;
  while (pos < t.size() && Continuation(t[pos])) ++pos;
  return pos;
}

size_t PrevChar(const std::string& t, size_t pos) {
  if (pos == 0) return 0;
  --pos;
  while (pos > 0 && Continuation(t[pos])) --pos;
  if (pos > 0 && t[pos] == '\n' && t[pos - 1] == '\r') --pos;
  return pos;
}

enum class Kind { kSpace, kWord, kOther, kBreak };
Kind KindOf(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  if (c == ' ' || c == '\t') return Kind::kSpace;
  if (c == '\r' || c == '\n') return Kind::kBreak;
  // Bytes from 0x80 up all count as word bytes. The word functions can therefore walk byte by byte
  // without ever stopping inside a multi-byte character.
  if (u >= 0x80 || std::isalnum(u) || c == '_') return Kind::kWord;
  return Kind::kOther;
}

// Skips the run of one kind at `pos` and the spaces after it. In "foo, bar", position 0 leads to
// 3, because the comma is another kind, and 3 leads to 5. A line break is a stop of its own and is
// stepped over alone.
size_t NextWord(const std::string& t, size_t pos) {
  if (pos >= t.size()) return t.size();
  const Kind k = KindOf(t[pos]);
  if (k == Kind::kBreak) return NextChar(t, pos);
  if (k != Kind::kSpace) {
    while (pos < t.size() && KindOf(t[pos]) == k) ++pos;
  }
  while (pos < t.size() && KindOf(t[pos]) == Kind::kSpace) ++pos;
  return pos;
}

// The mirror of NextWord: spaces before `pos` go first, then one run. When a line break is found
// behind the spaces, only that break is crossed: in "a\r\n  b", position 5 leads to 1.
size_t PrevWord(const std::string& t, size_t pos) {
  while (pos > 0 && KindOf(t[pos - 1]) == Kind::kSpace) --pos;
  if (pos == 0) return 0;
  const Kind k = KindOf(t[pos - 1]);
  if (k == Kind::kBreak) return PrevChar(t, pos);
  while (pos > 0 && KindOf(t[pos - 1]) == k) --pos;
  return pos;
}

void AppendUtf8(std::string* out, char32_t c) {
  // The code point is cut into groups of six bits from the low end, and the lead byte tells the
  // length. U+0416 gives 0xD0 (0xC0 with 0x10) and 0x96 (0x80 with 0x16).
  if (c < 0x80) {
    *out += static_cast<char>(c);
  } else if (c < 0x800) {
    *out += static_cast<char>(0xC0 | (c >> 6));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out += static_cast<char>(0xE0 | (c >> 12));
    *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | (c >> 18));
    *out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The case of Latin and Cyrillic letters, for ES_UPPERCASE and ES_LOWERCASE.
char32_t ChangeCase(char32_t c, bool upper) {
  // Most pairs lie 32 apart, but U+0450 to U+045F lie 80 above their capitals, so U+0451 becomes
  // U+0401. The signs U+00D7 and U+00F7 sit inside the letter ranges without being letters and are
  // left out, as is U+00FF, whose capital is not 32 below it.
  if (upper) {
    if (c >= 'a' && c <= 'z') return c - 32;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
    if (c >= 0x430 && c <= 0x44F) return c - 32;
    if (c >= 0x450 && c <= 0x45F) return c - 80;
  } else {
    if (c >= 'A' && c <= 'Z') return c + 32;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
    if (c >= 0x410 && c <= 0x42F) return c + 32;
    if (c >= 0x400 && c <= 0x40F) return c + 80;
  }
  return c;
}

std::string ConvertCase(const std::string& s, bool upper) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    // The lead byte gives the length of the sequence; one that would run past the end of the
    // string is taken as a single byte, so the loop below cannot read beyond it.
    size_t n = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    if (i + n > s.size()) n = 1;
    char32_t c = n == 1 ? b : (b & (0x7F >> n));
    for (size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    // The letters ChangeCase knows need at most two bytes, so sequences of three and four bytes
    // are copied unchanged.
    if (n <= 2 && (n == 1 || c >= 0x80)) {
      AppendUtf8(&out, ChangeCase(c, upper));
    } else {
      out.append(s, i, n);
    }
    i += n;
  }
  return out;
}

size_t CountChars(const char* s, size_t n) {
  size_t count = 0;
  // Each character has one byte that is not a continuation byte, so counting those counts
  // characters: a two-byte letter followed by a digit gives 2.
  for (size_t i = 0; i < n; ++i) count += Continuation(s[i]) ? 0 : 1;
  return count;
}

// ----- measuring and layout -----

RECT FormatRect(HWND hwnd, const EditState& s) {
  RECT r;
  GetClientRect(hwnd, &r);
  // The area for text: the client area without the margins, never of negative width. A single line
  // is centred vertically: with 20 pixels of height and a line of 16, the top moves down by 2. A
  // line taller than the client area starts at its top.
  r.left += s.leftMargin;
  r.right = std::max(r.left, r.right - s.rightMargin);
  if (!Multi(hwnd)) {
    const int free = (r.bottom - r.top) - s.lineHeight;
    r.top += std::max(0, free / 2);
  }
  return r;
}

int Width(HWND hwnd, const EditState& s, size_t start, size_t length) {
  if (length == 0) return 0;
  // A password is measured as shown, one password character for each character of the text, so the
  // widths match what Paint draws and reveal nothing of the real letters.
  if (Password(hwnd)) {
    SIZE one{};
    GetTextExtentPoint32(s.measure, &s.passwordChar, 1, &one);
    return static_cast<int>(CountChars(s.text.data() + start, length)) * one.cx;
  }
  SIZE size{};
  GetTextExtentPoint32(s.measure, s.text.data() + start, static_cast<int>(length), &size);
  return size.cx;
}

// Wraps [from, to) of the text into lines appended to `out`.
void LayOut(HWND hwnd, const EditState& s, size_t from, size_t to, std::vector<Line>* out) {
  const bool multi = Multi(hwnd), wrap = Wraps(hwnd);
  const RECT f = FormatRect(hwnd, s);
  const int width = std::max<int>(1, f.right - f.left);
  const size_t before = out->size();
  size_t pos = from;
  while (pos < to) {
    size_t end = pos;
    size_t brk = 0;
    // Only a multiline control splits at line breaks. In a single line the whole range becomes one
    // entry, with any break bytes counted as part of its length.
    if (multi) {
      while (end < to && s.text[end] != '\r' && s.text[end] != '\n') ++end;
      if (end < to) brk = (s.text[end] == '\r' && end + 1 < s.text.size() && s.text[end + 1] == '\n') ? 2 : 1;
    } else {
      end = to;
    }
    size_t lineStart = pos;
    while (wrap && end - lineStart > 0) {
      // Bounds the measuring for a very long paragraph. At a width of 100 at most 404 bytes are
      // measured: 101 characters of four bytes, which cannot fit when each is at least one pixel
      // wide.
      const size_t probe = std::min(end - lineStart, static_cast<size_t>(width) * 4 + 4);
      int fit = 0;
      SIZE size{};
      GetTextExtentExPoint(s.measure, s.text.data() + lineStart, static_cast<int>(probe), width, &fit, nullptr, &size);
      if (static_cast<size_t>(fit) >= end - lineStart) break;
      // The line is cut after the last space that fits. If "hello world" has room for 8 bytes, the
      // cut moves back to 6, giving "hello " and "world". A word with no space before it is cut
      // where the room ends, and when not even one character fits, one is taken anyway, or the
      // loop would never advance.
      size_t cut = lineStart + fit;
      size_t space = cut;
      while (space > lineStart && s.text[space - 1] != ' ') --space;
      if (space > lineStart) cut = space;
      if (cut == lineStart) cut = NextChar(s.text, lineStart);
      while (cut < end && s.text[cut] == ' ') ++cut;  // spaces hang at the end of the line
      if (cut >= end) break;
      out->push_back(Line{lineStart, cut - lineStart, 0});
      lineStart = cut;
    }
    out->push_back(Line{lineStart, end - lineStart, brk});
    pos = end + brk;
  }
  // A text that ends with a line break (or is empty) has an empty last line.
  if (to == s.text.size() && (out->size() == before || out->back().breakLength > 0)) out->push_back(Line{to, 0, 0});
}

// Finds the last line that starts at or before `pos` by binary search, which relies on the starts
// being in ascending order. A position where a wrapped line ends and the next begins belongs to
// the next one.
size_t LineOf(const EditState& s, size_t pos) {
  auto it = std::upper_bound(s.lines.begin(), s.lines.end(), pos,
                             [](size_t p, const Line& l) { return p < l.start; });
  return it == s.lines.begin() ? 0 : static_cast<size_t>(it - s.lines.begin()) - 1;
}

void RelayOutAll(HWND hwnd, EditState& s) {
  s.lines.clear();
  LayOut(hwnd, s, 0, s.text.size(), &s.lines);
  if (s.lines.empty()) s.lines.push_back(Line{});
}

// The text changed at `at`: `removed` bytes went, `inserted` came. Only the paragraphs
// around the change are laid out again; the lines after them move.
void RelayOutChange(HWND hwnd, EditState& s, size_t at, size_t removed, size_t inserted) {
  // The text is already the new one here while the line table is still the old one, so both ends
  // of the change are looked up in old offsets and only `newEnd` is turned into a new one.
  size_t first = LineOf(s, at);
  // Back to the start of the paragraph before, so a break that now joins ("\r" + "\n")
  // is seen.
  for (int paragraphs = 0; first > 0; --first) {
    if (s.lines[first - 1].breakLength > 0 && ++paragraphs == 2) break;
  }
  size_t last = LineOf(s, at + removed);
  while (last + 1 < s.lines.size() && s.lines[last].breakLength == 0) ++last;
  const size_t from = s.lines[first].start;
  const size_t oldEnd = s.lines[last].End();
  const size_t newEnd = oldEnd - removed + inserted;
  std::vector<Line> fresh;
  LayOut(hwnd, s, from, newEnd, &fresh);
  // Later lines keep their lengths and only move: when 3 bytes are replaced by 5, a line that
  // started at 40 starts at 42. The difference is signed because a deletion moves them back.
  const long long delta = static_cast<long long>(inserted) - static_cast<long long>(removed);
  for (size_t i = last + 1; i < s.lines.size(); ++i) s.lines[i].start = static_cast<size_t>(s.lines[i].start + delta);
  s.lines.erase(s.lines.begin() + static_cast<long>(first), s.lines.begin() + static_cast<long>(last) + 1);
  s.lines.insert(s.lines.begin() + static_cast<long>(first), fresh.begin(), fresh.end());
  if (s.lines.empty()) s.lines.push_back(Line{});
}

void TakeFontMetrics(HWND hwnd, EditState& s) {
  // The context is made once and kept for the life of the window. This must run again after each
  // change of the font, since every width is measured with the font selected here.
  if (s.measure == nullptr) s.measure = CreateCompatibleDC(nullptr);
  HFONT font = s.font != nullptr ? s.font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  SelectObject(s.measure, font);
  TEXTMETRIC tm{};
  GetTextMetrics(s.measure, &tm);
  // At least 1, because VisibleLines and PosAt divide by the line height.
  s.lineHeight = std::max<int>(1, tm.tmHeight);
  s.averageWidth = std::max<int>(1, tm.tmAveCharWidth);
  (void)hwnd;
}

// ----- positions on the screen -----

int VisibleLines(HWND hwnd, const EditState& s) {
  const RECT f = FormatRect(hwnd, s);
  // Counts whole lines only: 50 pixels with lines of 16 give 3. An area too low for one line still
  // answers 1, so that paging moves and ScrollToCaret has a line to keep in view.
  return std::max(1, (f.bottom - f.top) / s.lineHeight);
}

// Where line `i` starts, before scrolling sideways (alignment included).
int LineX(HWND hwnd, const EditState& s, size_t i) {
  const RECT f = FormatRect(hwnd, s);
  const DWORD align = Style(hwnd) & (ES_CENTER | ES_RIGHT);
  if (align == 0) return f.left;
  const int room = (f.right - f.left) - Width(hwnd, s, s.lines[i].start, s.lines[i].length);
  // A line wider than the area starts at the left whatever its alignment; otherwise its beginning
  // would lie out of reach left of the area.
  if (room <= 0) return f.left;
  return f.left + ((align & ES_RIGHT) ? room : room / 2);
}

POINT PointOf(HWND hwnd, const EditState& s, size_t pos) {
  const size_t i = LineOf(s, pos);
  const RECT f = FormatRect(hwnd, s);
  const Line& l = s.lines[i];
  // A position within the line break is placed at the end of the visible text, since the break has
  // no width.
  const size_t inLine = std::min(pos - l.start, l.length);
  POINT pt;
  pt.x = LineX(hwnd, s, i) - s.xOffset + Width(hwnd, s, l.start, inLine);
  // The difference is taken in signed numbers because a line above the view gets a negative y.
  pt.y = f.top + (static_cast<int>(i) - static_cast<int>(s.firstLine)) * s.lineHeight;
  return pt;
}

// The position nearest to `x` (client coordinates) in line `i`.
size_t PosInLine(HWND hwnd, const EditState& s, size_t i, int x) {
  const Line& l = s.lines[i];
  int rel = x - (LineX(hwnd, s, i) - s.xOffset);
  // Left of the text, and anywhere in an empty line, the answer is the start of the line.
  if (rel <= 0 || l.length == 0) return l.start;
  std::vector<int> ext(l.length);
  SIZE size{};
  if (Password(hwnd)) {
    SIZE one{};
    GetTextExtentPoint32(s.measure, &s.passwordChar, 1, &one);
    int n = 0;
    for (size_t k = 0; k < l.length; ++k) {
      if (!Continuation(s.text[l.start + k])) ++n;
      ext[k] = n * one.cx;
    }
    // every byte of a character gets the extent at its end
    for (size_t k = l.length; k-- > 1;) {
      if (Continuation(s.text[l.start + k])) ext[k - 1] = ext[k];
    }
  } else {
    // Without a pointer for the fitting count the width limit of 0 is ignored, and the extents of
    // all bytes are filled in by one call.
    GetTextExtentExPoint(s.measure, s.text.data() + l.start, static_cast<int>(l.length), 0, nullptr, ext.data(), &size);
  }
  int before = 0;
  size_t pos = l.start;
  while (pos < l.start + l.length) {
    const size_t next = std::min(NextChar(s.text, pos), l.start + l.length);
    const int after = ext[next - 1 - l.start];
    // The nearer edge of a character wins. For one that reaches from 10 to 17 the border is 14: x
    // 13 answers the position before it, x 14 goes on to the one after it.
    if (rel < (before + after + 1) / 2) return pos;
    before = after;
    pos = next;
  }
  return l.start + l.length;
}

size_t PosAt(HWND hwnd, const EditState& s, POINT pt) {
  const RECT f = FormatRect(hwnd, s);
  long long line = static_cast<long long>(s.firstLine);
  if (Multi(hwnd)) {
    const int dy = pt.y - f.top;
    // Rounds down for points above the area too: with lines of 16 pixels, y -1 is one line up and
    // y -17 two. Plain division would give 0 for -1, and dragging above the top would never
    // scroll.
    line += dy >= 0 ? dy / s.lineHeight : -((-dy + s.lineHeight - 1) / s.lineHeight);
  }
  line = std::clamp<long long>(line, 0, static_cast<long long>(s.lines.size()) - 1);
  return PosInLine(hwnd, s, static_cast<size_t>(line), pt.x);
}

void Notify(HWND hwnd, WORD code) {
  HWND parent = GetParent(hwnd);
  if (parent == nullptr) return;
  SendMessage(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(hwnd)), code),
              reinterpret_cast<LPARAM>(hwnd));
}

void PlaceCaret(HWND hwnd, EditState& s) {
  // The system caret belongs to the window with the focus, so without this test a control in the
  // background would move the caret of another one.
  if (!s.focused) return;
  const POINT pt = PointOf(hwnd, s, s.caret);
  SetCaretPos(pt.x, pt.y);
}

// Scrolls so that the caret can be seen; true when the view moved.
bool ScrollToCaret(HWND hwnd, EditState& s) {
  bool moved = false;
  const RECT f = FormatRect(hwnd, s);
  const int width = f.right - f.left;
  if (Multi(hwnd)) {
    const size_t line = LineOf(s, s.caret);
    const size_t visible = static_cast<size_t>(VisibleLines(hwnd, s));
    if (line < s.firstLine) {
      s.firstLine = line;
      moved = true;
    } else if (line >= s.firstLine + visible) {
      // Scrolls only as far as needed: the caret's line becomes the last one that is wholly
      // visible.
      s.firstLine = line - visible + 1;
      moved = true;
    }
  }
  if (ScrollsSideways(hwnd)) {
    const size_t i = LineOf(s, s.caret);
    const int x = LineX(hwnd, s, i) - f.left + Width(hwnd, s, s.lines[i].start, s.caret - s.lines[i].start);
    int offset = s.xOffset;
    // Jumps by a quarter of the width beyond the edge, so that the view does not move at every
    // character. With a width of 100 and no offset, a caret at 100 gives offset 26 and shows at
    // 74; with an offset of 60, a caret at 40 gives 15 and shows at 25.
    if (x < offset) offset = std::max(0, x - width / 4);
    if (x >= offset + width) offset = x - width + 1 + width / 4;
    if (offset != s.xOffset) {
      s.xOffset = offset;
      moved = true;
    }
  }
  return moved;
}

void Redraw(HWND hwnd) { InvalidateRect(hwnd, nullptr, FALSE); }

void SelectionChanged(HWND hwnd, EditState& s, bool scroll) {
  if (scroll) ScrollToCaret(hwnd, s);
  Redraw(hwnd);
  PlaceCaret(hwnd, s);
}

// ----- changing the text -----

void SaveUndo(EditState& s) {
  s.undoText = s.text;
  s.undoAnchor = s.anchor;
  s.undoCaret = s.caret;
  s.canUndo = true;
}

// The steps after a change of the text, in a fixed order: the parent hears EN_UPDATE before the
// new text is drawn and EN_CHANGE after it. UpdateWindow draws at once, since a mere invalidation
// would leave the old text on the screen during EN_CHANGE. The line table must be up to date
// before the call.
void Changed(HWND hwnd, EditState& s) {
  ScrollToCaret(hwnd, s);
  Notify(hwnd, EN_UPDATE);
  Redraw(hwnd);
  UpdateWindow(hwnd);
  PlaceCaret(hwnd, s);
  Notify(hwnd, EN_CHANGE);
}

size_t SelStart(const EditState& s) { return std::min(s.anchor, s.caret); }
size_t SelEnd(const EditState& s) { return std::max(s.anchor, s.caret); }

// Replaces [start, end) with `insert`, as the user (or EM_REPLACESEL) does it: the text
// limit holds and a single-line edit keeps one line. Answers whether anything changed.
bool Replace(HWND hwnd, EditState& s, size_t start, size_t end, std::string insert, bool undoable, bool typed) {
  const DWORD style = Style(hwnd);
  if (style & ES_UPPERCASE) insert = ConvertCase(insert, true);
  else if (style & ES_LOWERCASE) insert = ConvertCase(insert, false);
  if (!Multi(hwnd)) {
    // A single line keeps only what stands before the first line break of the inserted text, so
    // pasting several lines inserts the first.
    const size_t brk = insert.find_first_of("\r\n");
    if (brk != std::string::npos) insert.resize(brk);
  }
  bool hitLimit = false;
  // The replaced bytes are given back before the room is counted: with a limit of 10, a text of 9
  // and 2 bytes selected, 7 are kept and 3 may come in.
  const size_t kept = s.text.size() - (end - start);
  const size_t room = s.limit > kept ? s.limit - kept : 0;
  if (insert.size() > room) {
    // What exceeds the room is cut off, moving back further so that neither a UTF-8 sequence nor a
    // "\r\n" is split. The part that fits still goes in, and EN_MAXTEXT follows it.
    size_t cut = room;
    while (cut > 0 && Continuation(insert[cut])) --cut;
    if (cut > 0 && insert[cut - 1] == '\r' && insert[cut] == '\n') --cut;
    insert.resize(cut);
    hitLimit = true;
  }
  // A single line that cannot scroll sideways takes no more than it can show. The result is
  // measured on a trial copy first, and an insertion that would be too wide is refused whole.
  // Deletions skip the test, so a text that is already too wide can still be shortened.
  if (!Multi(hwnd) && !ScrollsSideways(hwnd) && !insert.empty()) {
    std::string trial = s.text;
    trial.replace(start, end - start, insert);
    EditState probe;
    probe.measure = s.measure;
    probe.text = std::move(trial);
    probe.passwordChar = s.passwordChar;
    const RECT f = FormatRect(hwnd, s);
    if (Width(hwnd, probe, 0, probe.text.size()) > f.right - f.left) {
      probe.measure = nullptr;
      Notify(hwnd, EN_MAXTEXT);
      return false;
    }
    probe.measure = nullptr;
  }
  if (insert.empty() && start == end) {
    if (hitLimit) Notify(hwnd, EN_MAXTEXT);
    return false;
  }
  // Characters typed one after another share one undo step: a new state is saved only when the
  // last change was not typing, a selection is replaced or the place is not where typing ended.
  // After typing "abc", one undo removes all three.
  if (undoable && !(typed && s.typing && start == end && start == s.typedEnd)) SaveUndo(s);
  s.text.replace(start, end - start, insert);
  RelayOutChange(hwnd, s, start, end - start, insert.size());
  // The selection collapses behind the inserted text. This follows the new layout because Changed
  // looks the caret up in the line table.
  s.anchor = s.caret = start + insert.size();
  s.typing = typed;
  s.typedEnd = s.caret;
  s.modified = true;
  s.desiredX = -1;
  Changed(hwnd, s);
  if (hitLimit) Notify(hwnd, EN_MAXTEXT);
  return true;
}

bool ReplaceSelection(HWND hwnd, EditState& s, const std::string& insert, bool undoable, bool typed) {
  return Replace(hwnd, s, SelStart(s), SelEnd(s), insert, undoable, typed);
}

// Replaces the whole text as a program does it: no limit, no cutting at line breaks, no undo and
// no notification. WM_CREATE uses it as it stands, while WM_SETTEXT calls Changed afterwards. A
// null pointer gives an empty text.
void SetText(HWND hwnd, EditState& s, const char* text) {
  std::string t = text != nullptr ? text : "";
  const DWORD style = Style(hwnd);
  if (style & ES_UPPERCASE) t = ConvertCase(t, true);
  else if (style & ES_LOWERCASE) t = ConvertCase(t, false);
  s.text = std::move(t);
  RelayOutAll(hwnd, s);
  s.anchor = s.caret = 0;
  s.xOffset = 0;
  s.firstLine = 0;
  s.modified = false;
  s.canUndo = false;
  s.typing = false;
  s.desiredX = -1;
}

bool Undo(HWND hwnd, EditState& s) {
  if (!s.canUndo) return false;
  // Text and selection change places with the saved ones, which makes the next undo a redo.
  std::swap(s.text, s.undoText);
  const size_t a = s.undoAnchor, c = s.undoCaret;
  s.undoAnchor = s.anchor;
  s.undoCaret = s.caret;
  RelayOutAll(hwnd, s);
  s.anchor = Snap(s.text, a);
  s.caret = Snap(s.text, c);
  s.typing = false;
  s.modified = true;
  Changed(hwnd, s);
  return true;
}

// ----- the clipboard -----

bool Copy(HWND hwnd, EditState& s) {
  // A password never reaches the clipboard. Cut goes through here as well and deletes nothing when
  // the answer is false, so it leaves a password alone too.
  if (Password(hwnd) || SelStart(s) == SelEnd(s)) return false;
  const std::string part = s.text.substr(SelStart(s), SelEnd(s) - SelStart(s));
  if (!OpenClipboard(hwnd)) return false;
  EmptyClipboard();
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, part.size() + 1);
  if (block != nullptr) {
    char* p = static_cast<char*>(GlobalLock(block));
    std::memcpy(p, part.c_str(), part.size() + 1);
    GlobalUnlock(block);
    // The block belongs to the clipboard from here on and must not be freed. It was allocated with
    // one byte more for the terminator that CF_TEXT needs.
    SetClipboardData(CF_TEXT, block);
  }
  CloseClipboard();
  return block != nullptr;
}

void Paste(HWND hwnd, EditState& s) {
  if (ReadOnly(hwnd) || !OpenClipboard(hwnd)) return;
  std::string text;
  if (HANDLE block = GetClipboardData(CF_TEXT)) {
    const char* p = static_cast<const char*>(GlobalLock(block));
    // The length is bounded by the size of the block, since another program may have left out the
    // terminator. The bytes are copied while the clipboard is open, because the handle is not to
    // be used after it is closed.
    if (p != nullptr) text.assign(p, strnlen(p, GlobalSize(block)));
    GlobalUnlock(block);
  }
  CloseClipboard();
  if (!text.empty()) ReplaceSelection(hwnd, s, text, true, false);
}

void Cut(HWND hwnd, EditState& s) {
  // The selection is removed only once Copy has succeeded, so a clipboard held by another program
  // costs no text.
  if (ReadOnly(hwnd) || !Copy(hwnd, s)) return;
  ReplaceSelection(hwnd, s, "", true, false);
}

void Clear(HWND hwnd, EditState& s) {
  if (ReadOnly(hwnd) || SelStart(s) == SelEnd(s)) return;
  ReplaceSelection(hwnd, s, "", true, false);
}

// ----- keys and the mouse -----

void MoveCaret(HWND hwnd, EditState& s, size_t pos, bool extend, bool keepX = false) {
  // The common end of the caret movements by key and click. Clearing `typing` makes the next typed
  // character start a new undo step, and `desiredX` is forgotten unless the move was vertical.
  s.caret = pos;
  if (!extend) s.anchor = pos;
  s.typing = false;
  if (!keepX) s.desiredX = -1;
  SelectionChanged(hwnd, s, true);
}

size_t LineEndOf(const EditState& s, size_t i) { return s.lines[i].start + s.lines[i].length; }

void KeyDown(HWND hwnd, EditState& s, UINT vk) {
  const bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
  const bool multi = Multi(hwnd);
  const std::string& t = s.text;
  const bool hasSel = s.anchor != s.caret;
  switch (vk) {
    case VK_LEFT:
      // Without Shift, an arrow first collapses the selection to the end it points at and does not
      // move any further.
      if (hasSel && !shift) return MoveCaret(hwnd, s, SelStart(s), false);
      return MoveCaret(hwnd, s, ctrl ? PrevWord(t, s.caret) : PrevChar(t, s.caret), shift);
    case VK_RIGHT:
      if (hasSel && !shift) return MoveCaret(hwnd, s, SelEnd(s), false);
      return MoveCaret(hwnd, s, ctrl ? NextWord(t, s.caret) : NextChar(t, s.caret), shift);
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT: {
      if (!multi) {
        if (vk == VK_UP) return MoveCaret(hwnd, s, PrevChar(t, s.caret), shift);
        if (vk == VK_DOWN) return MoveCaret(hwnd, s, NextChar(t, s.caret), shift);
        return;
      }
      const long long step = (vk == VK_UP || vk == VK_DOWN) ? 1 : VisibleLines(hwnd, s);
      const long long dir = (vk == VK_UP || vk == VK_PRIOR) ? -1 : 1;
      // The column is taken once, at the first vertical move, and kept through the following ones.
      // A caret that passes through a short line thus returns to its old column in the next long
      // one.
      if (s.desiredX < 0) s.desiredX = PointOf(hwnd, s, s.caret).x;
      const long long line = std::clamp<long long>(static_cast<long long>(LineOf(s, s.caret)) + dir * step, 0,
                                                   static_cast<long long>(s.lines.size()) - 1);
      if (step > 1) {
        const long long first = std::clamp<long long>(static_cast<long long>(s.firstLine) + dir * step, 0,
                                                      static_cast<long long>(s.lines.size()) - 1);
        s.firstLine = static_cast<size_t>(first);
      }
      return MoveCaret(hwnd, s, PosInLine(hwnd, s, static_cast<size_t>(line), s.desiredX), shift, true);
    }
    case VK_HOME:
      return MoveCaret(hwnd, s, (ctrl || !multi) ? 0 : s.lines[LineOf(s, s.caret)].start, shift);
    case VK_END:
      return MoveCaret(hwnd, s, (ctrl || !multi) ? t.size() : LineEndOf(s, LineOf(s, s.caret)), shift);
    case VK_DELETE:
      if (ReadOnly(hwnd)) return;
      if (shift && !ctrl) return Cut(hwnd, s);
      if (hasSel) return Clear(hwnd, s);
      if (s.caret < t.size()) {
        Replace(hwnd, s, s.caret, ctrl ? NextWord(t, s.caret) : NextChar(t, s.caret), "", true, false);
      }
      return;
    case VK_INSERT:
      if (ctrl && !shift) Copy(hwnd, s);
      else if (shift && !ctrl) Paste(hwnd, s);
      return;
    default: return;
  }
}

void Char(HWND hwnd, EditState& s, char32_t c) {
  // WM_CHAR delivers Ctrl with a letter as a code from 1 to 26, so these cases are Ctrl+A, C, V, X
  // and Z. They stand before the read-only test so that selecting all and copying work in a
  // read-only control; Paste and Cut make that test themselves.
  switch (c) {
    case 0x01: s.anchor = 0; s.caret = s.text.size(); s.typing = false; SelectionChanged(hwnd, s, true); return;
    case 0x03: Copy(hwnd, s); return;
    case 0x16: Paste(hwnd, s); return;
    case 0x18: Cut(hwnd, s); return;
    case 0x1A: Undo(hwnd, s); return;
    default: break;
  }
  if (ReadOnly(hwnd)) return;
  if (c == '\b' || c == 0x7F) {
    if (s.anchor != s.caret) return Clear(hwnd, s);
    if (s.caret == 0) return;
    // Ctrl+Backspace arrives as 0x7F and deletes back to the start of the word, plain Backspace
    // one character.
    const size_t from = c == 0x7F ? PrevWord(s.text, s.caret) : PrevChar(s.text, s.caret);
    Replace(hwnd, s, from, s.caret, "", true, false);
    return;
  }
  if (c == '\r' || c == '\n') {
    // Enter is stored as "\r\n" whichever code arrived. A single line drops it, and MoveCaret
    // plays no part, as Replace places the caret.
    if (Multi(hwnd)) ReplaceSelection(hwnd, s, "\r\n", true, true);
    return;
  }
  if (c == '\t' && !Multi(hwnd)) return;
  if (c < 0x20 && c != '\t') return;
  // The digit test covers typed characters; text that comes by Paste or EM_REPLACESEL does not
  // pass here.
  if ((Style(hwnd) & ES_NUMBER) && (c < '0' || c > '9')) {
    MessageBeep(0);
    return;
  }
  std::string one;
  AppendUtf8(&one, c);
  ReplaceSelection(hwnd, s, one, true, true);
}

void SelectWordAt(HWND hwnd, EditState& s, size_t pos) {
  const std::string& t = s.text;
  size_t from = pos, to = pos;
  const size_t lineStart = s.lines[LineOf(s, pos)].start;
  const size_t lineEnd = LineEndOf(s, LineOf(s, pos));
  if (pos < lineEnd || pos > lineStart) {
    // Behind the last character of a line, the character before the position decides. In an empty
    // line this block is skipped and the selection is empty.
    const size_t at = pos < lineEnd ? pos : PrevChar(t, pos);
    const Kind k = KindOf(t[at]);
    from = at;
    to = at;
    while (from > lineStart && KindOf(t[from - 1]) == k) --from;
    while (to < lineEnd && KindOf(t[to]) == k) ++to;
    // In "foo bar", a double click at position 1 selects 0 to 4, the word with its space. Neither
    // loop leaves the line.
    if (k == Kind::kWord) {
      while (to < lineEnd && KindOf(t[to]) == Kind::kSpace) ++to;  // the spaces after a word go with it
    }
  }
  s.anchor = from;
  s.caret = to;
  SelectionChanged(hwnd, s, true);
}

POINT ClampedDragPoint(HWND hwnd, const EditState& s, POINT pt) {
  // Limits a far-away mouse to just outside the area, so the speed of scrolling does not depend on
  // the distance. With an area of 48 pixels and lines of 16, the lowest point lies 63 below the
  // top, in the first line out of view, and each step scrolls by one line.
  const RECT f = FormatRect(hwnd, s);
  pt.x = std::clamp<int>(pt.x, f.left - s.averageWidth, f.right + s.averageWidth);
  pt.y = std::clamp<int>(pt.y, f.top - s.lineHeight, std::max(f.top, f.bottom) + s.lineHeight - 1);
  return pt;
}

void DragTo(HWND hwnd, EditState& s, POINT pt) {
  const size_t pos = PosAt(hwnd, s, ClampedDragPoint(hwnd, s, pt));
  // The timer repeats the same point, so an unchanged position must not cause repainting.
  if (pos == s.caret) return;
  s.caret = pos;
  SelectionChanged(hwnd, s, true);
}

bool Outside(HWND hwnd, const EditState& s, POINT pt) {
  const RECT f = FormatRect(hwnd, s);
  return pt.x < f.left || pt.x >= f.right || pt.y < f.top || pt.y >= std::max(f.top + s.lineHeight, f.bottom);
}

// ----- scrolling -----

void ScrollBy(HWND hwnd, EditState& s, long long lines, int pixels) {
  bool moved = false;
  if (lines != 0 && Multi(hwnd)) {
    // The last line may be scrolled up to the top of the area. Clamping here lets callers ask for
    // more than there is: SB_BOTTOM simply asks for as many lines as the text has.
    const long long last = static_cast<long long>(s.lines.size()) - 1;
    const size_t first = static_cast<size_t>(std::clamp<long long>(static_cast<long long>(s.firstLine) + lines, 0, last));
    if (first != s.firstLine) {
      s.firstLine = first;
      moved = true;
      Notify(hwnd, EN_VSCROLL);
    }
  }
  if (pixels != 0 && !Wraps(hwnd)) {
    const int offset = std::max(0, s.xOffset + pixels);
    if (offset != s.xOffset) {
      s.xOffset = offset;
      moved = true;
      Notify(hwnd, EN_HSCROLL);
    }
  }
  // The caret keeps its place in the text and may leave the view; only its position on the screen
  // is brought up to date.
  if (moved) {
    Redraw(hwnd);
    PlaceCaret(hwnd, s);
  }
}

long long ScrollRequestLines(HWND hwnd, const EditState& s, WORD request) {
  switch (request) {
    case SB_LINEUP: return -1;
    case SB_LINEDOWN: return 1;
    case SB_PAGEUP: return -VisibleLines(hwnd, s);
    case SB_PAGEDOWN: return VisibleLines(hwnd, s);
    case SB_TOP: return -static_cast<long long>(s.firstLine);
    case SB_BOTTOM: return static_cast<long long>(s.lines.size());
    default: return 0;
  }
}

// ----- drawing -----

// Sends WM_CTLCOLOREDIT, or WM_CTLCOLORSTATIC for a read-only or disabled control, and
// answers the background brush with the context's colours set.
HBRUSH Colours(HWND hwnd, HDC dc) {
  const bool enabled = IsWindowEnabled(hwnd) != FALSE;
  const UINT message = (ReadOnly(hwnd) || !enabled) ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT;
  HWND parent = GetParent(hwnd);
  HBRUSH brush = nullptr;
  if (parent != nullptr) {
    brush = reinterpret_cast<HBRUSH>(SendMessage(parent, message, reinterpret_cast<WPARAM>(dc),
                                                 reinterpret_cast<LPARAM>(hwnd)));
  }
  if (brush == nullptr) {
    // When the parent answers no brush, the default procedure supplies both the brush and the
    // colours. The brush is not the control's own, so callers must not delete it.
    brush = reinterpret_cast<HBRUSH>(DefWindowProc(hwnd, message, reinterpret_cast<WPARAM>(dc),
                                                   reinterpret_cast<LPARAM>(hwnd)));
  }
  // Set last, so that a disabled control is grey whatever text colour the parent chose.
  if (!enabled) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  return brush;
}

// The border in the look of the window system, over the frame the default drawing made
// (window coordinates): flat, a 1-pixel line in the accent colour while focused and grey
// otherwise, the rest of a client edge in the background; classic, the sunken client
// edge or the black line of WS_BORDER.
void DrawBorder(HDC dc, RECT box, bool clientEdge, bool focused, bool enabled, HBRUSH background) {
  if (gk::user::ClassicLook()) {
    if (clientEdge) {
      DrawEdge(dc, &box, EDGE_SUNKEN, BF_RECT);
    } else {
      FrameRect(dc, &box, GetSysColorBrush(COLOR_WINDOWFRAME));
    }
    return;
  }
  const COLORREF line = !enabled ? RGB(204, 204, 204) : focused ? gk::user::AccentColour() : RGB(160, 160, 160);
  HBRUSH brush = CreateSolidBrush(line);
  FrameRect(dc, &box, brush);
  // Only the brush made here is deleted; `background` belongs to whoever answered the colour
  // message.
  DeleteObject(brush);
  if (clientEdge) {
    InflateRect(&box, -1, -1);
    FrameRect(dc, &box, background);
  }
}

void PaintBorder(HWND hwnd, const EditState& s) {
  const DWORD exStyle = static_cast<DWORD>(GetWindowLong(hwnd, GWL_EXSTYLE));
  const bool clientEdge = (exStyle & WS_EX_CLIENTEDGE) != 0;
  if (!clientEdge && !(Style(hwnd) & WS_BORDER)) return;
  HDC dc = GetWindowDC(hwnd);
  if (dc == nullptr) return;
  RECT box;
  GetWindowRect(hwnd, &box);
  // The origin of a window context is the corner of the window, so the screen rectangle is moved
  // to 0, 0 before it is used for drawing.
  OffsetRect(&box, -box.left, -box.top);
  HBRUSH background = Colours(hwnd, dc);
  DrawBorder(dc, box, clientEdge, s.focused, IsWindowEnabled(hwnd) != FALSE, background);
  ReleaseDC(hwnd, dc);
}

void Paint(HWND hwnd, EditState& s) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  if (dc == nullptr) return;
  HBRUSH background = Colours(hwnd, dc);
  // Remembered because the loop below overwrites the context's text colour for selected runs.
  const COLORREF textColour = GetTextColor(dc);
  RECT client;
  GetClientRect(hwnd, &client);
  // The whole client area is filled here, since WM_ERASEBKGND claims to have erased but draws
  // nothing. It must come before the clipping, which would keep the margins from being filled.
  FillRect(dc, &client, background);
  HFONT font = s.font != nullptr ? s.font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  HGDIOBJ oldFont = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  const RECT f = FormatRect(hwnd, s);
  // Keeps text that is scrolled sideways out of the margins.
  IntersectClipRect(dc, f.left, client.top, f.right, client.bottom);
  const bool showSel = (s.focused || (Style(hwnd) & ES_NOHIDESEL)) && s.anchor != s.caret;
  const size_t selStart = SelStart(s), selEnd = SelEnd(s);
  const bool password = Password(hwnd);
  for (size_t i = s.firstLine; i < s.lines.size(); ++i) {
    const int y = f.top + static_cast<int>(i - s.firstLine) * s.lineHeight;
    if (y >= client.bottom) break;
    const Line& l = s.lines[i];
    const int x0 = LineX(hwnd, s, i) - s.xOffset;
    // Three runs: before, inside and after the selection.
    const size_t cuts[4] = {l.start, std::clamp(selStart, l.start, l.start + l.length),
                            std::clamp(selEnd, l.start, l.start + l.length), l.start + l.length};
    // For a line from 10 to 20 and a selection from 14 to 30 the cuts are 10, 14, 20 and 20: the
    // first run is plain, the second selected and the third empty. A selection that is not shown
    // still splits the line, but every run is drawn plain.
    for (int run = 0; run < 3; ++run) {
      const size_t a = cuts[run], b = cuts[run + 1];
      if (b <= a) continue;
      const int xa = x0 + Width(hwnd, s, l.start, a - l.start);
      const bool selected = showSel && run == 1;
      if (selected) {
        const int xb = x0 + Width(hwnd, s, l.start, b - l.start);
        RECT r{xa, y, xb, y + s.lineHeight};
        FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
        SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
      } else {
        SetTextColor(dc, textColour);
      }
      if (password) {
        const std::string shown(CountChars(s.text.data() + a, b - a), s.passwordChar);
        TextOut(dc, xa, y, shown.data(), static_cast<int>(shown.size()));
      } else {
        TextOut(dc, xa, y, s.text.data() + a, static_cast<int>(b - a));
      }
    }
  }
  // The font must leave the context before EndPaint takes the context back.
  SelectObject(dc, oldFont);
  EndPaint(hwnd, &ps);
}

void GotFocus(HWND hwnd, EditState& s) {
  // Set before PlaceCaret, which does nothing without the focus. The frame is redrawn together
  // with the client area because the colour of the border depends on the focus.
  s.focused = true;
  CreateCaret(hwnd, nullptr, 1, s.lineHeight);
  PlaceCaret(hwnd, s);
  ShowCaret(hwnd);
  RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME);
  Notify(hwnd, EN_SETFOCUS);
}

void LostFocus(HWND hwnd, EditState& s) {
  s.focused = false;
  DestroyCaret();
  RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME);
  Notify(hwnd, EN_KILLFOCUS);
}

LRESULT PackLow(size_t a, size_t b) {
  // Each half holds 16 bits, so larger values are reported as 65535 instead of wrapping around.
  // The step through DWORD keeps a high half of 0x8000 or more from turning the result negative.
  return static_cast<LRESULT>(static_cast<DWORD>(MAKELONG(static_cast<WORD>(std::min<size_t>(a, 0xFFFF)),
                                                          static_cast<WORD>(std::min<size_t>(b, 0xFFFF)))));
}

// A multiline control's own vertical bar follows its lines: the range is the lines, the
// page the visible lines, the position the first line; it stays (disabled) when all fit.
void SyncVerticalBar(HWND hwnd, EditState& s) {
  if (!Multi(hwnd) || (Style(hwnd) & WS_VSCROLL) == 0) return;
  const long long lines = static_cast<long long>(s.lines.size());
  const long long visible = VisibleLines(hwnd, s);
  const long long first = static_cast<long long>(s.firstLine);
  // This runs after nearly every message, so the bar is told only about real changes. The new
  // values are stored before SetScrollInfo, so a message it sends back to this window finds
  // nothing left to report.
  if (lines == s.barLines && visible == s.barVisible && first == s.barFirst) return;
  s.barLines = lines;
  s.barVisible = visible;
  s.barFirst = first;
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
  si.nMin = 0;
  // The range counts from 0 and includes its end: 100 lines with 10 visible give 0 to 99 and a
  // page of 10.
  si.nMax = static_cast<int>(std::min<long long>(lines - 1, INT_MAX));
  si.nPage = static_cast<UINT>(visible);
  si.nPos = static_cast<int>(std::min<long long>(first, INT_MAX));
  SetScrollInfo(hwnd, SB_VERT, &si, TRUE);
}

LRESULT EditMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

LRESULT CALLBACK EditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  const LRESULT result = EditMessage(hwnd, message, wParam, lParam);
  // Not while the window is being made or its frame measured.
  if (message != WM_NCDESTROY && message != WM_NCCREATE && message != WM_NCCALCSIZE) {
    // The state is fetched again after the message, because a handler may have notified the
    // parent, and WM_NCDESTROY clears the pointer.
    if (EditState* state = StateOf(hwnd)) SyncVerticalBar(hwnd, *state);
  }
  return result;
}

LRESULT EditMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  EditState* state = StateOf(hwnd);
  if (message == WM_NCCREATE) {
    // Made this early because the messages that follow during creation already need it, WM_CREATE
    // among them. What arrives before it, such as WM_GETMINMAXINFO, goes to the default procedure
    // through the null test below.
    state = new EditState;
    SetWindowLongPtr(hwnd, 0, reinterpret_cast<LONG_PTR>(state));
    TakeFontMetrics(hwnd, *state);
    return DefWindowProc(hwnd, message, wParam, lParam);
  }
  if (state == nullptr) return DefWindowProc(hwnd, message, wParam, lParam);
  EditState& s = *state;
  switch (message) {
    case WM_NCDESTROY:
      // The measuring context is the control's own and goes with the state; the font given by
      // WM_SETFONT stays with its owner. The pointer is cleared so that a later message finds no
      // state.
      if (s.measure != nullptr) DeleteDC(s.measure);
      delete state;
      SetWindowLongPtr(hwnd, 0, 0);
      return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_CREATE: {
      const auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
      SetText(hwnd, s, cs->lpszName);
      return 0;
    }
    case WM_SETTEXT:
      SetText(hwnd, s, reinterpret_cast<const char*>(lParam));
      Changed(hwnd, s);
      return TRUE;
    case WM_GETTEXT: {
      if (wParam == 0 || lParam == 0) return 0;
      char* out = reinterpret_cast<char*>(lParam);
      // wParam counts the terminator, so one byte less is available for text. The loop then drops
      // a character that would be cut in half: for a text of one two-byte letter and a buffer of
      // 2, the result is empty.
      size_t n = std::min<size_t>(s.text.size(), wParam - 1);
      while (n > 0 && n < s.text.size() && Continuation(s.text[n])) --n;
      std::memcpy(out, s.text.data(), n);
      out[n] = '\0';
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(s.text.size());
    case WM_SETFONT:
      s.font = reinterpret_cast<HFONT>(wParam);
      TakeFontMetrics(hwnd, s);
      RelayOutAll(hwnd, s);
      // The height of a caret is fixed when it is created, so a new font needs a new caret;
      // CreateCaret replaces the old one.
      if (s.focused) {
        CreateCaret(hwnd, nullptr, 1, s.lineHeight);
        ShowCaret(hwnd);
      }
      ScrollToCaret(hwnd, s);
      PlaceCaret(hwnd, s);
      if (LOWORD(lParam)) Redraw(hwnd);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s.font);
    case WM_GETDLGCODE: {
      LRESULT code = DLGC_HASSETSEL | DLGC_WANTCHARS | DLGC_WANTARROWS;
      if (Multi(hwnd)) {
        const auto* msg = reinterpret_cast<const MSG*>(lParam);
        // In a dialog, Tab and Esc are left to the dialog, and so is Enter unless the control has
        // ES_WANTRETURN. A multiline control claims the other keys for itself.
        const bool navigation =
            msg != nullptr && msg->message == WM_KEYDOWN &&
            (msg->wParam == VK_TAB || msg->wParam == VK_ESCAPE ||
             (msg->wParam == VK_RETURN && !(Style(hwnd) & ES_WANTRETURN)));
        if (!navigation) code |= DLGC_WANTALLKEYS;
      }
      return code;
    }
    case WM_SIZE:
      // Only wrapped lines depend on the width; otherwise the line table stays valid.
      if (Wraps(hwnd)) RelayOutAll(hwnd, s);
      ScrollToCaret(hwnd, s);
      PlaceCaret(hwnd, s);
      Redraw(hwnd);
      return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: Paint(hwnd, s); return 0;
    case WM_NCPAINT: {
      const LRESULT r = DefWindowProc(hwnd, message, wParam, lParam);
      PaintBorder(hwnd, s);
      return r;
    }
    case WM_ENABLE:
    case WM_STYLECHANGED:
      RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME);
      return 0;
    case WM_SETFOCUS: GotFocus(hwnd, s); return 0;
    case WM_KILLFOCUS: LostFocus(hwnd, s); return 0;
    case WM_KEYDOWN: KeyDown(hwnd, s, static_cast<UINT>(wParam)); return 0;
    case WM_CHAR: Char(hwnd, s, static_cast<char32_t>(wParam)); return 0;
    case WM_LBUTTONDOWN: {
      // The focus is taken first, so that the caret exists when MoveCaret places it. With Shift
      // held the anchor stays and the selection is extended to the click.
      if (!s.focused) SetFocus(hwnd);
      const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      const size_t pos = PosAt(hwnd, s, pt);
      MoveCaret(hwnd, s, pos, (wParam & MK_SHIFT) != 0);
      s.dragging = true;
      s.dragPoint = pt;
      SetCapture(hwnd);
      // A mouse held still outside the area sends no moves, so the timer repeats the last point
      // and keeps the text scrolling.
      SetTimer(hwnd, kDragTimer, kDragInterval, nullptr);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (s.dragging) {
        s.dragPoint = POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        DragTo(hwnd, s, s.dragPoint);
      }
      return 0;
    case WM_TIMER:
      if (wParam == kDragTimer) {
        if (s.dragging && Outside(hwnd, s, s.dragPoint)) DragTo(hwnd, s, s.dragPoint);
        return 0;
      }
      break;
    case WM_LBUTTONUP:
      if (s.dragging) {
        // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED: that case then finds no
        // drag to end. It does the same work when the capture is lost in another way.
        s.dragging = false;
        KillTimer(hwnd, kDragTimer);
        ReleaseCapture();
      }
      return 0;
    case WM_CAPTURECHANGED:
      if (s.dragging) {
        s.dragging = false;
        KillTimer(hwnd, kDragTimer);
      }
      return 0;
    case WM_LBUTTONDBLCLK:
      if (!s.focused) SetFocus(hwnd);
      SelectWordAt(hwnd, s, PosAt(hwnd, s, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}));
      return 0;
    case WM_MOUSEWHEEL:
      // A single line passes the wheel to the default procedure, which hands it on to the parent.
      if (!Multi(hwnd)) break;
      // One notch away from the user is 120 and gives -3, three lines up.
      ScrollBy(hwnd, s, -GET_WHEEL_DELTA_WPARAM(wParam) * kWheelLines / WHEEL_DELTA, 0);
      return 0;
    case WM_VSCROLL: {
      long long lines = ScrollRequestLines(hwnd, s, LOWORD(wParam));
      // The message carries only 16 bits of the thumb's position, so the full value is asked for
      // and turned into a distance from the present first line.
      if (LOWORD(wParam) == SB_THUMBTRACK || LOWORD(wParam) == SB_THUMBPOSITION) {
        SCROLLINFO si{};
        si.cbSize = sizeof si;
        si.fMask = SIF_TRACKPOS;
        GetScrollInfo(hwnd, SB_VERT, &si);
        lines = static_cast<long long>(si.nTrackPos) - static_cast<long long>(s.firstLine);
      }
      ScrollBy(hwnd, s, lines, 0);
      return 0;
    }
    case WM_HSCROLL: {
      const RECT f = FormatRect(hwnd, s);
      const int page = f.right - f.left;
      int dx = 0;
      switch (LOWORD(wParam)) {
        case SB_LINELEFT: dx = -s.averageWidth; break;
        case SB_LINERIGHT: dx = s.averageWidth; break;
        case SB_PAGELEFT: dx = -page; break;
        case SB_PAGERIGHT: dx = page; break;
        case SB_TOP: dx = -s.xOffset; break;
        default: break;
      }
      ScrollBy(hwnd, s, 0, dx);
      return 0;
    }
    case WM_CUT: Cut(hwnd, s); return 0;
    case WM_COPY: Copy(hwnd, s); return 0;
    case WM_PASTE: Paste(hwnd, s); return 0;
    case WM_CLEAR: Clear(hwnd, s); return 0;
    case WM_UNDO:
    case EM_UNDO: return Undo(hwnd, s) ? TRUE : FALSE;
    case EM_CANUNDO: return s.canUndo ? TRUE : FALSE;
    case EM_EMPTYUNDOBUFFER:
      s.canUndo = false;
      s.undoText.clear();
      s.typing = false;
      return 0;
    case EM_GETMODIFY: return s.modified ? TRUE : FALSE;
    case EM_SETMODIFY: s.modified = wParam != 0; return 0;
    case EM_GETSEL:
      if (wParam != 0) *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(SelStart(s));
      if (lParam != 0) *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(SelEnd(s));
      return PackLow(SelStart(s), SelEnd(s));
    case EM_SETSEL: {
      // Read as signed 32-bit numbers so that -1 is recognised in a wider parameter. A start of -1
      // removes the selection and leaves the caret where it is; a negative end means the end of
      // the text, so 0 and -1 select everything.
      const long long a = static_cast<long long>(static_cast<LONG>(wParam));
      const long long c = static_cast<long long>(static_cast<LONG>(lParam));
      if (a == -1) {
        s.anchor = s.caret;
      } else {
        s.anchor = Snap(s.text, a < 0 ? s.text.size() : static_cast<size_t>(a));
        s.caret = Snap(s.text, c < 0 ? s.text.size() : static_cast<size_t>(c));
      }
      s.typing = false;
      s.desiredX = -1;
      // Setting the selection does not scroll; a program that wants the caret in view sends
      // EM_SCROLLCARET afterwards.
      SelectionChanged(hwnd, s, false);
      return 0;
    }
    case EM_REPLACESEL:
      ReplaceSelection(hwnd, s, lParam != 0 ? reinterpret_cast<const char*>(lParam) : "", wParam != 0, false);
      return 0;
    case EM_SCROLLCARET:
      if (ScrollToCaret(hwnd, s)) Redraw(hwnd);
      PlaceCaret(hwnd, s);
      return TRUE;
    case EM_SETREADONLY: {
      DWORD style = Style(hwnd);
      style = wParam ? (style | ES_READONLY) : (style & ~ES_READONLY);
      SetWindowLong(hwnd, GWL_STYLE, static_cast<LONG>(style));
      RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME);
      return TRUE;
    }
    case EM_LIMITTEXT: s.limit = wParam == 0 ? kLargestLimit : static_cast<size_t>(wParam); return 0;
    case EM_GETLIMITTEXT: return static_cast<LRESULT>(s.limit);
    case EM_GETLINECOUNT: return static_cast<LRESULT>(s.lines.size());
    case EM_LINEINDEX: {
      const long long line = static_cast<LONG>(wParam);
      const size_t i = line < 0 ? LineOf(s, s.caret) : static_cast<size_t>(line);
      return i < s.lines.size() ? static_cast<LRESULT>(s.lines[i].start) : -1;
    }
    case EM_LINELENGTH: {
      const long long pos = static_cast<LONG>(wParam);
      if (!Multi(hwnd)) return static_cast<LRESULT>(s.text.size());
      const size_t p = pos < 0 ? s.caret : std::min<size_t>(static_cast<size_t>(pos), s.text.size());
      return static_cast<LRESULT>(s.lines[LineOf(s, p)].length);
    }
    case EM_LINEFROMCHAR: {
      const long long pos = static_cast<LONG>(wParam);
      const size_t p = pos < 0 ? SelStart(s) : std::min<size_t>(static_cast<size_t>(pos), s.text.size());
      return static_cast<LRESULT>(LineOf(s, p));
    }
    case EM_GETLINE: {
      if (lParam == 0) return 0;
      char* out = reinterpret_cast<char*>(lParam);
      WORD size;
      // The first two bytes of the caller's buffer hold its size and must be read before the text
      // overwrites them. The copy avoids an unaligned read. No terminator is written, so the
      // caller has to use the answered length.
      std::memcpy(&size, out, sizeof size);
      const size_t i = Multi(hwnd) ? static_cast<size_t>(wParam) : 0;
      if (i >= s.lines.size()) return 0;
      size_t n = std::min<size_t>(size, s.lines[i].length);
      while (n > 0 && n < s.lines[i].length && Continuation(s.text[s.lines[i].start + n])) --n;
      std::memcpy(out, s.text.data() + s.lines[i].start, n);
      return static_cast<LRESULT>(n);
    }
    case EM_POSFROMCHAR: {
      // The position right behind the last character is valid and answers where the caret would
      // stand there.
      if (wParam > s.text.size()) return -1;
      const POINT pt = PointOf(hwnd, s, Snap(s.text, wParam));
      return static_cast<LRESULT>(static_cast<DWORD>(MAKELONG(static_cast<WORD>(pt.x), static_cast<WORD>(pt.y))));
    }
    case EM_CHARFROMPOS: {
      const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      const size_t pos = PosAt(hwnd, s, pt);
      return PackLow(pos, LineOf(s, pos));
    }
    case EM_GETFIRSTVISIBLELINE:
      if (Multi(hwnd)) return static_cast<LRESULT>(s.firstLine);
      // For a single line the answer is a position in the text, not a line: the first character
      // visible at the left edge.
      return static_cast<LRESULT>(PosInLine(hwnd, s, 0, FormatRect(hwnd, s).left));
    case EM_LINESCROLL:
      if (!Multi(hwnd)) return FALSE;
      ScrollBy(hwnd, s, static_cast<LONG>(lParam), static_cast<int>(static_cast<LONG>(wParam)) * s.averageWidth);
      return TRUE;
    case EM_SCROLL: {
      if (!Multi(hwnd)) return FALSE;
      const size_t before = s.firstLine;
      ScrollBy(hwnd, s, ScrollRequestLines(hwnd, s, LOWORD(wParam)), 0);
      // Answers the lines really moved, which near the ends of the text are fewer than were asked
      // for.
      const long long moved = static_cast<long long>(s.firstLine) - static_cast<long long>(before);
      return MAKELONG(static_cast<WORD>(static_cast<short>(moved)), TRUE);
    }
    case EM_SETMARGINS: {
      if (wParam & EC_LEFTMARGIN) s.leftMargin = LOWORD(lParam) == EC_USEFONTINFO ? kDefaultMargin : LOWORD(lParam);
      if (wParam & EC_RIGHTMARGIN) s.rightMargin = HIWORD(lParam) == EC_USEFONTINFO ? kDefaultMargin : HIWORD(lParam);
      // Margins change the width available for wrapping, so the lines are laid out again before
      // the caret is looked up.
      RelayOutAll(hwnd, s);
      ScrollToCaret(hwnd, s);
      PlaceCaret(hwnd, s);
      Redraw(hwnd);
      return 0;
    }
    case EM_GETMARGINS:
      return static_cast<LRESULT>(static_cast<DWORD>(
          MAKELONG(static_cast<WORD>(s.leftMargin), static_cast<WORD>(s.rightMargin))));
    case EM_SETPASSWORDCHAR: {
      DWORD style = Style(hwnd);
      if (wParam == 0) {
        style &= ~ES_PASSWORD;
      } else {
        style |= ES_PASSWORD;
        s.passwordChar = static_cast<char>(wParam & 0x7F);
      }
      SetWindowLong(hwnd, GWL_STYLE, static_cast<LONG>(style));
      RelayOutAll(hwnd, s);
      ScrollToCaret(hwnd, s);
      PlaceCaret(hwnd, s);
      Redraw(hwnd);
      return 0;
    }
    case EM_GETPASSWORDCHAR: return (Style(hwnd) & ES_PASSWORD) ? static_cast<unsigned char>(s.passwordChar) : 0;
    case EM_GETRECT:
      if (lParam != 0) *reinterpret_cast<RECT*>(lParam) = FormatRect(hwnd, s);
      return 0;
    default: break;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

}  // namespace

void RegisterEditClass() {
  InstallCaretPainter();
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  WNDCLASSA existing{};
  if (GetClassInfo(nullptr, "Edit", &existing)) return;
  WNDCLASSA wc{};
  // CS_DBLCLKS is needed for WM_LBUTTONDBLCLK; without it a double click would arrive as two
  // presses and select no word. The extra bytes hold the pointer to the EditState at offset 0.
  wc.style = CS_DBLCLKS | CS_GLOBALCLASS;
  wc.lpfnWndProc = EditProc;
  wc.cbWndExtra = sizeof(EditState*);
  wc.hCursor = LoadCursor(nullptr, IDC_IBEAM);
  wc.lpszClassName = "Edit";
  RegisterClass(&wc);
}

}  // namespace gk::controls
