/*
 * Loads icons, cursors and bitmaps from picture files, module resources or the built-in system
 * pictures and turns them into GDI handles. Icons and cursors share one path: find the source,
 * decode it into a Picture of 32-bit pixels, resample it to the wanted size and make the handle.
 * Bitmaps in packed DIB form skip the Picture and keep their own bit depth and colour table. Icons
 * and cursors asked for with LR_SHARED are kept in a mutex-guarded map, so equal requests get the
 * same handle.
 */
#include "platform/user/resimages.h"

#include <png.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <tuple>

#include "platform/base/winerror.h"
#include "platform/gdi/bitmap.h"
#include "platform/resources/resourceloaders.h"
#include "platform/user/syspictures.h"

namespace {

constexpr size_t kMaxPictureFileBytes = 64u << 20;  // larger picture files are refused
// At this limit a decoded picture takes 2^14 * 2^14 * 4 = 2^30 bytes, which still fits the 32-bit
// arithmetic of PNG_IMAGE_SIZE.
constexpr int kMaxPictureSide = 16384;

// Colours are not premultiplied by alpha; Resample does that weighting itself and divides it out
// again.
struct Picture {
  int width = 0;
  int height = 0;
  POINT hotspot{0, 0};
  std::vector<uint32_t> pixels;  // 0xAARRGGBB, top row first
};

bool Fail(DWORD error) {
  SetLastError(error);
  return false;
}

bool DecodePng(const void* data, size_t size, Picture* out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data, size)) return Fail(ERROR_RESOURCE_DATA_NOT_FOUND);
  // Must be set between the begin and finish calls: libpng then converts whatever the file holds,
  // grey, palette or 16-bit, to four bytes a pixel.
  image.format = PNG_FORMAT_BGRA;
  if (image.width == 0 || image.height == 0 || image.width > kMaxPictureSide || image.height > kMaxPictureSide) {
    // Leaving before png_image_finish_read, which frees the image itself, means freeing it here.
    png_image_free(&image);
    return Fail(ERROR_RESOURCE_DATA_NOT_FOUND);
  }
  std::vector<BYTE> bytes(PNG_IMAGE_SIZE(image));
  // A row stride of 0 asks for tightly packed rows, top first, so pixel i starts at byte i * 4
  // below.
  if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) return Fail(ERROR_RESOURCE_DATA_NOT_FOUND);
  out->width = static_cast<int>(image.width);
  out->height = static_cast<int>(image.height);
  out->pixels.resize(static_cast<size_t>(out->width) * out->height);
  for (size_t i = 0; i < out->pixels.size(); ++i) {
    const BYTE* p = &bytes[i * 4];
    // Built by shifts, so the result does not depend on the machine's byte order: the bytes 10 20
    // 30 FF become 0xFF302010.
    out->pixels[i] = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                     (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
  }
  return true;
}

// The picture at width x height: each target pixel averages the source pixels under it
// (weighted by alpha, so transparent pixels lend no colour), the nearest one when
// enlarging.
Picture Resample(const Picture& src, int width, int height) {
  if (width == src.width && height == src.height) return src;
  Picture out;
  out.width = width;
  out.height = height;
  // Scaled like the picture and rounded down, so a hot spot inside the source stays inside the
  // result: x = 10 of 32 becomes 15 of 48.
  out.hotspot = {static_cast<LONG>(static_cast<int64_t>(src.hotspot.x) * width / src.width),
                 static_cast<LONG>(static_cast<int64_t>(src.hotspot.y) * height / src.height)};
  out.pixels.resize(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    int y0 = static_cast<int>(static_cast<int64_t>(y) * src.height / height);
    // The source rows are y0 up to but not including y1. When enlarging, both ends can fall on the
    // same row, so at least one is forced: from 2 rows to 4, y = 2 gives y0 = 1 and an end of 1,
    // raised to 2.
    int y1 = std::max(y0 + 1, static_cast<int>(static_cast<int64_t>(y + 1) * src.height / height));
    for (int x = 0; x < width; ++x) {
      int x0 = static_cast<int>(static_cast<int64_t>(x) * src.width / width);
      int x1 = std::max(x0 + 1, static_cast<int>(static_cast<int64_t>(x + 1) * src.width / width));
      uint64_t a = 0, r = 0, g = 0, b = 0, n = 0;
      for (int sy = y0; sy < y1; ++sy)
        for (int sx = x0; sx < x1; ++sx) {
          const uint32_t p = src.pixels[static_cast<size_t>(sy) * src.width + sx];
          const uint64_t pa = p >> 24;
          a += pa;
          r += ((p >> 16) & 0xFF) * pa;
          g += ((p >> 8) & 0xFF) * pa;
          b += (p & 0xFF) * pa;
          ++n;
        }
      uint32_t v = 0;
      // Alpha is averaged over all n pixels, colour over the alpha total, both rounded to nearest.
      // One opaque red and one clear pixel give alpha (255 + 1) / 2 = 128 with red still 255. A
      // total of 0 leaves the pixel clear and avoids dividing by zero.
      if (a > 0)
        v = (static_cast<uint32_t>((a + n / 2) / n) << 24) | (static_cast<uint32_t>((r + a / 2) / a) << 16) |
            (static_cast<uint32_t>((g + a / 2) / a) << 8) | static_cast<uint32_t>((b + a / 2) / a);
      out.pixels[static_cast<size_t>(y) * width + x] = v;
    }
  }
  return out;
}

