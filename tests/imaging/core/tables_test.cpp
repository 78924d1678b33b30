// The library's start-up tables, their life cycle and the vector switch.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "imaging/core/LibraryTables.h"
#include "imaging/core/UnpremultiplyTable.h"
#include "platform/kernel/cpu.h"
#include "platform/kernel/crand.h"

namespace {

// Every test starts from a freshly built library and leaves the defaults behind.
class LibraryTablesTest : public ::testing::Test {
 protected:
  // Exits first, because a test that ran before may have left the library running with tables of
  // its own. The assertion on the start-up code keeps a test body from running over tables that
  // were not built.
  void SetUp() override {
    ExitImageLibrary();
    ASSERT_EQ(InitImageLibrary(), 0);
  }
  void TearDown() override {
    // The shutdown steps are cleared before the exit, so that recording functions installed by a
    // test do not run here and are not left installed for the next test.
    SetLibraryShutdownSteps(nullptr, nullptr);
    ExitImageLibrary();
  }
};

TEST_F(LibraryTablesTest, DivideTableRoundsEveryProductOfTwoBytes) {
  const BYTE* d = GetDivideBy255Table();
  ASSERT_NE(d, nullptr);
  for (int p = 0; p < kDivideBy255TableSize; ++p) {
    // The divisor is 255 and the bias 128, so the step up comes at 127: (126 + 128) / 255 is 0.996
    // and gives 0, while (127 + 128) / 255 is exactly 1.
    ASSERT_EQ(d[p], static_cast<int>(std::floor((p + 128) / 255.0))) << "p=" << p;
  }
  EXPECT_EQ(d[0], 0);
  EXPECT_EQ(d[126], 0);
  EXPECT_EQ(d[127], 1);
  EXPECT_EQ(d[255 * 255], 255);
  // a * b / 255 never strays more than half a step from the exact quotient.
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      // The bound is a little over one half because the bias is 128 / 255 = 0.50196. The product 1
      // * 127 reaches it: the table says 1 where the exact quotient is 0.49804.
      ASSERT_LE(std::fabs(d[a * b] - a * b / 255.0), 0.502) << a << "*" << b;
    }
  }
}

TEST_F(LibraryTablesTest, ReciprocalTableIsRoundedSixteenSixteen) {
  const int32_t* r = GetReciprocalTable();
  ASSERT_NE(r, nullptr);
  // Rows are numerators and columns are denominators. Swapping them would read 3 / 1 where 1 / 3
  // is meant.
  auto at = [r](int n, int d) { return r[n * kReciprocalTableSide + d]; };
  for (int n = 0; n < 256; ++n) {
    // Division by zero has a defined entry of 0, so a lookup with a zero denominator needs no test
    // of its own.
    ASSERT_EQ(at(n, 0), 0);
    for (int d = 1; d < 256; ++d) {
      const double exact = n * 65536.0 / d;
      ASSERT_LE(std::fabs(at(n, d) - exact), 0.5) << n << "/" << d;
    }
  }
  EXPECT_EQ(at(1, 1), 65536);
  EXPECT_EQ(at(255, 255), 65536);
  // 65536 / 3 is 21845.33, which rounds down to 21845.
  EXPECT_EQ(at(1, 3), 21845);
}

TEST_F(LibraryTablesTest, SquareRootCurve) {
  const BYTE* s = GetSquareRootCurve();
  ASSERT_NE(s, nullptr);
  // The curve is sqrt(i / 255) * 255 cut down, not rounded: i = 1 gives 15.97 and is stored as 15,
  // i = 64 gives 127.75 and is stored as 127. Hence the tolerance of a whole step in the loop
  // below.
  const struct { int i, value; } cases[] = {{0, 0}, {1, 15}, {64, 127}, {128, 180}, {255, 255}};
  for (const auto& c : cases) EXPECT_EQ(s[c.i], c.value) << "S[" << c.i << "]";
  for (int i = 1; i < kSquareRootCurveSize; ++i) {
    ASSERT_GE(s[i], s[i - 1]);
    ASSERT_LE(std::fabs(s[i] - std::sqrt(i / 255.0) * 255.0), 1.0) << i;
  }
}

