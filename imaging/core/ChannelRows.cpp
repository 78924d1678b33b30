/*
 * Fills, blends, gathers or overwrites one row of pixels at a time. An operation object holds the
 * parameters (a colour, an index array or a channel), and its GetRowFunction picks a row function
 * from one of four tables by destination format, source format and kind. That function is then
 * called with the same operation and a CRowContext; it casts the operation back to its concrete
 * type to read the parameters and works on c.count pixels from destination.row. Row functions keep
 * no state between calls. The span helpers further down do the plain byte work and can also be
 * called alone.
 */
#include "imaging/core/ChannelRows.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "imaging/core/BitRows.h"
#include "imaging/core/ConversionTables.h"
#include "imaging/core/PixelFormat.h"

namespace {

// Divides a product of two bytes by 255 with rounding, using only shifts. Multiples of 255 come
// back exact: 255 * 128 = 32640 gives (32640 + 127 + 128) >> 8 = 128.
inline int Div255(int t) { return (t + (t >> 8) + 128) >> 8; }
inline int Red(DWORD c) { return static_cast<int>(c & 0xFF); }
inline int Green(DWORD c) { return static_cast<int>((c >> 8) & 0xFF); }
inline int Blue(DWORD c) { return static_cast<int>((c >> 16) & 0xFF); }
inline int Alpha(DWORD c) { return static_cast<int>(c >> 24); }
// The weights add up to 256, so white gives (255 * 256) >> 8 = 255 and the result fits a byte.
inline int GreyOf(DWORD c) { return (77 * Red(c) + 151 * Green(c) + 28 * Blue(c)) >> 8; }

// The nine-pixel (27-byte) pattern of a colour, repeated once more so that 8-byte
// words can be read from any phase.
struct Rgb24Pattern {
  BYTE bytes[27 + 8];
  explicit Rgb24Pattern(DWORD color) {
    for (int i = 0; i < 27 + 8; ++i) {
      const int k = i % 3;
      bytes[i] = static_cast<BYTE>(k == 0 ? Blue(color) : k == 1 ? Green(color) : Red(color));
    }
  }
};

// ---- solid fill rows --------------------------------------------------------------------

DWORD SolidColor(const CRowOperation* argument) {
  // The cast is unchecked: rows of kSolidFill must be run with a CSolidFillOperation. The other
  // tables need their own operation types in the same way.
  return static_cast<const CSolidFillOperation*>(argument)->GetColor();
}

int SolidIndex(const CRowOperation* argument, const CRowContext& context) {
  const auto* op = static_cast<const CSolidFillOperation*>(argument);
  // A preset index wins and skips the palette search. Without one the search runs again on every
  // call, and a negative result becomes entry 0.
  if (op->GetIndex() >= 0) return op->GetIndex();
  const DWORD c = op->GetColor();
  const int index =
      FindNearestPaletteIndex(Red(c), Green(c), Blue(c), context.destination.palette, context.destination.paletteCount);
  return index < 0 ? 0 : index;
}

void SolidBits(const CRowOperation* a, const CRowContext& c) {
  const int offset = c.destination.x & 7;
  // Bytes touched in the worst case, a run starting at bit 7: (7 + count + 7) / 8, so 2 pixels may
  // span 2 bytes. The sum is 64 bits wide so that a huge count cannot overflow it.
  const int rowBytes = static_cast<int>((int64_t{c.count} + 14) / 8);
  if (SolidIndex(a, c) != 0)
    SetBitRun(c.destination.row, offset, rowBytes, c.count);
  else
    ClearBitRun(c.destination.row, offset, rowBytes, c.count);
}
void SolidNibbles(const CRowOperation* a, const CRowContext& c) {
  // The byte count again assumes the worst start, the second nibble of a byte: 2 pixels from an
  // odd x touch (2 + 2) / 2 = 2 bytes.
  FillNibbles(SolidIndex(a, c), c.destination.row, c.destination.x & 1, (c.count + 2) / 2, c.count);
}
void SolidIndex8(const CRowOperation* a, const CRowContext& c) { FillBytes(c.destination.row, SolidIndex(a, c), c.count); }
void SolidIndexAlpha(const CRowOperation* a, const CRowContext& c) {
  // The mask keeps an index above 255 from spilling into the alpha byte.
  FillWords16(c.destination.row, (SolidIndex(a, c) & 0xFF) | (Alpha(SolidColor(a)) << 8), c.count);
}
void SolidGrey(const CRowOperation* a, const CRowContext& c) { FillBytes(c.destination.row, GreyOf(SolidColor(a)), c.count); }
void SolidGreyAlpha(const CRowOperation* a, const CRowContext& c) {
  const DWORD color = SolidColor(a);
  FillWords16(c.destination.row, GreyOf(color) | (Alpha(color) << 8), c.count);
}
void SolidRgb(const CRowOperation* a, const CRowContext& c) { FillRgb24Row(c.destination.row, SolidColor(a), c.count); }
void SolidRgbFast(const CRowOperation* a, const CRowContext& c) {
  if (c.count > 0) FillRgb24RowFast(c.destination.row, SolidColor(a), c.count);
}
void SolidArgb(const CRowOperation* a, const CRowContext& c) { FillRowWithColor(c.destination.row, SolidColor(a), c.count); }
void SolidPargb(const CRowOperation* a, const CRowContext& c) {
  FillRowWithPremultipliedColor(c.destination.row, SolidColor(a), c.count);
}

// The entry with the null function ends the table, so new rows have to go before it.
const RowTableEntry kSolidFill[] = {
    {PF_INDEX1, -1, 0, SolidBits},       {PF_INDEX4, -1, 0, SolidNibbles}, {PF_INDEX8, -1, 0, SolidIndex8},
    {PF_INDEX_ALPHA, -1, 0, SolidIndexAlpha}, {PF_GREY8, -1, 0, SolidGrey}, {PF_GREY_ALPHA, -1, 0, SolidGreyAlpha},
    {PF_RGB24, -1, 0, SolidRgb},         {PF_ARGB32, -1, 0, SolidArgb},    {PF_PARGB32, -1, 0, SolidPargb},
    {PF_RGB24, -1, 1, SolidRgbFast},     {-1, -1, 0, nullptr},
};

// ---- blending colour fill rows ----------------------------------------------------------

DWORD FillColor(const CRowOperation* argument) {
  return static_cast<const CColorBlendFillOperation*>(argument)->GetColor();
}

// Steps 1 of every blending row: alpha 0 changes nothing, alpha 255 is the solid fill.
// Gives true when the row is done.
bool BlendExtremes(const CRowOperation* a, const CRowContext& c, void (*solid)(BYTE*, DWORD, int)) {
  const DWORD color = FillColor(a);
  // Returning true here also spares the callers their own null and count checks; they use the row
  // pointer straight after this call.
  if (c.count <= 0 || c.destination.row == nullptr || Alpha(color) == 0) return true;
  if (Alpha(color) == 255) {
    // The caller passes the fill that suits its format, so an opaque colour is written without
    // reading the destination.
    solid(c.destination.row, color, c.count);
    return true;
  }
  return false;
}

void FillGreyRow(BYTE* row, DWORD color, int count) { FillBytes(row, GreyOf(color), count); }
// Alpha can be the constant 0xFF because BlendExtremes calls this for opaque colours only.
void FillGreyAlphaRow(BYTE* row, DWORD color, int count) { FillWords16(row, GreyOf(color) | 0xFF00, count); }

void BlendGrey(const CRowOperation* a, const CRowContext& c) {
  if (BlendExtremes(a, c, FillGreyRow)) return;
  const DWORD color = FillColor(a);
  // The colour's share is the same for each pixel, so it is computed once. Grey 200 at alpha 128
  // gives g = 100; a destination of 100 adds Div255(100 * 127) = 50, making 150. As A + B is 255,
  // the sum cannot pass 255.
  const int A = Alpha(color), B = 255 - A, g = Div255(GreyOf(color) * A);
  for (int i = 0; i < c.count; ++i) c.destination.row[i] = static_cast<BYTE>(g + Div255(c.destination.row[i] * B));
}

void BlendGreyAlpha(const CRowOperation* a, const CRowContext& c) {
  if (BlendExtremes(a, c, FillGreyAlphaRow)) return;
  const DWORD color = FillColor(a);
  const int A = Alpha(color), B = 255 - A, g = Div255(GreyOf(color) * A);
  BYTE* p = c.destination.row;
  for (int i = 0; i < c.count; ++i, p += 2) {
    p[0] = static_cast<BYTE>(g + Div255(p[0] * B));
    // Alpha grows as a union of two coverages: 128 under a colour of alpha 128 becomes 128 + 128 -
    // 64 = 192. It never falls below the old value and never passes 255.
    p[1] = static_cast<BYTE>(p[1] + A - Div255(p[1] * A));
  }
  UnpremultiplyGreyAlphaRow(c.destination.row, c.count);
}

// The colour bytes of 3- or 4-byte pixels mixed as div(c A) + div(d B).
void MixColorBytes(BYTE* row, DWORD color, int count, int step) {
  // Alpha 0 and 255 are already handled by the callers through BlendExtremes. With a step of 4 the
  // fourth byte is skipped, so BlendArgb still finds the old alpha there afterwards.
  const int A = Alpha(color), B = 255 - A;
  const int mixed[3] = {Div255(Blue(color) * A), Div255(Green(color) * A), Div255(Red(color) * A)};
  for (int i = 0; i < count; ++i, row += step)
    for (int k = 0; k < 3; ++k) row[k] = static_cast<BYTE>(mixed[k] + Div255(row[k] * B));
}

void BlendRgb(const CRowOperation* a, const CRowContext& c) {
  if (BlendExtremes(a, c, FillRgb24Row)) return;
  MixColorBytes(c.destination.row, FillColor(a), c.count, 3);
}

// Kind 1: long runs divide by 256: (A c + B d + 128) >> 8.
void BlendRgbWide(const CRowOperation* a, const CRowContext& c) {
  if (BlendExtremes(a, c, FillRgb24RowFast)) return;
  // Short runs take the Div255 rounding of BlendRgb, so the same colour can give slightly
  // different bytes on either side of 32 pixels.
  if (c.count < 32) {
    BlendRgb(a, c);
    return;
  }
  const DWORD color = FillColor(a);
  const int A = Alpha(color), B = 255 - A;
  const Rgb24Pattern pattern(color);
  BYTE* p = c.destination.row;
  const size_t bytes = static_cast<size_t>(c.count) * 3;
  // A and B add up to 255 but the shift divides by 256, so white over white gives (65025 + 128) >>
  // 8 = 254, where BlendRgb keeps 255. The index i % 3 keeps blue, green and red in step with the
  // row.
  for (size_t i = 0; i < bytes; ++i) p[i] = static_cast<BYTE>((A * pattern.bytes[i % 3] + B * p[i] + 128) >> 8);
}

void BlendArgb(const CRowOperation* a, const CRowContext& c) {
  if (BlendExtremes(a, c, FillRowWithColor)) return;
  const int A = Alpha(FillColor(a));
  MixColorBytes(c.destination.row, FillColor(a), c.count, 4);
  BYTE* p = c.destination.row;
  for (int i = 0; i < c.count; ++i, p += 4) p[3] = static_cast<BYTE>(p[3] + A - Div255(p[3] * A));
  UnpremultiplyArgbRow(c.destination.row, c.count);
}

void PremultipliedBytes(DWORD color, int out[4]) {
  // PremultiplyPixel works on 0xAARRGGBB while colour words have red lowest, hence the swap first.
  // Taking bytes from the low end then yields blue, green, red, alpha, the order in memory.
  const DWORD p = PremultiplyPixel(SwapRedBlue(color));  // 0xAARRGGBB
  for (int k = 0; k < 4; ++k) out[k] = static_cast<int>((p >> (8 * k)) & 0xFF);
}

void BlendPargb(const CRowOperation* a, const CRowContext& c) {
  if (BlendExtremes(a, c, FillRowWithPremultipliedColor)) return;
  const int A = Alpha(FillColor(a)), B = 255 - A;
  int pre[4];
  PremultipliedBytes(FillColor(a), pre);
  BYTE* p = c.destination.row;
  for (int i = 0; i < c.count; ++i, p += 4) {
    // The colour is already multiplied by its alpha, so only the destination is scaled. The clamp
    // keeps a sum above 255 from wrapping to a dark value in the cast.
    for (int k = 0; k < 3; ++k) p[k] = static_cast<BYTE>(std::min(255, pre[k] + Div255(p[k] * B)));
    p[3] = static_cast<BYTE>(p[3] + A - Div255(p[3] * A));
  }
}

// Kind 1: all four bytes P + div(d B), clamped (alpha A + div(a B)).
void BlendPargbWide(const CRowOperation* a, const CRowContext& c) {
  if (BlendExtremes(a, c, FillRowWithPremultipliedColor)) return;
  const int B = 255 - Alpha(FillColor(a));
  int pre[4];
  PremultipliedBytes(FillColor(a), pre);
  // Alpha joins the common loop as a fourth channel: with A = 128 and a stored alpha of 128 it
  // gives 128 + Div255(128 * 127) = 192.
  pre[3] = Alpha(FillColor(a));
  BYTE* p = c.destination.row;
  for (int i = 0; i < c.count; ++i, p += 4)
    for (int k = 0; k < 4; ++k) p[k] = static_cast<BYTE>(std::min(255, pre[k] + Div255(p[k] * B)));
}

const RowTableEntry kColorFill[] = {
    {PF_GREY8, -1, 0, BlendGrey},   {PF_GREY_ALPHA, -1, 0, BlendGreyAlpha}, {PF_RGB24, -1, 0, BlendRgb},
    {PF_ARGB32, -1, 0, BlendArgb},  {PF_PARGB32, -1, 0, BlendPargb},        {PF_PARGB32, -1, 1, BlendPargbWide},
    {PF_RGB24, -1, 1, BlendRgbWide}, {-1, -1, 0, nullptr},
};

// ---- gather rows --------------------------------------------------------------------------

// Pixels of the source row from its pointer's first pixel (sub-byte rows count from the
// first pixel of the pointer's byte).
int64_t SourceLimit(const CRowContext& c, int perByte) {
  // For packed formats index 0 is the first pixel of the byte, not pixel x, so the limit grows by
  // the pixels before x in that byte. With width 20, x = 10 and 8 pixels per byte, the phase is 2
  // and the limit 12: index 2 is pixel 10 and index 11 is pixel 19.
  const int64_t phase = perByte > 1 ? c.source.x % perByte : 0;
  return int64_t{c.source.width} - c.source.x + phase;
}

template <int N>
void GatherBytes(const CRowOperation* a, const CRowContext& c) {
  const int32_t* index = static_cast<const CGatherOperation*>(a)->GetIndices();
  if (index == nullptr || c.destination.row == nullptr || c.source.row == nullptr) return;
  const int64_t limit = SourceLimit(c, 1);
  // Pixels are written in rising order with no buffer between, so gathering within one row would
  // read pixels already replaced. A skipped index still uses up its destination position.
  for (int i = 0; i < c.count; ++i)
    if (index[i] >= 0 && index[i] < limit)
      std::memcpy(c.destination.row + static_cast<size_t>(i) * N, c.source.row + static_cast<size_t>(index[i]) * N, N);
}

template <int Bits>
void GatherPacked(const CRowOperation* a, const CRowContext& c) {
  const int32_t* index = static_cast<const CGatherOperation*>(a)->GetIndices();
  if (index == nullptr || c.destination.row == nullptr || c.source.row == nullptr) return;
  constexpr int kPerByte = 8 / Bits;
  constexpr unsigned kMask = (1u << Bits) - 1;
  const int64_t limit = SourceLimit(c, kPerByte);
  // The destination pointer is at the byte holding pixel x, so writing starts at x's position
  // inside that byte.
  const int64_t first = c.destination.x % kPerByte;
  for (int i = 0; i < c.count; ++i) {
    const int64_t s = index[i];
    if (s < 0 || s >= limit) continue;
    // The first pixel sits in the highest bits. With 4 bits, s = 5 reads byte 2 at shift 8 - 4 - 4
    // = 0, the low nibble; with 1 bit, s = 10 reads byte 1 at shift 5.
    const unsigned v = (c.source.row[s / kPerByte] >> (8 - Bits - (s % kPerByte) * Bits)) & kMask;
    const int64_t d = first + i;
    const int shift = 8 - Bits - static_cast<int>(d % kPerByte) * Bits;
    BYTE& b = c.destination.row[d / kPerByte];
    // Only this pixel's bits are cleared and set, so neighbours in the byte survive, including
    // those outside the run.
    b = static_cast<BYTE>((b & ~(kMask << shift)) | (v << shift));
  }
}

const RowTableEntry kGather[] = {
    {PF_INDEX1, PF_INDEX1, 0, GatherPacked<1>},        {PF_INDEX4, PF_INDEX4, 0, GatherPacked<4>},
    {PF_INDEX8, PF_INDEX8, 0, GatherBytes<1>},         {PF_INDEX_ALPHA, PF_INDEX_ALPHA, 0, GatherBytes<2>},
    {PF_GREY8, PF_GREY8, 0, GatherBytes<1>},           {PF_GREY_ALPHA, PF_GREY_ALPHA, 0, GatherBytes<2>},
    {PF_RGB24, PF_RGB24, 0, GatherBytes<3>},           {PF_ARGB32, PF_ARGB32, 0, GatherBytes<4>},
    {PF_PARGB32, PF_PARGB32, 0, GatherBytes<4>},       {-1, -1, 0, nullptr},
};

// ---- grey-to-channel rows ---------------------------------------------------------------

int InsertChannel(const CRowOperation* a) { return static_cast<const CChannelInsertOperation*>(a)->GetChannel(); }

void GreyIntoGrey(const CRowOperation*, const CRowContext& c) {
  // With a single channel the operation's channel number is not consulted. memmove allows the two
  // rows to overlap.
  if (c.count > 0 && c.destination.row != nullptr && c.source.row != nullptr)
    std::memmove(c.destination.row, c.source.row, static_cast<size_t>(c.count));
}

template <int Format, int Step>
void GreyIntoChannel(const CRowOperation* a, const CRowContext& c) {
  const int channel = InsertChannel(a);
  if (Format == PF_RGB24 && channel == CH_ALPHA) return;  // no alpha byte to write
  const int offset = CPixelFormat(Format).GetChannelOffset(channel);
  // Moving the start by the channel's offset and stepping a whole pixel leaves the other channels
  // as they were.
  CopyChannel(c.destination.row + offset, Step, c.source.row, 1, c.count);
}

void GreyIntoPremultiplied(const CRowOperation* a, const CRowContext& c) {
  if (c.destination.row == nullptr || c.count <= 0) return;
  // The grey values are meant as plain channel values, so the row is unpremultiplied first and
  // premultiplied again last. When alpha itself is replaced, the colours are thereby scaled to the
  // new alpha.
  UnpremultiplyArgbRow(c.destination.row, c.count);
  GreyIntoChannel<PF_ARGB32, 4>(a, c);
  PremultiplyArgbRow(c.destination.row, c.count);
}

const RowTableEntry kGreyToChannel[] = {
    {PF_GREY8, PF_GREY8, 0, GreyIntoGrey},
    {PF_GREY_ALPHA, PF_GREY8, 0, GreyIntoChannel<PF_GREY_ALPHA, 2>},
    {PF_RGB24, PF_GREY8, 0, GreyIntoChannel<PF_RGB24, 3>},
    {PF_ARGB32, PF_GREY8, 0, GreyIntoChannel<PF_ARGB32, 4>},
    {PF_PARGB32, PF_GREY8, 0, GreyIntoPremultiplied},
    {-1, -1, 0, nullptr},
};

void ScaleAlpha(BYTE* row, int count, int k) {
  if (row == nullptr) return;
  // Straight colours do not depend on alpha, so they stay: alpha 200 with k = 128 becomes 100, and
  // k = 255 changes nothing.
  for (int i = 0; i < count; ++i) row[4 * i + 3] = static_cast<BYTE>(Div255(row[4 * i + 3] * k));
}

void ScaleAllBytes(BYTE* row, int count, int k) {
  if (row == nullptr) return;
  // Premultiplied colours already contain the alpha, so they must shrink by the same factor to
  // stay consistent with it.
  for (int i = 0; i < 4 * count; ++i) row[i] = static_cast<BYTE>(Div255(row[i] * k));
}

}  // namespace

