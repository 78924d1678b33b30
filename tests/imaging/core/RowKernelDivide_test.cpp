// The vector division of the signed 16-bit table against the plain one, over every
// 16-bit value and divisors of both signs, small and large, that are not powers of two.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "imaging/core/LibraryTables.h"
#include "imaging/core/RowKernels.h"
#include "tests/support/vector_switch.h"

namespace {

using gk::test::VectorSwitch;

const RowKernelTable* SignedShorts(int mode) {
  VectorSwitch s(mode);
  return GetSignedShortRowKernels();
}

TEST(SignedShortDivide, VectorQuotientsEqualPlainOnesForEveryValue) {
  std::vector<int16_t> all;
  for (int v = -32768; v <= 32767; ++v) all.push_back(static_cast<int16_t>(v));
  all.push_back(5);  // a tail shorter than a vector
  const RowKernelTable* plain = SignedShorts(kVectorNever);
  const RowKernelTable* vector = SignedShorts(kVectorAlways);
  for (double divisor : {3.0, 6.0, 7.0, -3.0, -1.0, 255.0, 1000.0, 32767.0, -32767.0, -32768.0, 65542.0}) {
    std::vector<int16_t> p = all;
    std::vector<int16_t> v = all;
    plain->DivideScalar(p.data(), divisor, static_cast<int>(p.size()));
    vector->DivideScalar(v.data(), divisor, static_cast<int>(v.size()));
    ASSERT_EQ(v, p) << "divisor " << divisor;
  }
}

}  // namespace
