/*
 * Arithmetic on whole rows of 16-bit, 32-bit, float and double elements, offered as tables of
 * function pointers so that a filter can run on an element type picked at run time. Templates
 * supply the plain loops, one set for integers and one for reals. With SSE2 compiled in, some
 * 16-bit entries are replaced by forms that take eight elements at a time and leave the remainder
 * to the plain loops. The getters choose and return a table, and InitRowKernelTable copies the
 * operations shared by integer and real tables into a common one. Integer results wrap, and both
 * forms must agree bit for bit, since callers cannot tell which one they received.
 */
#include "imaging/core/RowKernels.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "imaging/core/LibraryTables.h"

namespace {

// A double scalar as a 64-bit integer, truncated toward zero; NaN gives 0 and values
// beyond the 64-bit range stop at its ends, so no conversion is undefined.
int64_t TruncateScalar(double v) {
  if (std::isnan(v)) return 0;
  // 9.2e18 lies just below 2^63, so whatever passes both tests fits the cast. Callers then keep
  // the low bits of the result: a huge positive scalar becomes -1 in a signed element, a huge
  // negative one 0.
  if (v >= 9.2e18) return std::numeric_limits<int64_t>::max();
  if (v <= -9.2e18) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(v);
}

// The same, rounded to the nearest integer with ties to even.
int64_t RoundScalar(double v) { return TruncateScalar(std::nearbyint(v)); }

// s when v is 2^s, else -1.
int PowerOfTwoShift(uint32_t v) {
  // v & (v - 1) clears the lowest set bit, so nothing remains of a power of two: 8 & 7 is 0 and
  // gives 3, while 12 & 11 is 8 and gives -1.
  if (v == 0 || (v & (v - 1)) != 0) return -1;
  int s = 0;
  while ((v >>= 1) != 0) ++s;
  return s;
}

// Integer arithmetic is done on the 32-bit pattern of each value and cut back to the
// element type, so every operation wraps the way the hardware does and none overflows
// a signed type.
template <typename T>
T Wrap(uint64_t bits) {
  // Keeps the low bits only: for int16, 70000 becomes 4464 and 40000 becomes -25536.
  return static_cast<T>(static_cast<std::make_unsigned_t<T>>(bits));
}
template <typename T>
uint32_t Bits(T v) {
  // Signed values are sign-extended, so -1 in int16 gives 32 one bits while 65535 in uint16 gives
  // 16. The low 16 bits agree, and sums, products and masks cut back by Wrap depend on nothing
  // else.
  return static_cast<uint32_t>(v);
}

// Correlate writes only when the row lengths agree: dstCount = srcCount - tapCount + 1.
bool CorrelateShapeFits(int dstCount, int srcCount, int tapCount) {
  // 7 source elements and 3 taps fit exactly 5 results. The difference is taken in 64 bits so that
  // extreme counts cannot overflow.
  return dstCount > 0 && tapCount >= 0 &&
         static_cast<int64_t>(dstCount) == static_cast<int64_t>(srcCount) - tapCount + 1;
}

// Both start at the first element; a smaller one replaces the minimum, else a larger
// one the maximum. An empty row has no first element and leaves both as they are.
template <typename T>
void MinMaxOf(void* minOut, void* maxOut, const void* src, int count) {
  if (count <= 0) return;
  const T* s = static_cast<const T*>(src);
  T lo = s[0];
  T hi = s[0];
  for (int i = 1; i < count; ++i) {
    // Comparisons with NaN are false, so a NaN later in a real row is passed over, but one in
    // first place stays as both results.
    if (s[i] < lo) {
      lo = s[i];
    } else if (s[i] > hi) {
      hi = s[i];
    }
  }
  *static_cast<T*>(minOut) = lo;
  *static_cast<T*>(maxOut) = hi;
}

// ---- Plain integer forms ----

template <typename T, bool kRoundScale>
struct IntKernels {
  // Element width in bits; shifts by this much or more are handled apart, because C++ leaves a
  // shift by the full operand width undefined.
  static constexpr int kBits = static_cast<int>(sizeof(T) * 8);

