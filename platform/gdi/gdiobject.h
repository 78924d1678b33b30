// GDI objects and their handle table.
//
// Bitmaps, palettes and device contexts live in one process-wide table and are
// reached through handles that are small integers, never object pointers. A handle
// stays valid until DeleteObject / DeleteDC; a call that looked an object up keeps it
// alive until it returns, so a drawing call racing a delete never touches freed pixels.
//
// Which bitmap and palette a device context has selected is changed and read under
// GdiMutex(); pixels are drawn without a lock, like the window system they stand in
// for: one thread draws into one bitmap at a time.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "platform/base/wintypes.h"
#include "platform/gdi/diblayout.h"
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

// What a device context draws with. Drawing goes to the selected bitmap's pixels in
// device coordinates: logical coordinates plus the viewport origin, cut to the bitmap
// and to the clip rectangle when one is set. Pens, brushes, fonts and text colours
// join this record when the drawing calls that use them arrive.
class Font;

class DeviceContext : public GdiObject {
 public:
  bool screen = false;  // GetDC(NULL): draws into the shared screen stand-in
  HBITMAP bitmap = nullptr;
  std::shared_ptr<Bitmap> surface;  // the selected bitmap (or the screen's pixels)
  HPALETTE palette = nullptr;
  int stretchMode = BLACKONWHITE;
  POINT viewportOrg{0, 0};
  bool hasClip = false;
  RECT clip{0, 0, 0, 0};  // device coordinates, used when hasClip
  // Text (text.h): the selected font (null: the default font), colours, background
  // mode, alignment, extra spacing, and the current position TA_UPDATECP moves.
  HFONT font = nullptr;
  std::shared_ptr<Font> fontObject;  // keeps a deleted font drawing until deselected
  COLORREF textColor = 0x000000;
  COLORREF bkColor = 0xFFFFFF;
  int bkMode = 2;  // OPAQUE
  UINT textAlign = 0;
  int charExtra = 0;
  POINT currentPosition{0, 0};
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
