/*
 * Reads a comma-separated bar history into RateInfo records, oldest first, and converts UTC dates
 * to and from Unix seconds. ReadHistory takes lines from a LineReader, and KindOf drops blank
 * lines, '#' lines and a leading header. Each remaining line becomes a Row, whose fields
 * SplitFields trims and numbers by column. ReadBar picks the row form by whether the first field
 * holds a '.' or '-', checks the column count, parses the time and the five numbers, and checks
 * the prices against each other. Every failure throws InputError through the Row, which passes the
 * field's column to the reader so the message names the source, line and column.
 */
#include "history.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "engine/calendar.h"
#include "line_reader.h"

namespace Replay {

namespace {

// The column is kept with the trimmed text so a message can still point at the right place in the
// raw line.
struct Field {
  std::string text;
  int column;  // 1-based number of the field in its line
};

// Splits at every comma and trims spaces and tabs from each part, keeping empty parts: "a, b,,c"
// gives "a", "b", "" and "c" in columns 1 to 4. An empty line still gives one empty field, so
// fields[0] always exists for FormOf and UnixTime.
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

// Any one character of `separators` ends a part, and adjacent separators leave an empty part
// between them: "2023..01" gives "2023", "" and "01", and Digits then rejects the empty one.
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

// The two row forms, told apart by the first column: a date has a '.' or '-' in it.
struct RowForm {
  const char* name;
  std::size_t columns;
  const char* layout;
};
const RowForm kDatedForm = {"a History Center row (a date in the first column)", 7,
                            "date, time, open, high, low, close, volume"};
const RowForm kUnixForm = {"a Unix-time row (no date in the first column)", 6,
                           "unix time, open, high, low, close, volume"};

// A tab-separated dated line such as "2023.01.02\t00:00\t..." still holds a '.', so it is read as
// the dated form, and CheckColumns then reports one column with the tab hint.
const RowForm& FormOf(const std::vector<Field>& fields) {
  return fields[0].text.find_first_of(".-") != std::string::npos ? kDatedForm : kUnixForm;
}

// One row of a history: its fields and the reader that names its place in messages.
class Row {
 public:
  // Both m_reader and m_line are references, and the line is the reader's current text, so a Row
  // is only valid until the reader's next Next().
  Row(const LineReader& reader, const std::string& line)
      : m_reader(reader), m_line(line), m_fields(SplitFields(line)) {}

  const std::vector<Field>& Fields() const { return m_fields; }
  const Field& operator[](std::size_t i) const { return m_fields[i]; }

  [[noreturn]] void Fail(const Field& field, const std::string& what) const {
    m_reader.Fail(static_cast<std::size_t>(field.column), what);
  }
  [[noreturn]] void FailLine(const std::string& what) const { m_reader.FailLine(what); }

  void CheckColumns(const RowForm& form) const {
    if (m_fields.size() == form.columns) return;
    FailLine("read as " + std::string(form.name) + ": expected " + std::to_string(form.columns) +
             " columns (" + form.layout + "), found " + std::to_string(m_fields.size()) +
             SeparatorHint(m_line));
  }

  // The whole field must be consumed, so "1.07x" stops strtod at 'x' and fails. ERANGE catches
  // overflow, and isfinite rejects "inf" and "nan", which strtod would otherwise accept.
  double Number(const Field& field, const char* name) const {
    if (field.text.empty()) Fail(field, std::string("the ") + name + " is missing");
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(field.text.c_str(), &end);
    if (end != field.text.c_str() + field.text.size() || errno == ERANGE || !std::isfinite(value)) {
      Fail(field, std::string("the ") + name + " '" + field.text + "' is not a number" +
                      SeparatorHint(field.text));
    }
    return value;
  }

  // A number of one to four decimal digits, part of a date or time.
  int Digits(const Field& field, const std::string& text, const char* what) const {
    // At most four digits keeps atoi far from overflow and caps a year at 9999: "2023" passes,
    // while "20234", "" and "2O23" fail.
    if (text.empty() || text.size() > 4 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
      Fail(field, "'" + field.text + "' is not a " + what + SeparatorHint(field.text));
    }
    return std::atoi(text.c_str());
  }

