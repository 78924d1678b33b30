// Pictures of the draw manager: styled copies, bitmaps and icons with masks and
// shadows, the shadow itself, tiling and the pixel helpers.
#include <algorithm>
#include <climits>
#include <cstring>

#include "controls/HtmlDrawManager.h"
#include "controls/HtmlImageAttributes.h"
#include "controls/ScopedGdi.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/blit.h"
#include "platform/gdi/clip.h"
#include "platform/gdi/icons.h"
#include "platform/gdi/text.h"

namespace {

// Draws pictures and icons with transparent parts, styles and shadows by turning them into 32-bit
// words, changing those in memory and blitting the result. DrawBitmap and DrawIcon each prepare a
// mask, a styled picture and, if a shadow is wanted, a silhouette; DrawMasked then lays shadow,
// mask and picture in that order. DrawShadow reads the background back, darkens it by the
// silhouette, blurred through BlurMask when soft, and writes it again. TileBitmap stands apart and
// copies straight from a source context. Nothing is kept between calls.
constexpr int kShadowBits = kHtmlImageHardShadow | kHtmlImageSoftShadow;
constexpr COLORREF kWhite = 0xFFFFFF;
// The styled copy that is black where the picture is and white where it is not.
constexpr int kMaskStyle = kHtmlImageInvert | kHtmlImageFill;

// The product is taken in 64 bits so that large sides cannot overflow it. The buffer sizes and
// casts to size_t below rely on this test having passed.
bool PictureSizeOk(int width, int height) {
  return width > 0 && height > 0 && int64_t{width} * height <= CHtmlDrawManager::kMaxPicturePixels;
}

// The negative height puts the top row first, and 32-bit rows need no padding, so pixel k of a row
// is simply word row * width + k.
BITMAPINFO TopDown32(int width, int height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  info.bmiHeader.biSizeImage = static_cast<DWORD>(int64_t{width} * height * 4);
  return info;
}

// A 32-bit top-down DIB section and its pixel words.
HBITMAP NewSection(int width, int height, DWORD** words) {
  *words = nullptr;
  // Tested before the header is filled, because biSizeImage has to fit its field.
  if (!PictureSizeOk(width, height)) return nullptr;
  const BITMAPINFO info = TopDown32(width, height);
  void* bits = nullptr;
  HBITMAP section = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (section && !bits) {
    DeleteObject(section);
    return nullptr;
  }
  *words = static_cast<DWORD*>(bits);
  // The caller owns the section; the words belong to it and are gone once it is deleted.
  return section;
}

// The pixels of any bitmap as top-down 0x00RRGGBB words (monochrome ones black and
// white); the bitmap need not be free of a device context.
struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<DWORD> words;
};

bool ReadPixels(HBITMAP bitmap, Pixels* out) {
  const SIZE size = CHtmlDrawManager::GetBitmapSize(bitmap);
  // An empty handle or one that is not a bitmap has size 0 x 0 and so fails here too.
  if (!PictureSizeOk(size.cx, size.cy)) return false;
  ScopedMemoryDc dc(nullptr);
  if (!dc.Get()) return false;
  BITMAPINFO info = TopDown32(size.cx, size.cy);
  out->width = size.cx;
  out->height = size.cy;
  out->words.assign(static_cast<size_t>(size.cx) * static_cast<size_t>(size.cy), 0);
  if (GetDIBits(dc.Get(), bitmap, 0, static_cast<UINT>(size.cy), out->words.data(), &info, DIB_RGB_COLORS) == 0)
    return false;
  // The top byte may hold anything, such as alpha. Clearing it lets words be compared directly
  // with those of ColorToPixel.
  for (DWORD& w : out->words) w &= 0xFFFFFF;
  return true;
}

// Draws the pixels stretched to width x height at (x, y).
void StretchPixels(HDC dc, int x, int y, int width, int height, const Pixels& pixels) {
  const BITMAPINFO info = TopDown32(pixels.width, pixels.height);
  StretchDIBits(dc, x, y, width, height, 0, 0, pixels.width, pixels.height, pixels.words.data(), &info,
                DIB_RGB_COLORS, SRCCOPY);
}