  // The fraction is dropped and the rest wraps: -1.7 fills with -1, and 65536 fills a 16-bit row
  // with 0.
  static void Fill(void* dst, double value, int count) {
    FillValueOf(static_cast<T*>(dst), Wrap<T>(static_cast<uint64_t>(TruncateScalar(value))), count);
  }
  static void FillValue(void* dst, int value, int count) {
    FillValueOf(static_cast<T*>(dst), Wrap<T>(static_cast<uint32_t>(value)), count);
  }
  static void FillValueOf(T* d, T v, int count) {
    for (int i = 0; i < count; ++i) d[i] = v;
  }

  // Saturates where the arithmetic kernels wrap: -5 is stored as 0 and 300 as 255.
  static void StoreBytes(BYTE* bytes, const void* src, int count) {
    const T* s = static_cast<const T*>(src);
    for (int i = 0; i < count; ++i) {
      const T v = s[i];
      if constexpr (std::is_signed_v<T>) {
        bytes[i] = static_cast<BYTE>(v < 0 ? 0 : (v > 255 ? 255 : v));
      } else {
        bytes[i] = static_cast<BYTE>(v > 255 ? 255 : v);
      }
    }
  }

  static void LoadBytes(void* dst, const BYTE* bytes, int count) {
    T* d = static_cast<T*>(dst);
    for (int i = 0; i < count; ++i) d[i] = static_cast<T>(bytes[i]);
  }

  static void Add(void* dst, const void* src, int count) {
    T* d = static_cast<T*>(dst);
    const T* s = static_cast<const T*>(src);
    for (int i = 0; i < count; ++i) d[i] = Wrap<T>(Bits(d[i]) + Bits(s[i]));
  }
  static void And(void* dst, const void* src, int count) {
    T* d = static_cast<T*>(dst);
    const T* s = static_cast<const T*>(src);
    for (int i = 0; i < count; ++i) d[i] = Wrap<T>(Bits(d[i]) & Bits(s[i]));
  }
  static void Subtract(void* dst, const void* src, int count) {
    T* d = static_cast<T*>(dst);
    const T* s = static_cast<const T*>(src);
    for (int i = 0; i < count; ++i) d[i] = Wrap<T>(Bits(d[i]) - Bits(s[i]));
  }

  static void AddScalar(void* dst, double value, int count) {
    // The scalar is reduced to the element type before the zero test, so 0.9 adds nothing, and
    // neither does 65536 on a 16-bit row.
    const uint32_t k = Bits(Wrap<T>(static_cast<uint64_t>(TruncateScalar(value))));
    if (k == 0) return;
    T* d = static_cast<T*>(dst);
    for (int i = 0; i < count; ++i) d[i] = Wrap<T>(Bits(d[i]) + k);
  }

  static void Sum(void* dst, const void* a, const void* b, int count) {
    T* d = static_cast<T*>(dst);
    const T* x = static_cast<const T*>(a);
    const T* y = static_cast<const T*>(b);
    for (int i = 0; i < count; ++i) d[i] = Wrap<T>(Bits(x[i]) + Bits(y[i]));
  }
  static void MultiplyAccumulate(void* dst, const void* a, const void* b, int count) {
    T* d = static_cast<T*>(dst);
    const T* x = static_cast<const T*>(a);
    const T* y = static_cast<const T*>(b);
    // Multiplying as uint32_t matters for uint16: the elements would otherwise promote to int,
    // where 65535 * 65535 overflows.
    for (int i = 0; i < count; ++i) d[i] = Wrap<T>(Bits(d[i]) + Bits(x[i]) * Bits(y[i]));
  }
  static void Or(void* dst, const void* a, const void* b, int count) {
    T* d = static_cast<T*>(dst);
    const T* x = static_cast<const T*>(a);
    const T* y = static_cast<const T*>(b);
    for (int i = 0; i < count; ++i) d[i] = Wrap<T>(Bits(x[i]) | Bits(y[i]));
  }

