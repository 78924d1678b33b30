// What the attributes of font, a, br, t, hr, string, picture and table tags do.
#include "controls/HtmlDrawer.h"
#include "platform/user/resimages.h"

// Reads the attribute lists of parsed tags into the current style or into small records that the
// layout code uses. The parsers walk the attributes in written order and compare names without
// regard to case, so a repeated attribute is settled by its last use and unknown names are passed
// over. Font and link attributes change m_style directly and so act on the text that follows,
// while rule attributes start from a copy of it. Picture attributes need a record filled by
// Defaults first, because an absent attribute leaves its field as it was.
HtmlImageAttributes HtmlImageAttributes::Defaults(HtmlTagKind kind) {
  HtmlImageAttributes attributes;
  switch (kind) {
    case HtmlTagKind::Icon:
      // LayoutPicture takes the drawn size of an icon from the loaded icon itself, so these
      // numbers do not decide the room it gets in the line.
      attributes.width = attributes.height = kSystemIconSize;
      break;
    case HtmlTagKind::ImageList:
      attributes.cellWidth = attributes.cellHeight = kSystemIconSize;
      // A strip needs both settings: the size of one cell in pixels, and the drawn size as 100
      // percent of that cell.
      [[fallthrough]];
    default:
      attributes.width = attributes.height = 100;
      // Without width and height a picture keeps its own size: 40 pixels * 100 / 100 = 40.
      attributes.widthIsPercent = attributes.heightIsPercent = true;
      break;
  }
  return attributes;
}

void CHtmlDrawer::ApplyFontAttributes(const HtmlTag& tag) {
  for (const HtmlAttribute& attribute : tag.attributes) {
    const std::string& value = attribute.value;
    auto is = [&](std::string_view name) { return HtmlEqualNoCase(attribute.name, name); };
    if (is("face")) {
      if (!value.empty()) m_style.fontFace = CString(value);
    } else if (is("size")) {
      m_style.fontSize = ParseLength(value, m_style.fontSize, true);
    } else if (is("color")) {
      m_style.textColor = ParseColorValue(value, m_style.textColor);
    } else if (is("style")) {
      ParseFontStyleLetters(value, m_style);
    } else if (is("weight")) {
      m_style.fontWeight = ParseFontWeight(value, m_style.fontWeight);
    } else if (is("bkgnd")) {
      // An empty value counts as transparent. The stored background colour is left alone, as the
      // mode decides whether it matters.
      if (value.empty() || HtmlEqualNoCase(value, "transparent")) {
        m_style.backMode = kHtmlBackTransparent;
      } else {
        m_style.backMode = kHtmlBackOpaque;
        m_style.backColor = ParseColorValue(value, m_style.backColor);
      }
    }
  }
}

// Starts from an empty message link, so no target of an earlier link survives. A tag with neither
// href nor msg keeps the empty target, for which ActivateHotArea does nothing; if both are given,
// the later one sets type and target together.
void CHtmlDrawer::ApplyLinkAttributes(const HtmlTag& tag) {
  m_style.linkType = kHtmlLinkMessage;
  m_style.linkTarget.Empty();
  for (const HtmlAttribute& attribute : tag.attributes) {
    if (HtmlEqualNoCase(attribute.name, "href")) {
      m_style.linkType = kHtmlLinkHref;
      m_style.linkTarget = CString(attribute.value);
    } else if (HtmlEqualNoCase(attribute.name, "msg")) {
      m_style.linkType = kHtmlLinkMessage;
      m_style.linkTarget = CString(attribute.value);
    }
  }
  // Must advance before the comparison below: AddHotArea stores this number, and the hovered link
  // is known by it. At INT_MAX the counter stands still instead of overflowing.
  if (m_linkCounter < INT_MAX) ++m_linkCounter;
  ApplyNamedStyle(m_linkCounter == m_hoveredLink ? "a:hover" : "a:link", m_style);
}

// A tag without a value counts once. NewLine and NextTabStop clamp the result to at least 1, so a
// count of 0 still moves on by one.
int CHtmlDrawer::GetTagRepeat(const HtmlTag& tag) { return tag.hasValue ? ParseLength(tag.value, 1) : 1; }

// Settles thickness and colour in three steps: one pixel and the text colour, then the sheet's hr
// rule, then the tag. The copy of m_style keeps the hr rule from leaking into the text after it.
HtmlRuleAttributes CHtmlDrawer::ParseRuleAttributes(const HtmlTag& tag) {
  HtmlStyle style = m_style;
  style.borderWidth = 1;
  ApplyNamedStyle("hr", style);
  HtmlRuleAttributes rule;
  rule.size = style.borderWidth;
  rule.color = style.textColor;
  for (const HtmlAttribute& attribute : tag.attributes) {
    const std::string& value = attribute.value;
    if (HtmlEqualNoCase(attribute.name, "width")) {
      // The trailing percent sign alone decides the unit. A width of 50 percent in an area of 400
      // pixels is drawn 400 * 50 / 100 = 200 pixels long by LayoutRule.
      rule.widthIsPercent = !value.empty() && value.back() == '%';
      rule.width = rule.widthIsPercent ? ParseLength(value, 100) : ParseLength(value, rule.width);
    } else if (HtmlEqualNoCase(attribute.name, "size")) {
      rule.size = ParseLength(value, style.borderWidth);
    } else if (HtmlEqualNoCase(attribute.name, "color")) {
      rule.color = ParseColorValue(value, style.textColor);
    }
  }
  return rule;
}

