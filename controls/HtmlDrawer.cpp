/*
 * Keeps a current text style in step with the markup and mirrors it into a device context. A pass
 * starts by resetting the style, applying the "body" rule and selecting a font, while remembering
 * what the context held. Each formatting tag then saves or restores a style on the stack and
 * rebuilds the font from the result. Ending the pass hands the context back, so it must stay valid
 * until then.
 */
#include "controls/HtmlDrawer.h"

#include <algorithm>
#include <climits>

#include "platform/gdi/dc.h"
#include "platform/gdi/gdiobject.h"
#include "platform/gdi/icons.h"
#include "platform/user/cursor.h"
#include "platform/user/resimages.h"
#include "platform/gdi/text.h"

CHtmlDrawer::CHtmlDrawer() {
  FillHtmlColorTable(&m_colors);
  SetShadow(4, 4, 50, true, 7, 7);
  SetDefaultCssStyles();
  LoadLinkCursor();
}

CHtmlDrawer::~CHtmlDrawer() {
  EndStylePass();
  if (m_linkCursor != nullptr) {
    // A cursor must not be destroyed while it is showing, so the arrow takes its place first.
    if (GetCursor() == m_linkCursor) SetCursor(LoadCursor(nullptr, IDC_ARROW));
    DestroyCursor(m_linkCursor);
  }
}

int CHtmlDrawer::ClampToInt(int64_t value) {
  return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}

void CHtmlDrawer::SetDefaultStyle() { m_style = HtmlStyle(); }

void CHtmlDrawer::PushStyle(const char* name) {
  m_styleStack.push_back(m_style);
  m_styleStack.back().name = name;
}

bool CHtmlDrawer::PopStyle(const char* name) {
  // Only the innermost entry is compared: in "<b><i></b></i>" the </b> changes nothing and the
  // </i> then restores the bold style.
  if (m_styleStack.empty() || m_styleStack.back().name != name) return false;
  m_style = std::move(m_styleStack.back());
  m_styleStack.pop_back();
  return true;
}

bool CHtmlDrawer::GetNextToken(std::string_view text, size_t* position, HtmlToken* token) const {
  return HtmlTokenReader(m_controlCharsAsTags).Next(text, position, token);
}

void CHtmlDrawer::SetShadow(int offsetX, int offsetY, int darkness, bool soft, int blurX, int blurY) {
  m_shadowOffsetX = offsetX;
  m_shadowOffsetY = offsetY;
  m_shadowDarkness = std::clamp(darkness, 0, 100);
  m_shadowSoft = soft;
  m_shadowBlurX = blurX;
  m_shadowBlurY = blurY;
  // Darkness 50 gives 255 * 50 / 100 = 127, so the colour becomes 0x7F7F7F; 0 gives white and 100
  // black.
  const DWORD grey = static_cast<DWORD>(255 * (100 - m_shadowDarkness) / 100);
  m_shadowColor = grey | (grey << 8) | (grey << 16);
}

// --- tags ----------------------------------------------------------------------------

const HtmlTagInfo* CHtmlDrawer::ApplyTag(const HtmlTag& tag) {
  const HtmlTagInfo* info = FindHtmlTag(tag.name);
  if (info == nullptr || !IsFormattingTag(info->kind)) return info;
  if (tag.closing) {
    if (PopStyle(info->canonical)) SelectStyleFont();
    return info;
  }
  // Saved before the switch changes anything, so the closing tag brings back the style from
  // outside the element.
  PushStyle(info->canonical);
  switch (info->kind) {
    // Weight 400 becomes 800, and a nested bold stops at 900; the 64-bit product keeps a huge
    // weight from overflowing.
    case HtmlTagKind::Bold: m_style.fontWeight = static_cast<int>(std::min<int64_t>(int64_t{m_style.fontWeight} * 2, 900)); break;
    // A toggle, so italic inside italic turns upright again.
    case HtmlTagKind::Italic: m_style.italic = !m_style.italic; break;
    case HtmlTagKind::Underline: m_style.underline = !m_style.underline; break;
    case HtmlTagKind::Strikeout: m_style.strikeout = !m_style.strikeout; break;
    case HtmlTagKind::Font: ApplyFontAttributes(tag); break;
    case HtmlTagKind::Align: m_style.align = info->value; break;
    case HtmlTagKind::Valign: m_style.valign = info->value; break;
    case HtmlTagKind::NamedStyle: ApplyNamedStyle(info->canonical, m_style); break;
    case HtmlTagKind::Span: {
      const std::string* cls = tag.Find("class");
      ApplyNamedStyle(("." + (cls != nullptr ? *cls : std::string())).c_str(), m_style);
      break;
    }
    case HtmlTagKind::Link: ApplyLinkAttributes(tag); break;
    default: break;
  }
  SelectStyleFont();
  return info;
}

// --- fonts and colours in the device context -------------------------------------------

int CHtmlDrawer::FontPixelHeight() const { return std::clamp(m_style.fontSize, -kHtmlMaxFontPixels, kHtmlMaxFontPixels); }

HFONT CHtmlDrawer::CreateStyleFont() const {
  // The negated height asks for character height rather than cell height; the clamp before it
  // keeps the negation within int.
  return CreateFont(-FontPixelHeight(), 0, 0, 0, std::clamp(m_style.fontWeight, 0, 1000), m_style.italic != 0,
                    m_style.underline != 0, m_style.strikeout != 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                    CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH, m_style.fontFace);
}

void CHtmlDrawer::BeginStylePass(HDC dc) {
  EndStylePass();
  m_dc = dc;
  m_styleStack.clear();
  m_linkCounter = -1;
  SetDefaultStyle();
  ApplyNamedStyle("body", m_style);
  // Without a context the style is still tracked, but no font is made.
  if (m_dc == nullptr) return;
  m_font = CreateStyleFont();
  m_oldFont = SelectObject(m_dc, m_font);
  m_oldBkMode = SetBkMode(m_dc, m_style.backMode);
  m_oldTextColor = SetTextColor(m_dc, m_style.textColor);
  m_oldBkColor = SetBkColor(m_dc, m_style.backColor);
  GetTextMetrics(m_dc, &m_metrics);
}

// Clearing the handles at the end makes a repeated call leave the context alone.
void CHtmlDrawer::EndStylePass() {
  m_styleStack.clear();
  if (m_dc != nullptr) {
    SetBkMode(m_dc, m_oldBkMode);
    SetBkColor(m_dc, m_oldBkColor);
    SetTextColor(m_dc, m_oldTextColor);
    if (m_oldFont != nullptr) SelectObject(m_dc, m_oldFont);
  }
  if (m_font != nullptr) DeleteObject(m_font);
  m_font = nullptr;
  m_oldFont = nullptr;
  m_dc = nullptr;
}

void CHtmlDrawer::SelectStyleFont() {
  if (m_dc == nullptr) return;
  // A font cannot be deleted while selected, so the original goes back in first. m_oldFont is not
  // overwritten here, which keeps it available for EndStylePass.
  if (m_oldFont != nullptr) SelectObject(m_dc, m_oldFont);
  if (m_font != nullptr) DeleteObject(m_font);
  m_font = CreateStyleFont();
  SelectObject(m_dc, m_font);
  GetTextMetrics(m_dc, &m_metrics);
  SetBkMode(m_dc, m_style.backMode);
  SetTextColor(m_dc, m_style.textColor);
  SetBkColor(m_dc, m_style.backColor);
}
