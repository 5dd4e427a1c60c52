// The machine's current UTC time for the clock stamp of every dllMF call.

#include "engine/clock.h"

#if defined(_WIN32)
#include <windows.h>

// The engine's one use of the support library: the error object of a failed conversion.
#include "utils/error.h"
#else
#include <time.h>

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
  // The whole seconds of the coarse real-time clock (the time of the kernel's last tick, a few
  // milliseconds at most behind the precise clock and as fine as the system time Windows gives).
  // On Linux, time() gives exactly those seconds, from the vDSO where it has time(): about 1.5 ns
  // against 4 ns for clock_gettime(CLOCK_REALTIME_COARSE) here.
  const std::int64_t seconds = time(nullptr);
  unixSeconds = seconds;
  // The calendar date by arithmetic alone (the C library's gmtime may read the time-zone settings
  // and allocate on its first use): 32-bit from 1970 to 2106, the 64-bit reference otherwise.
  if (seconds >= 0 && seconds <= 0xFFFFFFFFll) {
    const std::uint32_t s = static_cast<std::uint32_t>(seconds);
    const std::uint32_t days = s / 86400;
    const std::uint32_t secondOfDay = s - days * 86400;
    const CivilDate32 date = CivilFromDays32(days);
    fields = {static_cast<int>(secondOfDay % 60),
              static_cast<int>(secondOfDay / 60 % 60),
              static_cast<int>(secondOfDay / 3600),
              date.month,
              date.year,
              date.day};
    return true;
  }
  const std::int64_t days = DayOfUnixTime(seconds);
  const std::int64_t secondOfDay = seconds - days * 86400;
  const CivilDate date = CivilFromDays(days);
  fields = {static_cast<int>(secondOfDay % 60),   static_cast<int>(secondOfDay / 60 % 60),
            static_cast<int>(secondOfDay / 3600), date.month,
            static_cast<int>(date.year),          date.day};
  return true;
}

#endif

}  // namespace Engine