  // dst += k * src with k already cut to the element's width.
  static void AddScaledBits(T* d, const T* s, uint32_t k, int count) {
    for (int i = 0; i < count; ++i) d[i] = Wrap<T>(Bits(d[i]) + k * Bits(s[i]));
  }
  // The 16-bit kernels truncate the scale and the 32-bit ones round it: 1.6 acts as 1 in the first
  // and as 2 in the second. Ties go to even, so 2.5 rounds to 2.
  static uint32_t ScaleBits(double k) {
    const int64_t v = kRoundScale ? RoundScalar(k) : TruncateScalar(k);
    return Bits(Wrap<T>(static_cast<uint64_t>(v)));
  }
  using AddFn = void (*)(void*, const void*, int);
  using AddScaledBitsFn = void (*)(T*, const T*, uint32_t, int);

  // AddScaled and Correlate over the given inner loops, so the vector forms share them.
  template <AddFn kAdd, AddScaledBitsFn kAddScaledBits>
  static void AddScaledWith(void* dst, const void* src, double k, int count) {
    const uint32_t bits = ScaleBits(k);
    // Tests the reduced scale: 0.4 leaves the row unchanged, and 1 takes the plain addition, which
    // needs no multiplication.
    if (bits == 0) return;
    if (bits == 1) return kAdd(dst, src, count);
    kAddScaledBits(static_cast<T*>(dst), static_cast<const T*>(src), bits, count);
  }
  template <AddScaledBitsFn kAddScaledBits>
  static void CorrelateWith(void* dst, int dstCount, const void* src, int srcCount, const double* taps,
                            int tapCount) {
    // Rows whose lengths do not fit are left unwritten. The check also bounds the reads: tap t
    // uses source elements t to t + dstCount - 1, and for the last tap that ends at srcCount - 1.
    if (!CorrelateShapeFits(dstCount, srcCount, tapCount)) return;
    T* d = static_cast<T*>(dst);
    const T* s = static_cast<const T*>(src);
    // The result is built up by additions, so it starts from zero; it must not overlap the source,
    // which is read again for each tap.
    std::memset(d, 0, sizeof(T) * static_cast<size_t>(dstCount));
    // Result j is the sum of taps[t] * s[j + t], with the taps not reversed. Taps 1, 2, 1 over 10,
    // 20, 30, 40 give 80 and 120. Going tap by tap turns each pass into one scaled row addition.
    for (int t = 0; t < tapCount; ++t) {
      // Taps are rounded for every integer type, unlike the scale of AddScaled, which 16-bit rows
      // truncate. A tap of 0.4 drops out and one of 0.6 counts as 1.
      const uint32_t k = Bits(Wrap<T>(static_cast<uint64_t>(RoundScalar(taps[t]))));
      if (k != 0) kAddScaledBits(d, s + t, k, dstCount);
    }
  }

  static void AddScaled(void* dst, const void* src, double k, int count) {
    AddScaledWith<Add, AddScaledBits>(dst, src, k, count);
  }
  static void Correlate(void* dst, int dstCount, const void* src, int srcCount, const double* taps,
                        int tapCount) {
    CorrelateWith<AddScaledBits>(dst, dstCount, src, srcCount, taps, tapCount);
  }

  static void DivideScalar(void* dst, double k, int count) {
    // Truncation makes a divisor between -1 and 1 zero, so dividing by 0.5 leaves the row as it
    // is.
    const T d = Wrap<T>(static_cast<uint64_t>(TruncateScalar(k)));
    if (d == 0) return;  // no divisor: leave the row rather than trap
    T* p = static_cast<T*>(dst);
    // The sign test keeps the smallest int32 out: its bit pattern has a single bit set and would
    // pass for a power of two.
    const int s = d > 0 ? PowerOfTwoShift(Bits(d)) : -1;
    if (s == 0) return;
    // The shift rounds down where the division below rounds toward zero: -7 by 2 gives -4, while
    // -7 by 3 gives -2.
    if (s > 0) {
      for (int i = 0; i < count; ++i) p[i] = static_cast<T>(p[i] >> s);
      return;
    }
    // In 64 bits, so the smallest value divided by -1 wraps instead of trapping.
    for (int i = 0; i < count; ++i) {
      p[i] = Wrap<T>(static_cast<uint64_t>(static_cast<int64_t>(p[i]) / static_cast<int64_t>(d)));
    }
  }

