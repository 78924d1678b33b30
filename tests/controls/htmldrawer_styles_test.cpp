// The styles of the HTML drawer: what tags, the style sheet, lengths and colours do
// to the current style, and the font and colours selected into the device context.
#include <gtest/gtest.h>

#include <string>

#include "controls/HtmlDrawer.h"
#include "platform/afx/htmlcolor.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gdiobject.h"
#include "platform/gdi/syscolor.h"
#include "platform/gdi/text.h"

namespace {

// Each test gets a fresh drawer and a memory DC of its own. Tests that look at the current style
// open a pass with BeginStylePass and may leave it open, since TearDown closes it; those that only
// parse values open none, so EndStylePass also runs without a pass.
class HtmlStyles : public ::testing::Test {
 protected:
  void SetUp() override {
    dc_ = CreateCompatibleDC(nullptr);
    // After a failure here gtest skips the test body but still calls TearDown, with dc_ null.
    ASSERT_NE(dc_, nullptr);
  }
  void TearDown() override {
    // The pass has to end while the DC still exists, because EndStylePass puts the earlier font
    // and colours back into it. The drawer outlives the DC: it is destroyed with the fixture,
    // after TearDown.
    drawer_.EndStylePass();
    DeleteDC(dc_);
  }

  // Weight and size are printed for every style, the rest only where it differs from plain text,
  // so a trace shows just what the markup changed. Black text (0) is left out, and the background
  // colour appears only in opaque mode.
  static std::string Describe(const HtmlStyle& s) {
    std::string out = "w" + std::to_string(s.fontWeight);
    if (s.italic) out += " i";
    if (s.underline) out += " u";
    if (s.strikeout) out += " s";
    if (s.overline) out += " o";
    out += " " + std::to_string(s.fontSize) + "px";
    if (s.textColor != 0) out += " " + FormatHtmlColor(s.textColor).str();
    if (s.backMode == kHtmlBackOpaque) out += " on " + FormatHtmlColor(s.backColor).str();
    if (s.fontFace != kHtmlDefaultFace) out += " '" + s.fontFace.str() + "'";
    return out;
  }

  // Every run of the markup with the style it is drawn in, e.g. "a{w400 10px} b{w700 10px}";
  // br and t appear as [br n] and [t n].
  std::string Trace(const std::string& markup) {
    // Starting a pass resets the style even when the last one is still open: the row that ends in
    // an unclosed font size=20 is followed by one that starts at 10px again.
    drawer_.BeginStylePass(dc_);
    std::string out;
    size_t position = 0;
    HtmlToken token;
    while (drawer_.GetNextToken(markup, &position, &token)) {
      // The run stands before the token's tag, so it is described before ApplyTag. In "a<b>b" the
      // first token is run a with tag b: a is traced at 400, then the tag raises the weight to 800
      // for the next run.
      if (!token.run.empty()) out += (out.empty() ? "" : " ") + token.run + "{" + Describe(drawer_.GetCurrentStyle()) + "}";
      if (!token.hasTag) continue;
      const HtmlTag tag = HtmlTag::Parse(token.tag);
      // Newline and tab characters in the text arrive here as tags too: "a\nb\tc" gives [br 1] and
      // [t 1].
      const HtmlTagInfo* info = drawer_.ApplyTag(tag);
      if (info != nullptr && info->kind == HtmlTagKind::NewLine)
        out += " [br " + std::to_string(drawer_.GetTagRepeat(tag)) + "]";
      if (info != nullptr && info->kind == HtmlTagKind::Tab) out += " [t " + std::to_string(drawer_.GetTagRepeat(tag)) + "]";
    }
    return out;
  }

  CHtmlDrawer drawer_;
  HDC dc_ = nullptr;
};

}  // namespace

