/*
 * Converts between day numbers and Gregorian and Hebrew dates with integer arithmetic and no
 * stored state. The Gregorian side goes through days since 1970. The Hebrew side rests on newYear,
 * which adds the correction of yearDelay to the count of elapsedDays. The distance between two new
 * years gives the year's length, which settles the two variable months. fixed and toHebrew then
 * count months from Tishri in opposite directions.
 */
#include "calendar/hebdate.h"

namespace kolvane::calendar {

namespace {

// Days from 1970-01-01 to a proleptic Gregorian date (H. Hinnant's
// days_from_civil), and back.
std::int64_t daysFromCivil(std::int64_t y, int m, int d) {
  // Counts years from March so that a leap day falls at the end; January and February belong to
  // the year before. 1970-01-01 becomes year 1969, day 306, and comes out as 0.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

Civil civilFromDays(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return Civil{yoe + era * 400 + (m <= 2), m, d};
}

constexpr std::int64_t kEpochOffset = 1373427;  // day 0 minus the Hebrew epoch

}  // namespace

Day rataDie(std::int64_t year, int month, int day) {
  return daysFromCivil(year, month, day) + kUnixEpochDay;
}

Civil civil(Day n) { return civilFromDays(n - kUnixEpochDay); }

std::int64_t fromRataDie(Day n) { return (n - kUnixEpochDay) * 86400; }

// Seven years in each 19 are leap: 5784 gives remainder 0 and is leap, 5786 gives 14 and is not.
bool isLeap(std::int64_t year) { return (7 * year + 1) % 19 < 7; }

int lastMonth(std::int64_t year) { return isLeap(year) ? 13 : 12; }

std::int64_t elapsedDays(std::int64_t year) {
  const std::int64_t months = (235 * year - 234) / 19;
  // A mean month is 29 days and 13753 of the 25920 parts in a day.
  const std::int64_t parts = 13753 * months + 12084;
  std::int64_t days = 29 * months + parts / 25920;
  // Moves a new year off Sunday, Wednesday and Friday.
  if ((3 * days + 3) % 7 < 3) ++days;
  return days;
}

int yearDelay(std::int64_t year) {
  const std::int64_t e0 = elapsedDays(year - 1);
  const std::int64_t e1 = elapsedDays(year);
  const std::int64_t e2 = elapsedDays(year + 1);
  // A year of 356 days starts two days later and becomes 354; a year of 382 days before this one
  // gains a day and becomes 383.
  if (e2 - e1 == 356) return 2;
  if (e1 - e0 == 382) return 1;
  return 0;
}

Day newYear(std::int64_t year) { return elapsedDays(year) + yearDelay(year) - kEpochOffset; }

int daysInYear(std::int64_t year) { return static_cast<int>(newYear(year + 1) - newYear(year)); }

bool longHeshvan(std::int64_t year) { return daysInYear(year) % 10 == 5; }

bool shortKislev(std::int64_t year) { return daysInYear(year) % 10 == 3; }

namespace {

// Month length when the year's length is already known.
int monthLength(std::int64_t month, bool leap, int yearLength) {
  switch (month) {
    case 2:
    case 4:
    case 6:
    case 10:
    case 13:
      return 29;
    case 12:
      return leap ? 30 : 29;
    case 8:
      return yearLength % 10 == 5 ? 30 : 29;
    case 9:
      return yearLength % 10 == 3 ? 29 : 30;
    default:
      return 30;
  }
}

}  // namespace

int daysInMonth(std::int64_t month, std::int64_t year) {
  // Only Cheshvan and Kislev depend on the year's length.
  const int length = (month == 8 || month == 9) ? daysInYear(year) : 354;
  return monthLength(month, isLeap(year), length);
}

Day fixed(std::int64_t year, std::int64_t month, std::int64_t day) {
  const bool leap = isLeap(year);
  const Day start = newYear(year);
  const int length = static_cast<int>(newYear(year + 1) - start);
  Day n = start + day - 1;
  if (month < 7) {
    // Nisan to Elul come after Tishri to Adar in the year. For 15 Nisan 5784, day 738779 plus 14,
    // plus 206 days for months 7..13, is 738999.
    for (std::int64_t i = 7; i <= (leap ? 13 : 12); ++i) n += monthLength(i, leap, length);
    for (std::int64_t i = 1; i < month; ++i) n += monthLength(i, leap, length);
  } else {
    for (std::int64_t i = 7; i < month; ++i) n += monthLength(i, leap, length);
  }
  return n;
}

Day fastOfAv(std::int64_t year) {
  const Day ninth = fixed(year, 5, 9);
  return weekday(ninth) == 6 ? ninth + 1 : ninth;
}

HDate toHebrew(Day n) {
  // The estimate must not exceed the true year, because the loop below moves only upward. Day
  // 739517 gives 5784, and two steps reach 5786.
  std::int64_t y = (98496 * n + 135277065792) / 35975351;
  while (newYear(y + 1) <= n) ++y;
  const bool leap = isLeap(y);
  const Day start = newYear(y);
  const int length = static_cast<int>(newYear(y + 1) - start);
  // Walk the months from Tishri, counting their lengths; the month order
  // of the year is 7 .. last, then 1 .. 6.
  Day first = start;  // first day of month m
  std::int64_t m = 7;
  const int last = leap ? 13 : 12;
  for (;;) {
    const int len = monthLength(m, leap, length);
    if (n < first + len) break;
    first += len;
    m = (m == last) ? 1 : m + 1;
  }
  return HDate{y, m, n - first + 1};
}

}  // namespace kolvane::calendar
