// Civil dates of the proleptic Gregorian calendar and days since 1970-01-01, by arithmetic alone
// (the C library's gmtime may read time-zone settings and allocate on its first use). Counted in
// eras of 400 years from 0000-03-01, so that the leap day ends each counted year.
#pragma once

#include <cstdint>

namespace Engine {

struct CivilDate {
  std::int64_t year;
  int month;  // 1 to 12
  int day;    // 1 to 31
};

// The date of day `days` counted from 1970-01-01 (day 0); negative days lie before it.
constexpr CivilDate CivilFromDays(std::int64_t days) {
  const std::int64_t shifted = days + 719468;
  const std::int64_t era = (shifted >= 0 ? shifted : shifted - 146096) / 146097;
  const std::int64_t dayOfEra = shifted - era * 146097;
  const std::int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
  const int day = static_cast<int>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
  const int month = static_cast<int>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
  return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

// Days from 1970-01-01 to the date; the inverse of CivilFromDays for valid dates.
constexpr std::int64_t DaysFromCivil(std::int64_t year, int month, int day) {
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t yearOfEra = year - era * 400;
  const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

// The date of day `days` (0 is 1970-01-01) by 32-bit arithmetic alone, for the clock: Neri and
// Schneider's form of the same computation (a year counted from March, its day mapped to month and
// day by one multiplication each), equal to CivilFromDays over the whole range
// 0 <= days < kCivil32Days (years 1970 to 4840; an exhaustive test checks every day).
inline constexpr std::uint32_t kCivil32Days = 1u << 20;
struct CivilDate32 {
  int year;
  int month;  // 1 to 12
  int day;    // 1 to 31
};
constexpr CivilDate32 CivilFromDays32(std::uint32_t days) {
  // Days from 0000-03-01; centuries of 36524.25 days, then years of 365.25 days within one.
  const std::uint32_t n = 4 * (days + 719468) + 3;
  const std::uint32_t century = n / 146097;
  const std::uint32_t dayOfCentury = n % 146097 / 4;
  const std::uint64_t yearPart = std::uint64_t{2939745} * (4 * dayOfCentury + 3);
  const std::uint32_t yearOfCentury = static_cast<std::uint32_t>(yearPart >> 32);
  const std::uint32_t dayOfYear = static_cast<std::uint32_t>(yearPart) / 2939745 / 4;
  // Months of 30.6 days from March: the month in the high half, the day in the low half.
  const std::uint32_t monthPart = 2141 * dayOfYear + 197913;
  const std::uint32_t month = monthPart >> 16;
  const std::uint32_t day = (monthPart & 0xFFFF) / 2141 + 1;
  const bool nextYear = dayOfYear >= 306;  // January and February
  return {static_cast<int>(100 * century + yearOfCentury + (nextYear ? 1 : 0)),
          static_cast<int>(nextYear ? month - 12 : month), static_cast<int>(day)};
}

// Floor division of Unix seconds into days and the second of the day (0 to 86399).
constexpr std::int64_t DayOfUnixTime(std::int64_t unixSeconds) {
  return (unixSeconds >= 0 ? unixSeconds : unixSeconds - 86399) / 86400;
}

static_assert(DaysFromCivil(1970, 1, 1) == 0 && CivilFromDays(0).year == 1970);
static_assert(CivilFromDays(DaysFromCivil(2000, 2, 29)).day == 29);
static_assert(CivilFromDays(-1).year == 1969 && CivilFromDays(-1).month == 12);
static_assert(CivilFromDays32(11016).year == 2000 && CivilFromDays32(11016).month == 2 &&
              CivilFromDays32(11016).day == 29);

}  // namespace Engine
