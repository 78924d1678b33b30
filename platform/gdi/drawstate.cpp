/*
 * Draws pictures and texts in a plain, disabled, dithered or one-colour look. A plain picture goes
 * straight to the target; for the other looks it is first drawn on a white scratch bitmap, its
 * non-white pixels are collected as a region, and that region is painted on the target with the
 * colours of the look. DrawState and GrayString share this path. Text is measured and drawn
 * through a replaceable pair of hooks, guarded by one mutex and copied out before use.
 */
#include "platform/gdi/drawstate.h"

#include <cstring>
#include <mutex>

#include "platform/base/winerror.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/blit.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/drawtext.h"
#include "platform/gdi/icons.h"
#include "platform/gdi/penbrush.h"
#include "platform/gdi/raster.h"
#include "platform/gdi/shapes.h"
#include "platform/gdi/surface.h"
#include "platform/gdi/syscolor.h"

using namespace gk::gdi;

namespace {

// The mutex is allocated once and not freed, so it stays usable while other statics are being
// destroyed.
std::mutex& HookMutex() {
  static std::mutex* m = new std::mutex;
  return *m;
}

// Without DT_NOCLIP nothing would show, because DrawTextPlain passes an empty rectangle that only
// marks the start point.
UINT PrefixFormat(bool prefix, bool hidePrefix) {
  return DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOCLIP | (!prefix ? DT_NOPREFIX : hidePrefix ? DT_HIDEPREFIX : 0);
}

BOOL DrawTextPlain(HDC dc, int x, int y, const char* text, int length, bool prefix, bool hidePrefix) {
  const int mode = SetBkMode(dc, TRANSPARENT);
  RECT r{x, y, x, y};
  const int drawn = DrawText(dc, text, length, &r, PrefixFormat(prefix, hidePrefix));
  if (mode != 0) SetBkMode(dc, mode);
  // An empty text draws nothing and may answer 0, which is not a failure.
  return drawn != 0 || length == 0;
}

// The size is written only on success. Prefixes are not hidden here, since the underline does not
// change the extent.
BOOL MeasureText(HDC dc, const char* text, int length, bool prefix, SIZE* size) {
  RECT r{0, 0, 0, 0};
  if (DrawText(dc, text, length, &r, PrefixFormat(prefix, false) | DT_CALCRECT) == 0 && length != 0) return FALSE;
  *size = SIZE{r.right - r.left, r.bottom - r.top};
  return TRUE;
}

// The context's own text calls, unless a test put others in their place.
TextHooks& Hooks() {
  // Call with HookMutex held; the reference leads to the shared pair itself.
  static TextHooks hooks{DrawTextPlain, MeasureText};
  return hooks;
}

// A length of 0 means a terminated string, so the data must then point to one.
int TextLength(LPARAM text, WPARAM length) {
  if (length != 0) return static_cast<int>(length);
  return static_cast<int>(std::strlen(reinterpret_cast<const char*>(text)));
}

// A white memory bitmap with the picture drawn on it in black (texts) or as it is.
struct Scratch {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
  // Returns early when either object cannot be made; ok() then answers false and the destructor
  // frees whichever exists. Of the target's own selections only the font is carried over, so text
  // has the same shape in both.
  Scratch(HDC like, int cx, int cy) {
    dc = CreateCompatibleDC(like);
    bitmap = CreateCompatibleBitmap(like, cx, cy);
    if (!dc || !bitmap) return;
    old = SelectObject(dc, bitmap);
    RECT all{0, 0, cx, cy};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkMode(dc, TRANSPARENT);
    if (HGDIOBJ font = GetCurrentObject(like, OBJ_FONT)) SelectObject(dc, font);
  }
  ~Scratch() {
    // The old bitmap goes back first, because a bitmap still selected into a context cannot be
    // deleted.
    if (dc && old) SelectObject(dc, old);
    if (dc) DeleteDC(dc);
    if (bitmap) DeleteObject(bitmap);
  }
  bool ok() const { return dc && bitmap && old; }
  // The pixels that are not white, in the bitmap's coordinates.
  Region Ink(int cx, int cy) const {
    // Any colour but pure white counts, so a smoothed grey edge of 0x808080 becomes full ink,
    // while white parts of a picture vanish. The fourth byte is masked off before comparing.
    const Surface s = GetBitmapSurface(bitmap);
    SpanCollector ink;
    for (int y = 0; y < cy; ++y)
      for (int x = 0; x < cx; ++x)
        if ((s.Pixel32(x, y) & 0xFFFFFF) != 0xFFFFFF) ink.Add(y, x, x + 1);
    return ink.Build();
  }
};

enum class Look { kDisabled, kUnion, kMono };

// Paints the ink at logical (x, y) of dc.
BOOL PaintInk(HDC dc, Region ink, int x, int y, Look look, HBRUSH brushHandle) {
  Canvas canvas;
  if (!CanvasOf(dc, &canvas)) return FALSE;
  // Moves the ink from bitmap coordinates to those of the canvas.
  ink.Offset(static_cast<int>(canvas.X(x)), static_cast<int>(canvas.Y(y)));
  if (look == Look::kDisabled) {
    Region below = ink;
    below.Offset(1, 1);
    // The highlight, one pixel down and right, must come first: the shadow then covers the overlap
    // and leaves only a light rim.
    PaintRegion(canvas, below, SolidPaint(GetSysColor(COLOR_3DHILIGHT)), 0xF0);
    PaintRegion(canvas, ink, SolidPaint(GetSysColor(COLOR_3DSHADOW)), 0xF0);
    return TRUE;
  }
  auto brush = LookupAs<Brush>(brushHandle);
  // Without a usable brush the ink takes the target's text colour.
  Paint paint = brush ? BrushPaint(canvas, brush.get()) : SolidPaint(canvas.state.textColor);
  if (look == Look::kUnion) {
    // Every other pixel, those whose device x + y is even.
    SpanCollector dots;
    // Parity is counted from the canvas origin, so the dots do not shift when the origin does:
    // with origin (10, 5), pixel (12, 5) gives 2 and stays, (13, 5) gives 3 and goes.
    for (const RECT& r : ink.Rects())
      for (int py = r.top; py < r.bottom; ++py)
        for (int px = r.left; px < r.right; ++px)
          if (((px - canvas.origin.x + py - canvas.origin.y) & 1) == 0) dots.Add(py, px, px + 1);
    ink = dots.Build();
  }
  PaintRegion(canvas, ink, paint, 0xF0);
  return TRUE;
}

bool PictureSize(UINT type, LPARAM lData, WPARAM wData, HDC dc, SIZE* size) {
  switch (type) {
    case DST_ICON: {
      ICONINFO info{};
      if (!GetIconInfo(reinterpret_cast<HICON>(lData), &info)) return false;
      BITMAP bm{};
      GetObject(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bm, &bm);
      *size = SIZE{bm.bmWidth, info.hbmColor ? bm.bmHeight : bm.bmHeight / 2};
      // GetIconInfo hands out copies that the caller owns, so both are deleted once the size is
      // read.
      DeleteObject(info.hbmMask);
      if (info.hbmColor) DeleteObject(info.hbmColor);
      return true;
    }
    case DST_BITMAP: {
      BITMAP bm{};
      if (!GetObject(reinterpret_cast<HBITMAP>(lData), sizeof bm, &bm)) return false;
      *size = SIZE{bm.bmWidth, bm.bmHeight};
      return true;
    }
    case DST_TEXT:
    case DST_PREFIXTEXT: {
      const TextHooks hooks = GetTextHooks();
      return hooks.measure && hooks.measure(dc, reinterpret_cast<const char*>(lData), TextLength(lData, wData),
                                            type == DST_PREFIXTEXT, size);
    }
    // A DST_COMPLEX picture has no size of its own, so its caller must give both cx and cy.
    default: return false;
  }
}

// Draws the picture with its top-left corner at logical (x, y) of dc.
BOOL DrawPicture(HDC dc, UINT type, UINT flags, DRAWSTATEPROC output, LPARAM lData, WPARAM wData, int x, int y,
                 int cx, int cy) {
  switch (type) {
    case DST_ICON: return DrawIconEx(dc, x, y, reinterpret_cast<HICON>(lData), cx, cy, 0, nullptr, DI_NORMAL);
    case DST_BITMAP: {
      HDC source = CreateCompatibleDC(dc);
      HGDIOBJ old = SelectObject(source, reinterpret_cast<HBITMAP>(lData));
      // A null old object means the bitmap could not be selected, and the copy is skipped.
      const BOOL done = old != nullptr && BitBlt(dc, x, y, cx, cy, source, 0, 0, SRCCOPY);
      if (old) SelectObject(source, old);
      DeleteDC(source);
      return done;
    }
    case DST_TEXT:
    case DST_PREFIXTEXT: {
      if (!output) {
        const TextHooks hooks = GetTextHooks();
        // With no draw hook there is nothing to draw, and that counts as success.
        if (!hooks.draw) return TRUE;
        return hooks.draw(dc, x, y, reinterpret_cast<const char*>(lData), TextLength(lData, wData),
                          type == DST_PREFIXTEXT, (flags & DSS_HIDEPREFIX) != 0);
      }
      // A text with a callback is drawn by the callback, like a complex picture.
      [[fallthrough]];
    }
    default: {
      if (!output) return FALSE;
      POINT previous;
      // The callback draws at (0, 0); moving the viewport origin puts that at (x, y), and the
      // saved origin is restored whatever the callback answers.
      OffsetViewportOrgEx(dc, x, y, &previous);
      const BOOL done = output(dc, lData, wData, cx, cy);
      SetViewportOrgEx(dc, previous.x, previous.y, nullptr);
      return done;
    }
  }
}

}  // namespace