// ---- span helpers ---------------------------------------------------------------------

void FillBytes(BYTE* row, int value, int count) {
  // A negative count must be stopped here, as the cast to size_t would turn it into an enormous
  // length.
  if (row != nullptr && count > 0) std::memset(row, value & 0xFF, static_cast<size_t>(count));
}

void FillWords16(BYTE* row, int value, int count) {
  if (row == nullptr) return;
  // Writing single bytes fixes the order on any host and lets the row start at an odd address.
  for (int i = 0; i < count; ++i) {
    row[2 * i] = static_cast<BYTE>(value);
    row[2 * i + 1] = static_cast<BYTE>(value >> 8);
  }
}

void FillRgb24Row(BYTE* row, DWORD color, int count) {
  if (row == nullptr) return;
  for (int i = 0; i < count; ++i, row += 3) {
    row[0] = static_cast<BYTE>(Blue(color));
    row[1] = static_cast<BYTE>(Green(color));
    row[2] = static_cast<BYTE>(Red(color));
  }
}

void FillRgb24RowFast(BYTE* row, DWORD color, int count) {
  if (row == nullptr || count <= 0) return;
  const Rgb24Pattern pattern(color);
  const size_t bytes = static_cast<size_t>(count) * 3;
  // The head is at most 7 bytes and the tail at most 23, so every copy below stays inside the
  // 35-byte pattern.
  const AlignedRun run = SplitAlignedRun(row, bytes, 8, 24);
  std::memcpy(row, pattern.bytes, run.head);
  // The head may end inside a pixel. From an address 4 past a multiple of 8, 10 pixels split into
  // 4 + 24 + 2 bytes, and phase 1 makes the blocks and the tail go on with green.
  const size_t phase = run.head % 3;
  BYTE* p = row + run.head;
  // 24 bytes are 8 whole pixels, so each block starts at the same phase.
  for (size_t done = 0; done < run.middle; done += 24, p += 24) {
    std::memcpy(p, pattern.bytes + phase, 8);
    std::memcpy(p + 8, pattern.bytes + phase + 8, 8);
    std::memcpy(p + 16, pattern.bytes + phase + 16, 8);
  }
  std::memcpy(p, pattern.bytes + phase, run.tail);
}

