/*
 * Draws and measures text through a device context. The drawing and measuring calls have
 * TakeTextState copy what they need out of the context under GdiMutex, then work on that copy with
 * the lock released; strings are laid out by LayoutRun. ExtTextOut takes the lock again only to
 * store a moved pen position. The alignment and spacing calls go through WithContext, which reads
 * or changes the context itself while holding the lock.
 */
#include "platform/gdi/text.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>

#include "platform/base/rect.h"
#include "platform/base/winerror.h"
#include "platform/gdi/gdiobject.h"
#include "platform/gdi/printdc.h"
#include "platform/gdi/raster.h"
#include "platform/gdi/textrun.h"

namespace gk::gdi {

bool TakeTextState(HDC dc, TextState* out) {
  auto context = LookupAs<DeviceContext>(dc);
  if (!context) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  std::shared_ptr<Font> font;
  {
    std::lock_guard<std::mutex> lock(GdiMutex());
    const DcState& dcState = context->state;
    // The shared pointer keeps the bitmap alive for the caller after the lock is gone, even if the
    // context is deleted meanwhile.
    out->canvas.bitmap = context->surface;
    // Logical coordinates plus this offset are coordinates in the bitmap.
    out->canvas.origin = POINT{dcState.viewportOrg.x - dcState.windowOrg.x + context->origin.x,
                               dcState.viewportOrg.y - dcState.windowOrg.y + context->origin.y};
    // A context without a bitmap still succeeds: measuring needs only the face, and the drawing
    // functions return at once on the null bitmap.
    if (out->canvas.bitmap) {
      out->canvas.clip = EffectiveClip(*context);
      out->canvas.bounds = out->canvas.clip.Box();
    }
    font = AsFont(dcState.font);
    out->textColor = dcState.textColor;
    out->bkColor = dcState.bkColor;
    out->bkMode = dcState.bkMode;
    out->align = dcState.textAlign;
    out->extra = dcState.charExtra;
    out->position = dcState.position;
  }
  if (!font) font = LookupFont(DefaultFont());
  if (!font) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  out->logFont = FontLogFont(*font);
  out->face = FontFace(*font);
  if (!out->face) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  return true;
}

// Later steps paint over earlier ones, so the cell must come before the glyphs. With top 10,
// ascent 12 and height 16 the cell covers rows 10 to 25 and the baseline is 22; an
// underlinePosition of 2 puts the underline at row 24, while strikeoutPosition counts upward.
void DrawTextLine(const TextState& state, const TextRun& run, int x, int top, const RECT* clip) {
  const FaceMetrics& m = state.face->Metrics();
  if (state.bkMode == OPAQUE)
    FillSolid(state.canvas, RECT{x, top, x + run.width, top + m.height}, state.bkColor, clip);
  const int baseline = top + m.ascent;
  DrawRunGlyphs(state.canvas, run, x, baseline, state.textColor, clip);
  if (state.logFont.lfUnderline) {
    const int y = baseline + m.underlinePosition;
    FillSolid(state.canvas, RECT{x, y, x + run.width, y + m.underlineThickness}, state.textColor, clip);
  }
  if (state.logFont.lfStrikeOut) {
    const int y = baseline - m.strikeoutPosition;
    FillSolid(state.canvas, RECT{x, y, x + run.width, y + m.strikeoutThickness}, state.textColor, clip);
  }
}

}  // namespace gk::gdi

using namespace gk::gdi;

namespace {

// Reads and changes one field of a context under the lock; `fallback` for an
// unknown handle.
template <class T, class F>
T WithContext(HDC dc, T fallback, F&& f) {
  auto context = LookupAs<DeviceContext>(dc);
  if (!context) {
    SetLastError(ERROR_INVALID_HANDLE);
    return fallback;
  }
  // f runs with the mutex held, and std::mutex is not recursive, so f must not call anything that
  // locks GdiMutex again, such as TakeTextState.
  std::lock_guard<std::mutex> lock(GdiMutex());
  return f(*context);
}

size_t ByteCount(LPCSTR text, int64_t count) {
  if (text == nullptr) return 0;
  if (count < 0) return std::strlen(text);
  return static_cast<size_t>(count);
}

RECT ToDevice(const RECT& r, POINT origin) {
  return RECT{ClampTextCoordinate(int64_t{r.left} + origin.x), ClampTextCoordinate(int64_t{r.top} + origin.y),
              ClampTextCoordinate(int64_t{r.right} + origin.x), ClampTextCoordinate(int64_t{r.bottom} + origin.y)};
}

}  // namespace

