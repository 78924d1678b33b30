/*
 * Paints sets of pixels into the bitmap of a device context. CanvasOf copies state, origin and
 * clip under the lock and shares the bitmap, so later steps work on one snapshot of the settings.
 * BrushPaint or SolidPaint makes the colour source and Rop2Code the mix code; PaintRegion then
 * cuts the coverage by the clip and mixes the pixels that are left. Coverage must already be in
 * bitmap coordinates.
 */
#include "platform/gdi/raster.h"

#include <algorithm>
#include <climits>

#include "platform/base/winerror.h"
#include "platform/gdi/penbrush.h"

namespace gk::gdi {
namespace {

int ClampInt(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX)); }

// Hatch lines of the 8 x 8 cell.
bool HatchAt(int hatch, int x, int y) {
  const bool horizontal = y == 7, vertical = x == 7, down = x == y, up = x + y == 7;
  switch (hatch) {
    case HS_HORIZONTAL: return horizontal;
    case HS_VERTICAL: return vertical;
    case HS_FDIAGONAL: return down;
    case HS_BDIAGONAL: return up;
    case HS_CROSS: return horizontal || vertical;
    case HS_DIAGCROSS: return down || up;
    default: return false;
  }
}

// The nearer of black and white, as a monochrome bitmap stores a colour.
DWORD ToMono(DWORD c) {
  const int sum = static_cast<int>(((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF));
  // Compares the channel average with half of 255 without dividing: a sum of 383 gives 766 > 765,
  // white; 382 gives 764, black.
  return 2 * sum > 3 * 255 ? 0xFFFFFF : 0;
}

}  // namespace

DWORD Rop3(DWORD d, DWORD s, DWORD p, BYTE code) {
  switch (code) {
    case 0xCC: return s;
    case 0xF0: return p;
    case 0xAA: return d;
    case 0x00: return 0;
    case 0xFF: return 0xFFFFFFFF;
    default: break;
  }
  // Each set bit i adds the case in which p, s and d match the bits of i. Code 0x5A has bits 1, 3,
  // 4 and 6, which comes to p xor d whatever s is.
  DWORD r = 0;
  for (int i = 0; i < 8; ++i) {
    if (!((code >> i) & 1)) continue;
    r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
  }
  return r;
}

BYTE Rop2Code(int rop2) {
  // An R2_ mode less one is a four-entry truth table. The loop copies each entry for both values
  // of S, so the code does not depend on the source: R2_COPYPEN (13) gives table 12 and code 0xF0.
  const int table = std::clamp(rop2, R2_BLACK, R2_WHITE) - 1;  // bit (2 P + D)
  BYTE code = 0;
  for (int i = 0; i < 8; ++i) {
    const int p = (i >> 2) & 1, d = i & 1;
    if ((table >> (2 * p + d)) & 1) code = static_cast<BYTE>(code | (1 << i));
  }
  return code;
}

Region EffectiveClip(const DeviceContext& context) {
  const DibLayout& l = context.surface->layout;
  // Starting from the bitmap's bounds keeps the result inside the bitmap, which PaintRegion needs.
  // The system clip is used as it is; the context's own clip must first be moved by the origin.
  Region clip(RECT{0, 0, l.width, l.height});
  if (context.hasSystemClip) clip = clip.Combine(context.systemClip, Region::Op::kAnd);
  if (context.state.hasClip) {
    Region own = context.state.clip;
    own.Offset(context.origin.x, context.origin.y);
    clip = clip.Combine(own, Region::Op::kAnd);
  }
  return clip;
}

bool CanvasOf(HDC dc, Canvas* out) {
  auto context = LookupAs<DeviceContext>(dc);
  if (!context) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  std::lock_guard<std::mutex> lock(GdiMutex());
  if (!context->surface) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  // The shared pointer keeps this bitmap alive after the lock is released.
  out->bitmap = context->surface;
  out->state = context->state;
  out->origin = context->origin;
  out->clip = EffectiveClip(*context);
  return true;
}

bool Paint::At(int x, int y, DWORD* c) const {
  if (width == 0) {
    *c = colour;
    return true;
  }
  // The second modulo brings negative remainders back into the tile: for width 8, an x one left of
  // the origin gives -1, then 7.
  const int px = static_cast<int>(((int64_t{x} - originX) % width + width) % width);
  const int py = static_cast<int>(((int64_t{y} - originY) % height + height) % height);
  const size_t i = static_cast<size_t>(py) * width + px;
  if (!skip.empty() && skip[i]) return false;
  *c = pixels[i];
  return true;
}

