// Row arithmetic kernels: the rules of each element type, and the vector forms of the
// 16-bit tables against the plain forms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "imaging/core/LibraryTables.h"
#include "imaging/core/RowKernels.h"
#include "tests/support/vector_switch.h"

namespace {

using gk::test::VectorSwitch;

// The switch has to be constructed before the getter runs, because the getter picks the table at
// the moment of the call. The switch goes out of scope on return, so from then on the pointer
// alone carries the choice of plain or vector form.
const RowKernelTable* UnsignedTable(bool vector) {
  VectorSwitch s(vector ? kVectorAlways : kVectorNever);
  return GetUnsignedShortRowKernels();
}
const RowKernelTable* SignedTable(bool vector) {
  VectorSwitch s(vector ? kVectorAlways : kVectorNever);
  return GetSignedShortRowKernels();
}

// The rules hold for the plain and the vector 16-bit tables alike.
class ShortTablesTest : public ::testing::TestWithParam<bool> {
 protected:
  const RowKernelTable* Unsigned() const { return UnsignedTable(GetParam()); }
  const RowKernelTable* Signed() const { return SignedTable(GetParam()); }
};

TEST_P(ShortTablesTest, DivideShiftsPowersOfTwoAndDividesOthersTowardZero) {
  // Powers of two shift, so they round down: -5 / 4 is -5 >> 2 = -2, while -5 / 3 drops the
  // fraction and gives -1. Negative divisors divide toward zero, 7 / -2 = -3. A zero divisor
  // leaves the row as it was, and -32768 / -1 wraps back to -32768 because 32768 does not fit in
  // int16_t.
  const struct { double divisor; int16_t in, out; } signedCases[] = {
      {4, -5, -2}, {3, -5, -1}, {1, -5, -5}, {2, 7, 3}, {-2, 7, -3}, {0, 9, 9}, {-1, -32768, -32768},
      {65540, 12, 3},  // the divisor's low 16 bits: 4
  };
  for (const auto& c : signedCases) {
    // Eleven elements are one full group of eight 16-bit words, the size of an SSE2 register, plus
    // three left over, so a block loop and its tail would both be checked.
    std::vector<int16_t> row(11, c.in);
    Signed()->DivideScalar(row.data(), c.divisor, 11);
    EXPECT_EQ(row, std::vector<int16_t>(11, c.out)) << c.in << " / " << c.divisor;
  }
  std::vector<uint16_t> row(11, 0xFFFF);
  Unsigned()->DivideScalar(row.data(), 4, 11);  // logical shift
  EXPECT_EQ(row, std::vector<uint16_t>(11, 0x3FFF));
  // The row still holds 0x3FFF from the shift above: 16383 / 3 = 5461 = 0x1555.
  Unsigned()->DivideScalar(row.data(), 3, 11);
  EXPECT_EQ(row, std::vector<uint16_t>(11, 0x1555));
}

TEST_P(ShortTablesTest, StoreBytesClampsPerSign) {
  // The values above 32767 matter most here. The SSE2 pack to bytes reads its words as signed, so
  // 40000 would come out as 0 unless it is limited first. Large values sit among the last five as
  // well, beyond the first group of eight.
  const std::vector<uint16_t> u = {0, 1, 255, 256, 300, 32767, 32768, 65535, 128, 7, 254, 300, 40000};
  // 99 is not among the expected results, so a byte the kernel skipped would show.
  std::vector<BYTE> bytes(u.size(), 99);
  Unsigned()->StoreBytes(bytes.data(), u.data(), static_cast<int>(u.size()));
  EXPECT_EQ(bytes, (std::vector<BYTE>{0, 1, 255, 255, 255, 255, 255, 255, 128, 7, 254, 255, 255}));

  // The same bits clamp the other way here: 0x8000 is 32768 and becomes 255 in the unsigned table,
  // but is -32768 and becomes 0 in this one.
  const std::vector<int16_t> s = {-7, 0, 1, 255, 256, 300, -32768, 32767, 128, -1, 254, 77, -300};
  Signed()->StoreBytes(bytes.data(), s.data(), static_cast<int>(s.size()));
  EXPECT_EQ(bytes, (std::vector<BYTE>{0, 0, 1, 255, 255, 255, 0, 255, 128, 0, 254, 77, 0}));
}

TEST_P(ShortTablesTest, ScalarsKeepTheirLow16Bits) {
  std::vector<uint16_t> row(13, 100);
  // 65536 has only zeros in its low 16 bits, so adding it changes nothing. The next addition
  // starts from this same row.
  Unsigned()->AddScalar(row.data(), 65536, 13);
  EXPECT_EQ(row, std::vector<uint16_t>(13, 100));
  Unsigned()->AddScalar(row.data(), 65537.9, 13);  // truncated: 65537, low bits 1
  EXPECT_EQ(row, std::vector<uint16_t>(13, 101));
  Unsigned()->FillValue(row.data(), 0x12345, 13);
  EXPECT_EQ(row, std::vector<uint16_t>(13, 0x2345));
  // -1.5 is cut to -1, whose low 16 bits are 0xFFFF.
  Unsigned()->Fill(row.data(), -1.5, 13);
  EXPECT_EQ(row, std::vector<uint16_t>(13, 0xFFFF));
}

TEST_P(ShortTablesTest, SixteenBitScalesTruncateWhileCorrelateRoundsItsTaps) {
  std::vector<int16_t> dst(9, 1);
  const std::vector<int16_t> src(9, 10);
  // 1 + 2 * 10 = 21. Rounding 2.9 to 3 would give 31 instead.
  Signed()->AddScaled(dst.data(), src.data(), 2.9, 9);  // k = 2
  EXPECT_EQ(dst, std::vector<int16_t>(9, 21));
  Signed()->AddScaled(dst.data(), src.data(), -1.9, 9);  // k = -1
  EXPECT_EQ(dst, std::vector<int16_t>(9, 11));

  const std::vector<int16_t> in = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  const double taps[] = {0.5, 1.5, -2.5};  // rounded to even: 0, 2, -2
  std::vector<int16_t> out(10, 555);
  // A call must ask for exactly as many outputs as the taps fit into the input, here 10 - 3 + 1 =
  // 8. The first tap rounds to 0, so in[j] drops out: out[0] = 2 * 2 - 2 * 3 = -2.
  Signed()->Correlate(out.data(), 8, in.data(), 10, taps, 3);
  for (int j = 0; j < 8; ++j) EXPECT_EQ(out[j], 2 * in[j + 1] - 2 * in[j + 2]) << j;
  EXPECT_EQ(out[8], 555);  // exactly 8 values written
  EXPECT_EQ(out[9], 555);
  std::vector<int16_t> untouched(10, 555);
  // Nine outputs do not match the eight that fit, so the call is refused as a whole and writes
  // nothing, not even the eight it could compute.
  Signed()->Correlate(untouched.data(), 9, in.data(), 10, taps, 3);
  EXPECT_EQ(untouched, std::vector<int16_t>(10, 555));
}

TEST_P(ShortTablesTest, MinMax) {
  const int16_t one = -4;
  // Both results start above the only element, so hi ends at -4 only if the search starts from the
  // row itself and not from what the caller left in the outputs.
  int16_t lo = 0, hi = 0;
  Signed()->MinMax(&lo, &hi, &one, 1);
  EXPECT_EQ(lo, -4);
  EXPECT_EQ(hi, -4);
  const std::vector<int16_t> row = {3, -9, 12, 0, 12, -9};
  Signed()->MinMax(&lo, &hi, row.data(), 6);
  EXPECT_EQ(lo, -9);
  EXPECT_EQ(hi, 12);
  // 65535 tells the two orderings apart: compared as a signed word it would be -1 and come out as
  // the minimum.
  const std::vector<uint16_t> urow = {3, 65535, 0};
  uint16_t ulo = 1, uhi = 1;
  Unsigned()->MinMax(&ulo, &uhi, urow.data(), 3);
  EXPECT_EQ(ulo, 0);
  EXPECT_EQ(uhi, 65535);
  // The outputs still hold 0 and 65535 from the call before.
  Unsigned()->MinMax(&ulo, &uhi, urow.data(), 0);  // an empty row reads nothing
  EXPECT_EQ(ulo, 0);
  EXPECT_EQ(uhi, 65535);
}

TEST_P(ShortTablesTest, ShiftsAreLogicalForUnsignedAndArithmeticForSigned) {
  // Counts of 16 or more act as if the bits had all been shifted out: 0 for unsigned, the sign
  // (-1) for signed. They need limiting in the kernel, since C++ leaves a shift by 40 of a 32-bit
  // int undefined. A negative count leaves the row alone.
  const struct { int shift; uint16_t u; int16_t s; } right[] = {
      {0, 0x8000, -32768}, {1, 0x4000, -16384}, {15, 1, -1}, {16, 0, -1}, {40, 0, -1}, {-3, 0x8000, -32768}};
  for (const auto& c : right) {
    std::vector<uint16_t> u(5, 0x8000);
    std::vector<int16_t> s(5, -32768);
    Unsigned()->ShiftRight(u.data(), c.shift, 5);
    Signed()->ShiftRight(s.data(), c.shift, 5);
    EXPECT_EQ(u, std::vector<uint16_t>(5, c.u)) << c.shift;
    EXPECT_EQ(s, std::vector<int16_t>(5, c.s)) << c.shift;
  }
  std::vector<int16_t> s(3, -3);
  Signed()->ShiftLeft(s.data(), 2, 3);
  EXPECT_EQ(s, std::vector<int16_t>(3, -12));
  // A left shift by the full width clears the row, whatever its sign was.
  Signed()->ShiftLeft(s.data(), 16, 3);
  EXPECT_EQ(s, std::vector<int16_t>(3, 0));
}

// Bool() runs each rule twice, with false for the plain table and true for the vector one, and the
// name generator puts that into the test name.
INSTANTIATE_TEST_SUITE_P(PlainAndVector, ShortTablesTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Vector" : "Plain");
                         });

