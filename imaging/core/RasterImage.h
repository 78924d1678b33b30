// CRasterImage: the picture type of the whole program.
//
// An image is a view of DIB-organised pixel rows. The rows live in a packed DIB in a
// global-memory block that the image (or a group of images) shares by reference
// count, or in memory that belongs to someone else (a packed DIB handed in, the rows
// of another image, raw bits). Row 0 is the top row; `stride` is the signed distance
// from one row to the next one down (negative for a bottom-up DIB).
//
// On top of the stored rows an image may present another pixel format (an access
// format) or one channel of its pixels (a channel view); rows then pass through a
// load and a store converter and a per-image row cache. Rows are taken with
// AccessRow and handed back with CommitRow (RasterImageRows.cpp).
//
// An image is used by one thread at a time; only the memory block's and palette's
// reference counts may be touched from two threads at once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/core/ColorPalette.h"
#include "imaging/core/ColorValue.h"
#include "platform/afx/errorresult.h"
#include "imaging/core/MemoryBlock.h"
#include "imaging/core/PixelFormat.h"
#include "platform/afx/geometry.h"
#include "platform/base/wintypes.h"
#include "platform/gdi/wingdi.h"

// The clip rectangle meaning "the whole DIB".
constexpr RECT kWholeDibRect = {-2147483647, -2147483647, 2147483647, 2147483647};

// Access modes of SetAccessFormat, SetChannel and SetChannelView.
enum : int { ACCESS_READ = 0, ACCESS_WRITE = 1, ACCESS_READ_WRITE = 2 };
// Channel view code of an image without a channel view.
constexpr int kNoChannelView = -2;

class CRasterImage {
 public:
  // Converts `count` pixels between the stored and the presented layout.
  using RowConverter = void (*)(const CRasterImage* image, BYTE* destination, const BYTE* source, int count);

  // One row of the row cache; the entry after the last row keeps a spare buffer.
  struct RowCacheEntry {
    BYTE* buffer = nullptr;  // presented pixels; null when the row is not taken
    int byteOffset = 0;      // where the span starts in the stored row
    int pixelCount = 0;      // span length, also the buffer's capacity
    int lockCount = 0;
  };

  CRasterImage();
  // Shares the other's pixels (operator=); a failure leaves this image empty.
  CRasterImage(const CRasterImage& other);
  // Shares pixels, never copies them; throws CMException when the other's
  // presentation cannot be reproduced.
  CRasterImage& operator=(const CRasterImage& other);
  virtual ~CRasterImage();

  // --- lifetime ---------------------------------------------------------------
  // Flushes taken rows and returns to the empty state; hands out the placement and a
  // shared reference to the memory block when asked.
  void Reset(RECT* placement = nullptr, CMemoryBlock* block = nullptr);
  void Clear() { Reset(); }

  // --- creation ---------------------------------------------------------------
  // Formats 0 to 8. An image that already has pixels of that presented format and
  // size keeps them (no fill). `palette` is used by the indexed formats.
  CErrorResult Create(int width, int height, int format, const CColorValue* fill = nullptr,
                      const RGBQUAD* palette = nullptr, int paletteCount = 0);
  CErrorResult CreateGrey(int width, int height, const CColorValue* fill = nullptr);
  CErrorResult CreateGreyAlpha(int width, int height, const CColorValue* fill = nullptr);
  CErrorResult CreateRgb(int width, int height, const CColorValue* fill = nullptr);
  CErrorResult CreateArgb(int width, int height, const CColorValue* fill = nullptr);
  // A fill colour is stored premultiplied by its alpha.
  CErrorResult CreatePremultipliedArgb(int width, int height, const CColorValue* fill = nullptr);
  CErrorResult CreateIndexed(int width, int height, int format, const CColorValue* fill = nullptr,
                             const RGBQUAD* palette = nullptr, int paletteCount = 0);
  // An image of the given size in the model's storage format, palette and
  // presentation, placed at the model's placement.
  CErrorResult CreateCompatible(int width, int height, const CRasterImage& model, int mode,
                                const CColorValue* fill = nullptr);
  CErrorResult CreateLike(const CRasterImage& model, int mode, const CColorValue* fill = nullptr);
  // A deep copy of the source in its presented format.
  CErrorResult Duplicate(const CRasterImage& source);

