/*
 * Finds, for each row of a table of Hebrew dates, its first occurrence strictly after a given day;
 * results keep the table's order, not date order.
 */
#include "calendar/goals.h"

#include "calendar/datetext.h"

namespace kolvane::calendar {

namespace {

struct Milestone {
  std::string_view label;
  int month;
  int day;
};

constexpr Milestone kMilestones[] = {
    {"חנוכה", 9, 25},        {"פורים", 12, 14},    {"ערב פסח (סיום בכורות)", 1, 14},
    {"ל\"ג בעומר", 2, 18},   {"ערב שבועות", 3, 5}, {"ט\"ו באב", 5, 15},
    {"ערב ראש השנה", 6, 29},
};

}  // namespace

std::vector<Goal> goals(Day n) {
  const std::int64_t y = toHebrew(n).year;
  std::vector<Goal> out;
  out.reserve(std::size(kMilestones));
  for (const Milestone& row : kMilestones) {
    for (std::int64_t k = y; k <= y + 1; ++k) {
      // In leap year 5787 a month 12 row falls in month 13, Adar II.
      const int month = (row.month == 12 && isLeap(k)) ? 13 : row.month;
      const Day f = fixed(k, month, row.day);
      // A milestone on day n itself moves on to the next year.
      if (f > n) {
        out.push_back(Goal{std::string(row.label), dayString(f), toHebrew(f).text()});
        break;
      }
    }
  }
  return out;
}

}  // namespace kolvane::calendar