// An odd window has a centre pixel with equal reach on both sides: 4 becomes 5. Zero and negative
// sizes become 1, which means no blur, and the upper bound keeps the blur sums well inside 64
// bits.
int MakeOdd(int size) {
  size = std::clamp(size, 1, 1 << 20);
  return size % 2 == 0 ? size + 1 : size;
}

BYTE Channel(DWORD pixel, int shift) { return static_cast<BYTE>((pixel >> shift) & 0xFF); }

// Lays the mask with SRCAND and the picture with SRCPAINT at (x, y); with a shadow
// bit in `style` the shadow of `silhouette` first, else with shadow room the picture
// moves to the shadow offset.
void DrawMasked(HDC dc, int x, int y, int width, int height, HBITMAP mask, HBITMAP picture, HBITMAP silhouette,
                int style, bool shadowRoom, int shadowX, int shadowY, int blurX, int blurY) {
  if (shadowRoom) {
    const int64_t sx = int64_t{x} + shadowX, sy = int64_t{y} + shadowY;
    // An offset that leaves the int range drops the whole drawing, picture included.
    if (sx < INT_MIN || sx > INT_MAX || sy < INT_MIN || sy > INT_MAX) return;
    if (style & kShadowBits) {
      CHtmlDrawManager::DrawShadow(dc, static_cast<int>(sx), static_cast<int>(sy), width, height, silhouette,
                                   (style & kHtmlImageSoftShadow) != 0, blurX, blurY);
    } else {
      x = static_cast<int>(sx);
      y = static_cast<int>(sy);
    }
  }
  // Where the mask lets the background through, the picture adds nothing: an inverted
  // style would otherwise paint the transparent pixels white, and an icon's colour
  // bitmap may hold colours there.
  Pixels holes;
  DIBSECTION section{};
  // The picture is changed in place, so it must be a 32-bit DIB section whose bits can be reached;
  // a device bitmap has none and is not drawn.
  if (!ReadPixels(mask, &holes) || GetObject(picture, sizeof section, &section) != sizeof section ||
      section.dsBm.bmBits == nullptr || section.dsBm.bmBitsPixel != 32)
    return;
  // Rows are stepped by `width`, so the section must be exactly that wide and top-down, as
  // CreateStyledBitmap makes it.
  DWORD* words = static_cast<DWORD*>(section.dsBm.bmBits);
  const int w = std::min(width, holes.width), h = std::min(height, holes.height);
  for (int row = 0; row < h; ++row)
    for (int k = 0; k < w; ++k)
      if (holes.words[static_cast<size_t>(row) * holes.width + k] != 0) words[static_cast<size_t>(row) * width + k] = 0;

  ScopedMemoryDc maskDc(dc, mask);
  ScopedMemoryDc pictureDc(dc, picture);
  if (!maskDc || !pictureDc) return;
  // White in the mask keeps the background and black clears it. Only then can SRCPAINT add the
  // picture; in the other order the picture would mix with the background and be cleared away.
  BitBlt(dc, x, y, width, height, maskDc.Get(), 0, 0, SRCAND);
  BitBlt(dc, x, y, width, height, pictureDc.Get(), 0, 0, SRCPAINT);
}

}  // namespace

// COLORREF has red in the low byte and pixel words have it in the high one: RGB(0x12, 0x34, 0x56)
// becomes 0x123456.
DWORD CHtmlDrawManager::ColorToPixel(COLORREF color) {
  return (DWORD{GetRValue(color)} << 16) | (DWORD{GetGValue(color)} << 8) | GetBValue(color);
}

// The weights add up to 1000, so white stays 255 and no channel can overflow. Pure red gives 76.
DWORD CHtmlDrawManager::GrayColor(DWORD pixel) {
  const DWORD grey = (Channel(pixel, 16) * 299u + Channel(pixel, 8) * 587u + Channel(pixel, 0) * 114u) / 1000u;
  return (grey << 16) | (grey << 8) | grey;
}

