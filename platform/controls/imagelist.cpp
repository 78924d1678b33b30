/*
 * Keeps same-sized pictures as arrays of 32-bit pixels inside one GDI object and draws them by
 * index. Bitmaps and icons are decoded to colour words by ReadBitmap, then cut (AddStrip) or
 * scaled (ImageList_ReplaceIcon) to cx x cy, with transparency folded into the top byte.
 * ImageList_DrawEx later turns one picture into premultiplied pixels, mixing in the blend and
 * background colours, and hands them to AlphaBlend. The flags given at creation steer both the
 * storing and the drawing, so they must keep their value between the two.
 */
#include "platform/controls/imagelist.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gdi/bitmap.h"
#include "platform/gdi/blit.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gdiobject.h"
#include "platform/gdi/shapes.h"
#include "platform/gdi/icons.h"
#include "platform/gdi/syscolor.h"

namespace {

class ImageList : public gk::gdi::GdiObject {
 public:
  int cx = 0, cy = 0;
  UINT flags = 0;
  COLORREF background = CLR_NONE;
  // Each inner vector holds cx * cy words, row after row from the top, so the pixel at (x, y) is
  // at y * cx + x. An index into the outer vector is the picture's public index.
  std::vector<std::vector<uint32_t>> images;  // 0xAARRGGBB, straight alpha
};

// Null when the handle does not lead to an image list. The returned pointer shares ownership, so a
// caller that holds it keeps the pixels alive until it returns.
std::shared_ptr<ImageList> Find(HIMAGELIST list) {
  return gk::gdi::LookupAs<ImageList>(reinterpret_cast<HGDIOBJ>(list));
}

// The pixels of a bitmap as colour words (0x00RRGGBB, or whole words of 32-bit ones).
bool ReadBitmap(HBITMAP handle, int* width, int* height, int* bits, std::vector<uint32_t>* out) {
  auto bitmap = gk::gdi::LookupAs<gk::gdi::Bitmap>(reinterpret_cast<HGDIOBJ>(handle));
  if (!bitmap) return false;
  const gk::gdi::DibLayout& layout = bitmap->layout;
  *width = layout.width;
  *height = layout.height;
  *bits = layout.bitsPerPixel;
  // The cast comes first so that the product is computed in size_t and not in int.
  out->assign(static_cast<size_t>(layout.width) * layout.height, 0);
  for (int y = 0; y < layout.height; ++y) {
    gk::gdi::DecodePixels(layout, bitmap->Row(y), 0, layout.width,
                          reinterpret_cast<DWORD*>(out->data() + static_cast<size_t>(y) * layout.width));
  }
  return true;
}

// Many 32-bit bitmaps leave the top byte at 0 throughout. Taking that as alpha would make the
// whole picture invisible, so callers use the alpha only when at least one pixel has some.
bool HasAlpha(const std::vector<uint32_t>& pixels) {
  return std::any_of(pixels.begin(), pixels.end(), [](uint32_t p) { return (p >> 24) != 0; });
}

// COLORREF has red in the low byte, the stored pixels have it in bits 16 to 23. RGB(255, 0, 0) is
// 0x000000FF as a COLORREF and becomes 0x00FF0000 here.
uint32_t Swap(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

// Cuts pictures of cx x cy out of a strip; `transparent(x, y, pixel)` decides the mask.
template <class Transparent>
int AddStrip(ImageList& list, const std::vector<uint32_t>& pixels, int width, int height, bool ownAlpha,
             Transparent transparent) {
  // A strip 50 wide with cx 16 gives 3 pictures and its last 2 columns are dropped; a strip 10
  // wide still gives one.
  const int count = std::max(1, width / list.cx);
  const int first = static_cast<int>(list.images.size());
  for (int i = 0; i < count; ++i) {
    // Starts at 0, so the part of a picture that a small bitmap does not cover stays transparent,
    // or black in a list that draws opaque.
    std::vector<uint32_t> image(static_cast<size_t>(list.cx) * list.cy, 0);
    for (int y = 0; y < std::min(height, list.cy); ++y) {
      for (int x = 0; x < list.cx && i * list.cx + x < width; ++x) {
        const int sx = i * list.cx + x;
        const uint32_t p = pixels[static_cast<size_t>(y) * width + sx];
        uint32_t alpha = ownAlpha ? (p >> 24) : 0xFF;
        // The mask is asked with strip coordinates (sx), not with those of the single picture,
        // because a mask bitmap has the same side-by-side layout.
        if ((list.flags & ILC_MASK) && transparent(sx, y, p)) alpha = 0;
        image[static_cast<size_t>(y) * list.cx + x] = (alpha << 24) | (p & 0xFFFFFF);
      }
    }
    list.images.push_back(std::move(image));
  }
  return first;
}

}  // namespace

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int /*grow*/) {
  if (cx < 1 || cy < 1 || cx > 256 || cy > 256) return nullptr;
  auto list = std::make_shared<ImageList>();
  list->cx = cx;
  list->cy = cy;
  list->flags = flags;
  list->images.reserve(static_cast<size_t>(std::clamp(initial, 0, 1024)));
  return reinterpret_cast<HIMAGELIST>(gk::gdi::RegisterObject(list));
}

