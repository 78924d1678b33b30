// GDI objects and their handle table.
//
// Bitmaps, palettes, pens, brushes, regions, icons, fonts and device contexts live
// in one process-wide table and are
// reached through handles that are small integers, never object pointers. A handle
// stays valid until DeleteObject / DeleteDC; a call that looked an object up keeps it
// alive until it returns, so a drawing call racing a delete never touches freed pixels.
//
// What a device context has selected, and the pixels of regions, are changed and
// read under GdiMutex(); pixels are drawn without a lock, like the window system they stand in
// for: one thread draws into one bitmap at a time.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "platform/base/wintypes.h"
#include "platform/gdi/dcstate.h"
#include "platform/gdi/diblayout.h"
#include "platform/gdi/region.h"
#include "platform/gdi/wingdi.h"

namespace gk::gdi {

class GdiObject {
 public:
  virtual ~GdiObject() = default;
  bool stock = false;  // stock objects are never deleted and may be selected anywhere
};

class Bitmap : public GdiObject {
 public:
  DibLayout layout;
  std::vector<BYTE> storage;  // the rows, zeroed at creation
  bool dibSection = false;
  BITMAPINFOHEADER header{};  // DIB sections: the header they were made from (normalised)
  HDC selectedInto = nullptr;  // under GdiMutex()

  BYTE* Bits() { return storage.data(); }
  BYTE* Row(int y) { return const_cast<BYTE*>(RowAt(layout, storage.data(), 0, layout.height, y)); }
};

class Palette : public GdiObject {
 public:
  std::vector<PALETTEENTRY> entries;
};

// What a device context draws with. Drawing goes to the selected bitmap's pixels:
// logical coordinates minus the window origin plus the viewport origin are device
// coordinates, and device coordinates plus the context's origin (set by the window
// system for a window's context) are coordinates in the bitmap. Drawing is cut to
// the bitmap, to the system clip (the visible region of a window, in bitmap
// coordinates) and to the application's clip region (device coordinates). The
// selected objects, colours and modes live in `state`, which SaveDC copies.
class DeviceContext : public GdiObject {
 public:
  bool screen = false;  // GetDC(NULL): draws into the shared screen stand-in
  HBITMAP bitmap = nullptr;
  std::shared_ptr<Bitmap> surface;  // the selected bitmap (or the screen's pixels)
  HPALETTE palette = nullptr;
  DcState state;
  std::vector<DcState> saved;  // SaveDC's stack
  POINT origin{0, 0};          // where device (0, 0) lies in the bitmap
  bool hasSystemClip = false;
  Region systemClip;  // bitmap coordinates, used when hasSystemClip
};

std::mutex& GdiMutex();

HGDIOBJ RegisterObject(std::shared_ptr<GdiObject> object);
std::shared_ptr<GdiObject> LookupObject(HGDIOBJ handle);
// Drops the table's reference; false for unknown handles.
bool UnregisterObject(HGDIOBJ handle);

template <class T>
std::shared_ptr<T> LookupAs(HGDIOBJ handle) {
  return std::dynamic_pointer_cast<T>(LookupObject(handle));
}

// The 1 x 1 monochrome bitmap every new memory device context starts with.
HBITMAP StockBitmap();
HPALETTE StockPalette();

// Makes a zeroed bitmap of the layout; null (ERROR_NOT_ENOUGH_MEMORY) when memory runs out.
std::shared_ptr<Bitmap> NewBitmap(const DibLayout& layout);

}  // namespace gk::gdi

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
BOOL DeleteObject(HGDIOBJ object);
int GetObjectA(HGDIOBJ object, int size, LPVOID buffer);
inline int GetObject(HGDIOBJ object, int size, LPVOID buffer) { return GetObjectA(object, size, buffer); }
HGDIOBJ GetCurrentObject(HDC dc, UINT type);
HGDIOBJ GetStockObject(int index);