void FillRowWithColor(BYTE* row, DWORD color, int count) {
  if (row == nullptr) return;
  // After the swap the low byte is blue: colour 0x80332211 becomes 0x80112233 and is stored as 33
  // 22 11 80.
  const DWORD argb = SwapRedBlue(color);
  for (int i = 0; i < count; ++i)
    for (int k = 0; k < 4; ++k) row[4 * i + k] = static_cast<BYTE>(argb >> (8 * k));
}

void FillRowWithPremultipliedColor(BYTE* row, DWORD color, int count) {
  // The inner swap gives PremultiplyPixel its channel order; the outer one restores a colour word,
  // because FillRowWithColor swaps once more.
  const DWORD premultiplied = SwapRedBlue(PremultiplyPixel(SwapRedBlue(color)));
  FillRowWithColor(row, premultiplied, count);
}

AlignedRun SplitAlignedRun(const void* address, size_t bytes, size_t alignment, size_t block) {
  if (alignment == 0 || (alignment & (alignment - 1)) != 0 || block == 0) return {bytes, 0, 0};
  const uintptr_t a = reinterpret_cast<uintptr_t>(address);
  // The outer mask turns a full step into 0 for an aligned address. At 5 past a multiple of 8, a
  // 60-byte run with block 24 gives head 3, middle 48 and tail 9.
  const size_t head = std::min(bytes, static_cast<size_t>((alignment - (a & (alignment - 1))) & (alignment - 1)));
  const size_t middle = (bytes - head) / block * block;
  return {head, middle, bytes - head - middle};
}

