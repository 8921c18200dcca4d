// Written forms of dates: Hebrew numerals and date texts, the Gregorian
// display text, date strings, today's date, and a walker over consecutive
// days that keeps their Hebrew dates and texts cheaply.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "base/result.h"
#include "calendar/hebdate.h"

namespace kolvane::calendar {

// Hebrew numeral of n with the thousands dropped (5786 -> תשפ"ו). A whole
// thousand (year 6000) is written as its thousands letter with a geresh (ו').
std::string gematria(std::int64_t n);
// Month name in that year ("אדר א'" for month 12 of a leap year); empty for
// a month outside 1..13.
std::string_view monthName(std::int64_t year, std::int64_t month);

// "23.9.2025".
std::string gregorian(Day n);
std::string gregorian(const Civil& date);
// "2025-09-23".
std::string dayString(Day n);
std::string dayString(const Civil& date);
// "2025-09-23T18:05:09Z": the UTC time of ms since 1970-01-01 00:00 UTC.
std::string utcTime(std::int64_t millis);
// Reads exactly YYYY-MM-DD; anything else is "תאריך לא תקין".
Result<Day> parseDay(std::string_view s);
// The last day whose date string has a four-digit year (9999-12-31). The
// strings of later days cannot be read back by parseDay, so lists of date
// strings are searched for them by their text.
inline constexpr Day kLastFourDigitDay = 3652059;
// Today's local date, or KOLVANE_TODAY when it is set and parses. The one
// call here that reads the system's clock (today.cpp).
Day today();

extern const std::array<std::string_view, 7> weekdayNames;

// Walks consecutive days from a starting day, keeping the Hebrew date
// up to date incrementally; gives the same results as toHebrew for each day.
class DayCursor {
 public:
  explicit DayCursor(Day start);
  Day day() const { return day_; }
  const HDate& hebrew() const { return h_; }
  const Civil& civil() const { return civil_; }
  // The current day's texts: the same as hebrew().text(), gregorian(day())
  // and dayString(day()).
  std::string hebrewText() const;
  std::string gregorianText() const { return gregorian(civil_); }
  std::string dateString() const { return dayString(civil_); }
  void next();

 private:
  void enterYear();
  void enterMonth();

  Day day_;
  HDate h_;
  Civil civil_;
  int monthLength_ = 0;
  int lastMonth_ = 0;
  std::string yearNumeral_;
  std::string_view monthName_;
};

}  // namespace kolvane::calendar