// ---- Vector forms against plain forms ----

struct Rows {
  // The same words feed both tables. The signed table reads these bits as int16_t, so results can
  // be compared as raw words without a second set of rows.
  std::vector<uint16_t> dst, a, b;
  std::vector<BYTE> bytes;
};

// One call of an operation on rows starting at `offset`; `n` elements.
using RowCall = std::function<void(const RowKernelTable*, Rows&, int offset, int n)>;

struct NamedCall {
  // Used in failure messages, and also compared with "MinMax" to find the call that writes two
  // results instead of a row.
  const char* name;
  RowCall call;
};

// The 16-bit tables round these to 1, -3, 0, 2 and 8, which covers a zero tap, a negative one and
// a tie that goes to even.
const double kTaps[] = {1.0, -3.4, 0.0, 2.5, 7.6};

// The calls stay valid after this function returns because they capture the small D, A and B
// helpers by value. An operation appears twice where its scalar may matter: 7 divides while 8
// shifts, and AddScaled runs with 1.0 and with -517.8, which is cut to -517. Correlate reads n + 4
// inputs so that five taps give n outputs.
std::vector<NamedCall> ShortCalls() {
  auto D = [](Rows& r, int o) { return r.dst.data() + o; };
  auto A = [](Rows& r, int o) { return r.a.data() + o; };
  auto B = [](Rows& r, int o) { return r.b.data() + o; };
  return {
      {"Fill", [=](auto* t, Rows& r, int o, int n) { t->Fill(D(r, o), -77.7, n); }},
      {"StoreBytes", [=](auto* t, Rows& r, int o, int n) { t->StoreBytes(r.bytes.data() + o, A(r, o), n); }},
      {"LoadBytes", [=](auto* t, Rows& r, int o, int n) { t->LoadBytes(D(r, o), r.bytes.data() + o, n); }},
      {"Add", [=](auto* t, Rows& r, int o, int n) { t->Add(D(r, o), A(r, o), n); }},
      {"And", [=](auto* t, Rows& r, int o, int n) { t->And(D(r, o), A(r, o), n); }},
      {"Subtract", [=](auto* t, Rows& r, int o, int n) { t->Subtract(D(r, o), A(r, o), n); }},
      {"AddScalar", [=](auto* t, Rows& r, int o, int n) { t->AddScalar(D(r, o), 1234.9, n); }},
      {"Sum", [=](auto* t, Rows& r, int o, int n) { t->Sum(D(r, o), A(r, o), B(r, o), n); }},
      {"MultiplyAccumulate",
       [=](auto* t, Rows& r, int o, int n) { t->MultiplyAccumulate(D(r, o), A(r, o), B(r, o), n); }},
      {"AddScaled1", [=](auto* t, Rows& r, int o, int n) { t->AddScaled(D(r, o), A(r, o), 1.0, n); }},
      {"AddScaled", [=](auto* t, Rows& r, int o, int n) { t->AddScaled(D(r, o), A(r, o), -517.8, n); }},
      {"DivideScalar", [=](auto* t, Rows& r, int o, int n) { t->DivideScalar(D(r, o), 7, n); }},
      {"DivideScalar8", [=](auto* t, Rows& r, int o, int n) { t->DivideScalar(D(r, o), 8, n); }},
      {"MinMax", [=](auto* t, Rows& r, int o, int n) { t->MinMax(D(r, o), D(r, o) + 1, A(r, o), n); }},
      {"Or", [=](auto* t, Rows& r, int o, int n) { t->Or(D(r, o), A(r, o), B(r, o), n); }},
      {"ShiftRight", [=](auto* t, Rows& r, int o, int n) { t->ShiftRight(D(r, o), 3, n); }},
      {"ShiftLeft", [=](auto* t, Rows& r, int o, int n) { t->ShiftLeft(D(r, o), 5, n); }},
      {"Correlate",
       [=](auto* t, Rows& r, int o, int n) { t->Correlate(D(r, o), n, A(r, o), n + 4, kTaps, 5); }},
      {"FillValue", [=](auto* t, Rows& r, int o, int n) { t->FillValue(D(r, o), -70000, n); }},
  };
}

