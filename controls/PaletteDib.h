// CPaletteDib: a device-independent bitmap kept in one memory block (header, colour
// table, pixel rows), drawn through a DIB section and a memory device context that are
// made on the first draw and kept until the next Create or Free.
//
// The header is a plain BITMAPINFOHEADER (no compression, image size = stride x
// height); the colour table has 2 entries at 1 bit per pixel, 16 at 4, 256 at 8 and
// none at 16, 24 or 32 bits; rows are ((width x bits + 31) / 32) x 4 bytes and are
// stored bottom-up, so stored row 0 is the bottom of the picture. SetPixel and
// GetPixel count y from the top. Without pixels (never created, or a failed Create)
// every operation does nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/base/wintypes.h"
#include "platform/gdi/wingdi.h"

class CPaletteDib {
 public:
  // The largest block of pixel rows Create makes.
  static constexpr int64_t kMaxImageBytes = int64_t{64} << 20;

  CPaletteDib() = default;
  ~CPaletteDib();
  CPaletteDib(const CPaletteDib&) = delete;
  CPaletteDib& operator=(const CPaletteDib&) = delete;

  // A new picture of zeroed pixels with a black colour table. False (and nothing held)
  // for sides below 1, a depth other than 1, 4, 8, 16, 24 or 32, or rows larger than
  // kMaxImageBytes.
  bool Create(int width, int height, int bitsPerPixel);
  void Free();

  bool IsEmpty() const { return m_buffer.empty(); }
  int GetWidth() const { return m_width; }
  int GetHeight() const { return m_height; }
  int GetBitsPerPixel() const { return m_bitsPerPixel; }
  int GetStride() const { return m_stride; }
  int GetColorCount() const { return m_colorCount; }
  // The stored rows (bottom row first), or null.
  BYTE* GetBits();
  const BITMAPINFO* GetInfo() const;

  // Ignored for an index outside the colour table.
  void SetPaletteEntry(int index, BYTE red, BYTE green, BYTE blue);
  // The entry as a COLORREF; 0 outside the table.
  COLORREF GetPaletteEntry(int index) const;
  // Moves every table entry toward `color` by `percent` (0 to 100, bounded).
  void TintPalette(COLORREF color, int percent);
  // Every byte of the pixel rows becomes `value`.
  void Fill(BYTE value);
  // The pixel's index (indexed depths) or word; ignored outside the picture.
  void SetPixel(int x, int y, DWORD value);
  DWORD GetPixel(int x, int y) const;

  // Copies the picture at its own size to (x, y) of `dc`; false when nothing could be
  // drawn.
  bool Draw(HDC dc, int x, int y);

 private:
  size_t RowOffset(int y) const;  // of the row y from the top, in m_buffer
  void FreeSection();

  std::vector<BYTE> m_buffer;
  int m_width = 0;
  int m_height = 0;
  int m_bitsPerPixel = 0;
  int m_stride = 0;
  int m_colorCount = 0;
  size_t m_pixelOffset = 0;

  HBITMAP m_section = nullptr;
  void* m_sectionBits = nullptr;
  HDC m_memDc = nullptr;
  HGDIOBJ m_oldBitmap = nullptr;
  bool m_tableChanged = false;  // the section's colour table is older than ours
};