TEST_F(LibraryTablesTest, NoiseGridComesFromSeedOneAndAdvancesTheSequence) {
  const BYTE* noise = GetNoiseTable();
  ASSERT_NE(noise, nullptr);
  // The classic 15-bit generator from seed 1 begins 41, 18467, 6334, 26500, 19169.
  const int first[] = {41, 18467, 6334, 26500, 19169};
  // Taking the remainder by 254 keeps each byte in 0 to 253. The second draw, 18467, is 72 * 254 +
  // 179 and so is stored as 179.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(noise[i], first[i] % 254) << i;
  for (int i = 0; i < kNoiseTableSide * kNoiseTableSide; ++i) ASSERT_LT(noise[i], 254);

  // The generator is left 16,384 draws past seed 1.
  uint32_t x = 1;
  std::vector<int> expected;
  // One draw more than the grid holds: the extra value is what the generator must return next, and
  // the others are compared with the grid.
  for (int i = 0; i < kNoiseTableSide * kNoiseTableSide + 1; ++i) {
    x = x * 214013u + 2531011u;
    expected.push_back(static_cast<int>((x >> 16) & 0x7FFF));
  }
  // This has to be the first draw after start-up, since any earlier call would move the sequence
  // past the expected value.
  EXPECT_EQ(gk_rand(), expected.back());
  for (int i = 0; i < kNoiseTableSide * kNoiseTableSide; ++i) ASSERT_EQ(noise[i], expected[i] % 254);

  // Rebuilding gives the same grid whatever the generator did in between.
  const std::vector<BYTE> before(noise, noise + kNoiseTableSide * kNoiseTableSide);
  gk_srand(12345);
  ExitImageLibrary();
  ASSERT_EQ(InitImageLibrary(), 0);
  // The comparison uses the copied bytes, because the pointer taken before the exit must not be
  // read after it.
  EXPECT_EQ(std::vector<BYTE>(GetNoiseTable(), GetNoiseTable() + before.size()), before);
}

TEST(UnpremultiplyTableTest, RowsFollowTheirFormula) {
  const BYTE* u = GetUnpremultiplyTable();
  ASSERT_EQ(u, GetUnpremultiplyTable());
  // The two end rows are special. Alpha 0 gives 0 for every value instead of a division by zero,
  // and alpha 255 leaves the value as it is.
  for (int v = 0; v < 256; ++v) {
    ASSERT_EQ(u[v], 0);
    ASSERT_EQ(u[255 * 256 + v], v);
  }
  for (int a = 1; a < 255; ++a) {
    for (int v = 0; v < 256; ++v) {
      // A value above its alpha would pass 255 and is held there: v = 2 with a = 1 gives 510,
      // stored as 255. Below that the quotient is cut down, so 64 * 255 / 128 = 127.5 becomes 127.
      ASSERT_EQ(u[a * 256 + v], std::min(255, static_cast<int>(std::floor(v * 255.0 / a)))) << a << "," << v;
    }
  }
  EXPECT_EQ(u[128 * 256 + 64], 127);
}

TEST_F(LibraryTablesTest, LifeCycle) {
  EXPECT_TRUE(IsImageLibraryInitialised());
  const BYTE* d = GetDivideBy255Table();
  ASSERT_EQ(d, ProvideLibraryTable(kDivideBy255TableId));
  // The table ids run from 0 to 3, so 4 and -1 are the nearest values outside on either side.
  EXPECT_EQ(ProvideLibraryTable(4), nullptr);
  EXPECT_EQ(ProvideLibraryTable(-1), nullptr);

  // Starting again while running keeps the registered table valid.
  EXPECT_EQ(InitImageLibrary(), 0);
  EXPECT_EQ(GetDivideBy255Table(), d);
  EXPECT_EQ(GetDivideBy255Table()[255 * 255], 255);
  EXPECT_TRUE(BuildLibraryTables() == 0);
  EXPECT_EQ(ProvideLibraryTable(kDivideBy255TableId), d);
  EXPECT_EQ(d[127], 1);

  ExitImageLibrary();
  EXPECT_FALSE(IsImageLibraryInitialised());
  EXPECT_EQ(GetDivideBy255Table(), nullptr);  // no pointer into the freed block
  EXPECT_EQ(ProvideLibraryTable(kDivideBy255TableId), nullptr);
  ExitImageLibrary();  // a second exit is harmless
  EXPECT_EQ(ExitLibraryTables(), 0);

  ASSERT_EQ(InitImageLibrary(), 0);
  ASSERT_NE(GetDivideBy255Table(), nullptr);
  EXPECT_EQ(GetDivideBy255Table()[65025], 255);
}

