/*
 * Checks the calendar arithmetic with known dates, year shapes and a long round trip. Known days
 * are converted in both directions between day number, Gregorian date and Hebrew date. The round
 * trip shows that toHebrew and fixed agree with each other, while the known days tie them to the
 * real calendar.
 */
#include "calendar/hebdate.h"

#include <gtest/gtest.h>

#include <set>

namespace kolvane::calendar {
namespace {

struct Known {
  std::int64_t y;
  int m, d;
  Day day;
  HDate hebrew;
};

TEST(Hebdate, KnownDays) {
  // The 5784 rows include both Adars, months 12 and 13; the 5766 and 5789 rows are new years that
  // yearDelay moves.
  const Known cases[] = {
      {2025, 9, 23, 739517, {5786, 7, 1}},   {2024, 4, 23, 738999, {5784, 1, 15}},
      {2024, 3, 24, 738969, {5784, 13, 14}}, {2024, 2, 23, 738939, {5784, 12, 14}},
      {2025, 3, 14, 739324, {5785, 12, 14}}, {2023, 9, 16, 738779, {5784, 7, 1}},
      {2025, 12, 15, 739600, {5786, 9, 25}}, {1970, 1, 1, 719163, {5730, 10, 23}},
      {2005, 10, 4, 732223, {5766, 7, 1}},   {2028, 9, 21, 740611, {5789, 7, 1}},
      {2026, 9, 12, 739871, {5787, 7, 1}},
  };
  for (const Known& c : cases) {
    SCOPED_TRACE(c.day);
    EXPECT_EQ(rataDie(c.y, c.m, c.d), c.day);
    EXPECT_EQ(toHebrew(c.day), c.hebrew);
    EXPECT_EQ(fixed(c.hebrew.year, c.hebrew.month, c.hebrew.day), c.day);
    const Civil back = civil(c.day);
    EXPECT_EQ(back.year, c.y);
    EXPECT_EQ(back.month, c.m);
    EXPECT_EQ(back.day, c.d);
  }
  // Anchors the numbering: day 1 is a Monday, and day 719164 starts 86400 seconds after the Unix
  // epoch.
  EXPECT_EQ(rataDie(1, 1, 1), 1);
  EXPECT_EQ(weekday(1), 1);       // Monday
  EXPECT_EQ(weekday(719163), 4);  // Thursday
  EXPECT_EQ(weekday(738779), 6);  // Shabbat
  EXPECT_EQ(fromRataDie(719164), 86400);
}

TEST(Hebdate, YearShapes) {
  // 5786: ordinary, 354 days, 29-day Cheshvan and 30-day Kislev.
  EXPECT_FALSE(isLeap(5786));
  EXPECT_EQ(daysInYear(5786), 354);
  EXPECT_EQ(daysInMonth(8, 5786), 29);
  EXPECT_EQ(daysInMonth(9, 5786), 30);
  EXPECT_EQ(yearDelay(5786), 0);
  // 5785: 355 days, both full.
  EXPECT_EQ(daysInYear(5785), 355);
  // The last digit of the year's length decides: 5 lengthens Cheshvan, 3 shortens Kislev, 4 leaves
  // them at 29 and 30.
  EXPECT_TRUE(longHeshvan(5785));
  EXPECT_EQ(daysInMonth(8, 5785), 30);
  EXPECT_EQ(daysInMonth(9, 5785), 30);
  // 5784: leap, 383 days, short Kislev, Adar I of 30 days.
  EXPECT_TRUE(isLeap(5784));
  EXPECT_EQ(lastMonth(5784), 13);
  EXPECT_EQ(daysInYear(5784), 383);
  EXPECT_TRUE(shortKislev(5784));
  EXPECT_EQ(daysInMonth(12, 5784), 30);
  EXPECT_EQ(daysInMonth(13, 5784), 29);
  EXPECT_EQ(daysInMonth(12, 5785), 29);
  // Postponements.
  EXPECT_EQ(yearDelay(5766), 1);
  // Without the delays 5789 would have 356 days, and 5765 would have 382.
  EXPECT_EQ(yearDelay(5789), 2);
  EXPECT_TRUE(isLeap(5787));
  EXPECT_EQ(daysInYear(5787), 385);
}

// Every day from 1800-01-01 to the eve of Hebrew year 6000 converts and
// converts back, with the day inside its month; year lengths take only the
// six lawful values.
TEST(Hebdate, RoundTripAndYearLengths) {
  const Day first = rataDie(1800, 1, 1);
  const Day last = rataDie(2239, 9, 29);
  for (Day n = first; n <= last; ++n) {
    const HDate h = toHebrew(n);
    ASSERT_EQ(fixed(h.year, h.month, h.day), n) << n;
    ASSERT_GE(h.day, 1) << n;
    // The round trip alone would not catch a day past the month's end, since fixed simply counts
    // on into the next month.
    ASSERT_LE(h.day, daysInMonth(h.month, h.year)) << n;
    ASSERT_LE(h.month, lastMonth(h.year)) << n;
  }
  const std::set<int> lawful = {353, 354, 355, 383, 384, 385};
  for (std::int64_t y = toHebrew(first).year; y <= 6001; ++y) {
    ASSERT_TRUE(lawful.count(daysInYear(y))) << y;
  }
  EXPECT_EQ(toHebrew(last).year, 5999);
  // The last day of Elul 5999 is followed by 1 Tishri 6000, so day, month and year change together
  // here.
  EXPECT_EQ(toHebrew(last + 1), (HDate{6000, 7, 1}));
}

}  // namespace
}  // namespace kolvane::calendar