DWORD CHtmlDrawManager::DarkenColor(DWORD pixel, double factor) {
  // Written as a negated range so that a NaN factor also returns the pixel unchanged.
  if (!(factor >= 0 && factor < 1)) return pixel;
  DWORD out = 0;
  for (int shift = 0; shift <= 16; shift += 8)
    out |= static_cast<DWORD>(static_cast<int>(Channel(pixel, shift) * factor)) << shift;
  return out;
}

// Since it multiplies, black stays black. With 0.25 a channel of 200 becomes 250, and 220 would be
// 275 and stops at 255.
DWORD CHtmlDrawManager::LightenColor(DWORD pixel, double factor) {
  if (!(factor > 0 && factor <= 1)) return pixel;
  DWORD out = 0;
  for (int shift = 0; shift <= 16; shift += 8)
    out |= static_cast<DWORD>(std::min(255, static_cast<int>(Channel(pixel, shift) * (1 + factor)))) << shift;
  return out;
}

DWORD CHtmlDrawManager::InvertColor(DWORD pixel) { return ~pixel & 0xFFFFFF; }

SIZE CHtmlDrawManager::GetBitmapSize(HBITMAP bitmap) {
  // GetObject also answers for pens, brushes and fonts, with other structures, so the kind of
  // handle is checked first.
  if (!bitmap || !gk::gdi::LookupAs<gk::gdi::Bitmap>(bitmap)) return SIZE{0, 0};
  BITMAP info{};
  if (GetObject(bitmap, sizeof info, &info) == 0) return SIZE{0, 0};
  return SIZE{info.bmWidth, info.bmHeight};
}

SIZE CHtmlDrawManager::GetIconSize(HICON icon) {
  ICONINFO info{};
  if (!icon || !GetIconInfo(icon, &info)) return SIZE{0, 0};
  // GetIconInfo hands out new bitmaps that the caller must delete; the scoped objects do so on
  // each way out.
  ScopedGdiObject<HBITMAP> mask(info.hbmMask), colour(info.hbmColor);
  // The icon's own bitmaps: a monochrome icon's mask is the AND half over the XOR one.
  if (colour) return GetBitmapSize(colour.Get());
  // A 32 x 64 mask therefore means a 32 x 32 icon.
  SIZE size = GetBitmapSize(mask.Get());
  size.cy /= 2;
  return size;
}

HBITMAP CHtmlDrawManager::CreateStyledBitmap(HBITMAP bitmap, int width, int height, int style, bool useMask,
                                             COLORREF maskColor, COLORREF fillColor) {
  Pixels source;
  if (!PictureSizeOk(width, height) || !ReadPixels(bitmap, &source)) return nullptr;
  DWORD* words = nullptr;
  HBITMAP section = NewSection(width, height, &words);
  if (!section) return nullptr;
  // Cuts and does not stretch: only the common top-left part is copied, so callers that need
  // another size stretch beforehand.
  const int w = std::min(width, source.width), h = std::min(height, source.height);
  for (int y = 0; y < h; ++y)
    std::memcpy(words + static_cast<size_t>(y) * width, source.words.data() + static_cast<size_t>(y) * source.width,
                sizeof(DWORD) * static_cast<size_t>(w));
  const DWORD mask = ColorToPixel(maskColor), fill = ColorToPixel(fillColor);
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  for (size_t i = 0; i < count; ++i) {
    DWORD p = words[i] & 0xFFFFFF;
    // The match is exact; a colour that is off by one in a channel counts as part of the picture.
    if (useMask && p == mask) {
      p = 0;
    } else {
      // The bits add up in this order, each working on the result of the one before; fill comes
      // last and replaces whatever the others made.
      if (style & kHtmlImageGrey) p = GrayColor(p);
      if (style & kHtmlImageDarker) p = DarkenColor(p, 0.75);
      if (style & kHtmlImageLighter) p = LightenColor(p, 0.25);
      if (style & kHtmlImageFill) p = fill;
    }
    // Applied to masked pixels as well, which is what makes kMaskStyle work: the picture is filled
    // white and turns black, while the masked 0 turns white.
    if (style & kHtmlImageInvert) p = InvertColor(p);
    words[i] = p;
  }
  // The new section belongs to the caller.
  return section;
}

