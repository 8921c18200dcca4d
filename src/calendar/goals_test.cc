#include "calendar/goals.h"

#include <gtest/gtest.h>

#include "calendar/datetext.h"

namespace kolvane::calendar {
namespace {

std::vector<std::string> dates(const std::vector<Goal>& list) {
  std::vector<std::string> out;
  for (const Goal& g : list) out.push_back(g.date);
  return out;
}

TEST(Goals, FromTheNewYear) {
  const auto list = goals(*parseDay("2025-09-23"));
  ASSERT_EQ(list.size(), 7u);
  EXPECT_EQ(dates(list),
            (std::vector<std::string>{"2025-12-15", "2026-03-03", "2026-04-01", "2026-05-05",
                                      "2026-05-21", "2026-07-29", "2026-09-11"}));
  EXPECT_EQ(list[0].label, "חנוכה");
  EXPECT_EQ(list[0].hebrew, "כ\"ה בכסלו תשפ\"ו");
  EXPECT_EQ(list[2].label, "ערב פסח (סיום בכורות)");
  EXPECT_EQ(list[3].label, "ל\"ג בעומר");
  EXPECT_EQ(list[5].label, "ט\"ו באב");
  EXPECT_EQ(list[6].label, "ערב ראש השנה");
}

TEST(Goals, TableOrderAndTheDayItself) {
  // On Chanukah itself, Chanukah of next year comes first; the rest as before.
  const auto list = goals(*parseDay("2025-12-15"));
  EXPECT_EQ(dates(list),
            (std::vector<std::string>{"2026-12-05", "2026-03-03", "2026-04-01", "2026-05-05",
                                      "2026-05-21", "2026-07-29", "2026-09-11"}));
  // From the last day of 5786 every row lies in the leap year 5787, Purim in Adar II.
  const auto leap = goals(*parseDay("2026-09-11"));
  EXPECT_EQ(leap[1].date, "2027-03-23");
  EXPECT_EQ(leap[1].hebrew, "י\"ד באדר ב' תשפ\"ז");
  // On Purim Katan (14 Adar I) Purim is a month later.
  EXPECT_EQ(goals(*parseDay("2024-02-23"))[1].date, "2024-03-24");
}

}  // namespace
}  // namespace kolvane::calendar
