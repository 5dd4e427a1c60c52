#include "engine/clock.h"

#if defined(_WIN32)
#include <windows.h>

// The engine's one use of the support library: the error object of a failed conversion.
#include "utils/error.h"
#else
#include <chrono>

#include "engine/calendar.h"
#endif

namespace Engine {

#if defined(_WIN32)

namespace {

// Builds the error object of a failed system call from GetLastError: its construction writes the
// description to the debugger output. It is never thrown: no exception may reach the host.
void TraceLastError() { const Utils::CUtilsError error(Utils::HResultFromLastError()); }

}  // namespace

bool ReadUtcClock(UtcTime& fields, std::int64_t& unixSeconds) {
  SYSTEMTIME now;
  GetSystemTime(&now);
  fields = {now.wSecond, now.wMinute, now.wHour, now.wMonth, now.wYear, now.wDay};

  FILETIME fileTime;
  if (!SystemTimeToFileTime(&now, &fileTime)) {
    TraceLastError();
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
  // The calendar date by arithmetic alone: the C library's gmtime may read the time-zone
  // settings (and allocate) on its first use.
  const std::int64_t days = DayOfUnixTime(now);
  const std::int64_t secondOfDay = now - days * 86400;
  const CivilDate date = CivilFromDays(days);

  fields = {static_cast<int>(secondOfDay % 60),   static_cast<int>(secondOfDay / 60 % 60),
            static_cast<int>(secondOfDay / 3600), date.month,
            static_cast<int>(date.year),          date.day};
  unixSeconds = now;
  return true;
}

#endif

}  // namespace Engine