void CHtmlDrawManager::DrawBitmap(HDC dc, int x, int y, int width, int height, HBITMAP bitmap, bool useMask,
                                  COLORREF maskColor, int style, bool shadowRoom, int shadowX, int shadowY,
                                  int blurX, int blurY, COLORREF shadowColor) {
  Pixels source;
  if (!dc || !PictureSizeOk(width, height) || !ReadPixels(bitmap, &source)) return;
  // The bitmap is stretched once, up front, so that mask, picture and silhouette come from the
  // same pixels and agree along their edges.
  ScopedGdiObject<HBITMAP> sized(CreateCompatibleBitmap(dc, width, height));
  if (!sized) return;
  {
    ScopedMemoryDc sizedDc(dc, sized.Get());
    if (!sizedDc) return;
    StretchPixels(sizedDc.Get(), 0, 0, width, height, source);
  }
  // Without useMask no pixel is masked, so this mask is black throughout and the picture covers
  // its whole rectangle.
  ScopedGdiObject<HBITMAP> mask(CreateStyledBitmap(sized.Get(), width, height, kMaskStyle, useMask, maskColor, kWhite));
  ScopedGdiObject<HBITMAP> picture(CreateStyledBitmap(sized.Get(), width, height, style, useMask, maskColor, kWhite));
  if (!mask || !picture) return;
  ScopedGdiObject<HBITMAP> silhouette;
  if (shadowRoom && (style & kShadowBits)) {
    // The invert bit in kMaskStyle undoes InvertColor, so the shape ends up in the shadow colour
    // and the rest white. For 0x404040 the fill is 0xBFBFBF, which inverts back to 0x404040.
    silhouette.Reset(CreateStyledBitmap(sized.Get(), width, height, kMaskStyle, useMask, maskColor,
                                        InvertColor(shadowColor)));
    if (!silhouette) return;
  }
  DrawMasked(dc, x, y, width, height, mask.Get(), picture.Get(), silhouette.Get(), style, shadowRoom, shadowX,
             shadowY, blurX, blurY);
}

HICON CHtmlDrawManager::StretchIcon(HICON icon, int width, int height) {
  const SIZE own = GetIconSize(icon);
  ICONINFO info{};
  // GetIconInfo stands last, so its bitmaps exist only when the scoped objects on the next line
  // take them over.
  if (own.cx <= 0 || own.cy <= 0 || !PictureSizeOk(width, height) || !GetIconInfo(icon, &info)) return nullptr;
  ScopedGdiObject<HBITMAP> mask(info.hbmMask), colour(info.hbmColor);
  // Without a colour bitmap the mask holds both halves.
  const int halves = colour ? 1 : 2;
  // Taking a monochrome 32 x 32 icon to 16 x 16 makes a 16 x 32 mask from a 32 x 64 one, so both
  // halves shrink alike.
  ScopedGdiObject<HBITMAP> newMask(CreateBitmap(width, height * halves, 1, 1, nullptr));
  ScopedGdiObject<HBITMAP> newColour;
  if (colour) {
    BITMAP bm{};
    GetObject(colour.Get(), sizeof bm, &bm);
    // One-bit colour stays one-bit; any other depth becomes 32 bits.
    newColour.Reset(CreateBitmap(width, height, 1, bm.bmBitsPixel == 1 ? 1 : 32, nullptr));
    if (!newColour) return nullptr;
  }
  if (!newMask) return nullptr;
  const auto stretch = [](HBITMAP to, HBITMAP from, int w, int h, int sw, int sh) {
    ScopedMemoryDc toDc(nullptr, to), fromDc(nullptr, from);
    if (!toDc || !fromDc) return false;
    // This mode drops surplus rows and columns instead of combining them, so thinned mask bits
    // keep their plain values.
    SetStretchBltMode(toDc.Get(), COLORONCOLOR);
    return StretchBlt(toDc.Get(), 0, 0, w, h, fromDc.Get(), 0, 0, sw, sh, SRCCOPY) != FALSE;
  };
  if (!stretch(newMask.Get(), mask.Get(), width, height * halves, own.cx, own.cy * halves)) return nullptr;
  if (colour && !stretch(newColour.Get(), colour.Get(), width, height, own.cx, own.cy)) return nullptr;
  // The hot spot is put at the centre. CreateIconIndirect copies the bitmaps, so the scoped ones
  // may be deleted on return.
  ICONINFO made{TRUE, static_cast<DWORD>(width / 2), static_cast<DWORD>(height / 2), newMask.Get(), newColour.Get()};
  return CreateIconIndirect(&made);
}

