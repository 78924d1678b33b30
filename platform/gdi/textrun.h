// One line of UTF-8 text laid out in a face, and the pixel work of drawing it: glyph
// coverage blended in linear light in a colour, and solid rectangles, both cut to a
// clip rectangle. Shared by the text calls and DrawText.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/base/wintypes.h"
#include "platform/gdi/region.h"
#include "platform/gdi/font.h"
#include "platform/gdi/fontface.h"

namespace gk::gdi {

class Bitmap;

// Text positions are kept within this many pixels of the origin, so that sums of
// coordinates, widths and spacing never overflow.
constexpr int kTextCoordinateLimit = 1 << 27;
inline int ClampTextCoordinate(int64_t v) {
  return static_cast<int>(v < -kTextCoordinateLimit ? -kTextCoordinateLimit
                          : v > kTextCoordinateLimit ? kTextCoordinateLimit
                                                     : v);
}

struct RunGlyph {
  std::shared_ptr<const GlyphImage> image;
  int x = 0;  // pen position of the glyph from the start of the run
  size_t byteStart = 0, byteEnd = 0;  // the character's bytes
};

struct TextRun {
  std::vector<RunGlyph> glyphs;
  int width = 0;  // where the pen ends
};

// Characters are placed at whole pixels: advance, kerning with the previous character
// of the same face, plus `extra`. With `dx`, a character moves the pen by the sum of
// the entries of its bytes instead (one entry per byte of the text).
TextRun LayoutRun(FaceSize& face, const char* text, size_t length, int extra = 0, const INT* dx = nullptr);

// Where drawing lands in a bitmap: the offset from logical to bitmap coordinates, the
// context's clip in bitmap coordinates and its bounding rectangle.
struct TextCanvas {
  std::shared_ptr<Bitmap> bitmap;
  POINT origin{0, 0};
  RECT bounds{0, 0, 0, 0};
  Region clip;
};

// Both in logical coordinates; nothing is drawn outside canvas.bounds or `clip`
// (device coordinates; null: none). Only 24- and 32-bit bitmaps are drawn into.
void FillSolid(const TextCanvas& canvas, const RECT& rect, COLORREF colour, const RECT* clip = nullptr);
void DrawRunGlyphs(const TextCanvas& canvas, const TextRun& run, int x, int baseline, COLORREF colour,
                   const RECT* clip = nullptr);

// What a device context draws text with, taken once under the lock.
struct TextState {
  TextCanvas canvas;
  std::shared_ptr<FaceSize> face;
  LOGFONT logFont{};
  COLORREF textColor = 0;
  COLORREF bkColor = 0xFFFFFF;
  int bkMode = 2;
  UINT align = 0;
  int extra = 0;
  POINT position{0, 0};
};
// False (ERROR_INVALID_HANDLE) for an unknown context or one without a face.
bool TakeTextState(HDC dc, TextState* out);

// One line of text with its cell's top left at (x, top): the cell filled in the
// background colour in the OPAQUE mode, the glyphs, then underline and strike-out
// when the font has them. `clip` is in device coordinates (null: none).
void DrawTextLine(const TextState& state, const TextRun& run, int x, int top, const RECT* clip);

}  // namespace gk::gdi