// The 10px of plain text is the 8pt of the default body rule: 8 x 96 / 72 = 10.67, truncated. A
// nested b goes from 800 to 900 and its closing tag back to 800; em inside i turns italic off. In
// a font style the letters apply from left to right and a minus clears the one after it: "bi-iuo"
// sets b and i, clears i, then sets u and o. The sign of size=+1 is dropped, so it means size 1,
// 8px, and no step up from the current size.
TEST_F(HtmlStyles, TagsChangeTheStyleAndClosingTagsRestoreIt) {
  const struct {
    const char* markup;
    const char* trace;
  } kCases[] = {
      {"a<b>b</b>c", "a{w400 10px} b{w800 10px} c{w400 10px}"},
      {"<b><b>x</b>y</b>", "x{w900 10px} y{w800 10px}"},
      {"<i>a<em>b</em>c</i>", "a{w400 i 10px} b{w400 10px} c{w400 i 10px}"},
      // The closing b does not match the innermost open tag (i) and is ignored.
      {"<b>a<i>b</b>c</i>d", "a{w800 10px} b{w800 i 10px} c{w800 i 10px} d{w800 10px}"},
      {"</b>x</i>", "x{w400 10px}"},
      {"<u>u<s>s</s></u><strike>k</strike>", "u{w400 u 10px} s{w400 u s 10px} k{w400 s 10px}"},
      {"<FONT COLOR=RED Face=\"DejaVu Serif\">r</font>n", "r{w400 10px #FF0000 'DejaVu Serif'} n{w400 10px}"},
      {"<font face=\"\">x", "x{w400 10px}"},
      {"<font size=3>a</font><font size=12pt>b</font><font size=+1>c</font><font size=20>d",
       "a{w400 12px} b{w400 16px} c{w400 8px} d{w400 20px}"},
      {"<font color=#ff0000>a<font color=#f00>b", "a{w400 10px #FF0000} b{w400 10px #FF0000}"},
      {"<font style=\"bi-iuo\">a<font style=-b+s>b", "a{w700 u o 10px} b{w400 u s o 10px}"},
      {"<font weight=bolder>a<font weight=lighter>b<font weight=650>c<font weight=x>d",
       "a{w900 10px} b{w100 10px} c{w650 10px} d{w0 10px}"},
      {"<font bkgnd=yellow>a<font bkgnd=transparent>b", "a{w400 10px on #FFFF00} b{w400 10px}"},
      {"<h1>t</h1><h5>f</h5><code>c</code>", "t{w700 21px} f{w700 12px #FF9900} c{w400 10px #990000 'Arial'}"},
      {"<big>b</big><small>s</small><h6>h</h6>", "b{w400 13px} s{w400 8px} h{w400 7px #626262}"},  // MulDiv rounds halves up
      {"<pre>p</pre>", "p{w400 12px on #FBEDBB 'Courier'}"},
      {"<span class=cpp-comment>c</span><span class=none>n</span>", "c{w400 i 10px #008000} n{w400 10px}"},
      {"<a href=X>l</a>t", "l{w400 u 10px #0000FF} t{w400 10px}"},
      {"<blink>x</blink><TABLE>y", "x{w400 10px} y{w400 10px}"},  // unknown tags (and table here) do nothing
      {"a<br>b<br=3>c</br>d<t=2>e<t>", "a{w400 10px} [br 1] b{w400 10px} [br 3] c{w400 10px} [br 1] d{w400 10px} "
                                       "[t 2] e{w400 10px} [t 1]"},
      {"a\nb\tc", "a{w400 10px} [br 1] b{w400 10px} [t 1] c{w400 10px}"},
  };
  for (const auto& c : kCases) EXPECT_EQ(Trace(c.markup), c.trace) << c.markup;
}