void CHtmlDrawManager::DrawIcon(HDC dc, int x, int y, int width, int height, HICON icon, int style,
                                bool shadowRoom, int shadowX, int shadowY, int blurX, int blurY,
                                COLORREF shadowColor) {
  if (!dc || !icon || !PictureSizeOk(width, height)) return;
  const SIZE own = GetIconSize(icon);
  if (own.cx <= 0 || own.cy <= 0) return;
  // Both ways give a new icon, so the one destroyed below is not the caller's.
  HICON sized = own.cx == width && own.cy == height ? CopyIcon(icon) : StretchIcon(icon, width, height);
  if (!sized) return;
  ICONINFO info{};
  const bool haveInfo = GetIconInfo(sized, &info) != FALSE;
  // Destroyed before the result is tested, so neither outcome leaks it; the bitmaps in `info` are
  // copies and outlive it.
  DestroyIcon(sized);
  if (!haveInfo) return;
  ScopedGdiObject<HBITMAP> mask(info.hbmMask), colour(info.hbmColor);
  if (!colour) {  // a monochrome icon has no colours to style: drawn as it is
    ::DrawIconEx(dc, x, y, icon, width, height, 0, nullptr, DI_NORMAL);
    return;
  }
  // Black counts as the masked colour here, so the fill bit leaves black pixels alone; invert
  // still turns them white.
  ScopedGdiObject<HBITMAP> styled(CreateStyledBitmap(colour.Get(), width, height, style, true, 0, kWhite));
  if (!styled) return;
  ScopedGdiObject<HBITMAP> silhouette;
  if (shadowRoom && (style & kShadowBits)) {
    // The icon's mask is white where it is transparent, hence white as the masked colour: those
    // pixels end up white and cast no shadow.
    silhouette.Reset(CreateStyledBitmap(mask.Get(), width, height, kMaskStyle, true, kWhite, InvertColor(shadowColor)));
    if (!silhouette) return;
  }
  // The monochrome mask takes the text colour for its 0 bits and the background colour
  // for its 1 bits: black and white keep the background where the icon is transparent.
  const COLORREF oldText = SetTextColor(dc, 0);
  const COLORREF oldBack = SetBkColor(dc, kWhite);
  DrawMasked(dc, x, y, width, height, mask.Get(), styled.Get(), silhouette.Get(), style, shadowRoom, shadowX,
             shadowY, blurX, blurY);
  // The context is the caller's, so both colours go back to what they were.
  SetTextColor(dc, oldText);
  SetBkColor(dc, oldBack);
}