BOOL ImageList_Destroy(HIMAGELIST list) {
  // The lookup comes first so that a handle of some other GDI object gives FALSE and is not
  // unregistered.
  if (!Find(list)) return FALSE;
  return gk::gdi::UnregisterObject(reinterpret_cast<HGDIOBJ>(list)) ? TRUE : FALSE;
}

int ImageList_GetImageCount(HIMAGELIST handle) {
  auto list = Find(handle);
  return list ? static_cast<int>(list->images.size()) : 0;
}

BOOL ImageList_GetIconSize(HIMAGELIST handle, int* cx, int* cy) {
  auto list = Find(handle);
  if (!list || !cx || !cy) return FALSE;
  *cx = list->cx;
  *cy = list->cy;
  return TRUE;
}

int ImageList_Add(HIMAGELIST handle, HBITMAP image, HBITMAP mask) {
  auto list = Find(handle);
  int w = 0, h = 0, bits = 0;
  std::vector<uint32_t> pixels;
  if (!list || !ReadBitmap(image, &w, &h, &bits, &pixels)) return -1;
  int mw = 0, mh = 0, mbits = 0;
  std::vector<uint32_t> maskPixels;
  const bool haveMask = mask && ReadBitmap(mask, &mw, &mh, &mbits, &maskPixels);
  // The bitmap's alpha is used when the list itself is 32-bit as well. The 0xFE takes the ILC_MASK
  // bit out of the comparison.
  const bool ownAlpha = bits == 32 && (list->flags & 0xFE) == ILC_COLOR32 && HasAlpha(pixels);
  return AddStrip(*list, pixels, w, h, ownAlpha, [&](int x, int y, uint32_t) {
    // Pixels beyond the edge of a smaller mask count as not masked.
    return haveMask && x < mw && y < mh && (maskPixels[static_cast<size_t>(y) * mw + x] & 0xFFFFFF) != 0;
  });
}

int ImageList_AddMasked(HIMAGELIST handle, HBITMAP image, COLORREF maskColour) {
  auto list = Find(handle);
  int w = 0, h = 0, bits = 0;
  std::vector<uint32_t> pixels;
  if (!list || !ReadBitmap(image, &w, &h, &bits, &pixels)) return -1;
  const uint32_t key = Swap(maskColour);
  const UINT saved = list->flags;
  // AddStrip asks `transparent` only under ILC_MASK, so the flag is lent for this call. It is put
  // back afterwards because ImageList_DrawEx reads the same flag to choose opaque drawing.
  list->flags |= ILC_MASK;  // the colour key always counts
  const int first =
      AddStrip(*list, pixels, w, h, false, [&](int, int, uint32_t p) { return (p & 0xFFFFFF) == key; });
  list->flags = saved;
  return first;
}

