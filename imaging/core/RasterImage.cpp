/*
 * Sets up and manages images whose pixels lie in a packed DIB block or in the caller's memory.
 * Creation builds a DIB and passes it through AttachGlobalDib to AttachDib, which turns its header
 * into a top-row pointer, a signed stride, a pixel offset and a palette pointer. Sharing, views
 * and assignment reuse that layout over the same pixels; Duplicate and MakeOwnCopy make new ones.
 * An image over a block holds a lock on it, given back before the release or moved along with the
 * block. Raw copies move stored bytes; otherwise rows go through AccessRow and CommitRow.
 */
#include "imaging/core/RasterImage.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "imaging/core/PackedDib.h"
#include "platform/base/rect.h"
#include "platform/gdi/blit.h"
#include "platform/kernel/globalmem.h"

#include <sys/mman.h>

namespace {

// A picture of several megabytes is backed by memory fresh from the system, which the
// kernel hands out one 4 KiB page fault at a time as the pixels are first written (a
// 12-megapixel RGB picture: about 9,000 faults). Asking for transparent huge pages on
// the 2 MiB-aligned inside of the block cuts that to a few dozen. Only a hint: where
// the system does not take it, nothing changes.
void AdviseHugePages(void* data, size_t bytes) {
#ifdef MADV_HUGEPAGE
  constexpr uintptr_t kHugePage = uintptr_t{2} << 20;
  if (data == nullptr || bytes < 2 * kHugePage) return;
  // The start is rounded up and the end down, so the hint stays inside the block: 5 MiB starting
  // at address 1 MiB give the range from 2 to 6 MiB.
  const uintptr_t start = (reinterpret_cast<uintptr_t>(data) + kHugePage - 1) & ~(kHugePage - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(kHugePage - 1);
  if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

bool IsWholeDibMarker(const RECT& r) {
  return r.left == kWholeDibRect.left && r.top == kWholeDibRect.top && r.right == kWholeDibRect.right &&
         r.bottom == kWholeDibRect.bottom;
}

bool RectInside(const RECT& inner, const RECT& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

RGBQUAD* GreyRamp() { return const_cast<RGBQUAD*>(GetGreyRamp()); }

// Rows of `height` rows of `stride` bytes, copied bottom-up or top-down so that an
// overlapping copy inside one buffer never reads what it already wrote.
template <typename CopyRow>
void ForEachRowSafely(int height, bool backwards, CopyRow copyRow) {
  if (backwards) {
    for (int y = height - 1; y >= 0; --y) copyRow(y);
  } else {
    for (int y = 0; y < height; ++y) copyRow(y);
  }
}

}  // namespace

// Writes `bitCount` bits from bit `firstBit` on and keeps the other bits of the edge bytes. Bit 0
// is the highest bit of byte 0, and the source must have the same bit phase as the destination.
// With `uniform`, source[0] alone serves as the pattern for the whole span.
void MergeBitSpan(BYTE* destination, const BYTE* source, int64_t firstBit, int64_t bitCount, bool uniform) {
  if (bitCount <= 0) return;
  const int64_t endBit = firstBit + bitCount;
  const int64_t firstByte = firstBit >> 3;
  const int64_t lastByte = (endBit - 1) >> 3;
  for (int64_t i = firstByte; i <= lastByte; ++i) {
    const int lo = i == firstByte ? static_cast<int>(firstBit & 7) : 0;
    const int hi = i == lastByte ? static_cast<int>(((endBit - 1) & 7) + 1) : 8;
    // The mask covers bits lo to hi - 1 counted from the top. For firstBit 3 and bitCount 7, byte
    // 0 has lo 3 and hi 8, mask 0x1F; byte 1 has lo 0 and hi 2, mask 0xC0.
    const BYTE mask = static_cast<BYTE>((0xFF >> lo) & ~(0xFF >> hi));
    const BYTE src = uniform ? source[0] : source[i];
    destination[i] = static_cast<BYTE>((destination[i] & ~mask) | (src & mask));
  }
}

CRasterImage::CRasterImage() = default;

// Shares the pixels through the assignment operator. A CMException from there does not leave the
// constructor: the new image is then empty, so callers that need the pixels must check that it is
// valid.
CRasterImage::CRasterImage(const CRasterImage& other) {
  try {
    *this = other;
  } catch (const CMException&) {
    Reset();
  }
}

CRasterImage::~CRasterImage() {
  FreeRowCache();
  ReleaseMemory();
}

// Gives back the lock taken in AttachGlobalDib or ShareBits. The unlock needs the handle, so it
// comes before Release. Bits attached without a block belong to the caller and are not freed here.
void CRasterImage::ReleaseMemory() {
  if (!m_memory.IsEmpty()) {
    GlobalUnlock(m_memory.GetHandle());
    m_memory.Release();
  }
}

// Only puts the members back to those of an empty image: it neither unlocks the block nor frees
// the row cache. The caller must have done both, or have moved the block with its lock to another
// image, as MoveFrom and MakeOwnCopy do.
void CRasterImage::SetEmptyState() {
  m_load = nullptr;
  m_store = nullptr;
  m_storageFormat = PF_NONE;
  m_width = m_height = 0;
  m_bits = nullptr;
  m_stride = 0;
  m_memory.Release();
  m_placement = RECT{0, 0, 0, 0};
  m_constantMask = m_constantValue = 0;
  m_bitsPerPixel = 0;
  m_pixelOffset = 0;
  m_paletteSize = 0;
  m_palette = nullptr;
  m_paletteCapacity = 0;
  m_ownPalette = CColorPalette();
  m_direct = true;
  m_accessMode = ACCESS_READ_WRITE;
  m_channelView = kNoChannelView;
  m_presentedFormat = PF_NONE;
  m_nextRow = m_firstOutstandingRow = 0;
  m_channelIndex = 0;
  m_rowCache = nullptr;
}

// Empties the image, and hands out its old placement and block when asked. The block is assigned
// to `block` before this image releases it, and comes without this image's lock; `block` is left
// untouched when the image had none.
void CRasterImage::Reset(RECT* placement, CMemoryBlock* block) {
  FreeRowCache();
  if (placement != nullptr) *placement = m_placement;
  if (!m_memory.IsEmpty()) {
    GlobalUnlock(m_memory.GetHandle());
    if (block != nullptr) *block = m_memory;
    m_memory.Release();
  }
  SetEmptyState();
}

// Pixels of 1, 4, 8 and 24 bits store no alpha, so their alpha byte is declared constant at 255,
// which GetConstantChannel reports for channel 3. Pixels of 16 and 32 bits carry a fourth or
// second byte of their own, and no channel is constant.
void CRasterImage::SetConstantChannelsByBits() {
  const bool opaque = m_bitsPerPixel == 1 || m_bitsPerPixel == 4 || m_bitsPerPixel == 8 || m_bitsPerPixel == 24;
  m_constantMask = opaque ? 0xFF000000u : 0;
  m_constantValue = opaque ? 0xFF000000u : 0;
}

// ---------------------------------------------------------------------------
// Creation.

CErrorResult CRasterImage::CreateFormat(int width, int height, int format, const CColorValue* fill,
                                        const RGBQUAD* palette, int paletteCount) {
  if (format < 0 || format >= PF_COUNT) return CErrorResult(ME_BAD_ARGUMENT);
  // An image that already shows this format at this size is kept with its pixels; `fill` and
  // `palette` are not applied to it. Callers who need fresh contents reset the image first or call
  // Fill.
  if (m_bits != nullptr && m_presentedFormat == format && m_width == width && m_height == height)
    return CErrorResult();
  Reset();
  const bool grey = format == PF_GREY8 || format == PF_GREY_ALPHA;
  CMemoryBlock block;
  CErrorResult result =
      CreatePackedDib(&block, width, height, GetFormatBitsPerPixel(format), grey, fill, palette, paletteCount);
  if (result != 0) return result;
  result = AttachGlobalDib(block, kWholeDibRect, 0, 0, format);
  if (result == 0) {
    // AttachGlobalDib already holds the image's own lock. This second one only fetches the
    // address, and the unlock after it balances it, so the image's lock stays in place.
    AdviseHugePages(GlobalLock(block.GetHandle()), GlobalSize(block.GetHandle()));
    GlobalUnlock(block.GetHandle());
  }
  return result;
}

CErrorResult CRasterImage::Create(int width, int height, int format, const CColorValue* fill,
                                  const RGBQUAD* palette, int paletteCount) {
  switch (format) {
    case PF_GREY8:
      return CreateGrey(width, height, fill);
    case PF_GREY_ALPHA:
      return CreateGreyAlpha(width, height, fill);
    case PF_RGB24:
      return CreateRgb(width, height, fill);
    case PF_ARGB32:
      return CreateArgb(width, height, fill);
    case PF_PARGB32:
      return CreatePremultipliedArgb(width, height, fill);
    case PF_INDEX1:
    case PF_INDEX4:
    case PF_INDEX8:
    case PF_INDEX_ALPHA:
      return CreateIndexed(width, height, format, fill, palette, paletteCount);
    default:
      return CErrorResult(ME_BAD_ARGUMENT);
  }
}

CErrorResult CRasterImage::CreateGrey(int width, int height, const CColorValue* fill) {
  return CreateFormat(width, height, PF_GREY8, fill, nullptr, 0);
}

CErrorResult CRasterImage::CreateGreyAlpha(int width, int height, const CColorValue* fill) {
  return CreateFormat(width, height, PF_GREY_ALPHA, fill, nullptr, 0);
}

CErrorResult CRasterImage::CreateRgb(int width, int height, const CColorValue* fill) {
  return CreateFormat(width, height, PF_RGB24, fill, nullptr, 0);
}

CErrorResult CRasterImage::CreateArgb(int width, int height, const CColorValue* fill) {
  return CreateFormat(width, height, PF_ARGB32, fill, nullptr, 0);
}

CErrorResult CRasterImage::CreatePremultipliedArgb(int width, int height, const CColorValue* fill) {
  if (fill == nullptr) return CreateFormat(width, height, PF_PARGB32, nullptr, nullptr, 0);
  // The DIB maker writes the colour as it is; these pixels hold it premultiplied.
  BYTE pixel[4];
  CErrorResult result = ColorToPixel(*fill, PF_PARGB32, nullptr, 0, pixel);
  if (result != 0) return result;
  // The pixel bytes lie in memory as blue, green, red, alpha, hence the order 2, 1, 0, 3.
  // Half-transparent red (255, 0, 0, alpha 128) is passed on as 128, 0, 0, 128.
  const CColorValue premultiplied(pixel[2], pixel[1], pixel[0], pixel[3]);
  return CreateFormat(width, height, PF_PARGB32, &premultiplied, nullptr, 0);
}

CErrorResult CRasterImage::CreateIndexed(int width, int height, int format, const CColorValue* fill,
                                         const RGBQUAD* palette, int paletteCount) {
  // The range test relies on the indexed formats having consecutive numbers from PF_INDEX1 to
  // PF_INDEX_ALPHA.
  if (format < PF_INDEX1 || format > PF_INDEX_ALPHA) return CErrorResult(ME_BAD_ARGUMENT);
  return CreateFormat(width, height, format, fill, palette, paletteCount);
}

// Makes an image with the model's storage format, palette and view, but a size of its own. The
// pixels are created in the storage format first, and the view is laid over them afterwards; from
// the model's placement only the top left corner is taken.
CErrorResult CRasterImage::CreateCompatible(int width, int height, const CRasterImage& model, int mode,
                                            const CColorValue* fill) {
  try {
    // The model may be this image: take what is needed before resetting.
    const int storage = model.m_storageFormat;
    const int presented = model.m_presentedFormat;
    const int view = model.m_channelView;
    const int left = model.m_placement.left, top = model.m_placement.top;
    const int paletteSize = model.m_paletteSize;
    // The entries are copied, not just the pointer, since the table may lie in the very block that
    // Reset releases when the model is this image.
    std::vector<RGBQUAD> palette;
    if (model.m_palette != nullptr && paletteSize > 0)
      palette.assign(model.m_palette, model.m_palette + std::min(paletteSize, model.m_paletteCapacity));
    Reset();
    CErrorResult result = Create(width, height, storage, fill, palette.empty() ? nullptr : palette.data(),
                                 static_cast<int>(palette.size()));
    if (result != 0) return result;
    // A channel view takes precedence over a presented format; only one of the two is set up
    // again.
    result = view == kNoChannelView ? SetAccessFormat(presented, mode) : SetChannelView(view, mode);
    if (result != 0) return result;
    OffsetPlacement(left, top);
  } catch (const CMException& e) {
    return CErrorResult(e);
  }
  return CErrorResult();
}

CErrorResult CRasterImage::CreateLike(const CRasterImage& model, int mode, const CColorValue* fill) {
  return CreateCompatible(model.m_width, model.m_height, model, mode, fill);
}

// Copies the pixels as the source presents them, so the copy stores that format directly and needs
// no view. This image is emptied before the source is checked, and a failure leaves it empty
// rather than half copied.
CErrorResult CRasterImage::Duplicate(const CRasterImage& source) {
  if (&source == this) return CErrorResult();
  try {
    Reset();
    if (!source.IsValid()) return CErrorResult(ME_BAD_ARGUMENT);
    const CPixelFormat format = source.GetPixelFormat();
    const RGBQUAD* palette = format.IsGrey() ? GetGreyRamp() : source.m_palette;
    const int paletteSize = format.IsGrey() ? 256 : std::min(source.m_paletteSize, source.m_paletteCapacity);
    // A sub-byte view that starts inside a byte keeps that pixel offset, so the rows
    // copy without shifting bits.
    const int offset = source.m_pixelOffset;
    CErrorResult result = Create(source.m_width + offset, source.m_height, format, nullptr,
                                 paletteSize > 0 ? palette : nullptr, paletteSize);
    if (result != 0) return result;
    // The row was made wider by the offset; now the leading pixels are hidden again. A 4-bit
    // source of width 5 with offset 1 gets rows of 6 pixels, of which the last 5 are visible. The
    // placement must be narrowed too, as copies measure against it.
    if (offset != 0) {
      m_width = source.m_width;
      m_pixelOffset = offset;
      m_placement = RECT{0, 0, m_width, m_height};
    }
    result = CopyImagePixels(*this, source);
    if (result != 0) {
      Reset();
      return result;
    }
    OffsetPlacement(source.m_placement.left, source.m_placement.top);
    // Creation set these from the pixel size alone; the source may know more or less about its
    // channels, so its own values replace them.
    m_constantMask = source.m_constantMask;
    m_constantValue = source.m_constantValue;
  } catch (const CMException& e) {
    Reset();
    return CErrorResult(e);
  }
  return CErrorResult();
}

// ---------------------------------------------------------------------------
// Attaching and sharing.

CErrorResult CRasterImage::AttachDib(const BITMAPINFOHEADER* dib, int64_t availableBytes, const RECT& clip, int x,
                                     int y, int forcedFormat) {
  if (m_bits != nullptr || dib == nullptr) return CErrorResult(ME_BAD_ARGUMENT);
  BITMAPINFOHEADER header;
  // The header is read from this copy, so `dib` need not be aligned for the structure.
  std::memcpy(&header, dib, sizeof header);
  const int bitCount = header.biBitCount;
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
    return CErrorResult(ME_BAD_ARGUMENT);
  // Only uncompressed rows can be addressed; other DIBs are normalised first.
  if (header.biCompression != BI_RGB) return CErrorResult(ME_BAD_ARGUMENT);
  const int64_t dibWidth = header.biWidth;
  // Widened before the sign is dropped, because the magnitude of the smallest 32-bit height does
  // not fit in 32 bits. A negative height marks a top-down DIB.
  const int64_t dibHeight = std::llabs(static_cast<int64_t>(header.biHeight));
  if (dibWidth < 1 || dibHeight < 1) return CErrorResult(ME_BAD_ARGUMENT);

  int64_t tableEntries = header.biClrUsed;
  // A count of 0 stands for the full table: 2 entries at 1 bit, 16 at 4 bits and 256 at 8 and 16
  // bits. At 24 and 32 bits it means no table, and the pixels follow the header directly.
  if (tableEntries == 0 && bitCount <= 16) tableEntries = int64_t{1} << std::min(bitCount, 8);
  const int64_t rowBytes = DibRowBytes(dibWidth, bitCount);
  // The parts lie back to back: header, table, rows padded to 4 bytes. A 10 x 10 picture of 24
  // bits has rows of 32 bytes and needs 40 + 0 + 320 = 360 bytes.
  const int64_t total = kDibHeaderSize + 4 * tableEntries + rowBytes * dibHeight;
  if (tableEntries > 65536 || rowBytes > INT32_MAX || total > static_cast<int64_t>(gk::kMaxGlobalBlockSize))
    return CErrorResult(ME_BAD_ARGUMENT);
  if (availableBytes >= 0 && total > availableBytes) return CErrorResult(ME_BAD_ARGUMENT);
  // The right and bottom edges of the placement must fit into a LONG.
  if (x + dibWidth > INT32_MAX || y + dibHeight > INT32_MAX) return CErrorResult(ME_BAD_ARGUMENT);

  const RECT area{x, y, static_cast<LONG>(x + dibWidth), static_cast<LONG>(y + dibHeight)};
  RECT placement = area;
  if (!IsWholeDibMarker(clip)) {
    if (clip.left >= clip.right || clip.top >= clip.bottom || !RectInside(clip, area))
      return CErrorResult(ME_BAD_ARGUMENT);
    placement = clip;
  }

  BYTE* base = reinterpret_cast<BYTE*>(const_cast<BITMAPINFOHEADER*>(dib));
  auto* table = reinterpret_cast<RGBQUAD*>(base + kDibHeaderSize);
  int format = forcedFormat;
  if (format == PF_NONE) {
    format = CPixelFormat::FromBitmapInfoHeader(header, tableEntries > 0 ? table : nullptr);
  } else if (format < 0 || format >= PF_COUNT || GetFormatBitsPerPixel(format) != bitCount) {
    // A format of another pixel size would address past the rows.
    return CErrorResult(ME_BAD_ARGUMENT);
  }
  if (format == PF_NONE) return CErrorResult(ME_BAD_ARGUMENT);

  // biClrImportant gives the number of colours in use, biClrUsed the room in the table.
  // m_paletteSize and m_paletteCapacity keep the two apart, and the size is held within the room.
  int paletteSize = header.biClrImportant != 0 ? static_cast<int>(std::min<int64_t>(header.biClrImportant, tableEntries))
                                               : static_cast<int>(tableEntries);
  // A grey image without a full table points at the shared ramp, which has 256 levels. That ramp
  // must not be written to; SetPalette makes an own palette first.
  if (CPixelFormat(format).IsGrey() && paletteSize != 256) {
    m_palette = GreyRamp();
    m_paletteSize = 256;
    m_paletteCapacity = 256;
  } else {
    m_palette = paletteSize > 0 ? table : nullptr;
    m_paletteSize = paletteSize;
    m_paletteCapacity = static_cast<int>(tableEntries);
  }

  BYTE* pixels = base + kDibHeaderSize + 4 * tableEntries;
  const bool bottomUp = header.biHeight > 0;
  // m_bits is to point at the top visible row in both row orders, and the sign of the stride leads
  // down the picture from there. In a bottom-up DIB of 10 rows with the clip 2 rows below the top,
  // that is stored row 10 - 1 - 2 = 7.
  const int64_t rowIndex = bottomUp ? dibHeight - 1 - (placement.top - y) : placement.top - y;
  const int64_t shiftBits = static_cast<int64_t>(placement.left - x) * bitCount;
  // The whole bytes of the horizontal shift go into the pointer, the rest into the pixel offset.
  // At 4 bits and 3 pixels from the left, 12 bits give one byte and offset 1; from 8 bits up the
  // offset is 0.
  m_bits = pixels + rowIndex * rowBytes + (shiftBits >> 3);
  m_pixelOffset = static_cast<int>((shiftBits & 7) / bitCount);
  m_stride = bottomUp ? -static_cast<int>(rowBytes) : static_cast<int>(rowBytes);
  m_bitsPerPixel = bitCount;
  m_storageFormat = m_presentedFormat = format;
  m_channelView = kNoChannelView;
  m_width = placement.right - placement.left;
  m_height = placement.bottom - placement.top;
  m_placement = placement;
  SetConstantChannelsByBits();
  return CErrorResult();
}

CErrorResult CRasterImage::AttachPackedDib(const BITMAPINFOHEADER* dib, const RECT& clip, int x, int y,
                                           int forcedFormat) {
  return AttachDib(dib, -1, clip, x, y, forcedFormat);
}

// Attaches a DIB in global memory and keeps it locked for as long as the image uses it, since
// m_bits points into it. The paths that fail after the lock undo it, and m_memory is set only on
// success.
CErrorResult CRasterImage::AttachGlobalDib(const CMemoryBlock& block, const RECT& clip, int x, int y,
                                           int forcedFormat) {
  if (!m_memory.IsEmpty()) return CErrorResult(ME_WRONG_STATE);
  if (block.IsEmpty()) return CErrorResult(ME_BAD_ARGUMENT);
  auto* dib = static_cast<BITMAPINFOHEADER*>(GlobalLock(block.GetHandle()));
  if (dib == nullptr) return CErrorResult(ME_OUT_OF_MEMORY);
  const int64_t available = static_cast<int64_t>(GlobalSize(block.GetHandle()));
  // AttachDib reads the header before it can compare sizes, so the block must at least hold one.
  if (available < kDibHeaderSize) {
    GlobalUnlock(block.GetHandle());
    return CErrorResult(ME_BAD_ARGUMENT);
  }
  CErrorResult result = AttachDib(dib, available, clip, x, y, forcedFormat);
  if (result != 0) {
    GlobalUnlock(block.GetHandle());
    return result;
  }
  m_memory = block;
  return result;
}

// Lays the image over memory that stays the caller's: m_memory remains empty, so the memory must
// outlive the image and is not freed with it. The stride may be negative, with `bits` at the top
// row. No palette is set here.
CErrorResult CRasterImage::AttachBits(int format, int width, int height, BYTE* bits, int stride) {
  if (m_bits != nullptr) return CErrorResult(ME_BAD_ARGUMENT);
  if (format < 0 || format >= PF_COUNT || width < 1 || height < 1 || bits == nullptr)
    return CErrorResult(ME_BAD_ARGUMENT);
  const int64_t rowUsed = (static_cast<int64_t>(width) * GetFormatBitsPerPixel(format) + 7) / 8;
  // A row must hold its pixels rounded up to bytes, for example 2 bytes for 10 pixels of 1 bit.
  // With a single row the stride is not used to reach another, so its value does not matter.
  if (height > 1 && std::llabs(static_cast<int64_t>(stride)) < rowUsed) return CErrorResult(ME_BAD_ARGUMENT);
  m_storageFormat = m_presentedFormat = format;
  m_width = width;
  m_height = height;
  m_bits = bits;
  m_stride = stride;
  m_channelView = kNoChannelView;
  m_placement = RECT{0, 0, width, height};
  m_bitsPerPixel = GetFormatBitsPerPixel(format);
  SetConstantChannelsByBits();
  return CErrorResult();
}

// Puts this image, which must be empty, over the stored pixels of `other`. The channel view and
// presented format are not taken over; operator= adds them.
CErrorResult CRasterImage::ShareBits(const CRasterImage& other) {
  if (!other.IsValid()) return CErrorResult(ME_BAD_ARGUMENT);
  CErrorResult result = AttachBits(other.m_storageFormat, other.m_width, other.m_height, other.m_bits,
                                   other.m_stride);
  if (result != 0) return result;
  // This image takes a lock of its own on the block, because each of the two images unlocks once
  // when it lets go.
  if (!other.m_memory.IsEmpty() && GlobalLock(other.m_memory.GetHandle()) != nullptr) m_memory = other.m_memory;
  // Must follow AttachBits, which sets a placement at (0, 0) and constants derived from the pixel
  // size; both are replaced here.
  TakeLayoutOf(other);
  return result;
}

// The palette is taken as a pointer, so a table inside a shared DIB is seen by both images, and
// entries changed in place show up in both.
void CRasterImage::TakeLayoutOf(const CRasterImage& other) {
  m_ownPalette = other.m_ownPalette;
  m_palette = other.m_palette;
  m_paletteSize = other.m_paletteSize;
  m_paletteCapacity = other.m_paletteCapacity;
  m_placement = other.m_placement;
  m_constantMask = other.m_constantMask;
  m_constantValue = other.m_constantValue;
  m_pixelOffset = other.m_pixelOffset;
}

// Makes this image a window onto part of `other`, in its storage format and over the same memory.
// With `relative`, the rectangle counts from the other's top left corner; otherwise it is in the
// coordinates of its placement, which the window keeps.
CErrorResult CRasterImage::CreateView(const CRasterImage& other, const RECT& rect, bool relative) {
  if (&other == this || !other.IsValid()) return CErrorResult(ME_BAD_ARGUMENT);
  RECT r = rect;
  if (relative) OffsetRect(&r, other.m_placement.left, other.m_placement.top);
  // A window reaching outside the other's pixels would address memory it does not have.
  if (r.left >= r.right || r.top >= r.bottom || !RectInside(r, other.m_placement))
    return CErrorResult(ME_BAD_ARGUMENT);
  CErrorResult result = ShareBits(other);
  if (result != 0) return result;
  // The other's own pixel offset counts as well. At 1 bit, with the other placed at 10 with offset
  // 1, a window from 20 starts at bit 20 + 1 - 10 = 11, which is byte 1 and offset 3.
  const int64_t shiftBits =
      static_cast<int64_t>(r.left + other.m_pixelOffset - other.m_placement.left) * m_bitsPerPixel;
  m_bits += static_cast<ptrdiff_t>(r.top - other.m_placement.top) * m_stride + (shiftBits >> 3);
  m_pixelOffset = static_cast<int>((shiftBits & 7) / m_bitsPerPixel);
  m_width = r.right - r.left;
  m_height = r.bottom - r.top;
  m_placement = r;
  return result;
}

// Shares the pixels instead of copying them, so writing to one image changes the other; Duplicate
// makes separate ones. An empty source leaves this image empty, and failures are thrown, since no
// result can be returned.
CRasterImage& CRasterImage::operator=(const CRasterImage& other) {
  if (&other == this) return *this;
  Reset();
  if (!other.IsValid()) return *this;
  ShareBits(other).ThrowIfFailed();
  if (other.m_channelView != kNoChannelView) {
    SetChannelView(other.m_channelView, other.m_accessMode).ThrowIfFailed();
  } else if (other.m_presentedFormat != other.m_storageFormat) {
    SetAccessFormat(other.m_presentedFormat, other.m_accessMode).ThrowIfFailed();
  }
  m_nextRow = other.m_nextRow;
  return *this;
}

// Takes over the pixels, lock and layout of `other` and leaves it empty. The image then presents
// its storage format: a channel view or access format of `other` is not carried over.
void CRasterImage::MoveFrom(CRasterImage& other) {
  if (&other == this) return;
  Reset();
  other.FreeRowCache();
  m_storageFormat = m_presentedFormat = other.m_storageFormat;
  m_bits = other.m_bits;
  m_stride = other.m_stride;
  m_width = other.m_width;
  m_height = other.m_height;
  m_bitsPerPixel = other.m_bitsPerPixel;
  m_memory = std::move(other.m_memory);  // its lock moves with it
  TakeLayoutOf(other);
  // Only clears the members. The lock now belongs to this image, so `other` must not unlock.
  other.SetEmptyState();
}

// Moves an image over the caller's memory to a block of its own, so that memory may go away
// afterwards. An image that already has a block is left as it is, even when the block is shared
// with another image. Format, view, size and placement stay.
CErrorResult CRasterImage::MakeOwnCopy() {
  if (m_bits == nullptr || !m_memory.IsEmpty()) return CErrorResult();
  // Changes still held in row buffers must reach the pixels before these are copied.
  FlushRows();
  const int paletteSize = std::min(m_paletteSize, m_paletteCapacity);
  CMemoryBlock block;
  // The hidden leading pixels are copied too, so m_pixelOffset stays true for the new rows.
  CErrorResult result = CreatePackedDib(&block, m_width + m_pixelOffset, m_height, m_bitsPerPixel, false, nullptr,
                                        paletteSize > 0 ? m_palette : nullptr, paletteSize);
  if (result != 0) return result;
  CRasterImage copy;
  result = copy.AttachGlobalDib(block, kWholeDibRect, 0, 0, m_storageFormat);
  if (result != 0) return result;
  const size_t rowUsed = static_cast<size_t>((static_cast<int64_t>(m_width + m_pixelOffset) * m_bitsPerPixel + 7) / 8);
  // Row by row, because the two strides may differ in size and sign.
  for (int y = 0; y < m_height; ++y)
    std::memcpy(copy.m_bits + static_cast<ptrdiff_t>(y) * copy.m_stride,
                m_bits + static_cast<ptrdiff_t>(y) * m_stride, rowUsed);
  m_bits = copy.m_bits;
  m_stride = copy.m_stride;
  m_memory = std::move(copy.m_memory);
  // The new DIB has the colours in its own table, so the palette is read from there. The old table
  // may lie in the memory the image is being freed from.
  m_ownPalette = CColorPalette();
  m_palette = copy.m_palette;
  m_paletteCapacity = copy.m_paletteCapacity;
  m_paletteSize = std::min(m_paletteSize, m_paletteCapacity);
  if (m_palette == nullptr) m_paletteSize = 0;
  // The block and its lock have moved to this image, so `copy` is cleared without an unlock and
  // its destructor finds nothing to release.
  copy.SetEmptyState();
  return result;
}

// ---------------------------------------------------------------------------
// Queries and small members.

void CRasterImage::OffsetPlacement(int dx, int dy) { OffsetRect(&m_placement, dx, dy); }

// Gives the stored pixels another meaning without changing a byte, for example from PF_ARGB32 to
// PF_PARGB32. The pixel size must stay the same, or rows would be read past their end. Views are
// removed first, since they were set up for the old format.
CErrorResult CRasterImage::RelabelFormat(int format) {
  if (format < 0 || format >= PF_COUNT) return CErrorResult(ME_BAD_ARGUMENT);
  if (m_bits != nullptr && GetFormatBitsPerPixel(format) != m_bitsPerPixel) return CErrorResult(ME_BAD_ARGUMENT);
  CErrorResult result = SetChannelView(kNoChannelView, m_accessMode);
  if (result != 0) return result;
  result = SetAccessFormat(-1, m_accessMode);
  if (result != 0) return result;
  m_storageFormat = m_presentedFormat = format;
  return result;
}

// Moves the colours to a palette owned by this image, with room for `entries`. Known colours are
// kept and new ones are black. If it fails, the image still uses its old table.
bool CRasterImage::MakeOwnPalette(int entries) {
  std::vector<RGBQUAD> colours(static_cast<size_t>(entries), RGBQUAD{0, 0, 0, 0});
  if (m_palette != nullptr)
    std::copy_n(m_palette, std::min(entries, m_paletteCapacity), colours.begin());
  CColorPalette own;
  if (!own.SetColors(colours.data(), entries)) return false;
  m_ownPalette = own;
  // The pointer has to come from the member, as `own` ends with this method. The call also brings
  // the capacity in line with the new table.
  m_palette = m_ownPalette.GetColors(&m_paletteCapacity);
  return m_palette != nullptr;
}

// Replaces the first `count` colours; a negative or too large count stands for all colours of the
// format, and `entries` must then hold that many. Colours beyond `count` and m_paletteSize stay as
// they are.
void CRasterImage::SetPalette(const RGBQUAD* entries, int count) {
  if (m_palette == nullptr || entries == nullptr) return;
  const int colours = GetPixelFormat().GetColorCount();
  if (count < 0 || count > colours) count = colours;
  if (count == 0) return;
  // The grey ramp is shared by every grey image, and a short table has no room.
  if (m_palette == GetGreyRamp() || count > m_paletteCapacity) {
    // The new table keeps the room of the old one, so later colours survive. Setting 10 colours on
    // the grey ramp gives max(10, min(256, 256)) = 256 entries, with the ramp's levels from 10 on
    // still there.
    if (!MakeOwnPalette(std::max(count, std::min(colours, std::max(m_paletteCapacity, m_paletteSize))))) return;
  }
  std::memmove(m_palette, entries, sizeof(RGBQUAD) * static_cast<size_t>(count));
}

void CRasterImage::SetPaletteSize(int count) {
  if (m_palette == nullptr) return;
  const int colours = GetPixelFormat().GetColorCount();
  if (count < 0 || count > colours) count = colours;
  // The size cannot exceed the room in the table, so a longer palette is set with SetPalette
  // before its size.
  m_paletteSize = std::min(count, m_paletteCapacity);
}

bool CRasterImage::GetConstantChannel(int channel, BYTE* value) const {
  if (channel < 0 || channel > 3) return false;
  // Channel ids 0 to 3 are the bytes of 0xAARRGGBB from the bottom up.
  const DWORD mask = 0xFFu << (8 * channel);
  // All eight bits of the channel must be marked constant; a partly constant channel does not
  // count.
  if ((m_constantMask & mask) != mask) return false;
  if (value != nullptr) *value = static_cast<BYTE>((m_constantValue >> (8 * channel)) & 0xFF);
  return true;
}

// ---------------------------------------------------------------------------
// Bitmap descriptions and drawing.

void CRasterImage::GetBitmapInfoHeader(BITMAPINFOHEADER* header) const {
  if (header == nullptr) return;
  const int bits = GetBitsPerPixel();
  const int width = m_pixelOffset + m_width;
  *header = BITMAPINFOHEADER{};
  header->biSize = kDibHeaderSize;
  header->biWidth = width;
  header->biHeight = m_height;
  header->biPlanes = 1;
  header->biBitCount = static_cast<WORD>(bits);
  header->biSizeImage = static_cast<DWORD>(DibRowBytes(width, bits) * m_height);
  header->biClrUsed = static_cast<DWORD>(DibTableEntries(bits));
  header->biClrImportant = static_cast<DWORD>(m_paletteSize);
}

// Writes the header and a full colour table. A table of 16 entries needs 40 + 64 = 104 bytes of
// buffer. Grey formats get the ramp whatever palette is set, and entries the palette does not
// cover are zero.
CErrorResult CRasterImage::GetBitmapInfo(void* buffer, size_t bufferSize) const {
  if (buffer == nullptr) return CErrorResult(ME_BAD_ARGUMENT);
  if (m_bits == nullptr) return CErrorResult(ME_WRONG_STATE);
  const int colours = DibTableEntries(GetBitsPerPixel());
  if (bufferSize < static_cast<size_t>(kDibHeaderSize + 4 * colours)) return CErrorResult(ME_BAD_ARGUMENT);
  BITMAPINFOHEADER header;
  GetBitmapInfoHeader(&header);
  auto* out = static_cast<BYTE*>(buffer);
  std::memcpy(out, &header, sizeof header);
  if (colours > 0) {
    const bool grey = GetPixelFormat().IsGrey();
    const RGBQUAD* palette = grey ? GetGreyRamp() : m_palette;
    const int known = palette == nullptr ? 0 : grey ? 256 : std::min({m_paletteSize, m_paletteCapacity, colours});
    std::memset(out + kDibHeaderSize, 0, 4 * static_cast<size_t>(colours));
    if (known > 0) std::memcpy(out + kDibHeaderSize, palette, 4 * static_cast<size_t>(known));
  }
  return CErrorResult();
}

CErrorResult CRasterImage::GetDibBits(void** bits) const {
  if (bits == nullptr) return CErrorResult(ME_BAD_ARGUMENT);
  *bits = nullptr;
  // Only bottom-up rows without foreign padding, stored as they are presented, match the header
  // from GetBitmapInfoHeader.
  if (m_bits == nullptr || m_presentedFormat != m_storageFormat ||
      m_stride != -DibRowBytes(m_pixelOffset + m_width, m_bitsPerPixel))
    return CErrorResult(ME_WRONG_STATE);
  *bits = m_bits + static_cast<ptrdiff_t>(m_height - 1) * m_stride;
  return CErrorResult();
}

// Draws part of the image into a device context. An empty image draws nothing and counts as
// success. A width or height of 0, for the target or the source, stands for the full size of the
// image.
CErrorResult CRasterImage::StretchToDC(HDC dc, int x, int y, int width, int height, int sourceX, int sourceY,
                                       int sourceWidth, int sourceHeight) const {
  if (m_bits == nullptr) return CErrorResult();
  void* bits = nullptr;
  {
    CErrorResult plain = GetDibBits(&bits);
    if (plain != 0) {
      // Rows the device cannot take as they are (top-down, foreign stride, another
      // presented format) are drawn through a plain copy.
      CRasterImage copy;
      CErrorResult made = copy.Duplicate(*this);
      // GetDibBits has just succeeded for the copy, so the nested call draws directly and goes no
      // deeper.
      if (made == 0 && copy.GetDibBits(&bits) == 0)
        return copy.StretchToDC(dc, x, y, width, height, sourceX, sourceY, sourceWidth, sourceHeight);
      bits = nullptr;
    }
  }
  // Header and a full colour table, aligned for the structure.
  std::array<DWORD, (kDibHeaderSize + 4 * 256) / 4> info{};
  GetBitmapInfo(info.data(), sizeof info).GetCode();
  if (width == 0) width = m_width;
  if (height == 0) height = m_height;
  if (sourceWidth == 0) sourceWidth = m_width;
  if (sourceHeight == 0) sourceHeight = m_height;
  // The header counts the hidden leading pixels, so the source position moves right by the offset.
  StretchDIBits(dc, x, y, width, height, sourceX + m_pixelOffset, sourceY, sourceWidth, sourceHeight, bits,
                reinterpret_cast<const BITMAPINFO*>(info.data()), DIB_RGB_COLORS, SRCCOPY);
  return CErrorResult();
}

// ---------------------------------------------------------------------------
// Pixel copies.

bool CRasterImage::CanCopyBits(const CRasterImage& source, const RECT* sourceRect,
                               const RECT* destinationRect) const {
  if (!m_direct || !source.m_direct || m_bits == nullptr || source.m_bits == nullptr ||
      m_bitsPerPixel != source.m_bitsPerPixel)
    return false;
  if (sourceRect == nullptr && destinationRect == nullptr)
    return m_width == source.m_width && m_height == source.m_height && m_pixelOffset == source.m_pixelOffset;
  const RECT s = sourceRect != nullptr ? *sourceRect : source.m_placement;
  const RECT d = destinationRect != nullptr ? *destinationRect : m_placement;
  if (s.right - s.left != d.right - d.left || s.bottom - s.top != d.bottom - d.top) return false;
  if (!RectInside(s, source.m_placement) || !RectInside(d, m_placement)) return false;
  if (m_bitsPerPixel < 8) {
    const int perByte = 8 / m_bitsPerPixel;
    // Below 8 bits both spans must start at the same position within a byte, as bits are not
    // shifted. At 1 bit, pixels 3 and 11 fit together, both at position 3; 3 and 12 do not.
    const int sp = (source.m_pixelOffset + s.left - source.m_placement.left) % perByte;
    const int dp = (m_pixelOffset + d.left - m_placement.left) % perByte;
    if (sp != dp) return false;
  }
  return true;
}

CErrorResult CRasterImage::CopyBits(const CRasterImage& source, const RECT* sourceRect,
                                    const RECT* destinationRect) {
  if (!CanCopyBits(source, sourceRect, destinationRect)) return CErrorResult(ME_BAD_ARGUMENT);
  const bool whole = sourceRect == nullptr && destinationRect == nullptr;
  const RECT s = whole ? source.m_placement : sourceRect != nullptr ? *sourceRect : source.m_placement;
  const RECT d = whole ? m_placement : destinationRect != nullptr ? *destinationRect : m_placement;
  const int rows = s.bottom - s.top;
  const int64_t bpp = m_bitsPerPixel;
  const int64_t spanBits = static_cast<int64_t>(s.right - s.left) * bpp;
  const int64_t srcBit = static_cast<int64_t>(source.m_pixelOffset + s.left - source.m_placement.left) * bpp;
  const int64_t dstBit = static_cast<int64_t>(m_pixelOffset + d.left - m_placement.left) * bpp;
  const BYTE* srcTop = source.m_bits + static_cast<ptrdiff_t>(s.top - source.m_placement.top) * source.m_stride;
  BYTE* dstTop = m_bits + static_cast<ptrdiff_t>(d.top - m_placement.top) * m_stride;
  // Within one buffer, copy rows in the order that never overwrites unread rows.
  const auto srcAddress = reinterpret_cast<uintptr_t>(srcTop);
  const auto dstAddress = reinterpret_cast<uintptr_t>(dstTop);
  // Moving a part one row down in a buffer with a positive stride makes row y land on source row y
  // + 1, so the last row has to go first. With a negative stride the addresses run the other way,
  // and so does the test.
  const bool backwards = m_stride > 0 ? dstAddress > srcAddress : dstAddress < srcAddress;
  ForEachRowSafely(rows, backwards, [&](int y) {
    const BYTE* src = srcTop + static_cast<ptrdiff_t>(y) * source.m_stride + (srcBit >> 3);
    BYTE* dst = dstTop + static_cast<ptrdiff_t>(y) * m_stride + (dstBit >> 3);
    // Only the source phase is tested; CanCopyBits has made sure the destination has the same.
    // memmove copes with a shift sideways within one row.
    if ((srcBit & 7) == 0 && (spanBits & 7) == 0) {
      std::memmove(dst, src, static_cast<size_t>(spanBits >> 3));
    } else if (src == dst) {
      // Same bytes: nothing to move.
    } else {
      // Same bit phase: whole inner bytes move, the edge bytes merge under masks.
      std::vector<BYTE> row(src, src + (((srcBit & 7) + spanBits + 7) >> 3));
      MergeBitSpan(dst, row.data(), srcBit & 7, spanBits, false);
    }
  });
  return CErrorResult();
}

// Copies between images of equal size, presented format and pixel offset. Stored bytes are moved
// where possible; otherwise each row is fetched in the presented format and written back, so the
// storage formats may differ.
CErrorResult CopyImagePixels(CRasterImage& destination, const CRasterImage& source) {
  if (destination.GetWidth() != source.GetWidth() || destination.GetHeight() != source.GetHeight() ||
      destination.GetPixelFormat() != source.GetPixelFormat() ||
      destination.GetPixelOffset() != source.GetPixelOffset() || !destination.IsValid() || !source.IsValid())
    return CErrorResult(ME_BAD_ARGUMENT);
  if (destination.CanCopyBits(source)) return destination.CopyBits(source);
  // Both images lie over the same stored pixels, so there is nothing to copy.
  if (destination.GetBits() == source.GetBits() && destination.GetStride() == source.GetStride() &&
      destination.GetStorageFormat() == source.GetStorageFormat())
    return CErrorResult();
  // AccessRow is not const, but the source rows are only read here.
  auto& reader = const_cast<CRasterImage&>(source);
  const int64_t bpp = source.GetBitsPerPixel();
  const int64_t spanBits = bpp * source.GetWidth();
  for (int y = 0; y < source.GetHeight(); ++y) {
    BYTE* src = nullptr;
    BYTE* dst = nullptr;
    int srcOffset = 0, dstOffset = 0;
    CErrorResult result = reader.AccessRow(&src, y, 0, -1, &srcOffset);
    if (result != 0) return result;
    result = destination.AccessRow(&dst, y, 0, -1, &dstOffset);
    if (result != 0) {
      // The source row was already fetched, so it is committed before leaving.
      reader.CommitRow(y);
      return result;
    }
    if (bpp >= 8) {
      std::memcpy(dst, src, static_cast<size_t>(spanBits >> 3));
    } else {
      MergeBitSpan(dst, src, srcOffset * bpp, spanBits, false);
    }
    destination.CommitRow(y);
    reader.CommitRow(y);
  }
  return CErrorResult();
}

// Sets every visible pixel to one colour in the presented format. The colour is converted once,
// row 0 is built from it, and the other rows are copies of row 0.
CErrorResult CRasterImage::Fill(const CColorValue& color) {
  if (m_bits == nullptr) return CErrorResult(ME_WRONG_STATE);
  const int format = m_presentedFormat;
  const int64_t bpp = GetFormatBitsPerPixel(format);
  BYTE pixel[4] = {0, 0, 0, 0};
  const bool grey = CPixelFormat(format).IsGrey();
  CErrorResult result =
      ColorToPixel(color, format, grey ? GetGreyRamp() : m_palette, grey ? 256 : m_paletteSize, pixel);
  if (result != 0) return result;
  // For sub-byte formats the index is repeated over the whole byte, so one byte serves every pixel
  // position: index 1 becomes 0xFF at 1 bit, index 10 becomes 10 x 0x11 = 0xAA at 4 bits.
  if (format == PF_INDEX1) pixel[0] = pixel[0] != 0 ? 0xFF : 0x00;
  if (format == PF_INDEX4) pixel[0] = static_cast<BYTE>(pixel[0] * 0x11);

  BYTE* first = nullptr;
  int offset = 0;
  result = AccessRow(&first, 0, 0, -1, &offset);
  if (result != 0) return result;
  const int64_t spanBits = bpp * m_width;
  if (bpp < 8) {
    MergeBitSpan(first, pixel, offset * bpp, spanBits, true);
  } else {
    const size_t pixelBytes = static_cast<size_t>(bpp / 8);
    const size_t rowBytes = static_cast<size_t>(spanBits / 8);
    std::memcpy(first, pixel, pixelBytes);
    // The filled part doubles on each pass: a row of 30 bytes with 3-byte pixels grows 3, 6, 12,
    // 24, 30. The step is at most `done`, so source and target do not overlap.
    for (size_t done = pixelBytes; done < rowBytes;) {
      const size_t step = std::min(done, rowBytes - done);
      std::memcpy(first + done, first, step);
      done += step;
    }
  }
  for (int y = 1; y < m_height && result == 0; ++y) {
    BYTE* row = nullptr;
    int rowOffset = 0;
    result = AccessRow(&row, y, 0, -1, &rowOffset);
    if (result != 0) break;
    if (bpp < 8) {
      // Merging keeps the neighbouring pixels in the edge bytes, which matters when the image is a
      // window onto a larger one.
      MergeBitSpan(row, first, rowOffset * bpp, spanBits, false);
    } else {
      std::memcpy(row, first, static_cast<size_t>(spanBits / 8));
    }
    CommitRow(y);
  }
  // Row 0 is committed last because `first` is the source for the others; this also runs when a
  // later row has failed.
  CommitRow(0);
  return result;
}