// Both attribute names feed the same id, so the later one wins. On false *text is untouched; a
// null text merely asks whether the string exists.
bool CHtmlDrawer::GetStringTagText(const HtmlTag& tag, CString* text) {
  int id = 0;
  for (const HtmlAttribute& attribute : tag.attributes)
    if (HtmlEqualNoCase(attribute.name, "idres") || HtmlEqualNoCase(attribute.name, "iddll"))
      id = ParseLength(attribute.value, id);
  if (id == 0) return false;
  CString loaded;
  // Loaded into a local first, so that a failed load cannot disturb the caller's string.
  if (!loaded.LoadString(static_cast<UINT>(id))) return false;
  if (text != nullptr) *text = loaded;
  return true;
}

void CHtmlDrawer::ParseImageAttributes(const HtmlTag& tag, HtmlImageAttributes* a) {
  // Sets number and unit together: "50%" makes a share of the picture's own size, while "50" also
  // clears the percent flag that Defaults set and so means pixels.
  auto size = [&](const std::string& value, int* number, bool* percent) {
    *percent = !value.empty() && value.back() == '%';
    *number = *percent ? ParseLength(value, 100) : ParseLength(value, *number);
  };
  for (const HtmlAttribute& attribute : tag.attributes) {
    const std::string& value = attribute.value;
    auto is = [&](std::string_view name) { return HtmlEqualNoCase(attribute.name, name); };
    if (is("index")) {
      a->index = ParseLength(value, a->index);
    } else if (is("idres")) {
      a->resourceId = ParseLength(value, a->resourceId);
    } else if (is("iddll")) {
      a->moduleResourceId = ParseLength(value, a->moduleResourceId);
    } else if (is("handle")) {
      a->handle = static_cast<uint32_t>(ParseLength(value, static_cast<int>(a->handle)));
    } else if (is("cx")) {
      a->cellWidth = ParseLength(value, a->cellWidth);
    } else if (is("cy")) {
      a->cellHeight = ParseLength(value, a->cellHeight);
    } else if (is("width")) {
      size(value, &a->width, &a->widthIsPercent);
    } else if (is("height")) {
      size(value, &a->height, &a->heightIsPercent);
    } else if (is("style")) {
      // Sets the hovered look too, so a different hotstyle has to stand after style in the tag.
      a->normalStyle = a->hotStyle = ParseImageStyle(value);
    } else if (is("hotstyle")) {
      a->hotStyle = ParseImageStyle(value);
    } else if (is("mask")) {
      a->useMask = true;
      a->maskColor = ParseColorValue(value, a->maskColor);
    } else if (is("file")) {
      if (!value.empty()) a->file = value;
    } else if (is("srcdll")) {
      if (!value.empty()) a->module = value;
    }
  }
}

// Changes just the members of style that the tag names. The spans start at 1 on each call and are
// written at the end, where either pointer may be null.
void CHtmlDrawer::ParseTableAttributes(const HtmlTag& tag, HtmlStyle& style, int* colspan, int* rowspan) {
  int columns = 1, rows = 1;
  for (const HtmlAttribute& attribute : tag.attributes) {
    const std::string& value = attribute.value;
    auto is = [&](std::string_view name) { return HtmlEqualNoCase(attribute.name, name); };
    if (is("rowspan")) {
      rows = ParseLength(value, 1);
    } else if (is("colspan")) {
      columns = ParseLength(value, 1);
    } else if (is("border")) {
      style.borderWidth = ParseLength(value, style.borderWidth);
      // Keeps width and style in step: border=0 removes the border, and border=2 on a style
      // without one makes it solid. A borderstyle later in the tag can still replace that.
      if (style.borderWidth == 0) {
        style.borderStyle = kHtmlBorderNone;
      } else if (style.borderStyle == kHtmlBorderNone) {
        style.borderStyle = kHtmlBorderSolid;
      }
    } else if (is("borderstyle")) {
      style.borderStyle = ParseBorderStyle(value, style.borderStyle);
    } else if (is("bordercolor")) {
      style.borderLightColor = ParseColorValue(value, style.borderLightColor);
      style.borderDarkColor = ParseColorValue(value, style.borderDarkColor);
    } else if (is("bordercolorlight")) {
      style.borderLightColor = ParseColorValue(value, style.borderLightColor);
    } else if (is("bordercolordark")) {
      style.borderDarkColor = ParseColorValue(value, style.borderDarkColor);
    } else if (is("bgcolor")) {
      style.backColor = ParseColorValue(value, style.backColor);
      // A colour needs a fill effect to go with it, so a plain one is switched on; an effect
      // chosen earlier stays.
      if (style.backEffect == kHtmlEffectNone) style.backEffect = kHtmlEffectSolid;
    } else if (is("bgmidcolor")) {
      style.midColor = ParseColorValue(value, style.midColor);
    } else if (is("bgendcolor")) {
      style.endColor = ParseColorValue(value, style.endColor);
    } else if (is("bgeffect")) {
      style.backEffect = ParseBackgroundEffect(value, style.backEffect);
    } else if (is("align")) {
      style.align = ParseTextAlign(value, style.align);
    } else if (is("valign")) {
      style.valign = ParseVerticalAlign(value, style.valign);
    } else if (is("cellpadding")) {
      // cellpadding lands in the margin members and cellspacing in the padding members, the same
      // ones the sheet's margin and padding properties set. The value is parsed once, so the four
      // sides come out equal.
      const int margin = ParseLength(value, style.marginLeft);
      style.marginLeft = style.marginRight = style.marginTop = style.marginBottom = margin;
    } else if (is("cellspacing")) {
      const int padding = ParseLength(value, style.paddingLeft);
      style.paddingLeft = style.paddingRight = style.paddingTop = style.paddingBottom = padding;
    } else if (is("background")) {
      style.backImage = CString(value);
    }
  }
  if (colspan != nullptr) *colspan = columns;
  if (rowspan != nullptr) *rowspan = rows;
}
