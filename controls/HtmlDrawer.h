// CHtmlDrawer: draws short rich texts in the program's HTML subset (hover help,
// thumbnail tooltips, the painted texts of dialogs) straight into a device context.
//
// This header holds the vocabulary: cutting a text into runs and tags (HtmlTag.h),
// the tag table (HtmlTagTable.h), the current style and the stack of saved styles
// (HtmlStyle.h), the style sheet, the value parsers for lengths, keywords and colours,
// and the font, colours and background mode selected into the device context after
// every push and pop. Placing runs into lines and tables, painting and links build
// on it.
//
// The layout (HtmlDrawerLayout.cpp, HtmlDrawerPictures.cpp, HtmlDrawerTables.cpp,
// HtmlDrawerLinks.cpp) runs in two passes over the same text: MeasureHtml records
// every line (width, height, descent, alignment) and every table's grid and returns
// the size; DrawHtml replays those records at the final position and records the
// rectangles of links (hot areas) for the mouse.
// Callers measure a text before they draw it, and may draw one measurement many
// times. A drawing pass without a measurement draws what it has records for and
// never reads beyond them.
//
// Differences from plain HTML worth knowing: there is no line wrapping; names of tags,
// attributes, properties, keywords and colours compare without regard to case, while
// values keep theirs; only the entities &lt; &gt; &amp; &quot; exist, and "<<" is a
// literal "<".
//
// A drawer belongs to one window and is used on its thread only.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "controls/HtmlColorNames.h"
#include "controls/HtmlDrawManager.h"
#include "controls/HtmlImageAttributes.h"
#include "controls/HtmlStyle.h"
#include "controls/HtmlTag.h"
#include "controls/HtmlTagTable.h"
#include "platform/afx/cstring.h"
#include "platform/base/wintypes.h"
#include "platform/gdi/font.h"

// Font sizes from 1 to 7 (font tag "size", "font-size") stand for these pixel heights.
inline constexpr int kHtmlFontSizeSteps[7] = {8, 10, 12, 14, 18, 24, 36};
// Fonts are made at most this many pixels high, whatever the markup asks.
constexpr int kHtmlMaxFontPixels = 1000;

// One line of a layout, in layout order across all text and table cells.
struct HtmlLineInfo {
  int width = 0;    // pixels of runs and pictures (the fixed part)
  int height = 0;   // ascent + descent once the line is closed
  int descent = 0;  // the largest part below the baseline
  int percent = 0;  // sum of the percentages of rules on the line
  int align = 0;    // 0 left, 1 center, 2 right
};

// One slot of a table's grid. A slot covered by another cell's colspan or rowspan
// holds -1 in both spans.
struct HtmlTableCell {
  int colspan = 1;
  int rowspan = 1;
  int contentWidth = 0;
  int contentHeight = 0;
  int fullWidth = 0;   // content, margins, paddings and border
  int fullHeight = 0;
  bool Covered() const { return colspan < 0; }
};

// A table's grid, column widths and row heights, as measured.
struct HtmlTableInfo {
  int rows = 0;
  int columns = 0;
  std::vector<HtmlTableCell> cells;  // rows x columns, row by row
  std::vector<int> columnWidths;
  std::vector<int> rowHeights;
  HtmlTableCell* At(int row, int column) {
    return row >= 0 && row < rows && column >= 0 && column < columns
               ? &cells[static_cast<size_t>(row) * columns + column]
               : nullptr;
  }
};

// A rectangle of a drawn link: a run, string or picture inside an a element.
struct HtmlHotArea {
  RECT rect{};
  int linkType = 0;    // kHtmlLinkHref or kHtmlLinkMessage
  int linkNumber = 0;  // the a element's number in the layout, from 0
  CString target;
};

// Where a notice goes: SendMessage(window, message, number or text, parameter).
struct HtmlNotifyTarget {
  HWND window = nullptr;
  UINT message = 0;
  LPARAM parameter = 0;
};

class CHtmlDrawer {
 public:
  CHtmlDrawer();
  virtual ~CHtmlDrawer();
  CHtmlDrawer(const CHtmlDrawer&) = delete;
  CHtmlDrawer& operator=(const CHtmlDrawer&) = delete;

