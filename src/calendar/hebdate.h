// The fixed Hebrew calendar over day numbers.
//
// A day number counts days from Monday 1 January of year 1 of the proleptic
// Gregorian calendar (day 1); 1970-01-01 is day 719163. Hebrew months are
// numbered from Nisan: 1 Nisan ... 6 Elul, 7 Tishri ... 12 Adar (Adar I in a
// leap year), 13 Adar II. Everything here is a pure function, safe from any
// thread.
#pragma once

#include <cstdint>
#include <string>

namespace kolvane::calendar {

using Day = std::int64_t;

inline constexpr Day kUnixEpochDay = 719163;  // 1970-01-01

struct HDate {
  std::int64_t year = 0;
  std::int64_t month = 0;
  std::int64_t day = 0;

  // "כ"ה בכסלו תשפ"ו": day numeral, "ב" + month name, year numeral.
  std::string text() const;

  friend bool operator==(const HDate&, const HDate&) = default;
};

// Gregorian calendar date.
struct Civil {
  std::int64_t year = 0;
  int month = 0;  // 1..12
  int day = 0;    // 1..31
};

// Gregorian leap years: every fourth, but not centuries unless divisible
// by 400.
constexpr bool gregorianLeap(std::int64_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}
// Days in a Gregorian month (1..12).
constexpr int gregorianMonthLength(std::int64_t year, int month) {
  constexpr int kLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && gregorianLeap(year) ? 29 : kLengths[month - 1];
}

// Weekday number: 0 = Sunday ... 6 = Saturday.
inline int weekday(Day n) { return static_cast<int>(((n % 7) + 7) % 7); }

// Gregorian date <-> day number.
Day rataDie(std::int64_t year, int month, int day);
Civil civil(Day n);
// Unix seconds of 00:00 UTC at the start of day n.
std::int64_t fromRataDie(Day n);

// Hebrew calendar arithmetic.
bool isLeap(std::int64_t year);
int lastMonth(std::int64_t year);
std::int64_t elapsedDays(std::int64_t year);
int yearDelay(std::int64_t year);
Day newYear(std::int64_t year);
int daysInYear(std::int64_t year);
bool longHeshvan(std::int64_t year);
bool shortKislev(std::int64_t year);
int daysInMonth(std::int64_t month, std::int64_t year);
Day fixed(std::int64_t year, std::int64_t month, std::int64_t day);
HDate toHebrew(Day n);

// The fast of the Ninth of Av in Hebrew year `year`: 9 Av, or 10 Av when
// the ninth falls on Shabbat.
Day fastOfAv(std::int64_t year);

}  // namespace kolvane::calendar
