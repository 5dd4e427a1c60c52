#include "history.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "engine/calendar.h"

namespace Replay {

namespace {

struct Field {
  std::string text;
  int column;  // 1-based number of the field in its line
};

std::vector<Field> SplitFields(const std::string& line) {
  std::vector<Field> fields;
  std::size_t start = 0;
  int column = 1;
  while (true) {
    const std::size_t comma = line.find(',', start);
    std::string text =
        line.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    const std::size_t first = text.find_first_not_of(" \t");
    const std::size_t last = text.find_last_not_of(" \t");
    text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    fields.push_back({text, column++});
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return fields;
}

class RowReader {
 public:
  RowReader(const std::string& source, int line) : source_(source), line_(line) {}

  [[noreturn]] void Fail(const Field& field, const std::string& what) const {
    Fail(field.column, what);
  }
  [[noreturn]] void Fail(int column, const std::string& what) const {
    throw InputError(source_ + ":" + std::to_string(line_) + ": column " + std::to_string(column) +
                     ": " + what);
  }
  [[noreturn]] void FailLine(const std::string& what) const {
    throw InputError(source_ + ":" + std::to_string(line_) + ": " + what);
  }

  double Number(const Field& field, const char* name) const {
    if (field.text.empty()) Fail(field, std::string("the ") + name + " is missing");
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(field.text.c_str(), &end);
    if (end != field.text.c_str() + field.text.size() || errno == ERANGE || !std::isfinite(value)) {
      Fail(field, std::string("the ") + name + " '" + field.text + "' is not a number");
    }
    return value;
  }

  // A number of one to four decimal digits, part of a date or time.
  int Digits(const Field& field, const std::string& text, const char* what) const {
    if (text.empty() || text.size() > 4 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
      Fail(field, std::string("'") + field.text + "' is not a " + what);
    }
    return std::atoi(text.c_str());
  }

 private:
  const std::string& source_;
  int line_;
};

std::vector<std::string> SplitOn(const std::string& text, const std::string& separators) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = text.find_first_of(separators, start);
    parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) break;
    start = at + 1;
  }
  return parts;
}

}  // namespace

bool ToUnixTime(int year, int month, int day, int hour, int minute, int second,
                std::int64_t& unixSeconds) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
      second < 0 || second > 59) {
    return false;
  }
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (day > kDays[month - 1] + (month == 2 && leap ? 1 : 0)) return false;
  unixSeconds =
      Engine::DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
  return true;
}

std::string FormatTime(std::int64_t t) {
  const std::int64_t days = Engine::DayOfUnixTime(t);
  const std::int64_t secs = t - days * 86400;
  const Engine::CivilDate date = Engine::CivilFromDays(days);
  char text[40];
  std::snprintf(text, sizeof text, "%04lld.%02d.%02d %02d:%02d", static_cast<long long>(date.year),
                date.month, date.day, static_cast<int>(secs / 3600),
                static_cast<int>(secs / 60 % 60));
  return text;
}