  // --- layout and painting ----------------------------------------------------------
  // Lays `text` out without drawing: the widest line plus 2 and the total height plus 2.
  // Keeps the line records that DrawHtml replays.
  SIZE MeasureHtml(HDC dc, LPCSTR text);
  // Draws the last measured `text` into the rectangle (its right and bottom edges
  // taken in by 1); answers the widest line plus 1 and the height plus 1.
  SIZE DrawHtml(HDC dc, LPCSTR text, int left, int top, int right, int bottom);
  // The common core of both: the widest line plus 1 and the total height plus 1.
  SIZE Layout(HDC dc, std::string_view text, const RECT& rect, bool measuring);
  const std::vector<HtmlLineInfo>& GetLines() const { return m_lines; }
  // The tables of the last measurement, in the order their start tags come (nested
  // ones included).
  const std::vector<HtmlTableInfo>& GetTables() const { return m_tables; }
  // The width a table takes: without a width attribute `available`; pixels as given;
  // a percentage p of the available width when drawing (at most all of it), and the
  // content widened to p % of the whole when measuring. Never below `content`.
  int GetTableWidth(const HtmlTag& tableTag, int available, int content, bool measuring);
  // Tiles the bitmap named by "idres:<id>;" or "file:<name>;" over the rectangle.
  void DrawBackgroundImage(HDC dc, int left, int top, int width, int height, const CString& text);

  // --- links ------------------------------------------------------------------------------
  // On WM_SETCURSOR with the cursor in client coordinates: tracks the hovered link
  // (the hover notice goes out on every change) and sets the link cursor over a link
  // with a target; true when it set the cursor.
  bool OnLinkCursor(POINT point);
  // On a left button press: activates the link under the point.
  void OnLinkClick(POINT point);
  // The first hot area that contains the point, or -1.
  int HitTestHotArea(POINT point) const;
  // Nothing for an empty target; an href opens with OpenLink, a message link notifies.
  void ActivateHotArea(int index);
  // "mailto:" targets (any case) open with the shell's "open"; anything else in the
  // default browser, the target its one argument.
  void OpenLink(const CString& target);
  void NotifyHover(int number);
  void NotifyMessageLink(const CString& target);
  // Where the hover and message-link notices go (nowhere when not registered).
  void SetHoverNotify(HWND window, UINT message, LPARAM parameter) { m_hoverNotify = {window, message, parameter}; }
  void SetMessageLinkNotify(HWND window, UINT message, LPARAM parameter) {
    m_messageLinkNotify = {window, message, parameter};
  }
  const std::vector<HtmlHotArea>& GetHotAreas() const { return m_hotAreas; }
  // Replaces the link cursor (the drawer owns it and destroys the one before); null
  // loads the default, a copy of the system hand cursor.
  void SetLinkCursor(HCURSOR cursor);
  HCURSOR GetLinkCursor() const { return m_linkCursor; }

  // --- style sheet ---------------------------------------------------------------
  // The default sheet (body, p, h1..h6, pre, code, a:link, a:hover, sub, sup, big,
  // small, .cpp-comment), handed to SetCssStyles.
  void SetDefaultCssStyles();
  // Replaces the whole sheet with the rules of `text`; null or empty installs the
  // default sheet. Rules are "selector {declarations}"; a selector is one word.
  void SetCssStyles(LPCSTR text);
  // One rule under the lower-cased selector (replacing an earlier one).
  void SetCssStyle(LPCSTR selector, LPCSTR declarations);
  // The declarations of the selector (any case); false when there is no such rule.
  bool GetCssStyle(LPCSTR selector, CString* declarations) const;
  const CString& GetCssText() const { return m_cssText; }
  // Applies the rule of `selector` to `style`; an unknown selector changes nothing.
  void ApplyNamedStyle(LPCSTR selector, HtmlStyle& style);
  // Applies "property: value; ..." to `style`; unknown properties are ignored.
  void ApplyCssDeclarations(std::string_view declarations, HtmlStyle& style);