  static void MinMax(void* minOut, void* maxOut, const void* src, int count) {
    MinMaxOf<T>(minOut, maxOut, src, count);
  }

  static void ShiftRight(void* dst, int n, int count) {
    if (n <= 0) return;
    T* d = static_cast<T*>(dst);
    if constexpr (std::is_signed_v<T>) {
      const int s = n < kBits ? n : kBits - 1;  // beyond the width: all sign bits
      for (int i = 0; i < count; ++i) d[i] = static_cast<T>(d[i] >> s);
    } else {
      // Unsigned elements have no sign bits to keep, so shifting by the full width or more leaves
      // 0.
      for (int i = 0; i < count; ++i) d[i] = n < kBits ? static_cast<T>(d[i] >> n) : T(0);
    }
  }
  static void ShiftLeft(void* dst, int n, int count) {
    if (n < 0) return;
    T* d = static_cast<T*>(dst);
    // The shift works on the unsigned pattern, so bits leaving the top are dropped with no signed
    // overflow. A count of 0 rewrites each element unchanged.
    for (int i = 0; i < count; ++i) d[i] = n < kBits ? Wrap<T>(Bits(d[i]) << n) : T(0);
  }

};

// ---- Plain real forms ----

template <typename T>
struct RealKernels {
  static void Fill(void* dst, double value, int count) {
    T* d = static_cast<T*>(dst);
    const T v = static_cast<T>(value);
    for (int i = 0; i < count; ++i) d[i] = v;
  }

  // Doubles are rounded and floats truncated: 2.7 is stored as 3 from a double and as 2 from a
  // float. The negated comparisons catch NaN, which fails every ordered comparison and so would
  // slip past a plain test for v <= 0.
  static BYTE StoreByte(T v) {
    if constexpr (std::is_same_v<T, double>) {
      if (!(v > 0)) return 0;  // negative and NaN
      if (v > 255) return 255;
      return static_cast<BYTE>(std::nearbyint(v));
    } else {
      if (!(v >= 1)) return 0;  // negative, below 1 and NaN
      // Values from 255 up to 256 truncate to 255 by themselves, so the clamp can start at 256 and
      // keep the cast in range.
      if (v >= 256) return 255;
      return static_cast<BYTE>(static_cast<int>(v));
    }
  }
  static void StoreBytes(BYTE* bytes, const void* src, int count) {
    const T* s = static_cast<const T*>(src);
    for (int i = 0; i < count; ++i) bytes[i] = StoreByte(s[i]);
  }