namespace gk::gdi {

void SetTextHooks(const TextHooks& hooks) {
  std::lock_guard<std::mutex> lock(HookMutex());
  Hooks() = hooks;
}

// Answers a copy, so hooks run outside the lock and may themselves call SetTextHooks without
// deadlock.
TextHooks GetTextHooks() {
  std::lock_guard<std::mutex> lock(HookMutex());
  return Hooks();
}

}  // namespace gk::gdi

BOOL DrawState(HDC dc, HBRUSH brush, DRAWSTATEPROC output, LPARAM lData, WPARAM wData, int x, int y, int cx, int cy,
               UINT flags) {
  const UINT type = flags & 0x000F;
  if (type > DST_BITMAP) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Only a missing dimension is filled in: a 32 x 32 icon with cx 0 and cy 20 is drawn 32 x 20.
  if (cx == 0 || cy == 0) {
    SIZE size{0, 0};
    if (!PictureSize(type, lData, wData, dc, &size)) return FALSE;
    if (cx == 0) cx = size.cx;
    if (cy == 0) cy = size.cy;
  }
  if (cx <= 0 || cy <= 0) return TRUE;
  const UINT look = flags & (DSS_DISABLED | DSS_UNION | DSS_MONO);
  if (look == 0) return DrawPicture(dc, type, flags, output, lData, wData, x, y, cx, cy);
  Scratch scratch(dc, cx, cy);
  if (!scratch.ok()) return FALSE;
  if (!DrawPicture(scratch.dc, type, flags, output, lData, wData, 0, 0, cx, cy)) return FALSE;
  // When several looks are set, disabled wins over union and union over mono.
  const Look how = (look & DSS_DISABLED) ? Look::kDisabled : (look & DSS_UNION) ? Look::kUnion : Look::kMono;
  return PaintInk(dc, scratch.Ink(cx, cy), x, y, how, brush);
}