std::vector<RateInfo> ReadHistory(std::istream& in, const std::string& source) {
  std::vector<RateInfo> bars;
  std::string line;
  int lineNumber = 0;
  int previousLine = 0;
  bool seenContent = false;
  while (std::getline(in, line)) {
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (lineNumber == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    const bool header = !seenContent && std::isalpha(static_cast<unsigned char>(line[first]));
    seenContent = true;
    if (header) continue;

    const RowReader row(source, lineNumber);
    const std::vector<Field> f = SplitFields(line);
    std::int64_t time = 0;
    std::size_t next = 0;
    // A first column with a date separator starts the History Center form.
    const bool dated = f[0].text.find_first_of(".-") != std::string::npos;
    const std::string columns =
        "expected 7 columns (date, time, open, high, low, close, volume) or 6 (unix time, open, "
        "high, low, close, volume), found " +
        std::to_string(f.size());
    if (f.size() != (dated ? 7u : 6u) && (f.size() == 6 || f.size() == 7 || dated)) {
      row.FailLine(columns);
    }
    if (f.size() == 7) {
      const std::vector<std::string> date = SplitOn(f[0].text, ".-");
      if (date.size() != 3) row.Fail(f[0], "'" + f[0].text + "' is not a date (YYYY.MM.DD)");
      const std::vector<std::string> clock = SplitOn(f[1].text, ":");
      if (clock.size() != 2 && clock.size() != 3) {
        row.Fail(f[1], "'" + f[1].text + "' is not a time (HH:MM)");
      }
      const int year = row.Digits(f[0], date[0], "date (YYYY.MM.DD)");
      const int month = row.Digits(f[0], date[1], "date (YYYY.MM.DD)");
      const int day = row.Digits(f[0], date[2], "date (YYYY.MM.DD)");
      const int hour = row.Digits(f[1], clock[0], "time (HH:MM)");
      const int minute = row.Digits(f[1], clock[1], "time (HH:MM)");
      const int second = clock.size() == 3 ? row.Digits(f[1], clock[2], "time (HH:MM)") : 0;
      std::int64_t dayStart = 0;
      if (!ToUnixTime(year, month, day, 0, 0, 0, dayStart)) {
        row.Fail(f[0], "'" + f[0].text + "' is not a date that exists");
      }
      if (!ToUnixTime(year, month, day, hour, minute, second, time)) {
        row.Fail(f[1], "'" + f[1].text + "' is not a time of day");
      }
      next = 2;
    } else if (f.size() == 6) {
      const std::string& t = f[0].text;
      if (t.empty() || t.size() > 11 || t.find_first_not_of("0123456789") != std::string::npos) {
        row.Fail(f[0], "'" + t + "' is not a time in Unix seconds");
      }
      time = std::atoll(t.c_str());
      next = 1;
    } else {
      row.FailLine(
          "expected 7 columns (date, time, open, high, low, close, volume) or 6 (unix "
          "time, open, high, low, close, volume), found " +
          std::to_string(f.size()));
    }
    if (time > std::numeric_limits<std::int32_t>::max()) {
      row.Fail(f[0], "the bar time is after 2038-01-19, beyond the terminal's 32-bit times");
    }

    RateInfo bar{};
    bar.time = static_cast<std::int32_t>(time);
    bar.open = row.Number(f[next], "open");
    bar.high = row.Number(f[next + 1], "high");
    bar.low = row.Number(f[next + 2], "low");
    bar.close = row.Number(f[next + 3], "close");
    bar.volume = row.Number(f[next + 4], "volume");
    const char* const names[] = {"open", "high", "low", "close"};
    const double prices[] = {bar.open, bar.high, bar.low, bar.close};
    for (int i = 0; i < 4; ++i) {
      if (prices[i] <= 0.0) {
        row.Fail(f[next + i], std::string("the ") + names[i] + " must be above 0");
      }
    }
    if (bar.high < bar.low) row.Fail(f[next + 1], "the high is below the low");
    if (bar.open > bar.high || bar.open < bar.low) {
      row.Fail(f[next], "the open is outside the bar's range (low to high)");
    }
    if (bar.close > bar.high || bar.close < bar.low) {
      row.Fail(f[next + 3], "the close is outside the bar's range (low to high)");
    }
    if (bar.volume < 0.0) row.Fail(f[next + 4], "the volume is negative");
    if (!bars.empty() && bar.time <= bars.back().time) {
      row.Fail(f[0], "the history is out of order: " + FormatTime(bar.time) + " is not after " +
                         FormatTime(bars.back().time) + " (line " + std::to_string(previousLine) +
                         "); bars must be oldest first");
    }
    previousLine = lineNumber;
    bars.push_back(bar);
  }
  if (bars.empty()) throw InputError(source + ": no bars");
  return bars;
}

}  // namespace Replay
