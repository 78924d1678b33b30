// Formatted text in a rectangle: DrawText and DrawTextEx.
//
// The text (UTF-8) is split into lines at CR LF, LF and CR (not with DT_SINGLELINE)
// and, with DT_WORDBREAK, wrapped at spaces so that each line fits the rectangle's
// width; a word wider than the rectangle is broken between two characters (never
// inside one). "&x" shows x underlined (the first such character of a line), "&&" shows
// "&" (DT_NOPREFIX: no such reading; DT_HIDEPREFIX: no underline; DT_PREFIXONLY:
// only the underline). A line wider than the rectangle loses characters at its end
// for "..." (DT_END_ELLIPSIS), or in the middle of a path, before its last "/" or
// "\" (DT_PATH_ELLIPSIS). Tabs expand to every 8 average character widths with
// DT_EXPANDTABS (DT_TABSTOP: the count in bits 8-15 of the format; DrawTextEx: its
// iTabLength). Vertical placement (DT_VCENTER, DT_BOTTOM) applies to single lines.
// Drawing is cut to the rectangle unless DT_NOCLIP. With DT_CALCRECT nothing is
// drawn: the rectangle's right and bottom are moved to the widest line and the last
// line. Answers the height of the text (with DT_VCENTER or DT_BOTTOM, the offset of
// the text's bottom from the rectangle's top); 0 on failure.
#pragma once

#include <string>
#include <vector>

#include "platform/base/wintypes.h"

constexpr UINT DT_TOP = 0x00000000;
constexpr UINT DT_LEFT = 0x00000000;
constexpr UINT DT_CENTER = 0x00000001;
constexpr UINT DT_RIGHT = 0x00000002;
constexpr UINT DT_VCENTER = 0x00000004;
constexpr UINT DT_BOTTOM = 0x00000008;
constexpr UINT DT_WORDBREAK = 0x00000010;
constexpr UINT DT_SINGLELINE = 0x00000020;
constexpr UINT DT_EXPANDTABS = 0x00000040;
constexpr UINT DT_TABSTOP = 0x00000080;
constexpr UINT DT_NOCLIP = 0x00000100;
constexpr UINT DT_EXTERNALLEADING = 0x00000200;
constexpr UINT DT_CALCRECT = 0x00000400;
constexpr UINT DT_NOPREFIX = 0x00000800;
constexpr UINT DT_PATH_ELLIPSIS = 0x00004000;
constexpr UINT DT_END_ELLIPSIS = 0x00008000;
constexpr UINT DT_MODIFYSTRING = 0x00010000;
constexpr UINT DT_HIDEPREFIX = 0x00100000;
constexpr UINT DT_PREFIXONLY = 0x00200000;

struct DRAWTEXTPARAMS {
  UINT cbSize;  // sizeof(DRAWTEXTPARAMS)
  int iTabLength;  // in average character widths
  int iLeftMargin;
  int iRightMargin;
  UINT uiLengthDrawn;  // out: bytes of the text that were processed
};

int DrawText(HDC dc, LPCSTR text, int count, LPRECT rect, UINT format);
// With DT_MODIFYSTRING and an ellipsis, the first line as shown is written back to
// `text`, which must hold count + 4 bytes (never more is written; the zero included).
int DrawTextEx(HDC dc, LPSTR text, int count, LPRECT rect, UINT format, DRAWTEXTPARAMS* params);

namespace gk::gdi {

class FaceSize;

// One line as DrawText shows it.
struct DrawnLine {
  std::string text;  // prefixes resolved, ellipses put in
  int prefix = -1;   // byte offset in text of the underlined character
  int width = 0;
};

// The lines of a text for a rectangle `width` pixels wide, as DrawText would show
// them in the face (tabLength: in average character widths, 0 the default).
std::vector<DrawnLine> LayoutDrawText(FaceSize& face, int extra, const char* text, size_t length, UINT format,
                                      int width, int tabLength = 0);

}  // namespace gk::gdi