std::vector<BYTE> CHtmlDrawManager::BlurMask(const std::vector<BYTE>& values, int width, int height, int windowX,
                                             int windowY) {
  if (width <= 0 || height <= 0 || values.size() < static_cast<size_t>(width) * static_cast<size_t>(height))
    return {};
  windowX = MakeOdd(windowX);
  windowY = MakeOdd(windowY);
  const int64_t rx = windowX / 2, ry = windowY / 2;
  // Sum over a window [i - r, i + r] of a line of n values read by get(i), outside
  // values counting 255, from a running (prefix) sum.
  std::vector<int64_t> prefix;
  // With prefix sums each window costs one subtraction, whatever its size. For values 10, 20, 30
  // and radius 1, the window at i = 0 holds 10 + 20 and one outside place: 30 + 255 = 285.
  const auto windowSums = [&](int n, int64_t radius, auto get, auto put) {
    prefix.assign(static_cast<size_t>(n) + 1, 0);
    for (int i = 0; i < n; ++i) prefix[i + 1] = prefix[i] + get(i);
    for (int64_t i = 0; i < n; ++i) {
      const int64_t lo = i - radius, hi = i + radius;
      // Position i itself lies in the line, so the cut range has at least one element and b is
      // never below a.
      const int64_t a = std::max<int64_t>(lo, 0), b = std::min<int64_t>(hi, n - 1);
      const int64_t outside = (hi - lo + 1) - (b - a + 1);
      put(i, prefix[b + 1] - prefix[a] + 255 * outside);
    }
  };
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  // Holds row sums, not averages. Dividing only once, after the column pass, avoids rounding
  // twice.
  std::vector<int64_t> rows(count);
  for (int y = 0; y < height; ++y) {
    const size_t base = static_cast<size_t>(y) * width;
    windowSums(width, rx, [&](int i) -> int64_t { return values[base + i]; },
               [&](int64_t i, int64_t sum) { rows[base + i] = sum; });
  }
  std::vector<BYTE> out(count);
  const int64_t area = int64_t{windowX} * windowY;
  // A row outside the picture sums to 255 over the whole width of the window.
  const int64_t outsideRow = int64_t{255} * windowX;
  // The same scheme down each column, now over the row sums, with outsideRow for each row that
  // lies outside.
  for (int x = 0; x < width; ++x) {
    prefix.assign(static_cast<size_t>(height) + 1, 0);
    for (int y = 0; y < height; ++y) prefix[y + 1] = prefix[y] + rows[static_cast<size_t>(y) * width + x];
    for (int64_t y = 0; y < height; ++y) {
      const int64_t lo = y - ry, hi = y + ry;
      const int64_t a = std::max<int64_t>(lo, 0), b = std::min<int64_t>(hi, height - 1);
      const int64_t outside = (hi - lo + 1) - (b - a + 1);
      const int64_t sum = prefix[b + 1] - prefix[a] + outsideRow * outside;
      // The sum is at most 255 * area, so the average fits a byte, and an area of pure 255 stays
      // 255.
      out[static_cast<size_t>(y) * width + x] = static_cast<BYTE>(sum / area);
    }
  }
  return out;
}