TEST_F(HtmlStyles, AlignmentsAndLinks) {
  drawer_.BeginStylePass(dc_);
  drawer_.ApplyTag(HtmlTag::Parse("center"));
  drawer_.ApplyTag(HtmlTag::Parse("vcenter"));
  EXPECT_EQ(drawer_.GetCurrentStyle().align, kHtmlAlignCenter);
  EXPECT_EQ(drawer_.GetCurrentStyle().valign, kHtmlValignMiddle);
  drawer_.ApplyTag(HtmlTag::Parse("/middle"));  // "middle" saves under "vcenter" too
  EXPECT_EQ(drawer_.GetCurrentStyle().valign, kHtmlValignBaseline);
  // center and vcenter each saved a style and /middle took one back, so center is still open.
  EXPECT_EQ(drawer_.GetStyleDepth(), 1);

  // The rule and the hovered index are set in the middle of the pass and still count for the tags
  // applied after them. Links are numbered from 0, so index 1 is the second a below.
  drawer_.SetCssStyle("a:hover", "color:red");
  drawer_.SetHoveredLink(1);
  drawer_.ApplyTag(HtmlTag::Parse("a href=\"Mailto:Someone@Example.org\" msg=Go"));
  EXPECT_EQ(drawer_.GetLinkCounter(), 0);
  EXPECT_EQ(drawer_.GetCurrentStyle().linkType, kHtmlLinkMessage);  // the last of href and msg wins
  EXPECT_EQ(drawer_.GetCurrentStyle().linkTarget, "Go");
  EXPECT_EQ(drawer_.GetCurrentStyle().textColor, 0xFF0000u);  // a:link is blue
  // Closing the link restores the style but does not turn the counter back, so the next a gets
  // number 1.
  drawer_.ApplyTag(HtmlTag::Parse("/a"));
  drawer_.ApplyTag(HtmlTag::Parse("a"));
  EXPECT_EQ(drawer_.GetLinkCounter(), 1);
  EXPECT_EQ(drawer_.GetCurrentStyle().linkType, kHtmlLinkMessage);
  EXPECT_EQ(drawer_.GetCurrentStyle().linkTarget, "");
  EXPECT_EQ(drawer_.GetCurrentStyle().textColor, 0x0000FFu);  // hovered: a:hover
}

TEST_F(HtmlStyles, StyleSheetRules) {
  CString rule;
  ASSERT_TRUE(drawer_.GetCssStyle("A:LINK", &rule));
  EXPECT_EQ(rule, "text-decoration:underline; color:blue");
  EXPECT_TRUE(drawer_.GetCssStyle(".cpp-comment", nullptr));
  EXPECT_EQ(drawer_.GetCssText().Find("body {font-size: 8pt;"), 0);
  EXPECT_EQ(drawer_.GetCssText().Right(2), "\r\n");

  // A new sheet replaces the default entirely; a comma-grouped rule reaches no heading.
  drawer_.SetCssStyles("h1, h2 {color:red}\r\nBODY{color : Navy ; FONT-SIZE:12px}  x { } broken { color:red");
  EXPECT_FALSE(drawer_.GetCssStyle("a:link", nullptr));
  // The group is stored under "h1,", comma included, and h2 gets no rule. The empty rule of x
  // still counts as a rule, while broken lacks its closing brace and is dropped.
  EXPECT_TRUE(drawer_.GetCssStyle("h1,", nullptr));
  EXPECT_FALSE(drawer_.GetCssStyle("h2", nullptr));
  EXPECT_TRUE(drawer_.GetCssStyle("x", nullptr));
  EXPECT_FALSE(drawer_.GetCssStyle("broken", nullptr));
  // With no rule of their own, h1 and h2 keep the body's 12px navy; the 700 weight and 21px of h1
  // came from the default sheet.
  EXPECT_EQ(Trace("<h1>a</h1><h2>b"), "a{w400 12px #000080} b{w400 12px #000080}");

  // A null sheet brings the default rules back: the sheet set above had no a:hover.
  drawer_.SetCssStyles(nullptr);
  EXPECT_TRUE(drawer_.GetCssStyle("a:hover", nullptr));
  drawer_.SetCssStyles("");
  EXPECT_TRUE(drawer_.GetCssStyle("h6", nullptr));
}