  // --- attaching and sharing ----------------------------------------------------
  // Presents a packed DIB that stays the caller's. `clip` is kWholeDibRect or a
  // rectangle inside the DIB's area (x, y, x + width, y + |height|); `forcedFormat`
  // -1 derives the format from the header.
  CErrorResult AttachPackedDib(const BITMAPINFOHEADER* dib, const RECT& clip = kWholeDibRect, int x = 0, int y = 0,
                               int forcedFormat = -1);
  // Attaches a packed DIB held in a memory block and shares the block.
  CErrorResult AttachGlobalDib(const CMemoryBlock& block, const RECT& clip = kWholeDibRect, int x = 0, int y = 0,
                               int forcedFormat = -1);
  // Presents raw rows that stay the caller's.
  CErrorResult AttachBits(int format, int width, int height, BYTE* bits, int stride);
  CErrorResult ShareBits(const CRasterImage& other);
  // This image becomes a window on `rect` of the other's pixels; with `relative` the
  // rectangle is relative to the other's placement. The rectangle must lie inside.
  CErrorResult CreateView(const CRasterImage& other, const RECT& rect, bool relative);
  // Takes over the other's pixels and memory (no presentation); the other is reset.
  void MoveFrom(CRasterImage& other);
  // Pixels that belong to someone else are copied into a DIB of the image's own.
  CErrorResult MakeOwnCopy();

  // --- queries ------------------------------------------------------------------
  int GetWidth() const { return m_width; }
  int GetHeight() const { return m_height; }
  CSize GetSize() const { return CSize(m_width, m_height); }
  const RECT& GetRect() const { return m_placement; }
  CPixelFormat GetPixelFormat() const { return m_presentedFormat; }
  CPixelFormat GetStorageFormat() const { return m_storageFormat; }
  int GetBitsPerPixel() const { return GetFormatBitsPerPixel(m_presentedFormat); }
  int GetStorageBitsPerPixel() const { return m_bitsPerPixel; }
  bool IsValid() const { return m_bits != nullptr; }
  bool IsDirect() const { return m_direct; }
  BYTE* GetBits() const { return m_bits; }
  int GetStride() const { return m_stride; }
  int GetPixelOffset() const { return m_pixelOffset; }
  int GetAccessMode() const { return m_accessMode; }
  int GetChannelViewCode() const { return m_channelView; }
  // The byte of a stored pixel that the channel view shows.
  int GetChannelIndex() const { return m_channelIndex; }
  const RGBQUAD* GetPalette() const { return m_palette; }
  int GetPaletteSize() const { return m_paletteSize; }
  // Entries the palette table really holds; indices at or past it have no colour.
  int GetPaletteCapacity() const { return m_palette == nullptr ? 0 : m_paletteCapacity; }
  DWORD GetConstantMask() const { return m_constantMask; }
  DWORD GetConstantValue() const { return m_constantValue; }
  CMemoryBlock GetMemoryBlock() const { return m_memory; }
  void OffsetPlacement(int dx, int dy);
  // Declares the stored rows to be of `format` (same bits per pixel) without
  // touching them; any access format or channel view is removed first.
  CErrorResult RelabelFormat(int format);
  // Copies entries into the image's palette; the shared grey ramp is never written:
  // the image gets a palette of its own first. A negative count means all.
  void SetPalette(const RGBQUAD* entries, int count);
  void SetPaletteSize(int count);
  // True with the channel's fixed value when every pixel has it (alpha 255 in
  // formats without alpha).
  bool GetConstantChannel(int channel, BYTE* value) const;

  // --- bitmap descriptions and drawing -----------------------------------------
  void GetBitmapInfoHeader(BITMAPINFOHEADER* header) const;
  // Header and colour table (grey ramp for grey formats) in `buffer`.
  CErrorResult GetBitmapInfo(void* buffer, size_t bufferSize) const;
  // The bottom row of a plain bottom-up DIB; 110 for any other image.
  CErrorResult GetDibBits(void** bits) const;
  // Draws with StretchDIBits; a width or height of 0 means the image's own. An image
  // that is not a plain DIB is drawn through a temporary plain copy.
  CErrorResult StretchToDC(HDC dc, int x, int y, int width = 0, int height = 0, int sourceX = 0,
                           int sourceY = 0, int sourceWidth = 0, int sourceHeight = 0) const;

