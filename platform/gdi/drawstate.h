// Pictures and texts drawn as the system draws disabled or selected items:
// DrawState and GrayString.
//
// DrawState draws a bitmap (DST_BITMAP, lData the HBITMAP), an icon (DST_ICON,
// lData the HICON), a picture drawn by a callback (DST_COMPLEX), or a text
// (DST_TEXT / DST_PREFIXTEXT: lData the UTF-8 text, wData its length or 0 up to
// the NUL; a callback, when given, draws it instead). cx or cy 0 take the size of the
// picture. DSS_NORMAL draws it as it is; otherwise it is first drawn black on white
// into a memory bitmap, and its non-white pixels are painted: DSS_DISABLED in
// COLOR_3DHILIGHT one pixel down and right and then in COLOR_3DSHADOW (embossed),
// DSS_UNION with the brush on every other pixel, DSS_MONO with the brush (the text
// colour without one).
//
// GrayString draws a text (or what its callback draws) the same way through every
// other pixel with the brush (COLOR_GRAYTEXT without one).
//
// Texts are drawn by the font layer through the hooks it installs; without them a
// text draws nothing and DrawState with DST_TEXT and cx 0 answers FALSE.
#pragma once

#include "platform/base/wintypes.h"
#include "platform/gdi/drawdefs.h"

namespace gk::gdi {

struct TextHooks {
  // Draws `length` bytes of UTF-8 text at logical (x, y) with the context's font
  // and text colour on a transparent background. With `prefix`, '&' underlines the
  // next character ("&&" is one '&'), or only hides itself with `hidePrefix`.
  BOOL (*draw)(HDC dc, int x, int y, const char* text, int length, bool prefix, bool hidePrefix) = nullptr;
  // The width and height that text takes.
  BOOL (*measure)(HDC dc, const char* text, int length, bool prefix, SIZE* size) = nullptr;
};

// The context's own text calls by default; tests may put others in their place.
void SetTextHooks(const TextHooks& hooks);
TextHooks GetTextHooks();

}  // namespace gk::gdi

BOOL DrawState(HDC dc, HBRUSH brush, DRAWSTATEPROC output, LPARAM lData, WPARAM wData, int x, int y, int cx, int cy,
               UINT flags);
BOOL GrayString(HDC dc, HBRUSH brush, GRAYSTRINGPROC output, LPARAM lData, int count, int x, int y, int cx, int cy);