  static void LoadBytes(void* dst, const BYTE* bytes, int count) {
    T* d = static_cast<T*>(dst);
    for (int i = 0; i < count; ++i) d[i] = static_cast<T>(bytes[i]);
  }
  static void Add(void* dst, const void* src, int count) {
    T* d = static_cast<T*>(dst);
    const T* s = static_cast<const T*>(src);
    for (int i = 0; i < count; ++i) d[i] += s[i];
  }
  static void Subtract(void* dst, const void* src, int count) {
    T* d = static_cast<T*>(dst);
    const T* s = static_cast<const T*>(src);
    for (int i = 0; i < count; ++i) d[i] -= s[i];
  }
  static void AddScalar(void* dst, double value, int count) {
    if (value == 0) return;
    T* d = static_cast<T*>(dst);
    const T v = static_cast<T>(value);
    for (int i = 0; i < count; ++i) d[i] += v;
  }
  static void Sum(void* dst, const void* a, const void* b, int count) {
    T* d = static_cast<T*>(dst);
    const T* x = static_cast<const T*>(a);
    const T* y = static_cast<const T*>(b);
    for (int i = 0; i < count; ++i) d[i] = x[i] + y[i];
  }
  static void MultiplyAccumulate(void* dst, const void* a, const void* b, int count) {
    T* d = static_cast<T*>(dst);
    const T* x = static_cast<const T*>(a);
    const T* y = static_cast<const T*>(b);
    for (int i = 0; i < count; ++i) d[i] += x[i] * y[i];
  }
  static void AddScaledBy(T* d, const T* s, T k, int count) {
    for (int i = 0; i < count; ++i) d[i] += k * s[i];
  }
  static void AddScaled(void* dst, const void* src, double k, int count) {
    // Compared after narrowing: a scale too small for a float becomes 0 and skips the row, and one
    // that narrows to 1 takes the plain addition. Skipping also keeps infinities in the source
    // from turning into NaN through a product with 0.
    const T kk = static_cast<T>(k);
    if (kk == 0) return;
    if (kk == 1) return Add(dst, src, count);
    AddScaledBy(static_cast<T*>(dst), static_cast<const T*>(src), kk, count);
  }
  static void MultiplyScalar(void* dst, double k, int count) {
    if (k == 1) return;
    T* d = static_cast<T*>(dst);
    const T kk = static_cast<T>(k);
    for (int i = 0; i < count; ++i) d[i] *= kk;
  }
  // Zero is not singled out as in the integer form: on IEEE hardware dividing by it gives infinity
  // or NaN without trapping.
  static void DivideScalar(void* dst, double k, int count) {
    if (k == 1) return;
    T* d = static_cast<T*>(dst);
    const T kk = static_cast<T>(k);
    for (int i = 0; i < count; ++i) d[i] /= kk;
  }
  static void MinMax(void* minOut, void* maxOut, const void* src, int count) {
    MinMaxOf<T>(minOut, maxOut, src, count);
  }
  // Uses the same length rule and tap order as the integer form, but fractional taps keep their
  // value, narrowed to T.
  static void Correlate(void* dst, int dstCount, const void* src, int srcCount, const double* taps,
                        int tapCount) {
    if (!CorrelateShapeFits(dstCount, srcCount, tapCount)) return;
    T* d = static_cast<T*>(dst);
    const T* s = static_cast<const T*>(src);
    for (int j = 0; j < dstCount; ++j) d[j] = 0;
    for (int t = 0; t < tapCount; ++t) {
      const T k = static_cast<T>(taps[t]);
      if (k != 0) AddScaledBy(d, s + t, k, dstCount);
    }
  }
};

using U16 = IntKernels<uint16_t, false>;
using S16 = IntKernels<int16_t, false>;
using I32 = IntKernels<int32_t, true>;

// ---- SSE2 forms of the 16-bit tables ----
//
// Eight elements at a time through unaligned loads and stores; the elements left over
// go through the plain form. Wrapping 16-bit arithmetic is the same for both signs, so
// one set serves both tables; only the clamp to bytes differs.

#if defined(__SSE2__)

constexpr int kLanes = 8;

// Callers may start at any element, so no 16-byte alignment is assumed.
__m128i Load8(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
void Store8(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }

// Calls op with the start of each full block and returns how many elements were covered: for 21 it
// runs at 0 and 8 and returns 16, leaving 5 to the plain form. Below 8 it runs nothing and returns
// 0.
template <typename Op>
int ForBlocks(int count, Op op) {
  int i = 0;
  for (; i + kLanes <= count; i += kLanes) op(i);
  return i;
}

// Each kernel must give the plain form's exact result, because one row is split between the two.
template <typename T>
struct VectorKernels16 {
  using Plain = IntKernels<T, false>;

  static void LoadBytes(void* dst, const BYTE* bytes, int count) {
    T* d = static_cast<T*>(dst);
    const __m128i zero = _mm_setzero_si128();
    const int done = ForBlocks(count, [&](int i) {
      // Loads exactly 8 bytes, so nothing past the block is read. Interleaving with zero makes
      // each byte the low half of a 16-bit element.
      const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes + i));
      Store8(d + i, _mm_unpacklo_epi8(b, zero));
    });
    Plain::LoadBytes(d + done, bytes + done, count - done);
  }