std::vector<int> g_askedIds;
int g_nullId = -1;
// The provider is passed as a plain function and carries no state, so the ids it saw and the id it
// refuses live in globals. With -1 no table is refused.
const void* RecordingProvider(int id) {
  g_askedIds.push_back(id);
  return id == g_nullId ? nullptr : ProvideLibraryTable(id);
}

TEST_F(LibraryTablesTest, RegistrationAsksInOrderAndFailsOnANullTable) {
  // Ends the registration but leaves the tables built, which is why the addresses read next can be
  // expected again after a new registration.
  ExitLibraryTables();
  const BYTE* noise = GetNoiseTable();
  const BYTE* curve = GetSquareRootCurve();

  g_askedIds.clear();
  g_nullId = kSquareRootCurveId;
  EXPECT_EQ(InitLibraryTables(RecordingProvider), 101);
  // All four tables are asked for although one of them comes back null, so a failure does not cut
  // the registration short.
  EXPECT_EQ(g_askedIds, (std::vector<int>{3, 1, 2, 0}));
  EXPECT_FALSE(IsImageLibraryInitialised());
  EXPECT_EQ(GetNoiseTable(), noise);  // what was handed out stays stored
  EXPECT_EQ(GetSquareRootCurve(), nullptr);

  g_nullId = -1;
  EXPECT_EQ(InitLibraryTables(RecordingProvider), 0);
  EXPECT_TRUE(IsImageLibraryInitialised());
  EXPECT_EQ(GetSquareRootCurve(), curve);
  g_askedIds.clear();
  EXPECT_EQ(InitLibraryTables(RecordingProvider), 0);  // already initialised: nothing asked
  EXPECT_TRUE(g_askedIds.empty());

  EXPECT_TRUE(RegisterLibraryTables(nullptr));  // registers nothing
  EXPECT_EQ(GetSquareRootCurve(), curve);
}

int g_edgeResult = 0;
bool g_statesResult = true;
int g_stepCalls = 0;
int RecordingEdgeStep() { ++g_stepCalls; return g_edgeResult; }
bool RecordingStatesStep() { ++g_stepCalls; return g_statesResult; }

TEST_F(LibraryTablesTest, ShutdownRunsTheDrawingLayerSteps) {
  SetLibraryShutdownSteps(RecordingEdgeStep, RecordingStatesStep);
  // A failing states step gives 101 whatever the edge step returned. Otherwise the edge step's own
  // code is passed on, as 7 is in the second case.
  const struct { int edge; bool states; int expected; } cases[] = {
      {0, true, 0}, {7, true, 7}, {0, false, 101}, {7, false, 101}};
  for (const auto& c : cases) {
    // Each exit ends the registration, so every case has to register again or its steps would not
    // run.
    ASSERT_EQ(InitLibraryTables(ProvideLibraryTable), 0);
    g_edgeResult = c.edge;
    g_statesResult = c.states;
    g_stepCalls = 0;
    EXPECT_EQ(ExitLibraryTables(), c.expected) << c.edge << " " << c.states;
    EXPECT_EQ(g_stepCalls, 2);
    EXPECT_FALSE(IsImageLibraryInitialised());
  }
  g_stepCalls = 0;
  EXPECT_EQ(ExitLibraryTables(), 0);  // not initialised: the steps do not run
  EXPECT_EQ(g_stepCalls, 0);
}

TEST(VectorSwitchTest, Values) {
  // The setter returns the previous value. The switch is shared by the whole process, so the last
  // line puts the saved value back.
  const int saved = SetMmxSwitch(kVectorNever);
  EXPECT_EQ(saved, kVectorProbe);  // nothing in the program changes it
  EXPECT_FALSE(IsMmxAvailable());
#if defined(__SSE2__)
  SetMmxSwitch(kVectorAlways);
  EXPECT_TRUE(IsMmxAvailable());
  SetMmxSwitch(kVectorProbe);
  EXPECT_EQ(IsMmxAvailable(), IsProcessorFeaturePresent(PF_XMMI64_INSTRUCTIONS_AVAILABLE) != FALSE);
#endif
  // A value that is none of the named settings counts as unavailable.
  SetMmxSwitch(7);
  EXPECT_FALSE(IsMmxAvailable());
  EXPECT_EQ(SetMmxSwitch(saved), 7);
}

TEST(VectorLayerConstantsTest, Values) {
  EXPECT_EQ(GetMinimumShapeExtent(), 0.05);
  EXPECT_EQ(GetShapeSimplifyExtent(), 0.0);
}

}  // namespace
