// CTime: a moment in whole seconds since 1970 (UTC), read back in local time.
#pragma once

#include <ctime>

#include "platform/afx/cstring.h"
#include "platform/kernel/files.h"  // FILETIME

class CTime {
 public:
  CTime() = default;
  CTime(time_t t) : time_(t) {}
  // Local date and time; out-of-range fields carry over the way mktime does (month 0
  // is the December before, day 0 the last day of the month before). dst < 0 lets
  // the system decide whether summer time applies. A moment that cannot be
  // represented gives -1.
  CTime(int year, int month, int day, int hour, int minute, int second, int dst = -1);

  // A file time (UTC); the summer-time flag is accepted for the familiar signature
  // and not needed, since a file time names one moment.
  CTime(const FILETIME& fileTime, int dst = -1);

  static CTime GetCurrentTime();

  time_t GetTime() const { return time_; }
  int GetYear() const { return Local().tm_year + 1900; }
  int GetMonth() const { return Local().tm_mon + 1; }  // 1..12
  int GetDay() const { return Local().tm_mday; }
  int GetHour() const { return Local().tm_hour; }
  int GetMinute() const { return Local().tm_min; }
  int GetSecond() const { return Local().tm_sec; }
  int GetDayOfWeek() const { return Local().tm_wday + 1; }  // 1 = Sunday .. 7 = Saturday

  // strftime codes, in local time / in UTC.
  CString Format(LPCTSTR format) const;
  CString FormatGmt(LPCTSTR format) const;

  bool operator==(CTime o) const { return time_ == o.time_; }
  bool operator!=(CTime o) const { return time_ != o.time_; }
  bool operator<(CTime o) const { return time_ < o.time_; }
  bool operator>(CTime o) const { return time_ > o.time_; }
  bool operator<=(CTime o) const { return time_ <= o.time_; }
  bool operator>=(CTime o) const { return time_ >= o.time_; }

 private:
  struct tm Local() const;
  time_t time_ = 0;
};
