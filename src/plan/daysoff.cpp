/*
 * Finds why a day is free of study, as Hebrew text from constant tables. The constructor turns the
 * plan's chosen weekdays into a bit mask and its chosen dates into sorted day numbers; reason()
 * then tries the rules in a fixed order, and the first match gives the name. The object keeps a
 * reference to the plan, so the plan must outlive it and its chosen dates must not change
 * meanwhile.
 */
#include "plan/daysoff.h"

#include <algorithm>
#include <array>

#include "calendar/datetext.h"

namespace kolvane::plan {

namespace {

using calendar::Day;
using calendar::HDate;

constexpr std::int64_t kNisan = 1;
constexpr std::int64_t kSivan = 3;
constexpr std::int64_t kAv = 5;
constexpr std::int64_t kTishri = 7;
constexpr int kSaturday = 6;

struct Festival {
  std::int64_t month;
  std::int64_t day;
  std::string_view name;
  bool diasporaOnly;
};

constexpr std::array<Festival, 13> kFestivals = {{
    {kTishri, 1, "ראש השנה", false},
    {kTishri, 2, "ראש השנה", false},
    {kTishri, 10, "יום הכיפורים", false},
    {kTishri, 15, "סוכות", false},
    {kTishri, 16, "סוכות", true},
    {kTishri, 22, "שמיני עצרת", false},
    {kTishri, 23, "שמחת תורה", true},
    {kNisan, 15, "פסח", false},
    {kNisan, 16, "פסח", true},
    {kNisan, 21, "שביעי של פסח", false},
    {kNisan, 22, "אחרון של פסח", true},
    {kSivan, 6, "שבועות", false},
    {kSivan, 7, "שבועות", true},
}};

// "יום " followed by each weekday's name.
constexpr std::array<std::string_view, 7> kWeekdayOff = {
    "יום ראשון", "יום שני", "יום שלישי", "יום רביעי", "יום חמישי", "יום שישי", "יום שבת",
};

}  // namespace

DaysOff::DaysOff(const Plan& plan) : plan_(plan) {
  for (std::int64_t w : plan.off.weekdays) {
    // A number outside 0 to 6 is dropped before the shift, where a negative count would be
    // undefined.
    if (w >= 0 && w <= 6) weekdayMask_ |= 1u << w;
  }
  for (const std::string& s : plan.off.dates) {
    if (auto n = calendar::parseDay(s)) dates_.push_back(*n);
  }
  // reason() searches these by bisection, which needs ascending order.
  std::sort(dates_.begin(), dates_.end());
}

std::string_view DaysOff::reason(Day n, const HDate& h) const {
  const Off& off = plan_.off;
  const bool festivalMonth = h.month == kTishri || h.month == kNisan || h.month == kSivan;
  if (off.yomtov && festivalMonth) {
    for (const Festival& f : kFestivals) {
      if (f.month == h.month && f.day == h.day && (!f.diasporaOnly || !plan_.israel)) {
        return f.name;
      }
    }
  }
  const int weekday = calendar::weekday(n);
  if (off.shabbat && weekday == kSaturday) return "שבת";
  if (off.cholHamoed && (h.month == kTishri || h.month == kNisan)) {
    // 16 Nisan is an intermediate day in Israel but a festival day in the diaspora, so the span
    // starts a day later there.
    const std::int64_t first = plan_.israel ? 16 : 17;
    const std::int64_t last = h.month == kTishri ? 21 : 20;
    if (h.day >= first && h.day <= last) return "חול המועד";
  }
  // When 9 Av is a Saturday the fast moves to the 10th, so both are candidates and fastOfAv
  // decides.
  if (off.tishaBav && h.month == kAv && (h.day == 9 || h.day == 10) &&
      n == calendar::fastOfAv(h.year)) {
    return "תשעה באב";
  }
  if (weekdayMask_ & (1u << weekday)) return kWeekdayOff[static_cast<std::size_t>(weekday)];
  if (!off.dates.empty()) {
    // Past the four-digit years the day is compared as text with the plan's own strings, so
    // "10000-01-03" can still match.
    if (n > calendar::kLastFourDigitDay) {
      const std::string date = calendar::dayString(n);
      if (std::find(off.dates.begin(), off.dates.end(), date) != off.dates.end()) {
        return "יום חופשי";
      }
    } else if (std::binary_search(dates_.begin(), dates_.end(), n)) {
      return "יום חופשי";
    }
  }
  return {};
}

std::string holiday(const Plan& plan, Day n) {
  const DaysOff rules(plan);
  return std::string(rules.reason(n, calendar::toHebrew(n)));
}

}  // namespace kolvane::plan