void CHtmlDrawManager::DrawShadow(HDC dc, int x, int y, int width, int height, HBITMAP silhouette, bool soft,
                                  int blurX, int blurY) {
  Pixels shape;
  if (!dc || !PictureSizeOk(width, height) || !ReadPixels(silhouette, &shape)) return;
  DWORD* background = nullptr;
  ScopedGdiObject<HBITMAP> section(NewSection(width, height, &background));
  if (!section) return;
  ScopedMemoryDc sectionDc(dc, section.Get());
  if (!sectionDc) return;
  // The background has to be read before anything is drawn over it, since the shadow is made by
  // scaling these pixels.
  BitBlt(sectionDc.Get(), 0, 0, width, height, dc, x, y, SRCCOPY);

  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  // 255 leaves a pixel as it is, so places that a smaller silhouette does not reach are not
  // darkened.
  std::vector<BYTE> factors(count, 255);
  if (!soft) {
    const int w = std::min(width, shape.width), h = std::min(height, shape.height);
    for (int row = 0; row < h; ++row)
      for (int k = 0; k < w; ++k)
        factors[static_cast<size_t>(row) * width + k] = Channel(shape.words[static_cast<size_t>(row) * shape.width + k], 0);
  } else {
    blurX = MakeOdd(blurX);
    blurY = MakeOdd(blurY);
    // The silhouette shrunk by the window and centred on white.
    DWORD* white = nullptr;
    ScopedGdiObject<HBITMAP> canvas(NewSection(width, height, &white));
    ScopedMemoryDc canvasDc(dc, canvas.Get());
    if (!canvasDc) return;
    // The canvas must be white before the silhouette is drawn on it, as the margin around the
    // shape stands for no shadow.
    std::fill(white, white + count, 0xFFFFFF);
    // Shrinking by the window makes room for the blur to fade inside the rectangle: a width of 40
    // with blurX 5 leaves a shape 35 wide, starting at 2. If the window is as large as the
    // rectangle, no shape is drawn and the background stays as it was.
    const int64_t w = int64_t{width} - blurX, h = int64_t{height} - blurY;
    if (w > 0 && h > 0)
      StretchPixels(canvasDc.Get(), blurX / 2, blurY / 2, static_cast<int>(w), static_cast<int>(h), shape);
    for (size_t i = 0; i < count; ++i) factors[i] = Channel(white[i], 0);
    factors = BlurMask(factors, width, height, blurX, blurY);
  }
  // Each channel is scaled by f / 255: with f = 64 a channel of 200 becomes 50.
  for (size_t i = 0; i < count; ++i) {
    const DWORD p = background[i], f = factors[i];
    background[i] = ((Channel(p, 16) * f / 255) << 16) | ((Channel(p, 8) * f / 255) << 8) | (Channel(p, 0) * f / 255);
  }
  BitBlt(dc, x, y, width, height, sectionDc.Get(), 0, 0, SRCCOPY);
}

void CHtmlDrawManager::TileBitmap(HDC dc, int x, int y, int width, int height, HDC sourceDc, int sourceX,
                                  int sourceY, int tileWidth, int tileHeight) {
  if (!dc || !sourceDc || width <= 0 || height <= 0 || tileWidth <= 0 || tileHeight <= 0) return;
  RECT clip{};
  // Nothing visible means nothing to tile, so the loops are not entered.
  if (GetClipBox(dc, &clip) == RGN_ERROR || clip.right <= clip.left || clip.bottom <= clip.top) return;
  // The sums are made in 64 bits, so an area reaching past the int range is cut to the clip box
  // instead of wrapping round.
  const int64_t right = std::min<int64_t>(int64_t{x} + width, clip.right);
  const int64_t bottom = std::min<int64_t>(int64_t{y} + height, clip.bottom);
  // The first tiles that reach the clip box.
  const int64_t firstX = x + std::max<int64_t>(0, (int64_t{clip.left} - x) / tileWidth) * tileWidth;
  // Skips whole tiles only, so the pattern stays aligned to y: with y = 0, tiles of 50 and a clip
  // top of 120 the first tile is at 100. A clip box that begins above y gives 0 tiles to skip.
  const int64_t firstY = y + std::max<int64_t>(0, (int64_t{clip.top} - y) / tileHeight) * tileHeight;
  for (int64_t tx = firstX; tx < right; tx += tileWidth) {
    // Cut at the area's edge and not at the clip box, which GDI applies itself. An area 120 wide
    // with tiles of 50 ends in a column of 20.
    const int cw = static_cast<int>(std::min<int64_t>(tileWidth, int64_t{x} + width - tx));
    for (int64_t ty = firstY; ty < bottom; ty += tileHeight) {
      const int ch = static_cast<int>(std::min<int64_t>(tileHeight, int64_t{y} + height - ty));
      // Tiles are cut only at their right and bottom, so the source corner is the same for each.
      BitBlt(dc, static_cast<int>(tx), static_cast<int>(ty), cw, ch, sourceDc, sourceX, sourceY, SRCCOPY);
    }
  }
}