  static void StoreBytes(BYTE* bytes, const void* src, int count) {
    const T* s = static_cast<const T*>(src);
    const int done = ForBlocks(count, [&](int i) {
      __m128i v = Load8(s + i);
      // The pack below reads its input as signed, so an unsigned 40000 would be stored as 0. Here
      // 40000 - 255 leaves 39745, and 40000 - 39745 gives 255; for 100 the inner result saturates
      // at 0 and 100 stays.
      if constexpr (std::is_unsigned_v<T>) {
        // min(v, 255) without unsigned compares: v - max(v - 255, 0).
        v = _mm_subs_epu16(v, _mm_subs_epu16(v, _mm_set1_epi16(255)));
      }
      // The pack repeats the eight bytes in both halves, and only the low half is stored.
      _mm_storel_epi64(reinterpret_cast<__m128i*>(bytes + i), _mm_packus_epi16(v, v));
    });
    Plain::StoreBytes(bytes + done, s + done, count - done);
  }

  static void Add(void* dst, const void* src, int count) {
    T* d = static_cast<T*>(dst);
    const T* s = static_cast<const T*>(src);
    const int done = ForBlocks(count, [&](int i) { Store8(d + i, _mm_add_epi16(Load8(d + i), Load8(s + i))); });
    Plain::Add(d + done, s + done, count - done);
  }
  static void And(void* dst, const void* src, int count) {
    T* d = static_cast<T*>(dst);
    const T* s = static_cast<const T*>(src);
    const int done = ForBlocks(count, [&](int i) { Store8(d + i, _mm_and_si128(Load8(d + i), Load8(s + i))); });
    Plain::And(d + done, s + done, count - done);
  }
  static void Or(void* dst, const void* a, const void* b, int count) {
    T* d = static_cast<T*>(dst);
    const T* x = static_cast<const T*>(a);
    const T* y = static_cast<const T*>(b);
    const int done = ForBlocks(count, [&](int i) { Store8(d + i, _mm_or_si128(Load8(x + i), Load8(y + i))); });
    Plain::Or(d + done, x + done, y + done, count - done);
  }
  static void MultiplyAccumulate(void* dst, const void* a, const void* b, int count) {
    T* d = static_cast<T*>(dst);
    const T* x = static_cast<const T*>(a);
    const T* y = static_cast<const T*>(b);
    const int done = ForBlocks(count, [&](int i) {
      // mullo keeps the low 16 bits of each product, which is what Wrap keeps in the plain form.
      Store8(d + i, _mm_add_epi16(Load8(d + i), _mm_mullo_epi16(Load8(x + i), Load8(y + i))));
    });
    Plain::MultiplyAccumulate(d + done, x + done, y + done, count - done);
  }

  static void AddScaledBits(T* d, const T* s, uint32_t k, int count) {
    // Only the low 16 bits of k count here, so a sign-extended scale and a zero-extended one act
    // alike.
    const __m128i kk = _mm_set1_epi16(static_cast<short>(static_cast<uint16_t>(k)));
    const int done = ForBlocks(count, [&](int i) {
      Store8(d + i, _mm_add_epi16(Load8(d + i), _mm_mullo_epi16(Load8(s + i), kk)));
    });
    Plain::AddScaledBits(d + done, s + done, k, count - done);
  }
  static void AddScaled(void* dst, const void* src, double k, int count) {
    // Reuses the plain form's scale conversion and its shortcuts for 0 and 1, so only the inner
    // loops differ.
    Plain::template AddScaledWith<Add, AddScaledBits>(dst, src, k, count);
  }

  static void Correlate(void* dst, int dstCount, const void* src, int srcCount, const double* taps,
                        int tapCount) {
    Plain::template CorrelateWith<AddScaledBits>(dst, dstCount, src, srcCount, taps, tapCount);
  }

