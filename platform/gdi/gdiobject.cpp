/*
 * Registers GDI objects under handles, selects them into device contexts, describes them and
 * deletes them. The table holds one reference to an object and a context holds another to what it
 * has selected, so removing a handle does not free something still in use. The public calls look
 * the handle up first and let the kind found by dynamic cast decide the rest. Selections change
 * under GdiMutex(), and what they replace is kept in locals declared before the lock, so a
 * destructor runs after the unlock.
 */
#include "platform/gdi/gdiobject.h"

#include <cstring>
#include <new>

#include "platform/base/handletable.h"
#include "platform/base/winerror.h"
#include "platform/gdi/clip.h"
#include "platform/gdi/font.h"
#include "platform/gdi/icons.h"
#include "platform/gdi/penbrush.h"
#include "platform/gdi/rgn.h"

namespace gk::gdi {
namespace {

using ObjectTable = gk::HandleTable<GdiObject, HGDIOBJ>;

ObjectTable& Table() {
  // Apart from the kernel handles, to tell them apart in a debugger; lives until the
  // process ends.
  static ObjectTable* table = new ObjectTable(0x10000, 4);
  return *table;
}

// The twenty colours of the default logical palette.
const PALETTEENTRY kDefaultPalette[20] = {
    {0, 0, 0, 0},       {128, 0, 0, 0},     {0, 128, 0, 0},     {128, 128, 0, 0},
    {0, 0, 128, 0},     {128, 0, 128, 0},   {0, 128, 128, 0},   {192, 192, 192, 0},
    {192, 220, 192, 0}, {166, 202, 240, 0}, {255, 251, 240, 0}, {160, 160, 164, 0},
    {128, 128, 128, 0}, {255, 0, 0, 0},     {0, 255, 0, 0},     {255, 255, 0, 0},
    {0, 0, 255, 0},     {255, 0, 255, 0},   {0, 255, 255, 0},   {255, 255, 255, 0},
};

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

}  // namespace

std::mutex& GdiMutex() {
  static std::mutex* m = new std::mutex;
  return *m;
}

HGDIOBJ RegisterObject(std::shared_ptr<GdiObject> object) { return Table().Add(std::move(object)); }

std::shared_ptr<GdiObject> LookupObject(HGDIOBJ handle) { return Table().Find(handle); }

bool UnregisterObject(HGDIOBJ handle) {
  return Table().Remove(handle) != nullptr;  // the object is freed outside the table's lock
}

// The layout must be filled in before the call, because it sets the storage size. Running out of
// memory becomes a null result instead of an exception.
std::shared_ptr<Bitmap> NewBitmap(const DibLayout& layout) {
  try {
    auto bitmap = std::make_shared<Bitmap>();
    bitmap->layout = layout;
    bitmap->storage.assign(layout.ImageBytes(), 0);
    return bitmap;
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}

// Made on the first call; the static initialiser runs once even when threads race. The stock flag
// is set before registration, so nobody can find the object without it and delete it.
HBITMAP StockBitmap() {
  static HBITMAP handle = [] {
    DibLayout layout;
    MakeLayout(1, 1, 1, 2, &layout);
    auto bitmap = NewBitmap(layout);
    bitmap->stock = true;
    return static_cast<HBITMAP>(RegisterObject(bitmap));
  }();
  return handle;
}

HPALETTE StockPalette() {
  static HPALETTE handle = [] {
    auto palette = std::make_shared<Palette>();
    palette->entries.assign(std::begin(kDefaultPalette), std::end(kDefaultPalette));
    palette->stock = true;
    return static_cast<HPALETTE>(RegisterObject(palette));
  }();
  return handle;
}

}  // namespace gk::gdi

using namespace gk::gdi;

namespace {

// Swaps the selected pen, brush or font; answers the previous handle.
template <class H, class T>
HGDIOBJ Swap(H& handle, std::shared_ptr<T>& slot, HGDIOBJ object, std::shared_ptr<T> found) {
  // Callers hold GdiMutex() and have copied the old slot pointer, so overwriting the slot does not
  // destroy the old object under the lock.
  HGDIOBJ previous = handle;
  handle = static_cast<H>(object);
  slot = std::move(found);
  return previous;
}

}  // namespace

// For pens, brushes, fonts and bitmaps the answer is the handle selected before, so the caller can
// put it back later.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  auto context = LookupAs<DeviceContext>(dc);
  if (!context) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  auto found = LookupObject(object);
  if (!found || std::dynamic_pointer_cast<DeviceContext>(found) || std::dynamic_pointer_cast<Palette>(found)) {
    SetLastError(ERROR_INVALID_PARAMETER);  // palettes go through SelectPalette
    return nullptr;
  }
  // For a region the answer is the kind SelectClipRgn reports, cast to a handle, or HGDI_ERROR, so
  // it must not be selected back as a previous object.
  if (std::dynamic_pointer_cast<RegionObject>(found)) {
    const int kind = SelectClipRgn(dc, static_cast<HRGN>(object));
    return kind == RGN_ERROR ? HGDI_ERROR : reinterpret_cast<HGDIOBJ>(static_cast<LONG_PTR>(kind));
  }
  // Locals are destroyed in reverse order, so this outlives the lock_guard declared inside each
  // branch.
  DcState dropped;  // what the context lets go, released outside the lock
  if (auto pen = std::dynamic_pointer_cast<Pen>(found)) {
    std::lock_guard<std::mutex> lock(GdiMutex());
    dropped.pen = context->state.pen;
    return Swap(context->state.penHandle, context->state.pen, object, std::move(pen));
  }
  if (auto brush = std::dynamic_pointer_cast<Brush>(found)) {
    std::lock_guard<std::mutex> lock(GdiMutex());
    dropped.brush = context->state.brush;
    return Swap(context->state.brushHandle, context->state.brush, object, std::move(brush));
  }
  auto bitmap = std::dynamic_pointer_cast<Bitmap>(found);
  // Icons have to be turned away here, since the next branch would take them for fonts.
  if (!bitmap && std::dynamic_pointer_cast<Icon>(found)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!bitmap) {  // every other kind of object is a font
    std::lock_guard<std::mutex> lock(GdiMutex());
    dropped.font = context->state.font;
    return Swap(context->state.fontHandle, context->state.font, object, std::move(found));
  }
  // The screen context draws into a shared surface, which no bitmap may replace.
  if (context->screen) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::shared_ptr<Bitmap> previousSurface;  // released outside the lock
  std::lock_guard<std::mutex> lock(GdiMutex());
  // This must come before the in-use check: a bitmap already in this context has selectedInto set
  // and would be refused.
  if (context->bitmap == object) return object;
  if (!bitmap->stock && bitmap->selectedInto != nullptr) {  // one device context at a time
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  HGDIOBJ previous = context->bitmap;
  previousSurface = std::move(context->surface);
  // Clearing the back pointer lets the old bitmap be selected elsewhere or deleted. Stock bitmaps
  // carry none, because several contexts may hold them at once.
  if (previousSurface && !previousSurface->stock) previousSurface->selectedInto = nullptr;
  if (!bitmap->stock) bitmap->selectedInto = dc;
  context->bitmap = static_cast<HBITMAP>(object);
  context->surface = std::move(bitmap);
  return previous;
}

// A stock object reports success and stays. A bitmap selected into a context is refused, while a
// selected pen, brush or font loses just its handle and lives on through the context's reference.
BOOL DeleteObject(HGDIOBJ object) {
  auto found = LookupObject(object);
  if (!found || std::dynamic_pointer_cast<DeviceContext>(found)) return Fail(ERROR_INVALID_HANDLE);
  if (found->stock) return TRUE;
  // One lock spans the in-use test and the removal, so SelectObject cannot mark the bitmap between
  // them. A last reference held by found is dropped after the unlock, since found was declared
  // first.
  std::lock_guard<std::mutex> lock(GdiMutex());
  auto bitmap = std::dynamic_pointer_cast<Bitmap>(found);
  if (bitmap && bitmap->selectedInto != nullptr) return Fail(ERROR_INVALID_PARAMETER);  // still in use
  return UnregisterObject(object) ? TRUE : Fail(ERROR_INVALID_HANDLE);
}

// For the kinds handled here, answers the bytes written, or the bytes needed when the buffer is
// null; 0 means failure. An unknown handle fails each cast and reaches the last line.
int GetObjectA(HGDIOBJ object, int size, LPVOID buffer) {
  if (LookupFont(object)) return GetFontObject(object, size, buffer);
  auto found = LookupObject(object);
  if (auto bitmap = std::dynamic_pointer_cast<Bitmap>(found)) {
    // A DIB section answers a DIBSECTION when the caller asks for the size or has room for one;
    // with a smaller buffer, say exactly sizeof(BITMAP), it is described as a plain BITMAP.
    const int needed = bitmap->dibSection && (buffer == nullptr || size >= static_cast<int>(sizeof(DIBSECTION)))
                           ? static_cast<int>(sizeof(DIBSECTION))
                           : static_cast<int>(sizeof(BITMAP));
    if (buffer == nullptr) return needed;
    if (size < static_cast<int>(sizeof(BITMAP))) return Fail(ERROR_INSUFFICIENT_BUFFER);
    const DibLayout& l = bitmap->layout;
    DIBSECTION ds{};
    ds.dsBm.bmType = 0;
    ds.dsBm.bmWidth = l.width;
    ds.dsBm.bmHeight = l.height;
    ds.dsBm.bmWidthBytes = static_cast<LONG>(l.stride);
    ds.dsBm.bmPlanes = 1;
    ds.dsBm.bmBitsPixel = static_cast<WORD>(l.bitsPerPixel);
    // The pointer is borrowed from the object's storage and is valid only while the object lives.
    ds.dsBm.bmBits = bitmap->dibSection ? bitmap->Bits() : nullptr;
    if (needed == static_cast<int>(sizeof(DIBSECTION))) {
      ds.dsBmih = bitmap->header;
      if (l.compression == BI_BITFIELDS) std::memcpy(ds.dsBitfields, l.masks, sizeof ds.dsBitfields);
      std::memcpy(buffer, &ds, sizeof ds);
    } else {
      std::memcpy(buffer, &ds.dsBm, sizeof ds.dsBm);
    }
    return needed;
  }
  if (auto palette = std::dynamic_pointer_cast<Palette>(found)) {
    if (buffer == nullptr) return static_cast<int>(sizeof(WORD));
    if (size < static_cast<int>(sizeof(WORD))) return Fail(ERROR_INSUFFICIENT_BUFFER);
    // Just the entry count is reported, 20 for the stock palette; the colours are not copied.
    WORD count = static_cast<WORD>(palette->entries.size());
    std::memcpy(buffer, &count, sizeof count);
    return static_cast<int>(sizeof(WORD));
  }
  if (auto pen = std::dynamic_pointer_cast<Pen>(found)) {
    if (buffer == nullptr) return static_cast<int>(sizeof(LOGPEN));
    if (size < static_cast<int>(sizeof(LOGPEN))) return Fail(ERROR_INSUFFICIENT_BUFFER);
    const LOGPEN lp{static_cast<UINT>(pen->style), POINT{pen->width, 0}, pen->colour};
    std::memcpy(buffer, &lp, sizeof lp);
    return static_cast<int>(sizeof lp);
  }
  if (auto brush = std::dynamic_pointer_cast<Brush>(found)) {
    if (buffer == nullptr) return static_cast<int>(sizeof(LOGBRUSH));
    if (size < static_cast<int>(sizeof(LOGBRUSH))) return Fail(ERROR_INSUFFICIENT_BUFFER);
    const LOGBRUSH lb{brush->style, brush->colour, static_cast<ULONG_PTR>(brush->hatch)};
    std::memcpy(buffer, &lb, sizeof lb);
    return static_cast<int>(sizeof lb);
  }
  return Fail(ERROR_INVALID_HANDLE);
}

HGDIOBJ GetCurrentObject(HDC dc, UINT type) {
  auto context = LookupAs<DeviceContext>(dc);
  if (!context) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // The lock keeps these reads from racing a swap in SelectObject.
  std::lock_guard<std::mutex> lock(GdiMutex());
  if (type == OBJ_BITMAP) return context->bitmap;
  if (type == OBJ_PAL) return context->palette;
  if (type == OBJ_PEN) return context->state.penHandle;
  if (type == OBJ_BRUSH) return context->state.brushHandle;
  if (type == OBJ_FONT) return context->state.fontHandle;
  SetLastError(ERROR_INVALID_PARAMETER);
  return nullptr;
}
