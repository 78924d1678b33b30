/*
 * Makes and places contexts that draw straight into a given surface. CreateSurfaceDC ties a new
 * context to the bitmap. The SetDCSystemClip forms all end in the one taking a Region pointer,
 * which replaces origin and clip together under GdiMutex, so a drawing call that takes its state
 * under that lock sees a matching pair.
 */
#include "platform/gdi/windowdc.h"

#include "platform/base/winerror.h"
#include "platform/gdi/gdiobject.h"
#include "platform/gdi/rgn.h"

namespace gk::gdi {

HDC CreateSurfaceDC(HBITMAP surface) {
  auto bitmap = LookupAs<Bitmap>(surface);
  if (!bitmap) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  auto context = std::make_shared<DeviceContext>();
  context->screen = true;  // draws into a fixed surface: no bitmap is selected into it
  context->palette = StockPalette();
  context->state = DefaultDcState();
  context->surface = std::move(bitmap);
  return static_cast<HDC>(RegisterObject(context));
}

BOOL SetDCSystemClip(HDC dc, const Region* visible, POINT origin) {
  auto context = LookupAs<DeviceContext>(dc);
  if (!context) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Declared before the lock so that it is destroyed after it: the old region is freed once the
  // mutex is released.
  Region dropped;
  std::lock_guard<std::mutex> lock(GdiMutex());
  context->origin = origin;
  // Kept apart from the region, since null means no clip while an empty region hides everything.
  context->hasSystemClip = visible != nullptr;
  dropped = std::move(context->systemClip);
  context->systemClip = visible ? *visible : Region();
  return TRUE;
}

BOOL SetDCSystemClip(HDC dc, HRGN visible, POINT origin) {
  if (visible == nullptr) return SetDCSystemClip(dc, static_cast<const Region*>(nullptr), origin);
  Region region;
  if (!GetRegion(visible, &region)) return FALSE;
  return SetDCSystemClip(dc, &region, origin);
}

BOOL SetDCSystemClip(HDC dc, const std::vector<RECT>& visible, POINT origin) {
  Region region;
  for (const RECT& r : visible) region = region.Combine(Region(r), Region::Op::kOr);
  return SetDCSystemClip(dc, &region, origin);
}

BOOL GetDCOrgEx(HDC dc, LPPOINT origin) {
  auto context = LookupAs<DeviceContext>(dc);
  if (!context || !origin) {
    SetLastError(context ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(GdiMutex());
  *origin = context->origin;
  return TRUE;
}

}  // namespace gk::gdi