  // Eight elements widened to two vectors of 32-bit lanes (sign- or zero-extended).
  static void Widen(__m128i v, __m128i* lo, __m128i* hi) {
    // For signed elements each value is doubled into both halves of a lane, then shifted down
    // arithmetically: -2 becomes FFFEFFFE and then FFFFFFFE, which is -2 in 32 bits.
    if constexpr (std::is_signed_v<T>) {
      *lo = _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16);
      *hi = _mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16);
    } else {
      *lo = _mm_unpacklo_epi16(v, _mm_setzero_si128());
      *hi = _mm_unpackhi_epi16(v, _mm_setzero_si128());
    }
  }
  // The low 16 bits of each 32-bit lane, packed back into eight elements.
  static __m128i Narrow(__m128i lo, __m128i hi) {
    // The pack saturates, so each lane is first reduced to its sign-extended low 16 bits. A
    // quotient of 32768 becomes -32768 and an unsigned 40000 keeps its bit pattern; packed
    // directly, both would end as 32767.
    return _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(lo, 16), 16), _mm_srai_epi32(_mm_slli_epi32(hi, 16), 16));
  }

  // Division by a divisor that is not a power of two, in single precision. Exact: for
  // 16-bit x and d the quotient x / d lies at least 1 / |d| from any integer it is not,
  // and float's rounding error near it is below 2^-7 / |d|, so truncating the rounded
  // quotient gives the integer quotient truncated toward zero. -32768 / -1 wraps to
  // -32768 like the plain form.
  static void DivideScalar(void* dst, double k, int count) {
    const T d = Wrap<T>(static_cast<uint64_t>(TruncateScalar(k)));
    const int s = d > 0 ? PowerOfTwoShift(Bits(d)) : -1;
    // Zero and powers of two go to the plain form, which keeps its rounding down of negative
    // values by shifts.
    if (d == 0 || s >= 0) return Plain::DivideScalar(dst, k, count);
    T* p = static_cast<T*>(dst);
    // A float holds every 16-bit integer exactly, so neither operand is rounded before the
    // division.
    const __m128 divisor = _mm_set1_ps(static_cast<float>(d));
    const int done = ForBlocks(count, [&](int i) {
      __m128i lo;
      __m128i hi;
      Widen(Load8(p + i), &lo, &hi);
      lo = _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(lo), divisor));
      hi = _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(hi), divisor));
      Store8(p + i, Narrow(lo, hi));
    });
    // The original k is passed on, and the plain form derives the same divisor from it.
    Plain::DivideScalar(p + done, k, count - done);
  }
};

#endif  // __SSE2__

// ---- Tables ----

void MakeCommonFromInt(CommonRowKernelTable* out, const RowKernelTable* t) {
  *out = {t->Fill,       t->StoreBytes,         t->LoadBytes, t->Add,          t->Subtract,  t->AddScalar,
          t->Sum,        t->MultiplyAccumulate, t->AddScaled, t->DivideScalar, t->Correlate};
}
// The lists are matched by position, here and in the two builders below. Several entries share a
// signature, so swapping Add and Subtract would still compile and call the wrong kernel.
void MakeCommonFromReal(CommonRowKernelTable* out, const RealRowKernelTable* t) {
  *out = {t->Fill,       t->StoreBytes,         t->LoadBytes, t->Add,          t->Subtract,  t->AddScalar,
          t->Sum,        t->MultiplyAccumulate, t->AddScaled, t->DivideScalar, t->Correlate};
}

// K must provide each kernel named here under that name. The table also carries its own converter
// to the common form, so a holder needs no knowledge of which kind it has.
template <typename K>
RowKernelTable PlainIntTable() {
  return {K::Fill,       K::StoreBytes, K::LoadBytes, K::Add,        K::And,        K::Subtract,
          K::AddScalar,  K::Sum,        K::MultiplyAccumulate,       K::AddScaled,  K::DivideScalar,
          K::MinMax,     K::Or,         K::ShiftRight, K::ShiftLeft, K::Correlate,  K::FillValue,
          MakeCommonFromInt};
}

template <typename K>
RealRowKernelTable PlainRealTable() {
  return {K::Fill,     K::StoreBytes, K::LoadBytes,      K::Add,           K::Subtract,
          K::AddScalar, K::Sum,       K::MultiplyAccumulate, K::AddScaled, K::MultiplyScalar,
          K::DivideScalar, K::MinMax, K::Correlate,      MakeCommonFromReal};
}