BOOL GrayString(HDC dc, HBRUSH brush, GRAYSTRINGPROC output, LPARAM lData, int count, int x, int y, int cx, int cy) {
  const char* text = reinterpret_cast<const char*>(lData);
  // With a callback the data need not be text, so it is not scanned for a terminator and a count
  // of 0 is passed on.
  const int length = count > 0 ? count : (output ? 0 : static_cast<int>(std::strlen(text)));
  if (cx == 0 || cy == 0) {
    SIZE size{0, 0};
    const TextHooks hooks = GetTextHooks();
    // What a callback will draw cannot be measured, so it needs both sizes from the caller.
    if (output || !hooks.measure || !hooks.measure(dc, text, length, false, &size)) return FALSE;
    if (cx == 0) cx = size.cx;
    if (cy == 0) cy = size.cy;
  }
  if (cx <= 0 || cy <= 0) return TRUE;
  Scratch scratch(dc, cx, cy);
  if (!scratch.ok()) return FALSE;
  if (output) {
    if (!output(scratch.dc, lData, length)) return FALSE;
  } else if (const TextHooks hooks = GetTextHooks(); hooks.draw) {
    hooks.draw(scratch.dc, 0, 0, text, length, false, false);
  }
  // Always the dithered look; without a brush the system's grey text colour is used.
  return PaintInk(dc, scratch.Ink(cx, cy), x, y, Look::kUnion,
                  brush ? brush : GetSysColorBrush(COLOR_GRAYTEXT));
}
