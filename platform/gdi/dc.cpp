/*
 * Makes and removes device contexts and answers their capabilities, stretch mode and palette
 * calls. NewContext builds both kinds: screen contexts share one surface, memory contexts start
 * with the stock bitmap. Release takes both apart again, and the public calls differ in which kind
 * they accept and which error they set. Callers hold only handles, which each call resolves anew,
 * and the mutable fields are read and written under GdiMutex.
 */
#include "platform/gdi/dc.h"

#include "platform/base/winerror.h"
#include "platform/gdi/gdiobject.h"
#include "platform/gdi/printdc.h"

using namespace gk::gdi;

namespace {

std::shared_ptr<Bitmap> ScreenSurface() {
  // The static initialiser runs once even when several threads ask first. The pointer is held on
  // the heap so that no destructor runs at exit while contexts may still use the surface.
  static std::shared_ptr<Bitmap>* screen = [] {
    DibLayout layout;
    MakeLayout(kScreenWidth, kScreenHeight, 32, 4, &layout);
    auto bitmap = NewBitmap(layout);
    if (bitmap) bitmap->stock = true;
    return new std::shared_ptr<Bitmap>(bitmap);  // lives until the process ends
  }();
  return *screen;
}

HDC NewContext(bool screen) {
  auto context = std::make_shared<DeviceContext>();
  context->screen = screen;
  context->palette = StockPalette();
  context->state = DefaultDcState();
  if (screen) {
    context->surface = ScreenSurface();
    if (!context->surface) return nullptr;
  } else {
    // A memory context keeps the bitmap's handle as well as the object; a screen context has only
    // the surface.
    context->bitmap = StockBitmap();
    context->surface = LookupAs<Bitmap>(context->bitmap);
  }
  return static_cast<HDC>(RegisterObject(context));
}

bool Release(HDC dc, bool screenOnly) {
  auto context = LookupAs<DeviceContext>(dc);
  if (!context || (screenOnly && !context->screen)) return false;
  std::lock_guard<std::mutex> lock(GdiMutex());
  // Cleared only if the mark names this context. Otherwise the bitmap would still count as
  // selected into a context that is gone.
  if (context->surface && context->surface->selectedInto == dc) context->surface->selectedInto = nullptr;
  // Another thread may still hold the context after its handle is removed. It then finds no
  // surface, which the clip calls test for under the same lock.
  context->surface.reset();
  context->bitmap = nullptr;
  return UnregisterObject(dc);
}

}  // namespace

HDC CreateCompatibleDC(HDC dc) {
  // The given context is only checked; nothing is taken over from it.
  if (dc != nullptr && !LookupAs<DeviceContext>(dc)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return NewContext(false);
}

BOOL DeleteDC(HDC dc) {
  // Accepts screen contexts too, whereas ReleaseScreenDC turns memory contexts away.
  if (Release(dc, false)) return TRUE;
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

namespace gk::gdi {

HDC GetScreenDC() {
  HDC dc = NewContext(true);
  if (dc == nullptr) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return dc;
}

int ReleaseScreenDC(HDC dc) { return Release(dc, true) ? 1 : 0; }

}  // namespace gk::gdi

int GetDeviceCaps(HDC dc, int index) {
  int printer = 0;
  // Asked before the lookup, so a handle it answers for need not be a DeviceContext.
  if (PrinterDeviceCaps(dc, index, &printer)) return printer;
  if (!LookupAs<DeviceContext>(dc)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  switch (index) {
    case TECHNOLOGY: return DT_RASDISPLAY;
    // An inch is 25.4 mm; both factors are scaled by ten to stay in integers. 1920 * 254 / 960
    // gives 508, and the height of 1080 gives 285 after truncation.
    case HORZSIZE: return kScreenWidth * 254 / (kScreenDpi * 10);  // millimetres
    case VERTSIZE: return kScreenHeight * 254 / (kScreenDpi * 10);
    case HORZRES: return kScreenWidth;
    case VERTRES: return kScreenHeight;
    case BITSPIXEL: return 32;
    case PLANES: return 1;
    case NUMCOLORS: return -1;
    case RASTERCAPS:
      return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB;
    case LOGPIXELSX:
    case LOGPIXELSY: return kScreenDpi;
    case SIZEPALETTE:
    case NUMRESERVED: return 0;
    case COLORRES: return 24;
    default: return 0;
  }
}

int SetStretchBltMode(HDC dc, int mode) {
  auto context = LookupAs<DeviceContext>(dc);
  // Valid modes start above 0, so the answer 0 cannot be mistaken for a previous mode.
  if (!context || mode < BLACKONWHITE || mode > HALFTONE) {
    SetLastError(context ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return 0;
  }
  std::lock_guard<std::mutex> lock(GdiMutex());
  int previous = context->state.stretchMode;
  context->state.stretchMode = mode;
  return previous;
}

int GetStretchBltMode(HDC dc) {
  auto context = LookupAs<DeviceContext>(dc);
  if (!context) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  std::lock_guard<std::mutex> lock(GdiMutex());
  return context->state.stretchMode;
}

HPALETTE CreatePalette(const LOGPALETTE* palette) {
  if (palette == nullptr || palette->palNumEntries == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto object = std::make_shared<Palette>();
  // The array is declared with a nominal length but runs on for palNumEntries, so the caller must
  // supply that many. They are copied, and the caller may free the structure afterwards.
  const PALETTEENTRY* entries = &palette->palPalEntry[0];
  object->entries.assign(entries, entries + palette->palNumEntries);
  return static_cast<HPALETTE>(RegisterObject(object));
}

HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL /*forceBackground*/) {
  auto context = LookupAs<DeviceContext>(dc);
  if (!context || !LookupAs<Palette>(palette)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(GdiMutex());
  HPALETTE previous = context->palette;
  context->palette = palette;
  return previous;
}

UINT RealizePalette(HDC dc) {
  // The answer is 0 either way; a bad handle shows only in the last error.
  if (!LookupAs<DeviceContext>(dc)) SetLastError(ERROR_INVALID_HANDLE);
  return 0;  // nothing to map on a true-colour device
}

UINT GetSystemPaletteEntries(HDC /*dc*/, UINT /*start*/, UINT /*count*/, PALETTEENTRY* /*entries*/) {
  return 0;  // no system palette
}