int ImageList_ReplaceIcon(HIMAGELIST handle, int index, HICON icon) {
  auto list = Find(handle);
  ICONINFO info{};
  if (!list || index < -1 || index >= static_cast<int>(list->images.size()) || !GetIconInfo(icon, &info)) return -1;
  int w = 0, h = 0, bits = 0, mw = 0, mh = 0, mbits = 0;
  std::vector<uint32_t> colour, mask;
  const bool haveColour = info.hbmColor && ReadBitmap(info.hbmColor, &w, &h, &bits, &colour);
  const bool haveMask = info.hbmMask && ReadBitmap(info.hbmMask, &mw, &mh, &mbits, &mask);
  // GetIconInfo gives the caller its own copies of both bitmaps. They are deleted as soon as their
  // pixels are read, ahead of the failure returns below.
  if (info.hbmColor) DeleteObject(info.hbmColor);
  if (info.hbmMask) DeleteObject(info.hbmMask);
  if (!haveMask) return -1;
  // An icon without a colour bitmap has a mask of double height: a 32 x 64 mask means a 32 x 32
  // icon, with rows 0 to 31 as the mask and rows 32 to 63 as the picture. The lower half has to be
  // copied out before the mask is cut down.
  if (!haveColour) {  // the AND mask over the XOR one
    w = mw;
    h = mh / 2;
    colour.assign(mask.begin() + static_cast<ptrdiff_t>(w) * h, mask.end());
    mask.resize(static_cast<size_t>(w) * h);
  }
  if (w < 1 || h < 1) return -1;
  const bool ownAlpha = bits == 32 && HasAlpha(colour);
  std::vector<uint32_t> image(static_cast<size_t>(list->cx) * list->cy);
  for (int y = 0; y < list->cy; ++y) {
    for (int x = 0; x < list->cx; ++x) {
      // Nearest-pixel scaling: for a 32 wide icon in a 16 wide list, x = 5 reads column 10. Since
      // x < cx, sx stays below w, and likewise sy below h.
      const int sx = x * w / list->cx, sy = y * h / list->cy;
      const uint32_t p = colour[static_cast<size_t>(sy) * w + sx];
      uint32_t alpha = ownAlpha ? (p >> 24) : 0xFF;
      // An icon with its own alpha ignores the mask; otherwise a set mask bit makes the pixel
      // transparent.
      if (!ownAlpha && sy < mh && sx < mw && (mask[static_cast<size_t>(sy) * mw + sx] & 0xFFFFFF) != 0) alpha = 0;
      image[static_cast<size_t>(y) * list->cx + x] = (alpha << 24) | (p & 0xFFFFFF);
    }
  }
  if (index == -1) {
    list->images.push_back(std::move(image));
    return static_cast<int>(list->images.size()) - 1;
  }
  list->images[static_cast<size_t>(index)] = std::move(image);
  return index;
}

BOOL ImageList_Remove(HIMAGELIST handle, int index) {
  auto list = Find(handle);
  if (!list || index < -1 || index >= static_cast<int>(list->images.size())) return FALSE;
  // Removing one picture moves the later ones down, so indexes above it change by one.
  if (index == -1)
    list->images.clear();
  else
    list->images.erase(list->images.begin() + index);
  return TRUE;
}

COLORREF ImageList_SetBkColor(HIMAGELIST handle, COLORREF colour) {
  auto list = Find(handle);
  if (!list) return CLR_NONE;
  const COLORREF old = list->background;
  list->background = colour;
  return old;
}

COLORREF ImageList_GetBkColor(HIMAGELIST handle) {
  auto list = Find(handle);
  return list ? list->background : CLR_NONE;
}

BOOL ImageList_Draw(HIMAGELIST list, int index, HDC dc, int x, int y, UINT style) {
  return ImageList_DrawEx(list, index, dc, x, y, 0, 0, CLR_DEFAULT_IMAGELIST, CLR_DEFAULT_IMAGELIST, style);
}