UINT SetTextAlign(HDC dc, UINT align) {
  return WithContext(dc, GDI_ERROR, [&](DeviceContext& c) { return std::exchange(c.state.textAlign, align & TA_MASK); });
}
UINT GetTextAlign(HDC dc) {
  return WithContext(dc, GDI_ERROR, [](DeviceContext& c) { return c.state.textAlign; });
}
int SetTextCharacterExtra(HDC dc, int extra) {
  return WithContext(dc, static_cast<int>(0x80000000),
                     [&](DeviceContext& c) { return std::exchange(c.state.charExtra, extra); });
}
int GetTextCharacterExtra(HDC dc) {
  return WithContext(dc, static_cast<int>(0x80000000), [](DeviceContext& c) { return c.state.charExtra; });
}

BOOL ExtTextOut(HDC dc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT count, const INT* dx) {
  if (RecordPrinterText(dc, x, y, text, static_cast<UINT>(ByteCount(text, count)))) return TRUE;
  TextState state;
  if (!TakeTextState(dc, &state)) return FALSE;
  const size_t length = ByteCount(text, count);
  RECT clip{};
  const RECT* clipping = nullptr;
  if (rect) {
    RECT r = *rect;
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    // This precedes the empty-text return below, so a call with no text can still fill a
    // rectangle.
    if (options & ETO_OPAQUE) FillSolid(state.canvas, r, state.bkColor);
    if (options & ETO_CLIPPED) {
      clip = ToDevice(r, state.canvas.origin);
      clipping = &clip;
    }
  }
  if (length == 0) return TRUE;

  const TextRun run = LayoutRun(*state.face, text, length, state.extra, dx);
  const FaceMetrics& m = state.face->Metrics();
  // With x and run.width both within kTextCoordinateLimit, adding or subtracting them below cannot
  // overflow int.
  x = ClampTextCoordinate(x);
  y = ClampTextCoordinate(y);
  const bool updateCp = (state.align & TA_UPDATECP) != 0;
  if (updateCp) {
    x = ClampTextCoordinate(state.position.x);
    y = ClampTextCoordinate(state.position.y);
  }
  int left = x;
  // TA_CENTER (6) contains the bit of TA_RIGHT (2), so the masked value is compared as a whole.
  // For x 100 and width 40, left is 60 for TA_RIGHT, 80 for TA_CENTER and 100 otherwise.
  switch (state.align & TA_CENTER) {
    case TA_RIGHT: left = x - run.width; break;
    case TA_CENTER: left = x - run.width / 2; break;
    default: break;
  }
  int top = y;
  // Likewise TA_BASELINE (24) contains TA_BOTTOM (8). For y 50, ascent 12 and height 16, top is 38
  // for TA_BASELINE and 34 for TA_BOTTOM.
  switch (state.align & TA_BASELINE) {
    case TA_BASELINE: top = y - m.ascent; break;
    case TA_BOTTOM: top = y - m.height; break;
    default: break;
  }
  DrawTextLine(state, run, left, top, clipping);
  if (updateCp) {
    const UINT horizontal = state.align & TA_CENTER;
    // The pen goes to the end of the text away from x: from 100 with width 40 it moves to 140, or
    // to 60 for TA_RIGHT; centred text leaves it in place. The stored y is not changed.
    const int moved = horizontal == TA_RIGHT ? x - run.width : horizontal == TA_CENTER ? x : x + run.width;
    WithContext(dc, 0, [&](DeviceContext& c) {
      c.state.position.x = moved;
      return 0;
    });
  }
  return TRUE;
}