bool ReadWholeFile(LPCSTR path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail(ERROR_FILE_NOT_FOUND);
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  // Checked before the buffer is allocated; a failed tellg gives -1 and is refused here too.
  if (size < 0 || static_cast<uint64_t>(size) > kMaxPictureFileBytes) return Fail(ERROR_FILE_TOO_LARGE);
  in.seekg(0);
  out->assign(static_cast<size_t>(size), '\0');
  if (!in.read(out->data(), size)) return Fail(ERROR_CANTREAD);
  return true;
}

uint32_t U32(const BYTE* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t U16(const BYTE* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// A packed DIB (header, colour table or masks, rows) as a DIB section of its layout.
HBITMAP DibSectionFromPacked(const BYTE* data, size_t size) {
  // Only the 40-byte BITMAPINFOHEADER form is accepted. The size test comes first so that the
  // header reads stay within the data.
  if (data == nullptr || size < 40 || U32(data) != 40) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  BITMAPINFOHEADER h{};
  h.biSize = 40;
  h.biWidth = static_cast<LONG>(U32(data + 4));
  h.biHeight = static_cast<LONG>(U32(data + 8));
  h.biPlanes = U16(data + 12);
  h.biBitCount = U16(data + 14);
  h.biCompression = U32(data + 16);
  h.biSizeImage = U32(data + 20);
  h.biXPelsPerMeter = static_cast<LONG>(U32(data + 24));
  h.biYPelsPerMeter = static_cast<LONG>(U32(data + 28));
  h.biClrUsed = U32(data + 32);
  h.biClrImportant = U32(data + 36);
  uint64_t colours = 0;
  if (h.biBitCount <= 8) {
    // A biClrUsed of 0 means a full table, 16 entries for 4 bits or 256 for 8; a larger count than
    // the depth can index is cut to that.
    const uint64_t full = uint64_t{1} << std::min<WORD>(h.biBitCount, 8);
    colours = h.biClrUsed == 0 ? full : std::min<uint64_t>(h.biClrUsed, full);
  } else {
    colours = h.biClrUsed;
  }
  const uint64_t masks = h.biCompression == BI_BITFIELDS ? 3 : 0;
  // Where the rows begin: a 4-bit DIB with a full table has them at 40 + 16 * 4 = 104, a 16-bit
  // one with masks and no table at 40 + 12 = 52.
  const uint64_t offset = 40 + (masks + colours) * 4;
  // This bound covers the two table copies below and keeps size - offset from wrapping later.
  if (offset > size || colours > 256) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  // The header, then the masks and the table as entries; the table entries a layout
  // of more than 8 bits carries are not part of its colours.
  std::vector<BYTE> infoBytes(sizeof(BITMAPINFOHEADER) + 4 * (masks + (h.biBitCount <= 8 ? colours : 0)) + 4, 0);
  auto* info = reinterpret_cast<BITMAPINFO*>(infoBytes.data());
  info->bmiHeader = h;
  // The table was left out of infoBytes, so the header must not announce it; its entries still
  // counted in offset.
  if (h.biBitCount > 8) info->bmiHeader.biClrUsed = 0;
  BYTE* table = infoBytes.data() + sizeof(BITMAPINFOHEADER);
  if (masks != 0) std::memcpy(table, data + 40, 12);
  if (h.biBitCount <= 8) std::memcpy(table + masks * 4, data + 40 + masks * 4, colours * 4);
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap == nullptr) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  DIBSECTION ds{};
  GetObjectA(bitmap, sizeof ds, &ds);
  // The section itself says how long its rows are, padding included, so the copy matches the
  // memory behind bits.
  const uint64_t rows = static_cast<uint64_t>(ds.dsBm.bmWidthBytes) * static_cast<uint64_t>(ds.dsBm.bmHeight);
  // Data that ends early is refused rather than read past its end; surplus bytes are ignored.
  if (rows > size - offset) {
    DeleteObject(bitmap);
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  std::memcpy(bits, data + offset, rows);
  return bitmap;
}

// The picture of an icon or cursor resource (a cursor's hot spot leads its PNG).
bool ResourcePicture(HINSTANCE module, LPCSTR name, bool cursor, Picture* out) {
  size_t size = 0;
  const auto* bytes =
      static_cast<const BYTE*>(gk::res::FindResourceBytes(module, name, cursor ? RT_CURSOR : RT_ICON, &size));
  if (bytes == nullptr) return false;
  size_t skip = 0;
  if (cursor) {
    // The hot spot is two little-endian 16-bit words, x then y, in front of the PNG.
    if (size < 4) return Fail(ERROR_RESOURCE_DATA_NOT_FOUND);
    out->hotspot = {U16(bytes), U16(bytes + 2)};
    skip = 4;
  }
  if (!DecodePng(bytes + skip, size - skip, out)) return false;
  // A hot spot outside the picture falls back to the top-left corner. This has to wait until the
  // PNG has given the size.
  if (out->hotspot.x >= out->width || out->hotspot.y >= out->height) out->hotspot = {0, 0};
  return true;
}

bool SystemPictureOf(LPCSTR name, bool cursor, Picture* out) {
  // System pictures are known by number only; for a string name the caller goes on to look in the
  // resources.
  if (!IS_INTRESOURCE(name)) return false;
  gk::user::SystemPicture s;
  const UINT id = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(name));
  if (!(cursor ? gk::user::DrawSystemCursor(id, &s) : gk::user::DrawSystemIcon(id, &s))) return false;
  out->width = s.width;
  out->height = s.height;
  out->hotspot = s.hotspot;
  out->pixels = std::move(s.pixels);
  return true;
}

// Shared icons and cursors: one handle per (module, name, kind, size).
struct SharedKey {
  HINSTANCE module;
  std::string name;  // "#id" or the upper-case name
  bool cursor;
  int cx, cy;
  bool operator<(const SharedKey& o) const {
    return std::tie(module, name, cursor, cx, cy) < std::tie(o.module, o.name, o.cursor, o.cx, o.cy);
  }
};

struct SharedIcons {
  std::mutex mutex;
  std::map<SharedKey, HICON> icons;
};

SharedIcons& Shared() {
  static SharedIcons* shared = new SharedIcons;  // lives until the process ends
  return *shared;
}

std::string KeyName(LPCSTR name) {
  if (IS_INTRESOURCE(name)) return "#" + std::to_string(reinterpret_cast<ULONG_PTR>(name));
  std::string s(name);
  // Upper case makes resource names match whatever their case, so "Arrow" and "ARROW" share one
  // handle.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

HICON LoadIconOrCursor(HINSTANCE module, LPCSTR name, bool cursor, int cx, int cy, UINT flags) {
  if (name == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const bool shared = (flags & LR_SHARED) != 0;
  const bool fromFile = (flags & LR_LOADFROMFILE) != 0;
  if (fromFile && IS_INTRESOURCE(name)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The lower-case prefix keeps files apart from resource names, which KeyName turns to upper
  // case. A path keeps its own case.
  SharedKey key{module, fromFile ? std::string("file:") + name : KeyName(name), cursor, cx, cy};
  // The lock is dropped while the picture is loaded and decoded, so two threads can both miss
  // here; the emplace at the end settles which handle stays.
  if (shared) {
    std::lock_guard<std::mutex> lock(Shared().mutex);
    auto it = Shared().icons.find(key);
    if (it != Shared().icons.end()) return it->second;
  }
  Picture picture;
  if (fromFile) {
    std::string bytes;
    if (!ReadWholeFile(name, &bytes) || !DecodePng(bytes.data(), bytes.size(), &picture)) return nullptr;
  } else if (module != nullptr || !SystemPictureOf(name, cursor, &picture)) {
    if (!ResourcePicture(module, name, cursor, &picture)) return nullptr;
  }
  int width = cx, height = cy;
  const int defaultSize = (flags & LR_DEFAULTSIZE) != 0 ? kSystemIconSize : 0;
  // A positive size wins, then the system size under LR_DEFAULTSIZE, then the picture's own. Width
  // and height are settled separately.
  if (width <= 0) width = defaultSize > 0 ? defaultSize : picture.width;
  if (height <= 0) height = defaultSize > 0 ? defaultSize : picture.height;
  // Tests the final size, so a picture 512 wide loaded with cx = 0 and no LR_DEFAULTSIZE is
  // refused as well.
  if (width > 256 || height > 256) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Picture sized = Resample(picture, width, height);
  HICON icon = gk::gdi::NewIcon(sized.width, sized.height, sized.pixels, !cursor, sized.hotspot, shared);
  if (icon != nullptr && shared) {
    std::lock_guard<std::mutex> lock(Shared().mutex);
    auto [it, added] = Shared().icons.emplace(key, icon);
    if (!added) {  // another thread made it first: keep theirs
      // The icon was made as a shared one; the mark is cleared first because this copy never
      // entered the map and is to be destroyed like an ordinary icon.
      if (auto mine = gk::gdi::LookupAs<gk::gdi::Icon>(icon)) mine->stock = false;
      DestroyIcon(icon);
      return it->second;
    }
  }
  return icon;
}

HBITMAP LoadBitmapImage(HINSTANCE module, LPCSTR name, int cx, int cy, UINT flags) {
  if (name == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if ((flags & LR_LOADFROMFILE) != 0) {
    if (IS_INTRESOURCE(name)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    std::string bytes;
    if (!ReadWholeFile(name, &bytes)) return nullptr;
    // A BMP file is a packed DIB behind a 14-byte file header, so past that it takes the same way
    // as a bitmap resource. Other files are tried as PNG.
    if (bytes.size() > 14 + 40 && bytes[0] == 'B' && bytes[1] == 'M')
      return DibSectionFromPacked(reinterpret_cast<const BYTE*>(bytes.data()) + 14, bytes.size() - 14);
    Picture p;
    if (!DecodePng(bytes.data(), bytes.size(), &p)) return nullptr;
    // A side that is not given keeps its own length, not the proportion: 32 x 32 with cx = 64 and
    // cy = 0 becomes 64 x 32.
    if (cx > 0 || cy > 0) p = Resample(p, cx > 0 ? cx : p.width, cy > 0 ? cy : p.height);
    return gk::gdi::NewPixelSection(p.width, p.height, p.pixels.data());
  }
  if (module == nullptr && IS_INTRESOURCE(name) && reinterpret_cast<ULONG_PTR>(name) == OBM_CHECK) {
    return gk::gdi::CheckMarkBitmap();
  }
  size_t size = 0;
  const void* bytes = gk::res::FindResourceBytes(module, name, RT_BITMAP, &size);
  if (bytes == nullptr) return nullptr;
  return DibSectionFromPacked(static_cast<const BYTE*>(bytes), size);
}

}  // namespace

HICON LoadIcon(HINSTANCE module, LPCSTR name) {
  // Repeated calls return the one shared handle, so a caller must not destroy it.
  return LoadIconOrCursor(module, name, false, kSystemIconSize, kSystemIconSize, LR_SHARED);
}

// Zero sizes without LR_DEFAULTSIZE keep the cursor at the size it was drawn, and its hot spot
// unscaled.
HCURSOR LoadCursor(HINSTANCE module, LPCSTR name) { return LoadIconOrCursor(module, name, true, 0, 0, LR_SHARED); }

HBITMAP LoadBitmap(HINSTANCE module, LPCSTR name) { return LoadBitmapImage(module, name, 0, 0, 0); }

// For icons and cursors without LR_SHARED, each successful call makes a new handle that belongs to
// the caller.
HANDLE LoadImage(HINSTANCE module, LPCSTR name, UINT type, int cx, int cy, UINT flags) {
  switch (type) {
    case IMAGE_BITMAP: return LoadBitmapImage(module, name, cx, cy, flags);
    case IMAGE_ICON: return LoadIconOrCursor(module, name, false, cx, cy, flags);
    case IMAGE_CURSOR: return LoadIconOrCursor(module, name, true, cx, cy, flags);
    default: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
  }
}
