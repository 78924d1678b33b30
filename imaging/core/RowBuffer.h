// Working rows for filters that look at more than one row at a time.
//
//   CByteBuffer      a resizable byte buffer
//   CRowWindow       a sliding window of H rows around the current row, one plane per
//                    selected channel, widened by margins and converted to the filter's
//                    element type (the row kernel ids: 0 int16, 1 int32, 2 float,
//                    3 double). Row-window edge modes (not the sampler's numbering):
//                    0 wrap around, 1 repeat the edge pixel, 2 a constant colour.
//   CScanlineCache   a few row slots holding converted copies of picture rows (for
//                    instance premultiplied) that are written back when released
//   CAlphaRowConverter  the premultiplying and un-premultiplying converters of the
//                    caches, for formats 1 (grey plus alpha) and 3 (ARGB)
//
// Window geometry: W columns by H rows with the anchor (L, Tm); window row k holds image
// row (current + k - Tm) and element x of a row holds image column x - L. The 1- and
// 4-bit formats have no window. Row access failures are thrown as CMException.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/base/wintypes.h"

class CRasterImage;

// The library's allocation wrappers; null on failure. The size given to FreeBuffer is
// not used.
void* AllocateBuffer(size_t size);
void FreeBuffer(void* pointer, size_t size);

class CByteBuffer {
 public:
  CByteBuffer() = default;
  ~CByteBuffer() { Free(); }
  CByteBuffer(const CByteBuffer&) = delete;
  CByteBuffer& operator=(const CByteBuffer&) = delete;

  // Frees, then allocates exactly `size` bytes: 0, 102 when that fails (the size stays
  // recorded with no data), 101 for a negative size.
  int Allocate(int size);
  // 0 without change when the buffer already holds `size` bytes, else Allocate.
  int Reserve(int size);
  void Free();
  int GetSize() const { return m_size; }
  BYTE* GetData() const { return m_data; }

 private:
  int m_size = 0;
  BYTE* m_data = nullptr;
};

// Repeats the pattern over `length` bytes (nothing for an empty pattern).
void FillWithPattern(BYTE* buffer, size_t length, const BYTE* pattern, size_t patternLength);

// Row-window edge modes.
constexpr int kWindowWrap = 0;
constexpr int kWindowRepeat = 1;
constexpr int kWindowConstant = 2;

class CRowWindow {
 public:
  // A window that cannot hold its geometry (W or H below 1, the anchor outside it, an
  // unknown element type) stays unattachable.
  CRowWindow(int elementType, int width, int height, int anchorX, int anchorY, int edgeMode, DWORD edgeColor);
  ~CRowWindow() { Detach(); }
  CRowWindow(const CRowWindow&) = delete;
  CRowWindow& operator=(const CRowWindow&) = delete;

  // Takes the channels of `selection` (channel selections 0 to 7) of the image's
  // format and fills the window around row 0. False for 1- and 4-bit formats, no or
  // more than four selected channels, or when memory runs out.
  bool Attach(CRasterImage& image, int selection);
  void Detach();
  bool IsAttached() const { return m_image != nullptr; }
  // Moves the window one row down; false when detached or at the last row.
  bool Advance();

  // Indices outside 0 .. channel count - 1 are ignored.
  void SelectChannel(int index);
  int GetSelectedChannelId() const;
  int GetChannelCount() const { return m_channelCount; }
  int GetRowLength() const { return m_rowLength; }
  int GetCurrentRow() const { return m_currentRow; }
  // Element x of window row `row` in the selected plane; null outside the window.
  void* GetRowData(int x, int row) const;

 private:
  void LoadRow(int windowRow, int imageRow);
  void StoreElement(BYTE* plane, int index, int value) const;

  int m_elementType;
  int m_elementSize;
  int m_width;
  int m_height;
  int m_anchorX;
  int m_anchorY;
  int m_edgeMode;
  DWORD m_edgeColor;
  bool m_usable;
  int m_channelCount = 0;
  int m_rowLength = 0;
  int m_currentRow = 0;
  int m_selected = 0;
  int m_bytesPerPixel = 0;
  CRasterImage* m_image = nullptr;
  int m_channelIds[4] = {0, 0, 0, 0};
  int m_channelOffsets[4] = {0, 0, 0, 0};
  BYTE m_edgePixel[4] = {0, 0, 0, 0};
  // m_rows[k][c]: plane c of window row k, m_rowLength elements.
  std::vector<std::vector<BYTE*>> m_rows;
};

class CRowConverter {
 public:
  virtual ~CRowConverter() = default;
  virtual void Convert(BYTE* destination, const BYTE* source, int count) = 0;
};

// Copies count pixels, then runs an in-place row function on the copy.
class CAlphaRowConverter : public CRowConverter {
 public:
  using InPlaceRow = void (*)(BYTE* row, int count);
  CAlphaRowConverter(int bytesPerPixel, InPlaceRow function) : m_bytesPerPixel(bytesPerPixel), m_function(function) {}
  void Convert(BYTE* destination, const BYTE* source, int count) override;
  int GetBytesPerPixel() const { return m_bytesPerPixel; }

 private:
  int m_bytesPerPixel;
  InPlaceRow m_function;
};

// Format 1 or 3; `unpremultiply` false premultiplies. Null for other formats or when
// the object cannot be allocated.
CAlphaRowConverter* CreateAlphaRowConverter(int format, bool unpremultiply);

class CScanlineCache {
 public:
  // Takes ownership of both converters (either may be null).
  CScanlineCache(CRowConverter* load, CRowConverter* store);
  ~CScanlineCache();
  CScanlineCache(const CScanlineCache&) = delete;
  CScanlineCache& operator=(const CScanlineCache&) = delete;

  // `slots` rows of at least `rowBytes` bytes (never less than one image row). False
  // for no slots or when memory runs out.
  bool Attach(CRasterImage& image, int slots, int rowBytes);
  // Hands back every row still held and frees the slots.
  void Detach();
  // A buffer with pixels x .. x + count - 1 of row y, converted by the load converter.
  // A row already cached for the same span is given again without a new load. Null when
  // every slot is locked, or for a row or span outside the image.
  BYTE* AcquireRow(int y, int x, int count);
  // Writes the buffer back through the store converter and unlocks the row once. The
  // image row is handed back when the last lock goes.
  void ReleaseRow(int y);

 private:
  struct Slot {
    int y = 0;
    int x = 0;
    int count = 0;
    int locks = kFree;
    std::vector<BYTE> buffer;
    BYTE* imageRow = nullptr;
  };
  static constexpr int kFree = -9999;

  bool Take(Slot& slot, int y, int x, int count);
  size_t SpanBytes(int count) const;

  CRasterImage* m_image = nullptr;
  int m_rowBytes = 0;
  int m_bitsPerPixel = 0;
  std::vector<Slot> m_slots;
  CRowConverter* m_load;
  CRowConverter* m_store;
};
