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
// Dates may also be written 2023-01-02, times with seconds, and date and time may share the first
// field ("2023.01.02 00:00", as the replay writes times). Blank lines, lines starting with '#' and
// a header line at the top are skipped; a header that names its columns (`Date,Time,Open,...`,
// `<DATE>,<TIME>,<OPEN>,<HIGH>,<LOW>,<CLOSE>,<TICKVOL>,<VOL>,<SPREAD>`, `"Date","Time",...`)
// places the fields by name, the tick volume preferred as the volume; a header separated by tabs
// (and none of its names by commas) makes a file of tab-separated rows. Fields may be quoted; in a
// quoted number a comma is the decimal mark ("1,12973"). A UTF-16 file with its byte-order mark is
// read as well (see LineReader), and so is the terminal's own history file (.hst, versions 400
// and 401). Throws InputError naming `source`, the line and the column for a malformed row
// (naming the form it was read as, with a hint for tabs and semicolons), a date before 1970 or
// after 2038 (with a hint for years of fewer than four digits), a bar whose prices do not fit its
// range, a history out of order, and a file without bars.
std::vector<RateInfo> ReadHistory(std::istream& in, const std::string& source);

// ReadHistory of a file's bytes.
std::vector<RateInfo> ReadHistoryBytes(const std::string& bytes, const std::string& source);

// "2023.01.02 00:00" for Unix seconds ("2023.01.02 00:00:30" when the seconds are not 0).
std::string FormatTime(std::int64_t unixSeconds);

// Unix seconds of a UTC date and time; false for a date or time that does not exist.
bool ToUnixTime(int year, int month, int day, int hour, int minute, int second,
                std::int64_t& unixSeconds);

}  // namespace Replay