TEST(ShortVectorFormsTest, GiveThePlainResultsOverRandomRows) {
#if !defined(__SSE2__)
  GTEST_SKIP() << "no vector forms in this build";
#endif
  // The fixed seed gives the same rows on each run with a given standard library, so a failure can
  // be repeated.
  std::mt19937 rng(20240611);
  std::uniform_int_distribution<int> word(0, 0xFFFF);
  // This range crosses both byte limits, 0 and 255. Negative values are stored as large words,
  // -300 as 65236, which the signed table reads back as -300.
  std::uniform_int_distribution<int> smallWord(-300, 300);
  // The furthest read is Correlate at offset 5 with n = 150, which ends at 5 + 150 + 4 = 159. The
  // rest of the room stays free to catch writes past the row. Raise this if the lengths, offsets
  // or taps grow.
  constexpr int kRoom = 200;
  // Lengths just below, at and just above 8, 16 and 32 reach the places where a block loop hands
  // over to its tail. Zero checks the empty row.
  const int lengths[] = {0, 1, 3, 7, 8, 9, 15, 16, 17, 31, 32, 33, 100, 150};
  // These offsets differ modulo 8 words, so at most one of them can put a word row on a 16-byte
  // boundary. The others run on unaligned addresses, where an aligned SSE2 load or store would
  // fault.
  const int offsets[] = {0, 1, 3, 5};

  const struct { const char* name; bool isSigned; } tables[] = {{"unsigned", false}, {"signed", true}};
  for (const auto& table : tables) {
    const RowKernelTable* plain = table.isSigned ? SignedTable(false) : UnsignedTable(false);
    const RowKernelTable* vector = table.isSigned ? SignedTable(true) : UnsignedTable(true);
    // If both getters returned one table, the comparisons below would pass without testing
    // anything.
    ASSERT_NE(plain, vector);
    for (const NamedCall& op : ShortCalls()) {
      for (int n : lengths) {
        for (int offset : offsets) {
          for (int wide = 0; wide < 2; ++wide) {  // full-range words, then values near the byte range
            Rows in;
            in.dst.resize(kRoom);
            in.a.resize(kRoom);
            in.b.resize(kRoom);
            in.bytes.resize(kRoom);
            for (int i = 0; i < kRoom; ++i) {
              in.dst[i] = static_cast<uint16_t>(wide ? word(rng) : smallWord(rng));
              in.a[i] = static_cast<uint16_t>(wide ? word(rng) : smallWord(rng));
              in.b[i] = static_cast<uint16_t>(word(rng));
              in.bytes[i] = static_cast<BYTE>(word(rng));
            }
            // Each table works on its own copy of the same input, and `in` stays unchanged as the
            // reference for the check outside the row.
            Rows p = in, v = in;
            op.call(plain, p, offset, n);
            op.call(vector, v, offset, n);
            const std::string where = std::string(table.name) + " " + op.name + " n=" + std::to_string(n) +
                                      " offset=" + std::to_string(offset);
            // Whole buffers are compared, not just the n elements, so a stray write by one form
            // alone also fails here.
            ASSERT_EQ(v.dst, p.dst) << where;
            ASSERT_EQ(v.bytes, p.bytes) << where;
            // Nothing outside the row changes.
            const bool writesTwo = std::string(op.name) == "MinMax";
            // Only the plain result is compared with the input. The vector result was just found
            // equal to it, so this covers both.
            for (int i = 0; i < kRoom; ++i) {
              // MinMax writes its two results at offset and offset + 1 whatever n is, so with n =
              // 100 the other 98 words must stay as they were.
              const bool inside = i >= offset && i < offset + (writesTwo ? 2 : n);
              if (!inside) {
                ASSERT_EQ(p.dst[i], in.dst[i]) << where << " at " << i;
              }
              if (!(i >= offset && i < offset + n)) {
                ASSERT_EQ(p.bytes[i], in.bytes[i]) << where << " at " << i;
              }
            }
          }
        }
      }
    }
  }
}

