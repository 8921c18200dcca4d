/*
 * Checks holiday() on fixed Gregorian dates, chosen for their Hebrew date and weekday. Most plans
 * start with the four fixed rules on; the tests then switch rules off or add chosen weekdays and
 * dates, which shows what a rule matches and which one wins when two fit the same day.
 */
#include "plan/daysoff.h"

#include <gtest/gtest.h>

#include "calendar/datetext.h"
#include "plan/test_plans.h"

namespace kolvane::plan {
namespace {

using namespace testing;

Plan allOff(bool israel) {
  Plan p = planOf({mishnah("ברכות", 1, 9)});
  p.off.shabbat = p.off.yomtov = p.off.cholHamoed = p.off.tishaBav = true;
  p.israel = israel;
  return p;
}

std::string reasonOn(const Plan& p, std::string_view date) {
  // The parsed day is used directly, so `date` must be text that parseDay accepts.
  return holiday(p, *calendar::parseDay(date));
}

TEST(Holiday, FestivalTablesOfBothCalendars) {
  struct Case {
    std::string_view date;
    std::string_view israel;
    std::string_view diaspora;
  };
  const Case cases[] = {
      {"2025-09-23", "ראש השנה", "ראש השנה"},  // 1 Tishri 5786
      {"2025-09-24", "ראש השנה", "ראש השנה"},
      {"2025-10-02", "יום הכיפורים", "יום הכיפורים"},
      {"2025-10-07", "סוכות", "סוכות"},
      {"2025-10-08", "חול המועד", "סוכות"},  // 16 Tishri
      {"2025-10-09", "חול המועד", "חול המועד"},
      {"2025-10-11", "שבת", "שבת"},              // 19 Tishri, Saturday
      {"2025-10-13", "חול המועד", "חול המועד"},  // Hoshana Rabbah
      {"2025-10-14", "שמיני עצרת", "שמיני עצרת"},
      {"2025-10-15", "", "שמחת תורה"},
      {"2026-04-02", "פסח", "פסח"},
      {"2026-04-03", "חול המועד", "פסח"},        // 16 Nisan
      {"2026-04-07", "חול המועד", "חול המועד"},  // 20 Nisan
      {"2026-04-08", "שביעי של פסח", "שביעי של פסח"},
      {"2026-04-09", "", "אחרון של פסח"},
      {"2026-05-22", "שבועות", "שבועות"},
      {"2026-05-23", "שבת", "שבועות"},         // 7 Sivan, Saturday
      {"2023-09-16", "ראש השנה", "ראש השנה"},  // 1 Tishri 5784, Saturday
      {"2022-08-06", "שבת", "שבת"},            // 9 Av 5782, Saturday
      {"2022-08-07", "תשעה באב", "תשעה באב"},  // postponed to 10 Av
      {"2025-08-03", "תשעה באב", "תשעה באב"},  // 9 Av 5785, Sunday
      {"2025-08-04", "", ""},
      {"2025-09-29", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reasonOn(allOff(true), c.date), c.israel) << c.date;
    EXPECT_EQ(reasonOn(allOff(false), c.date), c.diaspora) << c.date;
  }
}

TEST(Holiday, RulesSwitchedOffAndOrderOfTests) {
  Plan p = allOff(true);
  p.off.cholHamoed = false;
  EXPECT_EQ(reasonOn(p, "2025-10-08"), "");
  p = allOff(true);
  p.off.shabbat = false;
  // This Saturday is 19 Tishri; without the Shabbat rule it falls through to the Chol HaMoed span.
  EXPECT_EQ(reasonOn(p, "2025-10-11"), "חול המועד");
  // 9 Av 5782 was a Saturday and its fast was kept on the 10th, so without the Shabbat rule the
  // 9th is a study day.
  EXPECT_EQ(reasonOn(p, "2022-08-06"), "");
  EXPECT_EQ(reasonOn(p, "2022-08-07"), "תשעה באב");
  p = allOff(true);
  p.off.yomtov = false;
  // 1 Tishri 5784 was a Saturday, so Shabbat names it once festivals are off; with both off
  // nothing matches, as the Chol HaMoed span starts later.
  EXPECT_EQ(reasonOn(p, "2023-09-16"), "שבת");
  p.off.shabbat = false;
  EXPECT_EQ(reasonOn(p, "2023-09-16"), "");
  p = allOff(true);
  p.off.tishaBav = false;
  EXPECT_EQ(reasonOn(p, "2025-08-03"), "");
}

TEST(Holiday, ChosenWeekdaysAndDates) {
  Plan p = allOff(true);
  // Only 0, Sunday, takes effect: 7 and -1 lie outside the weekday range.
  p.off.weekdays = {0, 7, -1};
  p.off.dates = {"2025-09-28", "2025-9-30", "2025-10-01"};
  EXPECT_EQ(reasonOn(p, "2025-09-28"), "יום ראשון");  // weekday beats date
  EXPECT_EQ(reasonOn(p, "2025-10-05"), "יום ראשון");
  // The chosen text "2025-9-30" has a one-digit month and does not match this day.
  EXPECT_EQ(reasonOn(p, "2025-09-30"), "");
  EXPECT_EQ(reasonOn(p, "2025-10-01"), "יום חופשי");
  EXPECT_EQ(reasonOn(p, "2025-09-29"), "");
  // With Shabbat off, Saturday reaches the weekday rule and gets that rule's name. The order {6,
  // 5} has no effect, since weekdays become bits.
  p.off.shabbat = false;
  p.off.weekdays = {6, 5};
  EXPECT_EQ(reasonOn(p, "2025-09-27"), "יום שבת");
  EXPECT_EQ(reasonOn(p, "2025-09-26"), "יום שישי");
}

TEST(Holiday, DaysPastYear9999MatchAsText) {
  Plan p = planOf({mishnah("ברכות", 1, 9)});
  p.off.dates = {"10000-01-03"};
  EXPECT_EQ(holiday(p, calendar::rataDie(10000, 1, 3)), "יום חופשי");
  EXPECT_EQ(holiday(p, calendar::rataDie(10000, 1, 4)), "");
}

}  // namespace
}  // namespace kolvane::plan