  // --- the current style and its stack ------------------------------------------
  // The current style back to the defaults of HtmlStyle.
  void SetDefaultStyle();
  const HtmlStyle& GetCurrentStyle() const { return m_style; }
  HtmlStyle& CurrentStyle() { return m_style; }
  int GetStyleDepth() const { return static_cast<int>(m_styleStack.size()); }
  // Saves a copy of the current style under `name`.
  void PushStyle(const char* name);
  // Puts the innermost saved style back when it carries `name`; false (nothing
  // changed) otherwise.
  bool PopStyle(const char* name);
  void ClearStyleStack() { m_styleStack.clear(); }

  // --- markup ----------------------------------------------------------------------
  // Whether tab, line feed and carriage return act as tags (on for a new drawer) or
  // are dropped.
  void SetControlCharsAsTags(bool on) { m_controlCharsAsTags = on; }
  bool GetControlCharsAsTags() const { return m_controlCharsAsTags; }
  // The run from *position up to the next tag, and that tag; false at the end.
  bool GetNextToken(std::string_view text, size_t* position, HtmlToken* token) const;
  // Does what a tag does to the current style: formatting tags save or restore it
  // (reselecting the font and colours), a counts the link and takes its target.
  // Answers the tag's table entry (also for the tags the layout handles itself: br, t,
  // hr, string, pictures), or null for an unknown tag.
  const HtmlTagInfo* ApplyTag(const HtmlTag& tag);
  // br=n, t=n: n (1 without a value; 0 and negative counts are the layout's to bound).
  int GetTagRepeat(const HtmlTag& tag);
  // hr: a copy of the current style with border width 1 and the rule "hr", then
  // width (default 100 %), size (from that width) and color (from its text colour).
  HtmlRuleAttributes ParseRuleAttributes(const HtmlTag& tag);
  // string: the text of the string resource idres (or iddll) of the program; false
  // for id 0 or a missing string.
  bool GetStringTagText(const HtmlTag& tag, CString* text);
  // The attributes of a picture tag over `attributes` (start from
  // HtmlImageAttributes::Defaults).
  void ParseImageAttributes(const HtmlTag& tag, HtmlImageAttributes* attributes);
  // The attributes of a table, tr or td tag applied in their order to `style`;
  // colspan and rowspan (1 when not given) as written: the grid bounds them.
  void ParseTableAttributes(const HtmlTag& tag, HtmlStyle& style, int* colspan, int* rowspan);

  // --- value parsers: the value text and the current value give the new value -------
  int ParseLength(std::string_view value, int current, bool isFontSize = false);
  COLORREF ParseColorValue(std::string_view value, COLORREF current) const;
  static int ParseFontWeight(std::string_view value, int current);
  static int ParseFontStyle(std::string_view value, int current);
  static int ParseTextAlign(std::string_view value, int current);
  static int ParseVerticalAlign(std::string_view value, int current);
  static int ParseTextTransform(std::string_view value, int current);
  static void ParseTextDecoration(std::string_view value, HtmlStyle& style);
  int ParseBorderWidth(std::string_view value, int current);
  static int ParseBorderStyle(std::string_view value, int current);
  int ParseBackgroundEffect(std::string_view value, int current);
  static void ParseFontStyleLetters(std::string_view value, HtmlStyle& style);
  int ParseImageStyle(std::string_view value) const;

  // --- colour names ------------------------------------------------------------------
  void SetColorName(LPCSTR name, COLORREF color);
  COLORREF GetColorByName(std::string_view name, COLORREF fallback) const;

  // --- drawing context -----------------------------------------------------------------
  // Starts a pass over `dc`: empty stack, the default style with the rule "body", its
  // font selected with its colours and background mode (what the context had is kept).
  void BeginStylePass(HDC dc);
  // Gives the context back what it had and deletes the font.
  void EndStylePass();
  // After a push or pop: a new font of the current style, selected with its text
  // colour, background mode and background colour; the metrics are read again.
  void SelectStyleFont();
  HDC GetDrawingDC() const { return m_dc; }
  const TEXTMETRIC& GetFontMetrics() const { return m_metrics; }

  // Shadow of pictures with the "s" style: offset, darkness percent (at most 100),
  // soft or hard, blur size. A new drawer has 4, 4, 50, soft, 7, 7.
  void SetShadow(int offsetX, int offsetY, int darkness, bool soft, int blurX, int blurY);