TEST_F(HtmlStyles, Declarations) {
  HtmlStyle s;
  // The declarations go into the style passed in, so no pass is needed. They apply in order: the
  // bare font-weight at the end undoes the bold at the start. The unknown property is skipped
  // without stopping the one after it.
  drawer_.ApplyCssDeclarations(
      "font-weight:bold; Font-Family: \"Liberation Serif\"; font-style:OBLIQUE; text-align:right; text-transform:capitalize;"
      "background-color:#102030; text-decoration:underline,overline line-through; vertical-align:top;"
      "border-color:lime; border-width:8px; border-style:double; margin-left:1px; margin-top:2px;"
      "margin-right:3px; margin-bottom:4px; padding-left:5px; padding-top:6px; padding-right:7px;"
      "padding-bottom:8px; unknown:1; font-weight",
      s);
  EXPECT_EQ(s.fontFace, "Liberation Serif");
  EXPECT_EQ(s.italic, 1);
  EXPECT_EQ(s.align, kHtmlAlignRight);
  EXPECT_EQ(s.textTransform, kHtmlTransformCapitalize);
  EXPECT_EQ(s.backMode, kHtmlBackOpaque);
  // The markup writes red first and a COLORREF keeps red in the low byte, so #102030 becomes
  // 0x302010.
  EXPECT_EQ(s.backColor, 0x302010u);
  // Comma and blank both separate decorations; each flag that is set adds 1.
  EXPECT_EQ(s.underline + s.overline + s.strikeout, 3);
  EXPECT_EQ(s.valign, kHtmlValignTop);
  EXPECT_EQ(s.borderLightColor, 0x00FF00u);
  EXPECT_EQ(s.borderDarkColor, 0x00FF00u);
  EXPECT_EQ(s.borderWidth, 8);
  EXPECT_EQ(s.borderStyle, kHtmlBorderDouble);
  // Each side takes one decimal digit, so 1 x 1000 + 2 x 100 + 3 x 10 + 4 = 1234 and two swapped
  // sides would change the sum.
  EXPECT_EQ(s.marginLeft * 1000 + s.marginTop * 100 + s.marginRight * 10 + s.marginBottom, 1234);
  EXPECT_EQ(s.paddingLeft * 1000 + s.paddingTop * 100 + s.paddingRight * 10 + s.paddingBottom, 5678);
  EXPECT_EQ(s.fontWeight, 400);  // a property without a value: the empty value, "normal"

  // The same style is used again because thick and thin scale the width already in it; size acts
  // on the border width as well.
  drawer_.ApplyCssDeclarations("border-width:thick; size:thin; text-decoration:; background-color:transparent", s);
  EXPECT_EQ(s.borderWidth, 8);  // 8 x 125 % = 10, then 75 % = 7.5 rounded up
  EXPECT_EQ(s.underline + s.overline + s.strikeout, 0);
  EXPECT_EQ(s.backMode, kHtmlBackTransparent);
}

TEST_F(HtmlStyles, KeywordsCompareWithoutCaseAndUnknownOnesKeepTheValue) {
  EXPECT_EQ(CHtmlDrawer::ParseTextAlign("Center", 0), 1);
  EXPECT_EQ(CHtmlDrawer::ParseTextAlign("", 2), 0);
  EXPECT_EQ(CHtmlDrawer::ParseTextAlign("justify", 2), 2);
  EXPECT_EQ(CHtmlDrawer::ParseVerticalAlign("", 0), kHtmlValignBaseline);
  EXPECT_EQ(CHtmlDrawer::ParseVerticalAlign("BOTTOM", 0), kHtmlValignBottom);
  EXPECT_EQ(CHtmlDrawer::ParseFontStyle("", 1), 0);
  EXPECT_EQ(CHtmlDrawer::ParseTextTransform("UpperCase", 0), 1);
  EXPECT_EQ(CHtmlDrawer::ParseTextTransform("shout", 3), 3);
  EXPECT_EQ(CHtmlDrawer::ParseBorderStyle("dotted", 0), 3);
  EXPECT_EQ(CHtmlDrawer::ParseBorderStyle("groove", 6), 6);
  // The current weight of 100 does not matter: bolder is the fixed weight 900, not one step up.
  EXPECT_EQ(CHtmlDrawer::ParseFontWeight("bolder", 100), 900);
  EXPECT_EQ(drawer_.ParseBackgroundEffect("Metal", -1), 15);
  // The name begins with a digit but is matched as a name: the answer is 6, not 3.
  EXPECT_EQ(drawer_.ParseBackgroundEffect("3VGRADIENT", -1), 6);
  EXPECT_EQ(drawer_.ParseBackgroundEffect("9", -1), 9);
  EXPECT_EQ(drawer_.ParseBackgroundEffect("", 4), 4);
  EXPECT_EQ(drawer_.ParseBorderWidth("", 4), 4);
  EXPECT_EQ(drawer_.ParseBorderWidth("medium", 4), 4);
}