// The entries each vector table replaces; the rest stay plain.
TEST(ShortVectorFormsTest, ReplaceOnlyTheirEntries) {
#if !defined(__SSE2__)
  GTEST_SKIP() << "no vector forms in this build";
#endif
  const RowKernelTable* up = UnsignedTable(false);
  const RowKernelTable* uv = UnsignedTable(true);
  // The entries are function pointers: different addresses mean the vector table has its own form,
  // equal ones that it kept the plain function. An entry given a vector form later has to move
  // from EQ to NE here.
  EXPECT_NE(uv->StoreBytes, up->StoreBytes);
  EXPECT_NE(uv->And, up->And);
  EXPECT_EQ(uv->AddScaled, up->AddScaled);
  EXPECT_EQ(uv->DivideScalar, up->DivideScalar);
  const RowKernelTable* sp = SignedTable(false);
  const RowKernelTable* sv = SignedTable(true);
  EXPECT_NE(sv->AddScaled, sp->AddScaled);
  EXPECT_EQ(sv->And, sp->And);
  EXPECT_EQ(sv->MinMax, sp->MinMax);
  // The choice is made on every call of the getter.
  EXPECT_EQ(SignedTable(false), sp);
  // Getting the same addresses again after switching back and forth shows that the getter hands
  // out lasting tables and does not build a new one per call.
  EXPECT_EQ(SignedTable(true), sv);
}