 private:
  const LineReader& m_reader;
  const std::string& m_line;
  std::vector<Field> m_fields;
};

// The time of a History Center row: date and time in the first two columns.
std::int64_t DatedTime(const Row& row) {
  // Two spellings of the date are accepted, because SplitOn breaks at either '.' or '-'. The
  // seconds are optional.
  const Field& dateField = row[0];
  const Field& timeField = row[1];
  const char* const dateForm = "date (YYYY.MM.DD)";
  const char* const timeForm = "time (HH:MM)";
  const std::vector<std::string> date = SplitOn(dateField.text, ".-");
  if (date.size() != 3) row.Fail(dateField, "'" + dateField.text + "' is not a " + dateForm);
  const std::vector<std::string> clock = SplitOn(timeField.text, ":");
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
  // This first call uses midnight, so an impossible date such as 2023.02.30 is blamed on the date
  // column. The second call can then fail only because of the clock, such as "25:00" or
  // "12:00:60".
  if (!ToUnixTime(year, month, day, 0, 0, 0, time)) {
    row.Fail(dateField, "'" + dateField.text + "' is not a date that exists");
  }
  if (!ToUnixTime(year, month, day, hour, minute, second, time)) {
    row.Fail(timeField, "'" + timeField.text + "' is not a time of day");
  }
  return time;
}

// Only digits are allowed, so a time can never be negative, and the limit of eleven digits keeps
// atoll within range. A value past the 32-bit range is rejected later, in ReadBar.
std::int64_t UnixTime(const Row& row) {
  const std::string& t = row[0].text;
  if (t.empty() || t.size() > 11 || t.find_first_not_of("0123456789") != std::string::npos) {
    row.Fail(row[0], "'" + t + "' is not a time in Unix seconds" + SeparatorHint(t));
  }
  return std::atoll(t.c_str());
}

// The prices and volume from column `first` on, checked against each other.
RateInfo Prices(const Row& row, std::size_t first) {
  // All five numbers are parsed before any check runs, so a field that is not a number is reported
  // first. After that come positivity, then high against low, then open and close against the
  // range. High may equal low. With low 1.069, high 1.071 and open 1.072, the error points at the
  // open's column.
  RateInfo bar{};
  bar.open = row.Number(row[first], "open");
  bar.high = row.Number(row[first + 1], "high");
  bar.low = row.Number(row[first + 2], "low");
  bar.close = row.Number(row[first + 3], "close");
  bar.volume = row.Number(row[first + 4], "volume");
  const char* const names[] = {"open", "high", "low", "close"};
  const double prices[] = {bar.open, bar.high, bar.low, bar.close};
  for (std::size_t i = 0; i < 4; ++i) {
    if (prices[i] <= 0.0)
      row.Fail(row[first + i], std::string("the ") + names[i] + " must be above 0");
  }
  if (bar.high < bar.low) row.Fail(row[first + 1], "the high is below the low");
  if (bar.open > bar.high || bar.open < bar.low) {
    row.Fail(row[first], "the open is outside the bar's range (low to high)");
  }
  if (bar.close > bar.high || bar.close < bar.low) {
    row.Fail(row[first + 3], "the close is outside the bar's range (low to high)");
  }
  if (bar.volume < 0.0) row.Fail(row[first + 4], "the volume is negative");
  return bar;
}

RateInfo ReadBar(const Row& row) {
  // FormOf returns a reference to one of the two constants, so comparing their addresses tells the
  // forms apart. Prices then start at column 3 for dated rows and column 2 for Unix rows.
  const RowForm& form = FormOf(row.Fields());
  row.CheckColumns(form);
  const bool dated = &form == &kDatedForm;
  const std::int64_t time = dated ? DatedTime(row) : UnixTime(row);
  if (time > std::numeric_limits<std::int32_t>::max()) {
    row.Fail(row[0], "the bar time is after 2038-01-19, beyond the terminal's 32-bit times");
  }
  RateInfo bar = Prices(row, dated ? 2 : 1);
  bar.time = static_cast<std::int32_t>(time);
  return bar;
}

enum class LineKind { kBlank, kHeader, kBar };

// Blank lines and comments take no part; nor does a line that starts with a letter before the
// first bar (a header).
LineKind KindOf(const std::string& line, bool seenContent) {
  // seenContent is set by the first non-blank line, header or not, so only that line can be a
  // header. A line starting with a letter anywhere later is read as a bar and fails to parse.
  const std::size_t first = line.find_first_not_of(" \t");
  if (first == std::string::npos || line[first] == '#') return LineKind::kBlank;
  if (!seenContent && std::isalpha(static_cast<unsigned char>(line[first]))) {
    return LineKind::kHeader;
  }
  return LineKind::kBar;
}

}  // namespace

bool ToUnixTime(int year, int month, int day, int hour, int minute, int second,
                std::int64_t& unixSeconds) {
  // Fields are checked for range before the date round trip. Seconds must be 0 to 59, so a leap
  // second such as 23:59:60 is rejected.
  if (month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
      second < 0 || second > 59) {
    return false;
  }
  // A day beyond the month's end (30 February) comes back as a day of the next month.
  const std::int64_t days = Engine::DaysFromCivil(year, month, day);
  const Engine::CivilDate date = Engine::CivilFromDays(days);
  if (date.year != year || date.month != month || date.day != day) return false;
  // The arithmetic is done in int64 through `days`. For example, day 1 at 01:00:30 gives 86400 +
  // 3600 + 30 = 90030.
  unixSeconds = days * 86400 + hour * 3600 + minute * 60 + second;
  return true;
}

std::string FormatTime(std::int64_t t) {
  const std::int64_t days = Engine::DayOfUnixTime(t);
  // secs is the offset within the day: 3690 gives hour 1 and minute 1, and 3690 % 60 = 30 appends
  // ":30".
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
  std::vector<RateInfo> bars;
  LineReader reader(in, source);
  // This holds the line number of the last accepted bar, so an out-of-order message can name both
  // lines, even when blank or comment lines lie between them.
  int previousLine = 0;
  bool seenContent = false;
  while (reader.Next()) {
    const LineKind kind = KindOf(reader.Text(), seenContent);
    if (kind == LineKind::kBlank) continue;
    seenContent = true;
    if (kind == LineKind::kHeader) continue;
    const Row row(reader, reader.Text());
    const RateInfo next = ReadBar(row);
    // Times must rise strictly, so a repeated bar time is rejected as out of order too.
    if (!bars.empty() && next.time <= bars.back().time) {
      row.Fail(row[0], "the history is out of order: " + FormatTime(next.time) + " is not after " +
                           FormatTime(bars.back().time) + " (line " + std::to_string(previousLine) +
                           "); bars must be oldest first");
    }
    previousLine = reader.Number();
    bars.push_back(next);
  }
  // A file holding only blank lines, comments or a header ends here as well.
  if (bars.empty()) throw InputError(source + ": no bars");
  return bars;
}

}  // namespace Replay
