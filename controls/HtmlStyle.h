// HtmlStyle: what the HTML drawer draws text, cells and lines with. The drawer keeps
// one current record and a stack of saved ones: an opening formatting tag saves a
// copy named after the tag, its closing tag puts that copy back.
//
// Colours are COLORREF values 0x00BBGGRR.
#pragma once

#include "platform/afx/cstring.h"
#include "platform/base/wintypes.h"

// backMode: the background modes of text drawing.
constexpr int kHtmlBackTransparent = 1;
constexpr int kHtmlBackOpaque = 2;

// backEffect: -1 none, 0 solid, 1..15 the textures and gradients of the draw manager.
constexpr int kHtmlEffectNone = -1;
constexpr int kHtmlEffectSolid = 0;

// align and valign.
constexpr int kHtmlAlignLeft = 0;
constexpr int kHtmlAlignCenter = 1;
constexpr int kHtmlAlignRight = 2;
constexpr int kHtmlValignTop = 0;
constexpr int kHtmlValignMiddle = 1;
constexpr int kHtmlValignBottom = 2;
constexpr int kHtmlValignBaseline = 3;

// borderStyle (4 and 5 are pen styles that no keyword selects).
constexpr int kHtmlBorderNone = 0;
constexpr int kHtmlBorderSolid = 1;
constexpr int kHtmlBorderDashed = 2;
constexpr int kHtmlBorderDotted = 3;
constexpr int kHtmlBorderDouble = 6;

// textTransform.
constexpr int kHtmlTransformNone = 0;
constexpr int kHtmlTransformUpper = 1;
constexpr int kHtmlTransformLower = 2;
constexpr int kHtmlTransformCapitalize = 3;

// linkType.
constexpr int kHtmlLinkNone = 0;
constexpr int kHtmlLinkHref = 1;
constexpr int kHtmlLinkMessage = 2;

constexpr char kHtmlDefaultFace[] = "Microsoft Sans Serif";

struct HtmlStyle {
  CString name;  // canonical name of the tag that saved this record (matches its closing tag)
  int fontSize = 10;  // pixels; the font is made with the negated value as its height
  int fontWeight = 400;
  int italic = 0;
  int underline = 0;
  int strikeout = 0;
  int overline = 0;
  CString fontFace = kHtmlDefaultFace;
  COLORREF textColor = 0x000000;
  COLORREF backColor = 0xFFFFFF;  // text background and start colour of cell effects
  COLORREF borderLightColor = 0x000000;  // left and top borders
  COLORREF borderDarkColor = 0x000000;   // right and bottom borders
  COLORREF midColor = 0xFFFFFF;
  COLORREF endColor = 0xFFFFFF;
  int backMode = kHtmlBackTransparent;
  int backEffect = kHtmlEffectNone;
  CString backImage;  // "idres:<id>;", "iddll:<id>;" or "file:<name>;"
  int align = kHtmlAlignLeft;
  int valign = kHtmlValignBaseline;
  int borderStyle = kHtmlBorderNone;
  int borderWidth = 0;
  int textTransform = kHtmlTransformNone;
  // Space inside a cell between its border and its content (cellpadding).
  int marginLeft = 2, marginRight = 2, marginTop = 2, marginBottom = 2;
  // Space around a cell's box inside its grid slot (cellspacing).
  int paddingLeft = 0, paddingRight = 0, paddingTop = 0, paddingBottom = 0;
  int linkType = kHtmlLinkNone;
  CString linkTarget;  // href or msg of the enclosing link, as written
};