// ---- 32-bit, float and double ----

TEST(IntRowKernelsTest, WrapsRoundsScalesAndNeverTraps) {
  const RowKernelTable* t = GetIntRowKernels();
  const int32_t kMin = std::numeric_limits<int32_t>::min();
  const int32_t kMax = std::numeric_limits<int32_t>::max();

  // kMax + 1 wraps to kMin and kMin - 1 wraps to kMax. Plain signed addition would be undefined in
  // C++ on these inputs.
  std::vector<int32_t> row = {kMax, kMin, 5};
  const std::vector<int32_t> ones = {1, -1, 2};
  t->Add(row.data(), ones.data(), 3);
  EXPECT_EQ(row, (std::vector<int32_t>{kMin, kMax, 7}));

  // Ties go to the even factor: 2.5 becomes 2 and gives 20, 3.5 becomes 4 and gives 40. The 16-bit
  // AddScaled cuts the fraction off instead.
  const struct { double k; int32_t out; } scaled[] = {{2.5, 20}, {3.5, 40}, {-2.5, -20}, {0.4, 0}};
  for (const auto& c : scaled) {  // 32-bit AddScaled rounds, ties to even
    std::vector<int32_t> dst(5, 0);
    const std::vector<int32_t> src(5, 10);
    t->AddScaled(dst.data(), src.data(), c.k, 5);
    EXPECT_EQ(dst, std::vector<int32_t>(5, c.out)) << c.k;
  }

  // kMin / -1 has no 32-bit result and traps as an x86 division, so it must be handled apart and
  // wraps to kMin. Here 65536 counts as a real divisor, not reduced to 16 bits: -65537 >> 16 = -2.
  const struct { double k; int32_t in, out; } divide[] = {
      {-1, kMin, kMin}, {0, 42, 42}, {4, -5, -2}, {3, -5, -1}, {65536, -65537, -2}, {-3, 9, -3}};
  for (const auto& c : divide) {
    std::vector<int32_t> r(3, c.in);
    t->DivideScalar(r.data(), c.k, 3);
    EXPECT_EQ(r, std::vector<int32_t>(3, c.out)) << c.in << " / " << c.k;
  }

  std::vector<int32_t> s(2, -1);
  // A count past the width fills with the sign, so -1 stays -1.
  t->ShiftRight(s.data(), 40, 2);
  EXPECT_EQ(s, std::vector<int32_t>(2, -1));
  t->ShiftLeft(s.data(), 31, 2);
  EXPECT_EQ(s, std::vector<int32_t>(2, kMin));

  // 256 must clamp to 255; keeping just its low byte would give 0.
  const std::vector<int32_t> bytesIn = {-7, 0, 255, 256, kMax};
  std::vector<BYTE> bytes(5);
  t->StoreBytes(bytes.data(), bytesIn.data(), 5);
  EXPECT_EQ(bytes, (std::vector<BYTE>{0, 0, 255, 255, 255}));

  const std::vector<int32_t> a = {3, 1 << 20, -4}, b = {5, 1 << 20, 6};
  std::vector<int32_t> acc = {1, 0, 0};
  t->MultiplyAccumulate(acc.data(), a.data(), b.data(), 3);  // (1 << 40) wraps to 0
  EXPECT_EQ(acc, (std::vector<int32_t>{16, 0, -24}));
}

