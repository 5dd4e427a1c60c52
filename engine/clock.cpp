#include "engine/clock.h"

#if defined(_WIN32)
#include <windows.h>

#include "utils/error.h"
#else
#include <chrono>
#endif

namespace Engine {

#if defined(_WIN32)

bool ReadUtcClock(UtcTime& fields, std::int64_t& unixSeconds) {
  SYSTEMTIME now;
  GetSystemTime(&now);
  fields = {now.wSecond, now.wMinute, now.wHour, now.wMonth, now.wYear, now.wDay};

  FILETIME fileTime;
  if (!SystemTimeToFileTime(&now, &fileTime)) {
    // Built for its trace in the debugger output; never thrown into the host.
    Utils::CUtilsError error(Utils::HResultFromLastError());
    return false;
  }
  const std::uint64_t ticks =
      (std::uint64_t{fileTime.dwHighDateTime} << 32) | std::uint64_t{fileTime.dwLowDateTime};
  constexpr std::int64_t kSecondsFrom1601To1970 = 11644473600;
  unixSeconds = static_cast<std::int64_t>(ticks / 10000000) - kSecondsFrom1601To1970;
  return true;
}

#else

bool ReadUtcClock(UtcTime& fields, std::int64_t& unixSeconds) {
  using namespace std::chrono;
  const std::int64_t now = duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
  // The calendar date of the day, by arithmetic alone: the C library's gmtime may read the
  // time-zone settings (and allocate) on its first use.
  std::int64_t days = now / 86400;
  std::int64_t secondOfDay = now % 86400;
  if (secondOfDay < 0) {
    secondOfDay += 86400;
    days -= 1;
  }
  // Days since 1970-01-01 to year, month and day (proleptic Gregorian calendar), counted in eras
  // of 400 years from 0000-03-01.
  const std::int64_t shifted = days + 719468;
  const std::int64_t era = (shifted >= 0 ? shifted : shifted - 146096) / 146097;
  const std::int64_t dayOfEra = shifted - era * 146097;
  const std::int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
  const int day = static_cast<int>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
  const int month = static_cast<int>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
  const int year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));

  fields = {static_cast<int>(secondOfDay % 60),
            static_cast<int>(secondOfDay / 60 % 60),
            static_cast<int>(secondOfDay / 3600),
            month,
            year,
            day};
  unixSeconds = now;
  return true;
}

#endif

}  // namespace Engine
