// Row functions that do not convert between formats: solid and blending colour fills,
// gathering pixels by an index array, writing a grey plane into one channel, and the
// small span helpers behind them (fills of bytes, words and pixels, aligned splits,
// inversion, alpha scaling).
//
// Colour words are 0xAABBGGRR (red in the low byte, alpha on top); 3- and 4-byte pixels
// hold blue, green, red (alpha) in memory, so fills swap red and blue. Grey of a colour
// is (77 red + 151 green + 28 blue) >> 8, div(t) is (t + (t >> 8) + 128) >> 8.
//
// Tables (ended by {-1, -1, 0, null}, looked up with LookupRowFunction):
//   solid fill     destinations 0..8 (source -1), kind 1 for RGB 24 bits (same bytes)
//   colour fill    destinations 0..4 (source -1), blending the colour by its alpha; the
//                  kind-1 rows of RGB 24 bits and premultiplied ARGB round differently
//                  (RGB: (A c + B d + 128) >> 8 for runs of 32 or more pixels;
//                  premultiplied: every byte P + div(d B), clamped)
//   gather         (f, f) for every format 0..8
//   grey-to-channel  destinations 0..4 from grey rows (source 0)
// Bit-run, nibble and strided-copy primitives are in BitRows.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/core/RowOperation.h"
#include "platform/base/wintypes.h"

// ---- span helpers ---------------------------------------------------------------------
void FillBytes(BYTE* row, int value, int count);
// 16-bit values, low byte first.
void FillWords16(BYTE* row, int value, int count);
// Blue, green, red of a colour word.
void FillRgb24Row(BYTE* row, DWORD color, int count);
// The same bytes, written as aligned 8-byte words from a 9-pixel pattern.
void FillRgb24RowFast(BYTE* row, DWORD color, int count);
// 32-bit pixels blue, green, red, alpha.
void FillRowWithColor(BYTE* row, DWORD color, int count);
// The same, premultiplied by its alpha.
void FillRowWithPremultipliedColor(BYTE* row, DWORD color, int count);

// Splits a run of `bytes` at `address` into a head up to the next multiple of
// `alignment` (a power of two; never more than the run), a middle that is a whole number
// of `block` bytes, and the tail. A bad alignment or block gives everything as the head.
struct AlignedRun {
  size_t head;
  size_t middle;
  size_t tail;
};
AlignedRun SplitAlignedRun(const void* address, size_t bytes, size_t alignment, size_t block);

void InvertBytes(BYTE* bytes, size_t count);

// Scales count pixels by k (0..255): format 3 its alpha bytes, format 4 all four bytes.
using AlphaScaleRow = void (*)(BYTE* row, int count, int k);
// Null for any other format.
AlphaScaleRow GetAlphaScaleRowFunction(int format);

// ---- operations ---------------------------------------------------------------------------

// Fills runs with one colour. An index below 0 means the destination palette's entry
// nearest to the colour (indexed formats).
class CSolidFillOperation : public CRowOperation {
 public:
  explicit CSolidFillOperation(DWORD color = 0, int index = -1)
      : CRowOperation(kRowOpSolidFill), m_color(color), m_index(index) {}
  CRowOperation* Clone() const override;  // the copy searches its own index
  RowFunction GetRowFunction(int destinationFormat, int sourceFormat, int mode, int flag) const override;
  DWORD GetColor() const { return m_color; }
  void SetColor(DWORD color) { m_color = color; }
  int GetIndex() const { return m_index; }
  void SetIndex(int index) { m_index = index; }

 private:
  DWORD m_color;
  int m_index;
};

// Destination pixel i := source pixel indices[i], counted from the first pixel of the
// source row pointer's byte. Indices outside the source row leave their pixel as it is.
class CGatherOperation : public CRowOperation {
 public:
  explicit CGatherOperation(const int32_t* indices = nullptr) : CRowOperation(kRowOpGather), m_indices(indices) {}
  CRowOperation* Clone() const override;
  RowFunction GetRowFunction(int destinationFormat, int sourceFormat, int mode, int flag) const override;
  const int32_t* GetIndices() const { return m_indices; }
  void SetIndices(const int32_t* indices) { m_indices = indices; }

 private:
  const int32_t* m_indices;
};

// Writes a row of grey bytes into one channel of the destination row.
class CChannelInsertOperation : public CRowOperation {
 public:
  explicit CChannelInsertOperation(int channel = 0, BYTE flag = 0)
      : CRowOperation(kRowOpChannelInsert), m_flag(flag), m_channel(channel) {}
  CRowOperation* Clone() const override;
  RowFunction GetRowFunction(int destinationFormat, int sourceFormat, int mode, int flag) const override;
  int GetChannel() const { return m_channel; }
  void SetChannel(int channel) { m_channel = channel; }
  BYTE GetFlag() const { return m_flag; }
  void SetFlag(BYTE flag) { m_flag = flag; }

 private:
  BYTE m_flag;
  int m_channel;
};

// The colour-fill rows read their colour from this operation (type 12).
class CColorBlendFillOperation : public CRowOperation {
 public:
  explicit CColorBlendFillOperation(DWORD color = 0) : CRowOperation(kRowOpColorFill), m_color(color) {}
  CRowOperation* Clone() const override;
  RowFunction GetRowFunction(int destinationFormat, int sourceFormat, int mode, int flag) const override;
  DWORD GetColor() const { return m_color; }
  void SetColor(DWORD color) { m_color = color; }

 private:
  DWORD m_color;
};

const RowTableEntry* GetSolidFillRowFunctions();
const RowTableEntry* GetColorFillRowFunctions();
const RowTableEntry* GetGatherRowFunctions();
const RowTableEntry* GetGreyToChannelFunctions();