TEST(RealRowKernelsTest, StoreBytesRoundsDoublesAndTruncatesFloats) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Ties go to even, so 127.5 gives 128 but 126.5 gives 126, and 254.5 gives 254. NaN is stored as
  // 0, and values outside the byte range are clamped.
  const std::vector<double> d = {127.5, 126.5, -0.4, nan, 255.4, 255.6, 300, 0.5, 1.5, 254.5};
  std::vector<BYTE> bytes(d.size());
  GetDoubleRowKernels()->StoreBytes(bytes.data(), d.data(), static_cast<int>(d.size()));
  EXPECT_EQ(bytes, (std::vector<BYTE>{128, 126, 0, 0, 255, 255, 255, 0, 2, 254}));

  // Fractions are dropped here, so 127.9 gives 127 where the double table would give 128. 1e30 has
  // to be clamped before it becomes an integer, because C++ leaves an out-of-range conversion
  // undefined.
  const std::vector<float> f = {127.9f, 0.99f, -3.0f, 1.0f, 255.99f, 256.0f, 1e30f, std::nanf("")};
  bytes.assign(f.size(), 9);
  GetFloatRowKernels()->StoreBytes(bytes.data(), f.data(), static_cast<int>(f.size()));
  EXPECT_EQ(bytes, (std::vector<BYTE>{127, 0, 0, 1, 255, 255, 255, 0}));
}

