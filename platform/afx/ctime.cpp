#include "platform/afx/ctime.h"

#include <cstdint>
#include <string>

namespace {

// strftime gives 0 both for an empty result and for a buffer too small, so the buffer
// grows until the text fits or the limit is reached (an endless format is cut off).
CString FormatTm(const struct tm& t, LPCTSTR format) {
  if (format == nullptr || *format == '\0') return CString();
  constexpr size_t kLimit = 64 * 1024;
  for (size_t size = 256; size <= kLimit; size *= 4) {
    std::string buffer(size, '\0');
    const size_t n = std::strftime(buffer.data(), buffer.size(), format, &t);
    if (n > 0) return CString(buffer.data(), static_cast<int>(n));
  }
  return CString();
}

}  // namespace

CTime::CTime(int year, int month, int day, int hour, int minute, int second, int dst) {
  struct tm t = {};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  t.tm_isdst = dst < 0 ? -1 : (dst > 0 ? 1 : 0);
  time_ = std::mktime(&t);
}

CTime::CTime(const FILETIME& fileTime, int) {
  // 100-nanosecond steps since 1601; whole seconds since 1970, rounded down.
  constexpr int64_t kTicksPerSecond = 10000000;
  constexpr int64_t kSecondsFrom1601To1970 = 11644473600;
  const uint64_t ticks = (uint64_t{fileTime.dwHighDateTime} << 32) | fileTime.dwLowDateTime;
  time_ = static_cast<time_t>(static_cast<int64_t>(ticks / kTicksPerSecond) - kSecondsFrom1601To1970);
}

CTime CTime::GetCurrentTime() { return CTime(std::time(nullptr)); }

struct tm CTime::Local() const {
  struct tm t = {};
  localtime_r(&time_, &t);
  return t;
}

CString CTime::Format(LPCTSTR format) const { return FormatTm(Local(), format); }

CString CTime::FormatGmt(LPCTSTR format) const {
  struct tm t = {};
  gmtime_r(&time_, &t);
  return FormatTm(t, format);
}