BOOL TextOut(HDC dc, int x, int y, LPCSTR text, int count) {
  if (count < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return ExtTextOut(dc, x, y, 0, nullptr, text, static_cast<UINT>(count), nullptr);
}

BOOL GetTextMetrics(HDC dc, TEXTMETRIC* tm) {
  TextState state;
  if (tm == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!TakeTextState(dc, &state)) return FALSE;
  const FaceMetrics& m = state.face->Metrics();
  const LOGFONT& lf = state.logFont;
  *tm = TEXTMETRIC{};
  tm->tmHeight = m.height;
  tm->tmAscent = m.ascent;
  tm->tmDescent = m.descent;
  tm->tmInternalLeading = m.internalLeading;
  tm->tmExternalLeading = m.externalLeading;
  tm->tmAveCharWidth = m.aveCharWidth;
  tm->tmMaxCharWidth = m.maxCharWidth;
  tm->tmWeight = lf.lfWeight == FW_DONTCARE ? FW_NORMAL : lf.lfWeight;
  tm->tmDigitizedAspectX = 96;
  tm->tmDigitizedAspectY = 96;
  tm->tmFirstChar = 0x20;
  tm->tmLastChar = 0xFF;
  tm->tmDefaultChar = 0x1F;
  tm->tmBreakChar = 0x20;
  tm->tmItalic = lf.lfItalic ? 1 : 0;
  tm->tmUnderlined = lf.lfUnderline ? 1 : 0;
  tm->tmStruckOut = lf.lfStrikeOut ? 1 : 0;
  BYTE family = lf.lfPitchAndFamily & 0xF0;
  if (family == FF_DONTCARE) family = m.fixedPitch ? FF_MODERN : FF_SWISS;
  // Despite its name, TMPF_FIXED_PITCH is set for variable-pitch fonts; that is its Windows
  // meaning.
  tm->tmPitchAndFamily =
      static_cast<BYTE>(family | TMPF_VECTOR | TMPF_TRUETYPE | (m.fixedPitch ? 0 : TMPF_FIXED_PITCH));
  tm->tmCharSet = lf.lfCharSet == DEFAULT_CHARSET ? ANSI_CHARSET : lf.lfCharSet;
  return TRUE;
}

BOOL GetTextExtentExPoint(HDC dc, LPCSTR text, int count, int maxExtent, int* fit, int* extents, SIZE* size) {
  if (count < 0 || (count > 0 && text == nullptr) || size == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  TextState state;
  if (!TakeTextState(dc, &state)) return FALSE;
  const TextRun run = LayoutRun(*state.face, text, static_cast<size_t>(count), state.extra);
  int fitting = 0;
  for (size_t i = 0; i < run.glyphs.size(); ++i) {
    const RunGlyph& g = run.glyphs[i];
    // A character ends where the next one starts, so its extent includes extra spacing and kerning
    // with the next. Glyphs at 0, 7 and 15 in a run 22 wide end at 7, 15 and 22; a maxExtent of 16
    // fits two.
    const int end = i + 1 < run.glyphs.size() ? run.glyphs[i + 1].x : run.width;
    if (extents)
      for (size_t b = g.byteStart; b < g.byteEnd; ++b) extents[b] = end;
    // fitting must equal byteStart so that only an unbroken prefix counts: with negative spacing a
    // later character may end within maxExtent after an earlier one did not.
    if (end <= maxExtent && fitting == static_cast<int>(g.byteStart)) fitting = static_cast<int>(g.byteEnd);
  }
  if (fit) *fit = fitting;
  size->cx = run.width;
  size->cy = state.face->Metrics().height;
  return TRUE;
}

BOOL GetTextExtentPoint32(HDC dc, LPCSTR text, int count, SIZE* size) {
  return GetTextExtentExPoint(dc, text, count, 0, nullptr, nullptr, size);
}

BOOL GetCharWidth32(HDC dc, UINT first, UINT last, int* widths) {
  // The upper bound also keeps ++c from wrapping past last. widths needs last - first + 1 entries.
  if (widths == nullptr || last < first || last > 0x10FFFF) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  TextState state;
  if (!TakeTextState(dc, &state)) return FALSE;
  for (UINT c = first; c <= last; ++c) widths[c - first] = state.face->Glyph(c)->advance;
  return TRUE;
}

int GetTextFace(HDC dc, int count, LPSTR face) {
  TextState state;
  if (!TakeTextState(dc, &state)) return 0;
  const std::string& family = state.face->Face().family;
  if (face == nullptr) return static_cast<int>(family.size()) + 1;
  if (count <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // One byte of count is held back for the zero written at face[n].
  const size_t n = WholeCharacterBytes(family.data(), family.size(), static_cast<size_t>(count) - 1);
  std::memcpy(face, family.data(), n);
  face[n] = 0;
  return static_cast<int>(n) + 1;
}