TEST(RealRowKernelsTest, ArithmeticAgainstDirectSums) {
  const RealRowKernelTable* t = GetDoubleRowKernels();
  const std::vector<double> src = {1, 2, 3, 4, 5, 6};
  const double taps[] = {0.5, 0.0, -2.0};
  std::vector<double> out(6, 99);
  // Six inputs and three taps give four outputs; the first is 0.5 * 1 - 2 * 3 = -5.5. The taps are
  // applied unrounded, unlike in the 16-bit tables.
  t->Correlate(out.data(), 4, src.data(), 6, taps, 3);
  for (int j = 0; j < 4; ++j) EXPECT_DOUBLE_EQ(out[j], 0.5 * src[j] - 2.0 * src[j + 2]);
  EXPECT_EQ(out[4], 99);
  t->Correlate(out.data(), 5, src.data(), 6, taps, 3);  // wrong length: nothing written
  EXPECT_DOUBLE_EQ(out[0], 0.5 * src[0] - 2.0 * src[2]);

  // The steps build on one another: {3, 6, 9}, then {1.5, 3, 4.5}, then {1, 2.5, 4}, and adding
  // twice {1, 2, 3} gives {3, 6.5, 10}. These values are exact in binary, so plain equality works.
  std::vector<double> row = {1, 2, 3};
  t->MultiplyScalar(row.data(), 3, 3);
  t->DivideScalar(row.data(), 2, 3);
  t->AddScalar(row.data(), -0.5, 3);
  t->AddScaled(row.data(), src.data(), 2, 3);
  EXPECT_EQ(row, (std::vector<double>{3, 6.5, 10}));
  double lo = 0, hi = 0;
  t->MinMax(&lo, &hi, src.data(), 6);
  EXPECT_EQ(lo, 1);
  EXPECT_EQ(hi, 6);

  // The float table works in floats: taps and scalars are floats first.
  const RealRowKernelTable* ft = GetFloatRowKernels();
  const std::vector<float> fsrc = {1, 2, 3};
  std::vector<float> fout(2);
  const double ftaps[] = {0.1, 0.2};
  ft->Correlate(fout.data(), 2, fsrc.data(), 3, ftaps, 2);
  // The expected sum uses float constants because 0.1 and 0.1f differ. Summing in double and
  // narrowing at the end could change the last bit and break the exact match.
  EXPECT_EQ(fout[0], 0.1f * 1 + 0.2f * 2);
  EXPECT_EQ(fout[1], 0.1f * 2 + 0.2f * 3);
}

TEST(CommonRowKernelsTest, PickedPerElementType) {
  EXPECT_EQ(GetKernelElementSize(kKernelInt16), 2);
  EXPECT_EQ(GetKernelElementSize(kKernelInt32), 4);
  EXPECT_EQ(GetKernelElementSize(kKernelFloat), 4);
  EXPECT_EQ(GetKernelElementSize(kKernelDouble), 8);
  // A type outside the four known ones has size 0, so callers can use 0 to detect it.
  EXPECT_EQ(GetKernelElementSize(4), 0);
  EXPECT_EQ(GetKernelElementSize(-1), 0);

  // The parameter is generic because the integer getters and the float and double getters return
  // different table types. Just the entries of the common table are compared; others, such as
  // MinMax, are not part of it.
  auto same = [](const CommonRowKernelTable& c, const auto* t) {
    return c.Fill == t->Fill && c.StoreBytes == t->StoreBytes && c.LoadBytes == t->LoadBytes &&
           c.Add == t->Add && c.Subtract == t->Subtract && c.AddScalar == t->AddScalar && c.Sum == t->Sum &&
           c.MultiplyAccumulate == t->MultiplyAccumulate && c.AddScaled == t->AddScaled &&
           c.DivideScalar == t->DivideScalar && c.Correlate == t->Correlate;
  };
  for (int vector = 0; vector < 2; ++vector) {
    // The switch must stay in place across both the init call and the getter, since each makes its
    // own choice between plain and vector. The 16-bit type maps to the signed table.
    VectorSwitch s(vector ? kVectorAlways : kVectorNever);
    CommonRowKernelTable c{};
    InitRowKernelTable(kKernelInt16, &c);
    EXPECT_TRUE(same(c, GetSignedShortRowKernels())) << vector;
  }
  CommonRowKernelTable c{};
  InitRowKernelTable(kKernelInt32, &c);
  EXPECT_TRUE(same(c, GetIntRowKernels()));
  InitRowKernelTable(kKernelFloat, &c);
  EXPECT_TRUE(same(c, GetFloatRowKernels()));
  InitRowKernelTable(kKernelDouble, &c);
  EXPECT_TRUE(same(c, GetDoubleRowKernels()));
  // At this point c holds the double table. Comparing the whole struct catches a change to any
  // entry, including a partial fill.
  const CommonRowKernelTable before = c;
  InitRowKernelTable(9, &c);  // unknown type: untouched
  EXPECT_TRUE(std::memcmp(&before, &c, sizeof c) == 0);
}

}  // namespace