void InvertBytes(BYTE* bytes, size_t count) {
  if (bytes == nullptr) return;
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<BYTE>(~bytes[i]);
}

AlphaScaleRow GetAlphaScaleRowFunction(int format) {
  if (format == PF_ARGB32) return ScaleAlpha;
  if (format == PF_PARGB32) return ScaleAllBytes;
  return nullptr;
}

// ---- operations ----------------------------------------------------------------------------

CRowOperation* CSolidFillOperation::Clone() const { return new (std::nothrow) CSolidFillOperation(m_color, -1); }
RowFunction CSolidFillOperation::GetRowFunction(int d, int s, int mode, int) const {
  return LookupRowFunction(kSolidFill, d, s, mode);
}

// The copy points to the same index array, which therefore has to outlive every clone. A failed
// allocation yields null, as in the other Clone methods.
CRowOperation* CGatherOperation::Clone() const { return new (std::nothrow) CGatherOperation(m_indices); }
RowFunction CGatherOperation::GetRowFunction(int d, int s, int mode, int) const {
  return LookupRowFunction(kGather, d, s, mode);
}

CRowOperation* CChannelInsertOperation::Clone() const {
  return new (std::nothrow) CChannelInsertOperation(m_channel, m_flag);
}
RowFunction CChannelInsertOperation::GetRowFunction(int d, int s, int mode, int) const {
  return LookupRowFunction(kGreyToChannel, d, s, mode);
}

CRowOperation* CColorBlendFillOperation::Clone() const { return new (std::nothrow) CColorBlendFillOperation(m_color); }
RowFunction CColorBlendFillOperation::GetRowFunction(int d, int s, int mode, int) const {
  return LookupRowFunction(kColorFill, d, s, mode);
}

// The four getters return static arrays that stay valid throughout; they carry no length, so a
// reader stops at the end mark.
const RowTableEntry* GetSolidFillRowFunctions() { return kSolidFill; }
const RowTableEntry* GetColorFillRowFunctions() { return kColorFill; }
const RowTableEntry* GetGatherRowFunctions() { return kGather; }
const RowTableEntry* GetGreyToChannelFunctions() { return kGreyToChannel; }
