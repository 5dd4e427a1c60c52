// The machine's current UTC time, as dllMF stamps it into the caller's blocks.
#pragma once

#include <cstdint>

namespace Engine {

struct UtcTime {
  int second;
  int minute;
  int hour;
  int month;  // 1 to 12
  int year;
  int day;  // day of the month
};

// Reads the current UTC time into `fields`. Returns false when the conversion to Unix seconds
// failed (the fields are still valid); otherwise `unixSeconds` holds the Unix time.
bool ReadUtcClock(UtcTime& fields, std::int64_t& unixSeconds);

}  // namespace Engine
