#include "clock.h"

#if defined(_WIN32)
#include <windows.h>

#include "utils/error.h"
#else
#include <chrono>
#include <ctime>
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
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc{};
  gmtime_r(&now, &utc);
  fields = {utc.tm_sec, utc.tm_min, utc.tm_hour, utc.tm_mon + 1, utc.tm_year + 1900, utc.tm_mday};
  unixSeconds = static_cast<std::int64_t>(now);
  return true;
}

#endif

}  // namespace Engine