  // --- pixel copies ---------------------------------------------------------------
  // Rectangles default to the images' placements.
  bool CanCopyBits(const CRasterImage& source, const RECT* sourceRect = nullptr,
                   const RECT* destinationRect = nullptr) const;
  CErrorResult CopyBits(const CRasterImage& source, const RECT* sourceRect = nullptr,
                        const RECT* destinationRect = nullptr);
  CErrorResult Fill(const CColorValue& color);

  // --- row access (RasterImageRows.cpp) -------------------------------------------
  // Pointer to pixel x of row y in the presented format; `count` -1 means to the end.
  CErrorResult AccessRow(BYTE** pointer, int y, int x = 0, int count = -1, int* pixelOffset = nullptr);
  void CommitRow(int y);
  CErrorResult GetRowPixels(BYTE** pointer, int y, int x, int count, int* pixelOffset) {
    return AccessRow(pointer, y, x, count, pixelOffset);
  }
  CErrorResult GetRow(BYTE** pointer, int y);
  void ReleaseRow(int y);
  // The pointer of AccessRow; a failure is dropped unread and therefore thrown.
  BYTE* GetPixelPointer(int y, int x, int count);
  // Row `y` straight from memory when the image is directly addressable, else taken
  // whole through AccessRow (then it must be handed back); failures are thrown.
  BYTE* GetRowFast(int y);
  // The sequential writer: takes the next row (110 once every row was handed out).
  // With `handBack` the oldest row still outstanding is handed back, one per call.
  CErrorResult NextRow(BYTE** pointer, int x = 0, int count = -1, int* pixelOffset = nullptr, bool handBack = true);
  // Writes one pixel in the presented format; 110 for a format without pixels.
  CErrorResult SetPixel(int x, int y, const CColorValue& color);
  // Hands back every taken row and frees the spare buffer.
  void FlushRows();
  CErrorResult SetRowConverters(RowConverter load, RowConverter store, int mode);
  virtual CErrorResult SetAccessFormat(int format, int mode);
  virtual CErrorResult SetChannel(int channel, int mode);
  virtual CErrorResult SetChannelView(int code, int mode);

 protected:
  void SetEmptyState();
  void FreeRowCache();
  void ReleaseMemory();
  CErrorResult AttachDib(const BITMAPINFOHEADER* dib, int64_t availableBytes, const RECT& clip, int x, int y,
                         int forcedFormat);
  CErrorResult CreateFormat(int width, int height, int format, const CColorValue* fill, const RGBQUAD* palette,
                            int paletteCount);
  void SetConstantChannelsByBits();
  // Palette, placement, constant channels and pixel offset of the other image.
  void TakeLayoutOf(const CRasterImage& other);
  // The capacity of the table m_palette points at; makes it the image's own.
  bool MakeOwnPalette(int entries);

  RowConverter m_load = nullptr;
  RowConverter m_store = nullptr;
  int m_storageFormat = PF_NONE;
  int m_width = 0;
  int m_height = 0;
  BYTE* m_bits = nullptr;
  int m_stride = 0;
  CMemoryBlock m_memory;
  RECT m_placement{0, 0, 0, 0};
  DWORD m_constantMask = 0;
  DWORD m_constantValue = 0;
  int m_bitsPerPixel = 0;
  int m_pixelOffset = 0;
  int m_paletteSize = 0;
  RGBQUAD* m_palette = nullptr;
  // Entries the table at m_palette holds (the DIB's table, the grey ramp or
  // m_ownPalette), so palette writes never run past it.
  int m_paletteCapacity = 0;
  // A palette of the image's own, shared with the images that share its pixels.
  CColorPalette m_ownPalette;
  bool m_direct = true;
  int m_accessMode = ACCESS_READ_WRITE;
  int m_channelView = kNoChannelView;
  int m_presentedFormat = PF_NONE;
  int m_nextRow = 0;
  int m_firstOutstandingRow = 0;
  int m_channelIndex = 0;
  RowCacheEntry* m_rowCache = nullptr;
};

// Copies the source's pixels into the destination: same width, height, presented
// format and pixel offset, else 101.
CErrorResult CopyImagePixels(CRasterImage& destination, const CRasterImage& source);

// Copies `bitCount` bits starting at bit `firstBit` (0 is the top bit of byte 0) from
// `source` into `destination`, which have the same bit phase; bits outside the span
// keep their values. With `uniform` every source byte is source[0].
void MergeBitSpan(BYTE* destination, const BYTE* source, int64_t firstBit, int64_t bitCount, bool uniform);