Paint SolidPaint(COLORREF colour) {
  Paint p;
  p.colour = ToPixel(colour);
  return p;
}

Paint BrushPaint(const Canvas& canvas, const Brush* brush) {
  Paint p;
  if (brush == nullptr || brush->style == BS_NULL) {
    p.none = true;
    return p;
  }
  if (brush->dcBrush) return SolidPaint(canvas.state.dcBrushColor);
  if (brush->style == BS_SOLID) return SolidPaint(brush->colour);
  p.originX = ClampInt(int64_t{canvas.state.brushOrg.x} + canvas.origin.x);
  p.originY = ClampInt(int64_t{canvas.state.brushOrg.y} + canvas.origin.y);
  if (brush->style == BS_HATCHED) {
    p.width = p.height = 8;
    p.pixels.assign(64, ToPixel(canvas.state.bkColor));
    // In transparent mode the whole cell starts as skipped, and the hatch pixels are then switched
    // back on below.
    if (canvas.state.bkMode == TRANSPARENT) p.skip.assign(64, 1);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x)
        if (HatchAt(brush->hatch, x, y)) {
          p.pixels[y * 8 + x] = ToPixel(brush->colour);
          if (!p.skip.empty()) p.skip[y * 8 + x] = 0;
        }
    return p;
  }
  if (brush->style == BS_PATTERN && brush->pattern) {
    const DibLayout& l = brush->pattern->layout;
    p.width = l.width;
    p.height = l.height;
    p.pixels.resize(static_cast<size_t>(l.width) * l.height);
    // Such a bitmap has no colours of its own here: zero pixels take the text colour, others the
    // background colour.
    const bool mono = l.bitsPerPixel == 1 && !brush->pattern->dibSection;
    for (int y = 0; y < l.height; ++y) {
      DWORD* row = &p.pixels[static_cast<size_t>(y) * l.width];
      DecodePixels(l, RowAt(l, brush->pattern->Bits(), 0, l.height, y), 0, l.width, row);
      if (mono)
        for (int x = 0; x < l.width; ++x)
          row[x] = ToPixel((row[x] & 0xFFFFFF) != 0 ? canvas.state.bkColor : canvas.state.textColor);
    }
    return p;
  }
  p.none = true;
  return p;
}

void PaintRegion(const Canvas& canvas, const Region& coverage, const Paint& paint, BYTE code) {
  if (paint.none || coverage.Empty()) return;
  // The rows below are written without bounds checks, so this cut must come first.
  const Region area = coverage.Combine(canvas.clip, Region::Op::kAnd);
  Bitmap& bitmap = *canvas.bitmap;
  const DibLayout& l = bitmap.layout;
  const bool mono = l.bitsPerPixel == 1;
  const bool direct = l.bitsPerPixel == 32 && l.compression == BI_RGB;
  std::vector<DWORD> row;
  for (const Region::Band& band : area.Bands()) {
    for (int y = band.top; y < band.bottom; ++y) {
      BYTE* bits = bitmap.Row(y);
      for (size_t i = 0; i < band.xs.size(); i += 2) {
        const int x0 = band.xs[i], n = band.xs[i + 1] - band.xs[i];
        if (direct && code == 0xF0 && paint.width == 0) {  // a plain fill
          std::fill_n(reinterpret_cast<DWORD*>(bits) + x0, n, paint.colour);
          continue;
        }
        if (direct) {
          DWORD* px = reinterpret_cast<DWORD*>(bits) + x0;
          for (int k = 0; k < n; ++k) {
            DWORD c;
            if (paint.At(x0 + k, y, &c)) px[k] = Rop3(px[k], 0, c, code);
          }
          continue;
        }
        row.resize(static_cast<size_t>(n));
        // The span is decoded before mixing because EncodePixels writes all of it back, including
        // pixels the paint skips.
        DecodePixels(l, bits, x0, n, row.data());
        for (int k = 0; k < n; ++k) {
          DWORD c;
          if (!paint.At(x0 + k, y, &c)) continue;
          if (mono) c = ToMono(c);
          row[k] = Rop3(row[k], 0, c, code);
        }
        EncodePixels(l, bits, x0, n, row.data(), SRCCOPY);
      }
    }
  }
}

RECT ToBitmapRect(const Canvas& canvas, const RECT& r) {
  return RECT{ClampInt(canvas.X(r.left)), ClampInt(canvas.Y(r.top)), ClampInt(canvas.X(r.right)),
              ClampInt(canvas.Y(r.bottom))};
}

}  // namespace gk::gdi