BOOL ImageList_DrawEx(HIMAGELIST handle, int index, HDC dc, int x, int y, int cx, int cy, COLORREF background,
                      COLORREF foreground, UINT style) {
  auto list = Find(handle);
  if (!list || index < 0 || index >= static_cast<int>(list->images.size()) || !dc) return FALSE;
  const int w = cx > 0 ? std::min(cx, list->cx) : list->cx;
  const int h = cy > 0 ? std::min(cy, list->cy) : list->cy;
  const std::vector<uint32_t>& image = list->images[static_cast<size_t>(index)];
  if (background == CLR_DEFAULT_IMAGELIST) background = list->background;
  if (style & ILD_TRANSPARENT) background = CLR_NONE;
  // In such a list the stored alpha is ignored. Flags 0x21 masked with 0xFE give 0x20, which
  // equals ILC_COLOR32.
  const bool opaque = !(list->flags & ILC_MASK) && (list->flags & 0xFE) != ILC_COLOR32;
  if (foreground == CLR_DEFAULT_IMAGELIST) foreground = GetSysColor(COLOR_HIGHLIGHT);
  const uint32_t blend = Swap(foreground);
  const int blendWeight = (style & ILD_BLEND50) ? 128 : (style & ILD_BLEND25) ? 64 : 0;

  // Premultiplied pixels of what is drawn.
  std::vector<uint32_t> out(static_cast<size_t>(w) * h);
  for (int row = 0; row < h; ++row) {
    for (int col = 0; col < w; ++col) {
      const uint32_t p = image[static_cast<size_t>(row) * list->cx + col];
      uint32_t a = opaque ? 0xFF : p >> 24;
      uint32_t rgb = p & 0xFFFFFF;
      if (style & ILD_MASK) {  // black where the picture is, white around it
        rgb = a ? 0 : 0xFFFFFF;
        a = 0xFF;
      } else {
        if (blendWeight && a) {
          uint32_t mixed = 0;
          for (int shift = 0; shift <= 16; shift += 8) {
            const uint32_t c = (rgb >> shift) & 0xFF, b = (blend >> shift) & 0xFF;
            // Weights are out of 256: with c = 200 and b = 100, ILD_BLEND50 gives 150 and
            // ILD_BLEND25 gives 175. Alpha is left as it is, so the blend does not spill into the
            // transparent area.
            mixed |= ((c * (256 - blendWeight) + b * blendWeight) >> 8) << shift;
          }
          rgb = mixed;
        }
        if (background != CLR_NONE && a < 0xFF) {  // the background under the picture
          const uint32_t bg = Swap(background);
          uint32_t mixed = 0;
          for (int shift = 0; shift <= 16; shift += 8) {
            const uint32_t c = (rgb >> shift) & 0xFF, b = (bg >> shift) & 0xFF;
            mixed |= ((c * a + b * (255 - a)) / 255) << shift;
          }
          rgb = mixed;
          a = 0xFF;
        }
      }
      uint32_t pm = a << 24;
      // AC_SRC_ALPHA expects colours already multiplied by their alpha. The 127 rounds to the
      // nearest value: colour 100 at alpha 128 becomes 12927 / 255 = 50.
      for (int shift = 0; shift <= 16; shift += 8) pm |= ((((rgb >> shift) & 0xFF) * a + 127) / 255) << shift;
      out[static_cast<size_t>(row) * w + col] = pm;
    }
  }
  HBITMAP section = gk::gdi::NewPixelSection(w, h, out.data());
  HDC memory = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(memory, section);
  const BLENDFUNCTION blendFunction{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  const BOOL ok = AlphaBlend(dc, x, y, w, h, memory, 0, 0, w, h, blendFunction);
  // The section must be out of the DC before it is deleted, since a selected bitmap cannot be
  // deleted properly.
  SelectObject(memory, old);
  DeleteDC(memory);
  DeleteObject(section);
  return ok;
}
