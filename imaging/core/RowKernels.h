// Row arithmetic kernels: tables of operations on rows of numbers.
//
// The neighbourhood filters, the bicubic resampler, the solid fills and the coverage
// regions do their arithmetic on rows held in one element type: unsigned or signed
// 16-bit, signed 32-bit, float or double. Each element type has a table of row
// operations, so a filter is written once and picks its precision by picking a table.
// Rows are passed untyped (void*): every pointer is an array of the table's element
// type, `bytes` an array of unsigned 8-bit values, every count a number of elements
// (nothing happens for a count of 0 or less). Scalars arrive as doubles.
//
// Integer tables turn a scalar into an integer by truncation toward zero (the 32-bit
// AddScaled and every integer Correlate round to the nearest, ties to even), and 16-bit
// arithmetic keeps the low 16 bits. Overflow wraps; it is outside the operations'
// contract. The two 16-bit tables swap their busiest operations for SSE2 forms when
// IsMmxAvailable (LibraryTables.h) says so; those give exactly the plain forms' results.
//
// Operations (integer tables have all but MultiplyScalar; real tables all but And, Or,
// ShiftRight, ShiftLeft and FillValue):
//   Fill(dst, value, n)               dst[i] = value
//   StoreBytes(bytes, src, n)         bytes[i] = src[i] limited to 0..255 (doubles rounded,
//                                     floats truncated, NaN 0)
//   LoadBytes(dst, bytes, n)          dst[i] = bytes[i]
//   Add / And / Subtract(dst, src, n) dst[i] += / &= / -= src[i]
//   AddScalar(dst, value, n)          dst[i] += value, nothing when it is 0 (16-bit: when
//                                     its low 16 bits are 0)
//   Sum(dst, a, b, n)                 dst[i] = a[i] + b[i]
//   MultiplyAccumulate(dst, a, b, n)  dst[i] += a[i] * b[i]
//   AddScaled(dst, src, k, n)         dst[i] += k * src[i] (k 0: nothing; 1: Add)
//   MultiplyScalar(dst, k, n)         dst[i] *= k, nothing when k is 1
//   DivideScalar(dst, k, n)           integers: a power of two 2^s shifts right by s
//                                     (arithmetic for signed types, so negative values
//                                     round toward minus infinity), any other divisor
//                                     divides toward zero, 0 leaves the row as it is;
//                                     reals: dst[i] /= k, nothing when k is 1
//   MinMax(min, max, src, n)          smallest and largest element
//   Or(dst, a, b, n)                  dst[i] = a[i] | b[i]
//   ShiftRight / ShiftLeft(dst, s, n) dst[i] >>= s / <<= s (right: logical for unsigned,
//                                     arithmetic for signed); a negative s does nothing
//   Correlate(dst, dstCount, src, srcCount, taps, tapCount)
//                                     when dstCount == srcCount - tapCount + 1:
//                                     dst[j] = sum over t of taps[t] * src[t + j], else
//                                     nothing is written
//   FillValue(dst, value, n)          dst[i] = value
#pragma once

#include "platform/base/wintypes.h"

struct CommonRowKernelTable;

using RowFillFn = void (*)(void* dst, double value, int count);
using RowStoreBytesFn = void (*)(BYTE* bytes, const void* src, int count);
using RowLoadBytesFn = void (*)(void* dst, const BYTE* bytes, int count);
using RowUnaryFn = void (*)(void* dst, const void* src, int count);
using RowScalarFn = void (*)(void* dst, double value, int count);
using RowBinaryFn = void (*)(void* dst, const void* a, const void* b, int count);
using RowAddScaledFn = void (*)(void* dst, const void* src, double k, int count);
using RowMinMaxFn = void (*)(void* minOut, void* maxOut, const void* src, int count);
using RowShiftFn = void (*)(void* dst, int shift, int count);
using RowCorrelateFn = void (*)(void* dst, int dstCount, const void* src, int srcCount,
                                const double* taps, int tapCount);
using RowFillValueFn = void (*)(void* dst, int value, int count);

// Integer element types.
struct RowKernelTable {
  RowFillFn Fill;
  RowStoreBytesFn StoreBytes;
  RowLoadBytesFn LoadBytes;
  RowUnaryFn Add;
  RowUnaryFn And;
  RowUnaryFn Subtract;
  RowScalarFn AddScalar;
  RowBinaryFn Sum;
  RowBinaryFn MultiplyAccumulate;
  RowAddScaledFn AddScaled;
  RowScalarFn DivideScalar;
  RowMinMaxFn MinMax;
  RowBinaryFn Or;
  RowShiftFn ShiftRight;
  RowShiftFn ShiftLeft;
  RowCorrelateFn Correlate;
  RowFillValueFn FillValue;
  void (*MakeCommonTable)(CommonRowKernelTable* out, const RowKernelTable* table);
};

// Float and double.
struct RealRowKernelTable {
  RowFillFn Fill;
  RowStoreBytesFn StoreBytes;
  RowLoadBytesFn LoadBytes;
  RowUnaryFn Add;
  RowUnaryFn Subtract;
  RowScalarFn AddScalar;
  RowBinaryFn Sum;
  RowBinaryFn MultiplyAccumulate;
  RowAddScaledFn AddScaled;
  RowScalarFn MultiplyScalar;
  RowScalarFn DivideScalar;
  RowMinMaxFn MinMax;
  RowCorrelateFn Correlate;
  void (*MakeCommonTable)(CommonRowKernelTable* out, const RealRowKernelTable* table);
};

// The operations every element type has: what the filters use.
struct CommonRowKernelTable {
  RowFillFn Fill;
  RowStoreBytesFn StoreBytes;
  RowLoadBytesFn LoadBytes;
  RowUnaryFn Add;
  RowUnaryFn Subtract;
  RowScalarFn AddScalar;
  RowBinaryFn Sum;
  RowBinaryFn MultiplyAccumulate;
  RowAddScaledFn AddScaled;
  RowScalarFn DivideScalar;
  RowCorrelateFn Correlate;
};

// Element type ids (shared with the row window).
constexpr int kKernelInt16 = 0;
constexpr int kKernelInt32 = 1;
constexpr int kKernelFloat = 2;
constexpr int kKernelDouble = 3;

// 2, 4, 4 and 8 bytes; 0 for any other id.
int GetKernelElementSize(int type);
// Fills `out` with the common table of an element type (the signed 16-bit one with its
// SSE2 forms when available); any other id leaves `out` untouched.
void InitRowKernelTable(int type, CommonRowKernelTable* out);

// Each table is built on first use and kept for the process. The 16-bit getters ask
// IsMmxAvailable on every call and answer the vector or the plain table accordingly.
const RowKernelTable* GetUnsignedShortRowKernels();
const RowKernelTable* GetSignedShortRowKernels();
const RowKernelTable* GetIntRowKernels();
const RealRowKernelTable* GetFloatRowKernels();
const RealRowKernelTable* GetDoubleRowKernels();
