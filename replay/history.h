// Bar histories in the terminal's export formats.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "engine/rate_info.h"
#include "replay_error.h"

namespace Replay {

// Reads a history, oldest bar first, one bar per line, in either form:
//   2023.01.02,00:00,1.07000,1.07100,1.06900,1.07050,1234   (History Center export: date, time,
//                                                             open, high, low, close, volume)
//   1672617600,1.07000,1.07100,1.06900,1.07050,1234         (Unix seconds instead of date and time)
// Dates may also be written 2023-01-02, times with seconds. Blank lines, lines starting with '#'
// and a header line at the top are skipped; a UTF-16 file with its byte-order mark is read as well
// (see LineReader). Throws InputError naming `source`, the line and the column for a malformed row
// (naming the form it was read as, with a hint for tabs and semicolons), a bar whose prices do not
// fit its range, and a history out of order.
std::vector<RateInfo> ReadHistory(std::istream& in, const std::string& source);

// "2023.01.02 00:00" for Unix seconds ("2023.01.02 00:00:30" when the seconds are not 0).
std::string FormatTime(std::int64_t unixSeconds);

// Unix seconds of a UTC date and time; false for a date or time that does not exist.
bool ToUnixTime(int year, int month, int day, int hour, int minute, int second,
                std::int64_t& unixSeconds);

}  // namespace Replay