TEST_F(HtmlStyles, Lengths) {
  // em and ex are measured in the font selected into the DC, so the pass has to be open before
  // they are parsed.
  drawer_.BeginStylePass(dc_);  // body: an 8-point font at 96 dpi
  const int em = drawer_.GetFontMetrics().tmHeight;
  SIZE x{0, 0};
  ASSERT_TRUE(GetTextExtentPoint32(dc_, "x", 1, &x));
  // current is the base of a percentage and the answer for an empty value. fontSize makes a bare
  // number from 1 to 7 an HTML font size: "3" is 12 pixels with it and 3 without, while "8" is 8
  // pixels even with it.
  const struct {
    const char* value;
    int current;
    bool fontSize;
    int pixels;
  } kCases[] = {
      {"", 17, false, 17},
      {"50%", 30, false, 15},
      {"33%", 10, false, 3},       // MulDiv rounds 3.3
      {"35%", 10, false, 4},       // and 3.5 up
      {"150%", 10, true, 15},
      {"12px", 0, false, 12},
      {"+12px", 0, false, 12},
      {"-12px", 0, false, 12},     // a sign is dropped
      {"1in", 0, false, 96},
      {"2cm", 0, false, 75},       // 96 x 2 x 0.3937 = 75.6, truncated
      {"10mm", 0, false, 37},
      {"12pt", 0, false, 16},
      {"8pt", 0, false, 10},
      {"2pc", 0, false, 32},
      {"2PX", 0, false, 2},
      {"1.9px", 0, false, 1},      // the leading whole number
      {"px", 5, false, 0},
      {"3", 0, true, 12},
      {"7", 0, true, 36},
      {"8", 0, true, 8},
      {"3", 0, false, 3},
      {"0x10", 0, false, 16},
      {"010", 0, false, 8},
      {"09", 0, false, 0},         // octal stops at the 9
      {"12abc", 0, false, 12},
      {"abc", 9, false, 0},
      {"99999999999", 0, false, -1},  // the unsigned reading saturates, seen as an int
      {"99999999999px", 0, false, 2147483647},
      {"99999999999in", 0, false, 2147483647},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(drawer_.ParseLength(c.value, c.current, c.fontSize), c.pixels) << c.value;
  // current is 0 here, so the em comes from the selected font and not from the value passed in.
  EXPECT_EQ(drawer_.ParseLength("2em", 0), 2 * em);
  EXPECT_EQ(drawer_.ParseLength("3ex", 0), 3 * x.cy);
}

TEST_F(HtmlStyles, Colours) {
  drawer_.SetColorName("Brand", 0x123456);
  // 0xABCDEF is passed as the current colour, so getting it back means the text was not accepted.
  // A leading 0 means octal: 0377 is 3 x 64 + 7 x 8 + 7 = 255.
  const struct {
    const char* value;
    COLORREF colour;
  } kCases[] = {
      {"", 0xABCDEF},
      {"#FF8000", 0x0080FF},
      {"#ff8000", 0x0080FF},
      {"#f80", 0xABCDEF},         // three digits keep the colour
      {"#FF80001", 0xABCDEF},
      {"#FF80 0", 0xABCDEF},
      {"#+1+2+3", 0xABCDEF},
      {"#", 0xABCDEF},
      {"255", 0x0000FF},          // numbers are COLORREFs: red in the low byte
      {"0xFF", 0x0000FF},
      {"0xFF0000", 0xFF0000},     // blue
      {"0377", 0x0000FF},
      {"red", 0x0000FF},
      {"ReD", 0x0000FF},
      {"darkseagreen", 0x8BBC8F},
      {"lightgrey", 0xD3D3D3},
      {"lightgray", 0xABCDEF},    // only the "lightgrey" spelling exists
      {"grey", 0xABCDEF},
      {"gold", 0x00D7FF},
      {"tan", 0x8CB4D2},
      {"darkblue", 0x8B0000},
      {"infobackground", GetSysColor(COLOR_INFOBK)},  // the palette of the active look
      {"brand", 0x123456},
      {"nosuchcolour", 0xABCDEF},
  };
  for (const auto& c : kCases) EXPECT_EQ(drawer_.ParseColorValue(c.value, 0xABCDEF), c.colour) << c.value;
  // The fallbacks differ on purpose: if neither name were known, the answers would be 1 and 2 and
  // the comparison would fail.
  EXPECT_EQ(drawer_.GetColorByName("ButtonFace", 1), drawer_.GetColorByName("threedface", 2));
  EXPECT_EQ(drawer_.GetColorByName("window", 1), 0xFFFFFFu);
}

TEST_F(HtmlStyles, FontAndColoursFollowEveryPushAndPop) {
  // The font handle and these unusual colours mark the state of the DC before the pass; the end of
  // the test expects exactly them back.
  const HGDIOBJ before = GetCurrentObject(dc_, OBJ_FONT);
  SetTextColor(dc_, 0x010203);
  SetBkMode(dc_, OPAQUE);
  SetBkColor(dc_, 0x040506);
  drawer_.BeginStylePass(dc_);
  auto selected = [&] {
    LOGFONT font{};
    EXPECT_EQ(GetObject(GetCurrentObject(dc_, OBJ_FONT), sizeof font, &font), static_cast<int>(sizeof font));
    return font;
  };
  // A negative lfHeight asks for a character height rather than a cell height, so the pixel size
  // is stored negated.
  EXPECT_EQ(selected().lfHeight, -10);
  EXPECT_STREQ(selected().lfFaceName, "Microsoft Sans Serif");
  EXPECT_EQ(GetBkMode(dc_), TRANSPARENT);
  EXPECT_EQ(GetTextColor(dc_), 0u);

  drawer_.ApplyTag(HtmlTag::Parse("font size=24px face=Arial color=blue bkgnd=#00FF00 style=ius"));
  drawer_.ApplyTag(HtmlTag::Parse("b"));
  LOGFONT font = selected();
  EXPECT_EQ(font.lfHeight, -24);
  EXPECT_EQ(font.lfWeight, 800);
  EXPECT_EQ(font.lfItalic, 1);
  EXPECT_EQ(font.lfUnderline, 1);
  EXPECT_EQ(font.lfStrikeOut, 1);
  EXPECT_EQ(font.lfQuality, CLEARTYPE_QUALITY);
  EXPECT_STREQ(font.lfFaceName, "Arial");
  EXPECT_EQ(GetTextColor(dc_), 0xFF0000u);
  EXPECT_EQ(GetBkMode(dc_), OPAQUE);
  EXPECT_EQ(GetBkColor(dc_), 0x00FF00u);
  // The drawer's metrics must be those of the font selected now, after two tags, not those of the
  // body font.
  EXPECT_EQ(drawer_.GetFontMetrics().tmHeight, [&] {
    TEXTMETRIC metrics{};
    GetTextMetrics(dc_, &metrics);
    return metrics.tmHeight;
  }());

  // b was opened last and has to be closed first, since a closing tag that does not match the
  // innermost open one is ignored.
  drawer_.ApplyTag(HtmlTag::Parse("/b"));
  drawer_.ApplyTag(HtmlTag::Parse("/font"));
  EXPECT_EQ(selected().lfHeight, -10);
  EXPECT_EQ(selected().lfWeight, 400);
  EXPECT_EQ(GetBkMode(dc_), TRANSPARENT);

  // Sizes the markup makes huge or negative still give a font of bounded height.
  drawer_.ApplyTag(HtmlTag::Parse("font size=4294967295"));
  // 4294967295 is read as unsigned and becomes -1 as an int; negated for lfHeight, that gives 1.
  EXPECT_EQ(selected().lfHeight, 1);
  drawer_.ApplyTag(HtmlTag::Parse("font size=99999999px"));
  EXPECT_EQ(selected().lfHeight, -kHtmlMaxFontPixels);

  // Both font tags above are still open; ending the pass drops their saved styles as well, so the
  // depth is 0 afterwards.
  drawer_.EndStylePass();
  EXPECT_EQ(GetCurrentObject(dc_, OBJ_FONT), before);
  EXPECT_EQ(GetTextColor(dc_), 0x010203u);
  EXPECT_EQ(GetBkMode(dc_), OPAQUE);
  EXPECT_EQ(GetBkColor(dc_), 0x040506u);
  EXPECT_EQ(drawer_.GetStyleDepth(), 0);
}