// Built on the first call and kept for the life of the program, so callers can hold the pointer
// and must not free it.
const RowKernelTable* UnsignedShortPlain() {
  static const RowKernelTable table = PlainIntTable<U16>();
  return &table;
}
const RowKernelTable* SignedShortPlain() {
  static const RowKernelTable table = PlainIntTable<S16>();
  return &table;
}

#if defined(__SSE2__)
// The plain table of T with its busiest entries swapped for the vector forms: the
// unsigned table also swaps And (coverage masks), the signed one AddScaled and
// DivideScalar (convolution).
template <typename T>
RowKernelTable VectorShortTable() {
  using V = VectorKernels16<T>;
  // Starting from the plain table leaves a working entry for each kernel without a vector form,
  // such as Sum, MinMax and the shifts.
  RowKernelTable t = PlainIntTable<IntKernels<T, false>>();
  t.StoreBytes = V::StoreBytes;
  t.LoadBytes = V::LoadBytes;
  t.Add = V::Add;
  t.MultiplyAccumulate = V::MultiplyAccumulate;
  t.Or = V::Or;
  t.Correlate = V::Correlate;
  if constexpr (std::is_unsigned_v<T>) {
    t.And = V::And;
  } else {
    t.AddScaled = V::AddScaled;
    t.DivideScalar = V::DivideScalar;
  }
  return t;
}

const RowKernelTable* UnsignedShortVector() {
  static const RowKernelTable table = VectorShortTable<uint16_t>();
  return &table;
}
const RowKernelTable* SignedShortVector() {
  static const RowKernelTable table = VectorShortTable<int16_t>();
  return &table;
}
#endif

}  // namespace

// The 0 for an unknown type is what makes a CRowWindow of that type refuse to attach.
int GetKernelElementSize(int type) {
  switch (type) {
    case kKernelInt16: return 2;
    case kKernelInt32: return 4;
    case kKernelFloat: return 4;
    case kKernelDouble: return 8;
    default: return 0;
  }
}

// Fills the table for one of the four element types and leaves it untouched for another id. The
// 16-bit type takes the signed kernels; the unsigned ones are reached only through their own
// getter.
void InitRowKernelTable(int type, CommonRowKernelTable* out) {
  switch (type) {
    case kKernelInt16: {
      const RowKernelTable* t = GetSignedShortRowKernels();
      t->MakeCommonTable(out, t);
      break;
    }
    case kKernelInt32: {
      const RowKernelTable* t = GetIntRowKernels();
      t->MakeCommonTable(out, t);
      break;
    }
    case kKernelFloat: {
      const RealRowKernelTable* t = GetFloatRowKernels();
      t->MakeCommonTable(out, t);
      break;
    }
    case kKernelDouble: {
      const RealRowKernelTable* t = GetDoubleRowKernels();
      t->MakeCommonTable(out, t);
      break;
    }
    default: break;
  }
}

const RowKernelTable* GetUnsignedShortRowKernels() {
#if defined(__SSE2__)
  // Compiled-in SSE2 is not enough: the vector table is used only when this run-time test agrees.
  // It is asked on each call, while the tables themselves are built once.
  if (IsMmxAvailable()) return UnsignedShortVector();
#endif
  return UnsignedShortPlain();
}

const RowKernelTable* GetSignedShortRowKernels() {
#if defined(__SSE2__)
  if (IsMmxAvailable()) return SignedShortVector();
#endif
  return SignedShortPlain();
}

// There is no vector form for 32 bits, so one table serves every processor.
const RowKernelTable* GetIntRowKernels() {
  static const RowKernelTable table = PlainIntTable<I32>();
  return &table;
}

const RealRowKernelTable* GetFloatRowKernels() {
  static const RealRowKernelTable table = PlainRealTable<RealKernels<float>>();
  return &table;
}

// Besides precision, this table differs from the float one in rounding to the nearest byte when
// storing.
const RealRowKernelTable* GetDoubleRowKernels() {
  static const RealRowKernelTable table = PlainRealTable<RealKernels<double>>();
  return &table;
}
