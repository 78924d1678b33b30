// Small drawing helpers of the flat look: fills, rounded boxes, lines and glyphs in
// plain colours, each leaving the context's selections as they were.
#pragma once

#include "platform/base/wintypes.h"

namespace gk::theme {

void FillColour(HDC dc, const RECT& r, COLORREF colour);
void FrameColour(HDC dc, const RECT& r, COLORREF colour);
// A box with 1-pixel `border` and `fill`; radius 0 is square.
void RoundBox(HDC dc, const RECT& r, int radius, COLORREF fill, COLORREF border);
void RoundFrame(HDC dc, const RECT& r, int radius, COLORREF border);
void Disc(HDC dc, const RECT& r, COLORREF fill, COLORREF border);
void LineColour(HDC dc, int x0, int y0, int x1, int y1, COLORREF colour, int width = 1);

enum class Direction { kUp, kDown, kLeft, kRight };
// A filled triangle of `size` pixels base width centred in r.
void Triangle(HDC dc, const RECT& r, Direction d, int size, COLORREF colour);
// A 2-pixel chevron (V) of `size` pixels width centred in r.
void Chevron(HDC dc, const RECT& r, Direction d, int size, COLORREF colour);
// A tick of 2-pixel strokes filling most of r.
void CheckMark(HDC dc, const RECT& r, COLORREF colour);

COLORREF Mix(COLORREF a, COLORREF b, int percentOfB);

}  // namespace gk::theme