  // Links: the number of the last a tag of the running pass (-1 before the first) and
  // the hovered link (-2 when none), whose a tag takes the rule "a:hover".
  int GetLinkCounter() const { return m_linkCounter; }
  void SetLinkCounter(int counter) { m_linkCounter = counter; }
  int GetHoveredLink() const { return m_hoveredLink; }
  void SetHoveredLink(int link) { m_hoveredLink = link; }

 protected:
  // --- layout (HtmlDrawerLayout.cpp) ---
  // Text with tables: the stretches between tables and the tables, one below the
  // other from the rectangle's top (which moves down past each); the widest and the
  // sum of the heights.
  SIZE LayoutFlow(std::string_view text, RECT rect);
  // One stretch of text without tables.
  SIZE LayoutBody(std::string_view text, const RECT& rect);
  // One table, from its start tag to the end of the tag that closes it
  // (HtmlDrawerTables.cpp). Measuring: its size; drawing: the available width and the
  // drawn height.
  SIZE LayoutTable(std::string_view text, const RECT& rect);
  // A cell's content (drawing: into its slot of `grid`, the columns `widths` wide).
  void LayoutCell(std::string_view content, size_t number, int row, int column, const RECT& grid,
                  const std::vector<int>& widths);
  // Puts the style stack back to `depth` entries (the current style the one saved there).
  void RestoreStyleDepth(size_t depth);
  void BeginLine();
  void NewLine(int count);
  // The top of a run of `height` pixels (measuring: grows the line's ascent and descent).
  int PlaceText(int height);
  // The top of a picture `height` pixels high (measuring: grows the line's ascent).
  int PlaceImage(int height);
  void NextTabStop(int count);
  void LayoutRun(std::string run, bool transform);
  void LayoutRule(const HtmlTag& tag);
  // A picture tag (HtmlDrawerPictures.cpp).
  void LayoutPicture(HtmlTagKind kind, const HtmlTag& tag);
  void AddHotArea(int left, int top, int right, int bottom);
  void LoadLinkCursor();

  // A pixel count from a 64-bit computation, kept inside int.
  static int ClampToInt(int64_t value);
  int FontPixelHeight() const;
  int DeviceDpi() const;
  int ExHeight();
  void ApplyFontAttributes(const HtmlTag& tag);
  void ApplyLinkAttributes(const HtmlTag& tag);
  HFONT CreateStyleFont() const;

  HtmlStyle m_style;
  std::vector<HtmlStyle> m_styleStack;
  std::map<std::string, std::string> m_css;  // lower-case selector -> declarations
  CString m_cssText;
  HtmlColorTable m_colors;
  bool m_controlCharsAsTags = true;

  HDC m_dc = nullptr;
  HFONT m_font = nullptr;
  HGDIOBJ m_oldFont = nullptr;
  int m_oldBkMode = 0;
  COLORREF m_oldTextColor = 0;
  COLORREF m_oldBkColor = 0;
  TEXTMETRIC m_metrics{};

  int m_linkCounter = -1;
  int m_hoveredLink = -2;

  int m_shadowOffsetX = 4;
  int m_shadowOffsetY = 4;
  int m_shadowDarkness = 50;
  bool m_shadowSoft = true;
  int m_shadowBlurX = 7;
  int m_shadowBlurY = 7;
  COLORREF m_shadowColor = 0x7F7F7F;

  CHtmlDrawManager m_drawManager;
  // The running pass.
  bool m_measuring = false;
  RECT m_rect{};               // the layout rectangle of the current stretch
  int m_x = 0, m_y = 0;        // the pen
  int m_lineLeft = 0;          // where the current line began (its alignment offset included)
  int m_chunkWidth = 0;        // the widest closed line of the current stretch
  HtmlLineInfo m_line;         // the line being laid out
  size_t m_lineIndex = 0;
  std::vector<HtmlLineInfo> m_lines;
  std::vector<HtmlHotArea> m_hotAreas;
  std::vector<HtmlTableInfo> m_tables;
  size_t m_tableIndex = 0;

  HCURSOR m_linkCursor = nullptr;
  HtmlNotifyTarget m_hoverNotify;
  HtmlNotifyTarget m_messageLinkNotify;
};
