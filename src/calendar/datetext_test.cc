/*
 * Checks the written date forms against fixed examples and against each other. The table test goes
 * from a date string through parseDay to the Hebrew and Gregorian texts and back to the same
 * string. The cursor test steps DayCursor beside a fresh conversion of the same day, so a stale
 * cached month or year shows up as a mismatch.
 */
#include "calendar/datetext.h"

#include <gtest/gtest.h>

#include "base/test_support.h"

namespace kolvane::calendar {
namespace {

TEST(Datetext, Gematria) {
  // Covers the 15 and 16 exceptions alone, after a hundred and after a dropped thousand (1015), a
  // repeated tav (5800) and a whole thousand (6000).
  const std::pair<std::int64_t, std::string_view> cases[] = {
      {1, "א'"},        {10, "י'"},       {15, "ט\"ו"},     {16, "ט\"ז"},   {19, "י\"ט"},
      {20, "כ'"},       {30, "ל'"},       {115, "קט\"ו"},   {270, "ר\"ע"},  {304, "ש\"ד"},
      {400, "ת'"},      {500, "ת\"ק"},    {999, "תתקצ\"ט"}, {1015, "ט\"ו"}, {5760, "תש\"ס"},
      {5784, "תשפ\"ד"}, {5786, "תשפ\"ו"}, {5800, "ת\"ת"},   {6000, "ו'"},
  };
  for (const auto& [n, text] : cases) EXPECT_EQ(gematria(n), text) << n;
}

TEST(Datetext, HebrewAndGregorianTexts) {
  struct Case {
    std::string_view date;
    std::string_view hebrew;
    std::string_view display;
  };
  const Case cases[] = {
      {"2025-09-23", "א' בתשרי תשפ\"ו", "23.9.2025"},
      {"2025-12-15", "כ\"ה בכסלו תשפ\"ו", "15.12.2025"},
      {"2026-07-29", "ט\"ו באב תשפ\"ו", "29.7.2026"},
      {"2024-02-23", "י\"ד באדר א' תשפ\"ד", "23.2.2024"},
      {"2024-03-24", "י\"ד באדר ב' תשפ\"ד", "24.3.2024"},
      {"2025-03-14", "י\"ד באדר תשפ\"ה", "14.3.2025"},
      {"2024-12-01", "ל' בחשוון תשפ\"ה", "1.12.2024"},
      {"2239-09-30", "א' בתשרי ו'", "30.9.2239"},
  };
  for (const Case& c : cases) {
    auto n = parseDay(c.date);
    ASSERT_TRUE(n) << c.date;
    EXPECT_EQ(toHebrew(*n).text(), c.hebrew);
    EXPECT_EQ(gregorian(*n), c.display);
    EXPECT_EQ(dayString(*n), c.date);
  }
  EXPECT_EQ(weekdayNames[weekday(*parseDay("2025-09-23"))], "שלישי");
  EXPECT_EQ(dayString(rataDie(987, 3, 4)), "0987-03-04");
  EXPECT_EQ(gregorian(rataDie(987, 3, 4)), "4.3.0987");
  EXPECT_EQ(monthName(5785, 12), "אדר");
  EXPECT_EQ(monthName(5784, 12), "אדר א'");
  EXPECT_EQ(monthName(5785, 13), "אדר ב'");
  EXPECT_EQ(monthName(5785, 14), "");
}

// The rejected strings fail at different checks: a wrong length, a slash in place of a dash, a
// plus sign where a digit belongs, or a day or month outside the calendar, such as 29 February
// 1900.
TEST(Datetext, ParseDay) {
  EXPECT_EQ(parseDay("2024-02-29").value(), rataDie(2024, 2, 29));
  EXPECT_EQ(parseDay("2000-02-29").value(), rataDie(2000, 2, 29));
  EXPECT_EQ(parseDay("9999-12-31").value(), kLastFourDigitDay);
  EXPECT_EQ(dayString(kLastFourDigitDay + 1), "10000-01-01");
  for (std::string_view bad :
       {"2025-02-29", "1900-02-29", "2025-9-23", "2025-09-23 ", " 2025-09-23", "23.9.2025", "",
        "2025-13-01", "2025-00-10", "2025-04-31", "2025-04-00", "2025-09-23T10:00", "2025/09/23",
        "+025-09-23"}) {
    auto r = parseDay(bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error().message, "תאריך לא תקין");
  }
}

TEST(Datetext, UtcTime) {
  EXPECT_EQ(utcTime(0), "1970-01-01T00:00:00Z");
  EXPECT_EQ(utcTime(1736331300999), "2025-01-08T10:15:00Z");
  EXPECT_EQ(utcTime(951868799000), "2000-02-29T23:59:59Z");
  // One millisecond before the epoch must round down to the previous second and day, not to zero.
  EXPECT_EQ(utcTime(-1), "1969-12-31T23:59:59Z");
}

TEST(Datetext, TodayFollowsTheEnvironment) {
  testing::ScopedEnv env;
  env.set("KOLVANE_TODAY", "2025-09-23");
  EXPECT_EQ(today(), 739517);
  env.set("KOLVANE_TODAY", "tomorrow");
  // A value that does not parse is ignored, so this reads the clock, just as the unset variable
  // does below.
  const Day local = today();
  env.unset("KOLVANE_TODAY");
  EXPECT_EQ(local, today());
  EXPECT_GT(local, rataDie(2020, 1, 1));
}

// Walking day by day gives exactly what converting each day from scratch gives.
TEST(Datetext, CursorMatchesConversion) {
  // The range takes in 1900, a century without a leap day, 2000 with one, and the change to Hebrew
  // year 6000 on 2239-09-30.
  const Day first = rataDie(1799, 12, 31);
  const Day last = rataDie(2240, 9, 20);
  DayCursor cursor(first);
  for (Day n = first; n <= last; ++n, cursor.next()) {
    ASSERT_EQ(cursor.day(), n);
    const HDate h = toHebrew(n);
    ASSERT_EQ(cursor.hebrew(), h) << n;
    ASSERT_EQ(cursor.hebrewText(), h.text()) << n;
    ASSERT_EQ(cursor.gregorianText(), gregorian(n)) << n;
    ASSERT_EQ(cursor.dateString(), dayString(n)) << n;
  }
}

}  // namespace
}  // namespace kolvane::calendar
