#include "history.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <optional>
#include <sstream>

#include "engine/calendar.h"
#include "line_reader.h"

namespace Replay {

namespace {

struct Field {
  std::string text;
  int column;           // 1-based number of the field in its line
  bool quoted = false;  // written in double quotes
};

std::string Trim(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return std::string();
  const std::size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// The fields of a line, separated by commas (or tabs). A field in double quotes may hold the
// separator.
std::vector<Field> SplitFields(const std::string& line, char separator) {
  std::vector<Field> fields;
  std::size_t start = 0;
  int column = 1;
  while (true) {
    const std::size_t first = line.find_first_not_of(" \t", start);
    std::size_t comma = 0;
    Field field{std::string(), column++};
    if (first != std::string::npos && line[first] == '"') {
      const std::size_t close = line.find('"', first + 1);
      field.text = Trim(line.substr(
          first + 1, close == std::string::npos ? std::string::npos : close - first - 1));
      field.quoted = true;
      comma = close == std::string::npos ? std::string::npos : line.find(separator, close);
    } else {
      comma = line.find(separator, start);
      field.text = Trim(line.substr(start, comma == std::string::npos ? comma : comma - start));
    }
    fields.push_back(field);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return fields;
}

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

// Where a row's fields are: positions from 0; -1 for a field the row does not have.
struct RowForm {
  std::string name;
  std::size_t columns;
  std::string layout;
  int date;   // the date, or the date and time in one field, or Unix seconds
  int clock;  // the time of day, when it has a field of its own
  int open, high, low, close;
  int volume;
};

const RowForm kDatedForm = {"a History Center row (a date in the first column)",
                            7,
                            "date, time, open, high, low, close, volume",
                            0,
                            1,
                            2,
                            3,
                            4,
                            5,
                            6};
const RowForm kDateTimeForm = {"a row with its date and time in the first column",
                               6,
                               "date and time, open, high, low, close, volume",
                               0,
                               -1,
                               1,
                               2,
                               3,
                               4,
                               5};
const RowForm kUnixForm = {"a Unix-time row (no date in the first column)",
                           6,
                           "unix time, open, high, low, close, volume",
                           0,
                           -1,
                           1,
                           2,
                           3,
                           4,
                           5};

bool HasDate(const std::string& text) { return text.find_first_of(".-") != std::string::npos; }

// The form of a row without a header that names its columns, told apart by the first column: a
// date has a '.' or '-' in it, and a time after it when a space follows.
const RowForm& FormOf(const std::vector<Field>& fields) {
  // A line separated by tabs or semicolons is one field: its form is that of its first part.
  if (!HasDate(fields[0].text.substr(0, fields[0].text.find_first_of(";\t")))) return kUnixForm;
  return fields[0].text.find(' ') != std::string::npos ? kDateTimeForm : kDatedForm;
}

// A header's column name as compared: lower case, without angle brackets, spaces and '_'.
std::string ColumnKey(const std::string& name) {
  std::string key;
  for (const char c : name) {
    if (c == '<' || c == '>' || c == ' ' || c == '_') continue;
    key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return key;
}

// The form a header names: `Date,Time,Open,...`, `<DATE>,<TIME>,<OPEN>,...,<TICKVOL>,<VOL>,
// <SPREAD>`, `"Date","Time",...`, `time,open,...`; columns it does not know are skipped. Empty
// when the header names no open, high, low and close, or no date or time.
std::optional<RowForm> HeaderForm(const std::vector<Field>& fields, int line) {
  int date = -1, clock = -1, stamp = -1, volume = -1, volumeRank = 0;
  int prices[4] = {-1, -1, -1, -1};
  const char* const priceNames[] = {"open", "high", "low", "close"};
  std::string layout;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const int at = static_cast<int>(i);
    const std::string key = ColumnKey(fields[i].text);
    layout += (i == 0 ? "" : ", ") + fields[i].text;
    if (key == "date" && date < 0) date = at;
    if (key == "time" && clock < 0) clock = at;
    if ((key == "datetime" || key == "timestamp") && stamp < 0) stamp = at;
    for (int p = 0; p < 4; ++p) {
      if (key == priceNames[p] && prices[p] < 0) prices[p] = at;
    }
    // The terminal's volume is its tick volume: preferred where a header names both.
    const int rank = key == "tickvol" || key == "tickvolume" ? 3
                     : key == "volume"                       ? 2
                     : key == "vol"                          ? 1
                                                             : 0;
    if (rank > volumeRank) {
      volume = at;
      volumeRank = rank;
    }
  }
  for (const int p : prices) {
    if (p < 0) return std::nullopt;
  }
  int first = date;
  if (first < 0) {
    first = stamp >= 0 ? stamp : clock;
    clock = -1;
  }
  if (first < 0) return std::nullopt;
  return RowForm{"a row of the header's columns (line " + std::to_string(line) + ")",
                 fields.size(),
                 layout,
                 first,
                 clock,
                 prices[0],
                 prices[1],
                 prices[2],
                 prices[3],
                 volume};
}

// What is wrong with a bar's prices and volume: the price it is about (0 open, 1 high, 2 low,
// 3 close, 4 volume) and what; `what` is null for a sound bar.
struct BarProblem {
  int price = 0;
  const char* what = nullptr;
};

BarProblem CheckBar(const RateInfo& bar) {
  const double prices[] = {bar.open, bar.high, bar.low, bar.close};
  const char* const aboveZero[] = {"the open must be above 0", "the high must be above 0",
                                   "the low must be above 0", "the close must be above 0"};
  for (int i = 0; i < 4; ++i) {
    if (!(prices[i] > 0.0)) return {i, aboveZero[i]};
  }
  if (bar.high < bar.low) return {1, "the high is below the low"};
  if (bar.open > bar.high || bar.open < bar.low) {
    return {0, "the open is outside the bar's range (low to high)"};
  }
  if (bar.close > bar.high || bar.close < bar.low) {
    return {3, "the close is outside the bar's range (low to high)"};
  }
  if (!(bar.volume >= 0.0)) return {4, "the volume is negative"};
  return {};
}

std::string OutOfOrder(std::int64_t time, std::int64_t previous) {
  return "the history is out of order: " + FormatTime(time) + " is not after " +
         FormatTime(previous);
}

constexpr std::int64_t kLatestTime = std::numeric_limits<std::int32_t>::max();
const char kAfter2038[] = "the bar time is after 2038-01-19, beyond the terminal's 32-bit times";

// One row of a history: its fields and the reader that names its place in messages.
class Row {
 public:
  Row(const LineReader& reader, const std::string& line, char separator)
      : m_reader(reader),
        m_line(line),
        m_separator(separator),
        m_fields(SplitFields(line, separator)) {}

  const std::vector<Field>& Fields() const { return m_fields; }
  const Field& operator[](std::size_t i) const { return m_fields[i]; }

  [[noreturn]] void Fail(const Field& field, const std::string& what) const {
    m_reader.Fail(static_cast<std::size_t>(field.column), what);
  }
  [[noreturn]] void FailLine(const std::string& what) const { m_reader.FailLine(what); }

  void CheckColumns(const RowForm& form) const {
    if (m_fields.size() == form.columns) return;
    FailLine("read as " + form.name + ": expected " + std::to_string(form.columns) + " columns (" +
             form.layout + "), found " + std::to_string(m_fields.size()) + Hint(m_line));
  }

  // A number; in double quotes, a comma between its digits is the decimal mark ("1,12973").
  double Number(const Field& field, const char* name) const {
    if (field.text.empty()) Fail(field, std::string("the ") + name + " is missing");
    std::string text = field.text;
    const std::size_t comma = text.find(',');
    if (field.quoted && comma != std::string::npos &&
        text.find_first_of(".,", comma + 1) == std::string::npos &&
        text.find('.') == std::string::npos) {
      text[comma] = '.';
    }
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || errno == ERANGE || !std::isfinite(value)) {
      Fail(field,
           std::string("the ") + name + " '" + field.text + "' is not a number" + Hint(field.text));
    }
    return value;
  }

  // A number of one to four decimal digits, part of a date or time.
  int Digits(const Field& field, const std::string& text, const char* what) const {
    if (text.empty() || text.size() > 4 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
      Fail(field, "'" + field.text + "' is not a " + what + Hint(field.text));
    }
    return std::atoi(text.c_str());
  }

  // The hint for a text that holds a separator other than the file's.
  std::string Hint(std::string text) const {
    if (m_separator != ',')
      text.erase(std::remove(text.begin(), text.end(), m_separator), text.end());
    return SeparatorHint(text);
  }

 private:
  const LineReader& m_reader;
  const std::string& m_line;
  char m_separator;
  std::vector<Field> m_fields;
};

// Unix seconds of a date ("2023.01.02", in `dateField`) and a time of day ("00:00" or "00:00:30",
// in `timeField`).
std::int64_t DatedTime(const Row& row, const Field& dateField, const std::string& dateText,
                       const Field& timeField, const std::string& timeText) {
  const char* const dateForm = "date (YYYY.MM.DD)";
  const char* const timeForm = "time (HH:MM)";
  const std::vector<std::string> date = SplitOn(dateText, ".-");
  if (date.size() != 3) row.Fail(dateField, "'" + dateField.text + "' is not a " + dateForm);
  if (date[0].size() < 4 && date[2].size() == 4) {
    row.Fail(dateField, "'" + dateField.text + "' is not a " + dateForm +
                            ": the year comes first, as in 2022.01.03");
  }
  if (date[0].size() < 4) {
    row.Fail(dateField, "'" + dateField.text + "' is not a " + dateForm +
                            ": the year has fewer than four digits; export the history with "
                            "four-digit years, as in 2022.01.03");
  }
  const std::vector<std::string> clock = SplitOn(timeText, ":");
  if (clock.size() != 2 && clock.size() != 3) {
    row.Fail(timeField, "'" + timeField.text + "' is not a " + timeForm);
  }
  const int year = row.Digits(dateField, date[0], dateForm);
  const int month = row.Digits(dateField, date[1], dateForm);
  const int day = row.Digits(dateField, date[2], dateForm);
  const int hour = row.Digits(timeField, clock[0], timeForm);
  const int minute = row.Digits(timeField, clock[1], timeForm);
  const int second = clock.size() == 3 ? row.Digits(timeField, clock[2], timeForm) : 0;
  std::int64_t time = 0;
  if (!ToUnixTime(year, month, day, 0, 0, 0, time)) {
    row.Fail(dateField, "'" + dateField.text + "' is not a date that exists");
  }
  if (!ToUnixTime(year, month, day, hour, minute, second, time)) {
    row.Fail(timeField, "'" + timeField.text + "' is not a time of day");
  }
  if (time < 0) {
    row.Fail(dateField,
             "'" + dateField.text + "' is before 1970.01.01, where the terminal's times begin");
  }
  return time;
}

std::int64_t UnixTime(const Row& row, const Field& field) {
  const std::string& t = field.text;
  if (t.empty() || t.size() > 11 || t.find_first_not_of("0123456789") != std::string::npos) {
    row.Fail(field, "'" + t + "' is not a time in Unix seconds" + row.Hint(t));
  }
  return std::atoll(t.c_str());
}

// The time of a row: a date and a time of day in two fields, a date with or without a time in
// one ("2023.01.02 00:00", as the replay writes times), or Unix seconds.
std::int64_t TimeOf(const Row& row, const RowForm& form) {
  const Field& first = row[static_cast<std::size_t>(form.date)];
  if (form.clock >= 0) {
    const Field& clock = row[static_cast<std::size_t>(form.clock)];
    return DatedTime(row, first, first.text, clock, clock.text);
  }
  if (!HasDate(first.text)) return UnixTime(row, first);
  const std::size_t space = first.text.find(' ');
  const std::string clock = space == std::string::npos ? "00:00" : Trim(first.text.substr(space));
  return DatedTime(row, first, first.text.substr(0, space), first, clock);
}

RateInfo ReadBar(const Row& row, const RowForm& form) {
  row.CheckColumns(form);
  const std::int64_t time = TimeOf(row, form);
  if (time > kLatestTime) row.Fail(row[static_cast<std::size_t>(form.date)], kAfter2038);
  const auto field = [&](int at) -> const Field& { return row[static_cast<std::size_t>(at)]; };
  RateInfo bar{};
  bar.time = static_cast<std::int32_t>(time);
  bar.open = row.Number(field(form.open), "open");
  bar.high = row.Number(field(form.high), "high");
  bar.low = row.Number(field(form.low), "low");
  bar.close = row.Number(field(form.close), "close");
  bar.volume = form.volume >= 0 ? row.Number(field(form.volume), "volume") : 0.0;
  const BarProblem problem = CheckBar(bar);
  if (problem.what != nullptr) {
    const int columns[] = {form.open, form.high, form.low, form.close, form.volume};
    row.Fail(field(columns[problem.price]), problem.what);
  }
  return bar;
}

enum class LineKind { kBlank, kHeader, kBar };

// Blank lines and comments take no part; nor does a line before the first bar whose first field
// starts with a letter (a header: `Date,...`, `<DATE>,...`, `"Date",...`).
LineKind KindOf(const std::string& line, bool seenContent) {
  const std::size_t first = line.find_first_not_of(" \t");
  if (first == std::string::npos || line[first] == '#') return LineKind::kBlank;
  const std::size_t letter = line.find_first_not_of("<\" \t", first);
  if (!seenContent && letter != std::string::npos &&
      std::isalpha(static_cast<unsigned char>(line[letter]))) {
    return LineKind::kHeader;
  }
  return LineKind::kBar;
}

// The terminal's own history files (.hst): a 148-byte header that starts with the format's
// version, then the bars back to back: 44-byte records (version 400, the engine's RateInfo) or
// 60-byte ones (version 401: time as 64 bits, open, high, low, close, tick volume, spread, real
// volume).
constexpr std::size_t kHstHeader = 148;

int HstVersion(const std::string& bytes) {
  if (bytes.size() < 4) return 0;
  std::int32_t version = 0;
  std::memcpy(&version, bytes.data(), 4);
  return version == 400 || version == 401 ? version : 0;
}

template <typename T>
T At(const std::string& bytes, std::size_t offset) {
  T value;
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

std::vector<RateInfo> ReadTerminalHistory(const std::string& bytes, int version,
                                          const std::string& source) {
  const std::string what =
      source + ": a terminal history file (.hst, version " + std::to_string(version) + ")";
  const std::size_t record = version == 400 ? 44 : 60;
  if (bytes.size() < kHstHeader || (bytes.size() - kHstHeader) % record != 0) {
    throw InputError(what + " that ends in the middle of " +
                     (bytes.size() < kHstHeader ? "its header" : "a bar") +
                     ": copy it again from the terminal's history folder, or export the history "
                     "as CSV from the History Center (F2)");
  }
  std::vector<RateInfo> bars;
  bars.reserve((bytes.size() - kHstHeader) / record);
  for (std::size_t at = kHstHeader; at < bytes.size(); at += record) {
    RateInfo bar{};
    std::int64_t time = 0;
    if (version == 400) {
      std::memcpy(&bar, bytes.data() + at, sizeof bar);
      time = bar.time;
    } else {
      time = At<std::int64_t>(bytes, at);
      bar.open = At<double>(bytes, at + 8);
      bar.high = At<double>(bytes, at + 16);
      bar.low = At<double>(bytes, at + 24);
      bar.close = At<double>(bytes, at + 32);
      bar.volume = static_cast<double>(At<std::int64_t>(bytes, at + 40));
    }
    const std::string barName = what + ": bar " + std::to_string(bars.size() + 1);
    if (time < 0) throw InputError(barName + ": the bar time is before 1970.01.01");
    if (time > kLatestTime) throw InputError(barName + ": " + kAfter2038);
    bar.time = static_cast<std::int32_t>(time);
    const std::string place = barName + " (" + FormatTime(bar.time) + "): ";
    const BarProblem problem = CheckBar(bar);
    if (problem.what != nullptr) throw InputError(place + problem.what);
    if (!bars.empty() && bar.time <= bars.back().time) {
      throw InputError(place + OutOfOrder(bar.time, bars.back().time));
    }
    bars.push_back(bar);
  }
  if (bars.empty()) throw InputError(what + " holds no bars");
  return bars;
}

std::vector<RateInfo> ReadText(std::istream& in, const std::string& source) {
  std::vector<RateInfo> bars;
  LineReader reader(in, source);
  int previousLine = 0;
  bool seenContent = false;
  std::optional<RowForm> header;
  char separator = ',';
  while (reader.Next()) {
    const LineKind kind = KindOf(reader.Text(), seenContent);
    if (kind == LineKind::kBlank) continue;
    seenContent = true;
    if (kind == LineKind::kHeader) {
      // A header separated by tabs, as the terminal's exports may be: so are the rows.
      const std::string& text = reader.Text();
      separator =
          text.find(',') == std::string::npos && text.find('\t') != std::string::npos ? '\t' : ',';
      header = HeaderForm(SplitFields(text, separator), reader.Number());
      if (!header) separator = ',';
      continue;
    }
    const Row row(reader, reader.Text(), separator);
    const RateInfo next = ReadBar(row, header ? *header : FormOf(row.Fields()));
    if (!bars.empty() && next.time <= bars.back().time) {
      row.Fail(row[header ? static_cast<std::size_t>(header->date) : 0],
               OutOfOrder(next.time, bars.back().time) + " (line " + std::to_string(previousLine) +
                   "); bars must be oldest first");
    }
    previousLine = reader.Number();
    bars.push_back(next);
  }
  if (bars.empty()) throw InputError(source + ": no bars");
  return bars;
}

}  // namespace

bool ToUnixTime(int year, int month, int day, int hour, int minute, int second,
                std::int64_t& unixSeconds) {
  if (month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
      second < 0 || second > 59) {
    return false;
  }
  // A day beyond the month's end (30 February) comes back as a day of the next month.
  const std::int64_t days = Engine::DaysFromCivil(year, month, day);
  const Engine::CivilDate date = Engine::CivilFromDays(days);
  if (date.year != year || date.month != month || date.day != day) return false;
  unixSeconds = days * 86400 + hour * 3600 + minute * 60 + second;
  return true;
}

std::string FormatTime(std::int64_t t) {
  const std::int64_t days = Engine::DayOfUnixTime(t);
  const std::int64_t secs = t - days * 86400;
  const Engine::CivilDate date = Engine::CivilFromDays(days);
  char text[48];
  std::snprintf(text, sizeof text, "%04lld.%02d.%02d %02d:%02d", static_cast<long long>(date.year),
                date.month, date.day, static_cast<int>(secs / 3600),
                static_cast<int>(secs / 60 % 60));
  std::string result = text;
  if (secs % 60 != 0) {
    std::snprintf(text, sizeof text, ":%02d", static_cast<int>(secs % 60));
    result += text;
  }
  return result;
}

std::vector<RateInfo> ReadHistory(std::istream& in, const std::string& source) {
  std::string bytes(std::istreambuf_iterator<char>(in), {});
  return ReadHistoryBytes(bytes, source);
}

std::vector<RateInfo> ReadHistoryBytes(const std::string& bytes, const std::string& source) {
  if (const int version = HstVersion(bytes)) return ReadTerminalHistory(bytes, version, source);
  std::istringstream in(bytes);
  return ReadText(in, source);
}

}  // namespace Replay
