/*
 * Checks CTime against times worked out beforehand: local fields to UTC seconds and back, FILETIME
 * conversion, carrying of out-of-range fields, and formatting. The fixture sets the process's TZ
 * variable around its tests, so the expected values hold on a machine in another zone. The last
 * test does without the fixture, as seconds since 1970 do not depend on the zone.
 */
#include "platform/afx/ctime.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// Runs the tests in a fixed zone with summer time, restoring the caller's afterwards.
class CTimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    // An unset TZ and an empty one differ, so the flag is kept apart from the text. The text is
    // copied because setenv may invalidate the pointer getenv gave.
    hadTz_ = tz != nullptr;
    if (hadTz_) oldTz_ = tz;
    // POSIX counts offsets west of Greenwich, so CET-1 is UTC+1. Summer time runs from the last
    // Sunday of March to the last Sunday of October.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
  }
  void TearDown() override {
    if (hadTz_) setenv("TZ", oldTz_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  bool hadTz_ = false;
  std::string oldTz_;
};

TEST_F(CTimeTest, FieldsRoundTrip) {
  // wday counts from Sunday = 1 to Saturday = 7.
  struct Case { int y, mo, d, h, mi, s; int wday; time_t utc; };
  const Case cases[] = {
      {2004, 2, 29, 13, 45, 7, 1, 1078058707},   // winter (UTC+1), a Sunday
      {2006, 7, 15, 0, 0, 59, 7, 1152914459},    // summer (UTC+2), a Saturday
      {1970, 1, 1, 1, 0, 0, 5, 0},
  };
  for (const Case& c : cases) {
    CTime t(c.y, c.mo, c.d, c.h, c.mi, c.s);
    EXPECT_EQ(t.GetTime(), c.utc);
    EXPECT_EQ(t.GetYear(), c.y);
    EXPECT_EQ(t.GetMonth(), c.mo);
    EXPECT_EQ(t.GetDay(), c.d);
    EXPECT_EQ(t.GetHour(), c.h);
    EXPECT_EQ(t.GetMinute(), c.mi);
    EXPECT_EQ(t.GetSecond(), c.s);
    EXPECT_EQ(t.GetDayOfWeek(), c.wday);
    EXPECT_EQ(CTime(c.utc), t);
  }
}

TEST_F(CTimeTest, FromFileTime) {
  struct Case { uint64_t ticks; time_t t; };
  const Case cases[] = {
      {116444736000000000ull, 0},
      {116444736000000000ull + 9999999, 0},            // parts of a second drop
      {116444736000000000ull + 1078058707ull * 10000000, 1078058707},
      {0, -11644473600},                               // 1601
  };
  for (const Case& c : cases) {
    // The narrowing cast keeps the low 32 bits; the shift supplies the high half.
    const FILETIME ft{static_cast<DWORD>(c.ticks), static_cast<DWORD>(c.ticks >> 32)};
    EXPECT_EQ(CTime(ft).GetTime(), c.t);
  }
  const FILETIME ft{static_cast<DWORD>(116444736000000000ull), static_cast<DWORD>(116444736000000000ull >> 32)};
  EXPECT_EQ(CTime(ft).GetHour(), 1);  // read back in local time (UTC+1)
}

TEST_F(CTimeTest, OutOfRangeFieldsCarryOver) {
  // Exif dates with missing parts give zeros.
  EXPECT_EQ(CTime(2005, 0, 10, 0, 0, 0), CTime(2004, 12, 10, 0, 0, 0));
  EXPECT_EQ(CTime(2005, 3, 0, 0, 0, 0), CTime(2005, 2, 28, 0, 0, 0));
  EXPECT_EQ(CTime(2005, 1, 1, 24, 0, 60), CTime(2005, 1, 2, 0, 1, 0));
  EXPECT_LT(CTime(2005, 1, 1, 0, 0, 0), CTime(2005, 1, 1, 0, 0, 1));
}

TEST_F(CTimeTest, Format) {
  CTime t(2006, 7, 5, 9, 3, 1);
  EXPECT_STREQ(t.Format("%Y-%m-%d %H:%M:%S"), "2006-07-05 09:03:01");
  // %w counts from Sunday = 0, so Wednesday is 3 here, where GetDayOfWeek would give 4.
  EXPECT_STREQ(t.Format("%w-%m-%d-%Y-%a-%b"), "3-07-05-2006-Wed-Jul");
  EXPECT_STREQ(t.FormatGmt("%H:%M"), "07:03");
  EXPECT_STREQ(t.Format("%%"), "%");
  EXPECT_STREQ(t.Format(""), "");
  EXPECT_STREQ(t.Format(nullptr), "");
  const std::string many(600, 'x');
  // 600 letters and a four-digit year: long results must not be cut.
  EXPECT_EQ(t.Format((many + "%Y").c_str()).GetLength(), 604);
}

TEST(CTime, CurrentTimeIsNow) {
  const time_t before = std::time(nullptr);
  const time_t now = CTime::GetCurrentTime().GetTime();
  EXPECT_GE(now, before);
  EXPECT_LE(now, std::time(nullptr));
}

}  // namespace
