/*
 * Checks build against small fixed plans and a run of random ones: which units fall on which day,
 * how the learner stands as of a given day, and the JSON written from the result. A test puts a
 * plan together with the helpers at the top, has built turn it into a schedule, and compares
 * chosen days and figures through expectDays and expectFigures. Offsets count units through the
 * whole plan and are half-open, so without a re-plan a study day starts where the one before it
 * ended. Today is passed in, so nothing here depends on the clock.
 */
#include "plan/schedule.h"

#include <functional>
#include <random>

#include <gtest/gtest.h>

#include "calendar/datetext.h"
#include "plan/books.h"
#include "plan/summary.h"
#include "plan/test_plans.h"
#include "plan/units.h"

namespace kolvane::plan {
namespace {

using namespace testing;

// The text must be a valid date string, because the parse result is dereferenced straight away.
calendar::Day day(std::string_view date) { return *calendar::parseDay(date); }

// The pointer leads into s.days, so the schedule has to outlive it; nullptr means that the
// schedule has no day of that date.
const Day* find(const Schedule& s, std::string_view date) {
  for (const Day& d : s.days) {
    if (d.date == date) return &d;
  }
  return nullptr;
}

// One expected day, found by its date. A day without a portion has from equal to to and an empty
// text, while off is filled only when the day is free for a reason, such as Shabbat.
struct DayRow {
  std::string_view date;
  std::int64_t from;
  std::int64_t to;
  std::string_view text;
  std::string_view off = "";
};

// Only the listed dates are compared, so a test can name the telling days of a long plan. A date
// that is missing ends this helper at that row, because ASSERT returns from the function it stands
// in; the calling test still runs on.
void expectDays(const Schedule& s, std::initializer_list<DayRow> rows) {
  for (const DayRow& row : rows) {
    const Day* d = find(s, row.date);
    ASSERT_NE(d, nullptr) << row.date;
    EXPECT_EQ(d->from, row.from) << row.date;
    EXPECT_EQ(d->to, row.to) << row.date;
    EXPECT_EQ(d->text, row.text) << row.date;
    EXPECT_EQ(d->off, row.off) << row.date;
  }
}

// Summary figures of a schedule; perDay < 0 is not checked.
struct Figures {
  // Counts free and empty days too, whereas learning counts only days with a portion: 57 days with
  // 8 Saturdays off give a learning of 49.
  std::size_t days;
  std::string_view end;
  std::int64_t learning;
  double perDay;
  // What was planned before today, with today's own portion left out: at one chapter a day this is
  // 3 on the fourth day.
  std::int64_t expected;
  std::int64_t doneUnits;
  std::int64_t late;
  std::string_view status;
  std::string_view todayText;
  std::string_view next;
};

void expectFigures(const Schedule& s, const Figures& f) {
  EXPECT_EQ(s.days.size(), f.days);
  EXPECT_EQ(s.end, f.end);
  EXPECT_EQ(s.learning, f.learning);
  if (f.perDay >= 0) {
    EXPECT_DOUBLE_EQ(s.perDay, f.perDay);
  }
  EXPECT_EQ(s.expected, f.expected);
  EXPECT_EQ(s.doneUnits, f.doneUnits);
  EXPECT_EQ(s.late, f.late);
  EXPECT_EQ(progressText(s.status), f.status);
  EXPECT_EQ(s.todayText, f.todayText);
  EXPECT_EQ(s.next, f.next);
}

// A failed build marks the test as failed and yields an empty schedule, so the caller can go on
// comparing without dereferencing an error. Code that indexes days relies on the build having
// succeeded.
Schedule built(const Plan& p, std::string_view today) {
  auto s = build(p, day(today));
  EXPECT_TRUE(s) << (s ? "" : s.error().message);
  return s ? *s : Schedule{};
}

// Amudim are numbered two to a daf with side a even, so 4 is 2a and 128 is 64a. That makes 125
// units, an odd number, and leaves the last daf with one side only.
Plan berakhotDaf() {
  Plan p = planOf({bavli("ברכות", 4, 128)});
  p.showDaf = true;
  p.off.shabbat = true;
  return p;
}

// Nine units, one for each chapter. The expected rows show that planOf starts the plan on
// 2025-01-05, a Sunday, so a target of 2025-01-13 gives exactly one chapter a day.
Plan mishnahDates(std::string_view target) {
  Plan p = planOf({mishnah("ברכות", 1, 9)});
  p.target = std::string(target);
  return p;
}

// Stores the dates as given, without checking that the plan has such a day, and turns an existing
// false entry into true.
void markDone(Plan& p, std::initializer_list<std::string_view> dates) {
  for (std::string_view d : dates) p.done.insert_or_assign(std::string(d), true);
}

TEST(Build, TargetDateInDafSteps) {
  // The cuts follow 125 * k / 49 rounded down, then down again to an even number. For k = 1 to 4
  // this is 2.55, 5.1, 7.65 and 10.2, giving 2, 4, 6 and 10, so the fourth day is the first to get
  // two dafim. The last day ends at 125 itself, the one odd boundary.
  const Schedule s = built(berakhotDaf(), "2025-01-05");
  expectFigures(s, {.days = 57,
                    .end = "2025-03-02",
                    .learning = 49,
                    .perDay = 125.0 / 49,
                    .expected = 0,
                    .doneUnits = 0,
                    .late = 0,
                    .status = "ontime",
                    .todayText = "ברכות דף ב'",
                    .next = "כ-1.3 דפים ביום"});
  expectDays(s, {
                    {"2025-01-05", 0, 2, "ברכות דף ב'"},
                    {"2025-01-06", 2, 4, "ברכות דף ג'"},
                    {"2025-01-07", 4, 6, "ברכות דף ד'"},
                    {"2025-01-08", 6, 10, "ברכות ה'–ו'"},
                    {"2025-01-09", 10, 12, "ברכות דף ז'"},
                    {"2025-01-10", 12, 14, "ברכות דף ח'"},
                    {"2025-01-11", 0, 0, "", "שבת"},
                    {"2025-02-28", 118, 122, "ברכות ס\"א–ס\"ב"},
                    {"2025-03-01", 0, 0, "", "שבת"},
                    {"2025-03-02", 122, 125, "ברכות ס\"ג ע\"א – ס\"ד ע\"א"},
                });
  EXPECT_TRUE(s.days.front().today);
  EXPECT_EQ(s.endHebrew, calendar::toHebrew(day("2025-03-02")).text());
  EXPECT_EQ(s.unit, "עמוד");
  EXPECT_EQ(s.units, "עמודים");
  EXPECT_EQ(s.total, 125);
  // Every boundary but the last lies on a whole daf.
  for (const Day& d : s.days) {
    if (d.from < d.to) {
      EXPECT_EQ(d.from % 2, 0) << d.date;
      if (d.to != 125) {
        EXPECT_EQ(d.to % 2, 0) << d.date;
      }
    }
  }
}

TEST(Build, NoDafStepWhenFewerThanTwoUnitsADay) {
  Plan p = berakhotDaf();
  p.off.shabbat = false;
  p.target = "2025-04-14";
  // At 1.25 units a day the cuts may fall inside a daf: 1.25, 2.5, 3.75 and 5 round down to 1, 2,
  // 3 and 5, so the fourth day is the first with two units.
  const Schedule s = built(p, "2025-01-05");
  expectDays(s, {
                    {"2025-01-05", 0, 1, "ברכות ב' ע\"א"},
                    {"2025-01-06", 1, 2, "ברכות ב' ע\"ב"},
                    {"2025-01-07", 2, 3, "ברכות ג' ע\"א"},
                    {"2025-01-08", 3, 5, "ברכות ג' ע\"ב – ד' ע\"א"},
                    {"2025-01-09", 5, 6, "ברכות ד' ע\"ב"},
                    {"2025-04-14", 123, 125, "ברכות ס\"ג ע\"ב – ס\"ד ע\"א"},
                });
  // The advice still counts in dafim although the days are cut by amud: 125 amudim are 62.5 dafim.
  EXPECT_EQ(s.next, "62.5 דפים ב-100 ימי לימוד");
  EXPECT_EQ(s.days.size(), 100u);
  // Exactly two units a day: the daf step applies (R = 2f).
  p.target = "2025-02-10";
  p.items = {bavli("ברכות", 4, 77)};  // 74 units over 37 days
  expectDays(built(p, "2025-01-05"),
             {{"2025-01-05", 0, 2, "ברכות דף ב'"}, {"2025-02-10", 72, 74, "ברכות דף ל\"ח"}});
  // One unit short of that: no step.
  p.items = {bavli("ברכות", 4, 76)};
  // Amudim 4 to 76 are 73 units, so the first cut is 73 / 37 rounded down, which is 1. This range
  // stops at 38a in the middle of the tractate, unlike the one ending at 64a in the next test,
  // which does keep to a daf a day.
  expectDays(built(p, "2025-01-05"), {{"2025-01-05", 0, 1, "ברכות ב' ע\"א"}});
}

// Across tractates the daf steps follow each tractate's own dafim: a
// tractate that ends on side a leaves its side b out of the count, so the
// next one starts a daf of its own.
TEST(Build, DafStepsKeepToEachTractatesDafim) {
  Plan p = planOf({bavli("ברכות", 120, 128), bavli("שבת", 4, 9)});  // 60a–64a, 2a–4b
  p.showDaf = true;
  p.target = "2025-01-09";
  // The rows fit a count of eight dafim, five of Berakhot and three of Shabbat, over five days: 8
  // * k / 5 rounded down is 1, 3, 4, 6 and 8 dafim. As offsets these are 2, 6, 8, 11 and 15,
  // because the fifth daf, 64a, has one unit only. Cutting the 15 units evenly would put the third
  // boundary at 9 instead of 8.
  expectDays(built(p, "2025-01-05"), {
                                         {"2025-01-05", 0, 2, "ברכות דף ס'"},
                                         {"2025-01-06", 2, 6, "ברכות ס\"א–ס\"ב"},
                                         {"2025-01-07", 6, 8, "ברכות דף ס\"ג"},
                                         {"2025-01-08", 8, 11, "ברכות ס\"ד ע\"א; שבת דף ב'"},
                                         {"2025-01-09", 11, 15, "שבת ג'–ד'"},
                                     });
  // A daf a day when the material ends with its tractate's lone side a:
  // 63 dafim of Berakhot over 63 days, the last one 64a alone.
  p.items = {bavli("ברכות", 4, 128)};
  p.target = "2025-03-08";
  // 125 units over 63 days is slightly less than two a day, so a test on units alone would refuse
  // the daf step here; counted in dafim it is exactly one a day.
  const Schedule s = built(p, "2025-01-05");
  EXPECT_EQ(s.learning, 63);
  for (const Day& d : s.days) {
    EXPECT_EQ(d.to - d.from, d.date == "2025-03-08" ? 1 : 2) << d.date;
    EXPECT_EQ(d.from % 2, 0) << d.date;
  }
  expectDays(s, {{"2025-01-05", 0, 2, "ברכות דף ב'"}, {"2025-03-08", 124, 125, "ברכות ס\"ד ע\"א"}});
}

// Random Talmud plans whose items all begin on side a, with at least two
// amudim a day for every day and item: every day but the last begins on a
// side a, and the days cover the material once, in order.
TEST(Build, DafStepsOfRandomTalmudPlans) {
  // The seed is fixed, so repeated runs draw the same plans and a failing round can be found
  // again.
  std::mt19937 random(20261215);
  const auto catalog = bavliCatalog();
  auto pick = [&](std::int64_t lo, std::int64_t hi) {
    return std::uniform_int_distribution<std::int64_t>(lo, hi)(random);
  };
  for (int round = 0; round < 300; ++round) {
    Plan p = planOf({});
    p.showDaf = true;
    const std::int64_t count = pick(1, 6);
    for (std::int64_t i = 0; i < count; ++i) {
      const BavliTractate& row = catalog[static_cast<std::size_t>(pick(0, 39))];
      // Rounds an odd first amud up to the next side a, which is even. Adding an even number to it
      // below keeps every item's start on a side a.
      const std::int64_t firstA = row.first + row.first % 2;
      if (firstA > row.end) continue;
      const std::int64_t from = firstA + 2 * pick(0, (row.end - firstA) / 2);
      p.items.push_back(bavli(std::string(row.name), from, pick(from, row.end)));
    }
    if (p.items.empty()) continue;
    const std::int64_t T = total(p);
    // An item may end on a lone side a, so one unit for each item is set aside before halving.
    // With 20 units in 3 items, (20 - 3) / 2 allows up to 8 days, which keeps the plan dense
    // enough for daf steps.
    const std::int64_t room = (T - static_cast<std::int64_t>(p.items.size())) / 2;
    if (room < 1) continue;
    const std::int64_t days = pick(1, std::min<std::int64_t>(room, 400));
    p.target = calendar::dayString(day(p.start) + days - 1);
    const Schedule s = built(p, "2025-01-05");
    ASSERT_EQ(static_cast<std::int64_t>(s.days.size()), days);
    std::int64_t at = 0;
    for (const Day& d : s.days) {
      ASSERT_EQ(d.from, at) << d.date;
      ASSERT_LT(d.from, d.to) << d.date;
      // The amud number is tested and not the plan offset, since after an item with an odd number
      // of sides the next item's sides a lie on odd offsets.
      EXPECT_EQ(locate(p, d.from).unit % 2, 0) << round << " " << d.date;
      at = d.to;
    }
    EXPECT_EQ(at, T);
  }
}

// What a restore and a backup check in place of a whole build: the same
// verdict and message as the build, on any day.
TEST(Build, BuildableSaysWhatBuildSays) {
  Plan backwards = mishnahDates("2025-01-01");
  Plan noStudyDay = mishnahDates("2025-01-11");
  noStudyDay.off.weekdays.assign({0, 1, 2, 3, 4, 5, 6});
  Plan farTarget = mishnahDates("2037-01-05");
  for (const Plan& p :
       {mishnahDates("2025-02-01"), berakhotDaf(), backwards, noStudyDay, farTarget}) {
    const Status checked = buildable(p);
    // buildable is not given a today, so its single answer has to match build before the plan
    // starts as well as years later.
    for (const char* today : {"2024-12-01", "2025-01-20", "2030-01-01"}) {
      const auto built = build(p, *calendar::parseDay(today));
      ASSERT_EQ(checked.has_value(), built.has_value()) << p.target << " " << today;
      if (!built) {
        EXPECT_EQ(checked.error().message, built.error().message);
      }
    }
  }
  // The loop would also pass if both functions accepted these two plans, so their refusal is
  // pinned separately.
  EXPECT_FALSE(buildable(noStudyDay));
  EXPECT_FALSE(buildable(backwards));
}

TEST(Build, FewerUnitsThanDays) {
  // Nine chapters over fifteen days go one a day to the first nine days instead of leaving gaps
  // between them. The other six stay in the list with from and to both at 9, and do not count
  // towards learning, so perDay is 9 / 9.
  const Schedule s = built(mishnahDates("2025-01-19"), "2025-01-08");
  expectFigures(s, {.days = 15,
                    .end = "2025-01-13",
                    .learning = 9,
                    .perDay = 1,
                    .expected = 3,
                    .doneUnits = 0,
                    .late = 3,
                    .status = "late",
                    .todayText = "ברכות פרק ד'",
                    .next = "9 פרקים ב-12 ימי לימוד"});
  expectDays(s, {
                    {"2025-01-05", 0, 1, "ברכות פרק א'"},
                    {"2025-01-13", 8, 9, "ברכות פרק ט'"},
                    {"2025-01-14", 9, 9, ""},
                    {"2025-01-19", 9, 9, ""},
                });
}

TEST(Build, LateCorrectionOnToday) {
  struct Case {
    std::initializer_list<std::string_view> done;
    std::string_view today;
    std::int64_t doneUnits;
    std::int64_t late;
    std::string_view status;
    std::string_view next;
  };
  // Today's portion is neither owed nor counted as a lead. With four chapters ticked on the fourth
  // day, 3 were expected and today's 1 is taken off the lead, which leaves 0; a fifth tick gives
  // -1. In the third case 5 were expected and 9 are done, so the lead is 4 less today's 1, or -3.
  // The study days left include today even when it is ticked, hence 12 in the first two cases.
  const Case cases[] = {
      {.done = {"2025-01-05", "2025-01-06", "2025-01-07", "2025-01-08"},
       .today = "2025-01-08",
       .doneUnits = 4,
       .late = 0,
       .status = "ontime",
       .next = "5 פרקים ב-12 ימי לימוד"},
      {.done = {"2025-01-05", "2025-01-06", "2025-01-07", "2025-01-08", "2025-01-09"},
       .today = "2025-01-08",
       .doneUnits = 5,
       .late = -1,
       .status = "ahead",
       .next = "4 פרקים ב-12 ימי לימוד"},
      {.done = {"2025-01-05", "2025-01-06", "2025-01-07", "2025-01-08", "2025-01-09", "2025-01-10",
                "2025-01-11", "2025-01-12", "2025-01-13"},
       .today = "2025-01-10",
       .doneUnits = 9,
       .late = -3,
       .status = "done",
       .next = ""},
      {.done = {},
       .today = "2025-01-05",
       .doneUnits = 0,
       .late = 0,
       .status = "ontime",
       .next = "9 פרקים ב-15 ימי לימוד"},
  };
  for (const Case& c : cases) {
    Plan p = mishnahDates("2025-01-19");
    markDone(p, c.done);
    const Schedule s = built(p, c.today);
    EXPECT_EQ(s.doneUnits, c.doneUnits) << c.today << " " << c.status;
    EXPECT_EQ(s.late, c.late) << c.status;
    EXPECT_EQ(progressText(s.status), c.status);
    EXPECT_EQ(s.next, c.next) << c.status;
  }
}

// Nine chapters at two a day need five study days, the last with one chapter. There is no target,
// so the end follows from the material alone.
Plan mishnahPace() {
  Plan p = planOf({mishnah("ברכות", 1, 9)});
  p.mode = "pace";
  p.pace = 2;
  p.target = "";
  p.off.shabbat = true;
  return p;
}

TEST(Build, PaceModeStopsWhereTheMaterialEnds) {
  Plan p = mishnahPace();
  markDone(p, {"2025-01-05", "2025-01-06"});
  // Sunday to Thursday hold the whole plan, so Shabbat never comes into it. The rate is 9 / 5 =
  // 1.8 and not the pace of 2, because the short last day counts as a full study day.
  const Schedule s = built(p, "2025-01-07");
  expectFigures(s, {.days = 5,
                    .end = "2025-01-09",
                    .learning = 5,
                    .perDay = 1.8,
                    .expected = 4,
                    .doneUnits = 4,
                    .late = 0,
                    .status = "ontime",
                    .todayText = "ברכות פרקים ה'–ו'",
                    .next = ""});
  expectDays(s, {
                    {"2025-01-05", 0, 2, "ברכות פרקים א'–ב'"},
                    {"2025-01-06", 2, 4, "ברכות פרקים ג'–ד'"},
                    {"2025-01-07", 4, 6, "ברכות פרקים ה'–ו'"},
                    {"2025-01-08", 6, 8, "ברכות פרקים ז'–ח'"},
                    {"2025-01-09", 8, 9, "ברכות פרק ט'"},
                });
}

TEST(Build, PaceModeFinishedInThePastIsTrimmed) {
  // Today lies after the end, so the whole material is expected and, with no ticks, late is 9. The
  // list still ends at the last portion and is not drawn out to today.
  const Schedule past = built(mishnahPace(), "2025-02-01");
  expectFigures(past, {.days = 5,
                       .end = "2025-01-09",
                       .learning = 5,
                       .perDay = 1.8,
                       .expected = 9,
                       .doneUnits = 0,
                       .late = 9,
                       .status = "late",
                       .todayText = "",
                       .next = ""});
  // Before the start nothing is expected yet, so a plan without ticks is on time.
  const Schedule before = built(mishnahPace(), "2025-01-01");
  expectFigures(before, {.days = 5,
                         .end = "2025-01-09",
                         .learning = 5,
                         .perDay = 1.8,
                         .expected = 0,
                         .doneUnits = 0,
                         .late = 0,
                         .status = "ontime",
                         .todayText = "",
                         .next = ""});
  // Today's portion is the last one: the walk stops there, nothing after.
  const Schedule onLast = built(mishnahPace(), "2025-01-09");
  // The four days before today hold 8 chapters, so 8 are expected and the ninth is still today's
  // own.
  expectFigures(onLast, {.days = 5,
                         .end = "2025-01-09",
                         .learning = 5,
                         .perDay = 1.8,
                         .expected = 8,
                         .doneUnits = 0,
                         .late = 8,
                         .status = "late",
                         .todayText = "ברכות פרק ט'",
                         .next = ""});
}

TEST(Build, PaceModeOverShabbatAndLongSpans) {
  Plan p = mishnahPace();
  p.pace = 1;
  p.start = "2025-01-08";  // Wednesday; Saturday 2025-01-11 is off
  const Schedule s = built(p, "2025-01-08");
  EXPECT_EQ(s.days.size(), 10u);  // nine study days and one Saturday
  expectDays(s, {{"2025-01-11", 0, 0, "", "שבת"}, {"2025-01-12", 3, 4, "ברכות פרק ד'"}});
  // A custom book of 4392 units at one a day with Shabbat off runs into the
  // cut at start + 4392.
  Plan longPlan = mishnahPace();
  longPlan.pace = 1;
  longPlan.items = {custom("ספר", 1, 4392)};
  // The cut day is itself included, which gives 4393 days. 627 of them are Saturdays, so at one
  // unit a day only 3766 units find a place and the book is not finished.
  const Schedule cut = built(longPlan, "2025-01-05");
  EXPECT_EQ(cut.days.size(), 4393u);
  EXPECT_LT(cut.learning, 4392);
  EXPECT_EQ(cut.days.back().date, "2037-01-14");
  EXPECT_EQ(cut.end, cut.days.back().to == cut.days.back().from ? cut.end : cut.days.back().date);
}

// The study days left from today through the final day: in date mode the
// target, in pace mode the start plus the longest span. What each of them
// needs is told only while there are some.
TEST(Build, StudyDaysLeft) {
  Plan saturdayEnd = mishnahDates("2025-01-11");
  saturdayEnd.off.shabbat = true;
  Plan longAgo = mishnahPace();
  longAgo.start = "2010-01-03";
  struct Case {
    const char* what;
    Plan plan;
    std::string_view today;
    std::int64_t left;
  };
  // The count includes both today and the final day: from 2025-01-09 to 2025-01-13 makes 5. The
  // last plan starts in 2010, so 4392 days later is January 2022, well before the day asked about.
  const Case cases[] = {
      {"before the start: every study day", mishnahDates("2025-01-13"), "2025-01-01", 9},
      {"today counts", mishnahDates("2025-01-13"), "2025-01-09", 5},
      {"the target itself", mishnahDates("2025-01-13"), "2025-01-13", 1},
      {"after the target", mishnahDates("2025-01-13"), "2025-01-14", 0},
      {"only a free day left", saturdayEnd, "2025-01-11", 0},
      // Saturday 2025-02-01 through 2037-01-14: 4366 days, 624 Saturdays.
      {"pace mode", mishnahPace(), "2025-02-01", 4366 - 624},
      {"pace mode past the longest span", longAgo, "2025-01-08", 0},
  };
  for (const Case& c : cases) {
    const Schedule s = built(c.plan, c.today);
    EXPECT_EQ(s.daysLeft, c.left) << c.what;
    // None of these plans has a tick, so there is always material left, and next can be empty only
    // for want of study days or because of pace mode.
    EXPECT_EQ(s.next.empty(), c.left == 0 || c.plan.mode == "pace") << c.what;
  }
}

// Two chapters are learnt, two days are missed, and the re-plan takes effect on 2025-01-09 at
// offset 2, the first chapter not yet learnt.
Plan replanned() {
  Plan p = mishnahDates("2025-01-13");
  markDone(p, {"2025-01-05", "2025-01-06"});
  p.rebases = {{"2025-01-09", 2}};
  return p;
}

TEST(Build, ReplanDropsWhatWasNotDone) {
  // Seven chapters are spread over the five days from 2025-01-09: 7 * k / 5 rounded down is 1, 2,
  // 4, 5 and 7, and adding the 2 learnt gives the ends 3, 4, 6, 7 and 9. The missed days lose
  // their portions, so they no longer count as expected and the learner is back on time.
  const Schedule s = built(replanned(), "2025-01-09");
  expectFigures(s, {.days = 9,
                    .end = "2025-01-13",
                    .learning = 7,
                    .perDay = 9.0 / 7,
                    .expected = 2,
                    .doneUnits = 2,
                    .late = 0,
                    .status = "ontime",
                    .todayText = "ברכות פרק ג'",
                    .next = "כ-1.4 פרקים ביום"});
  expectDays(s, {
                    {"2025-01-05", 0, 1, "ברכות פרק א'"},
                    {"2025-01-06", 1, 2, "ברכות פרק ב'"},
                    {"2025-01-07", 0, 0, ""},
                    {"2025-01-08", 0, 0, ""},
                    {"2025-01-09", 2, 3, "ברכות פרק ג'"},
                    {"2025-01-10", 3, 4, "ברכות פרק ד'"},
                    {"2025-01-11", 4, 6, "ברכות פרקים ה'–ו'"},
                    {"2025-01-12", 6, 7, "ברכות פרק ז'"},
                    {"2025-01-13", 7, 9, "ברכות פרקים ח'–ט'"},
                });
  // Two re-planned days have passed without a tick, so 2 + 2 chapters are expected against 2 done.
  // Seven chapters over the three days left give about 2.3 a day.
  const Schedule later = built(replanned(), "2025-01-11");
  EXPECT_EQ(later.expected, 4);
  EXPECT_EQ(later.late, 2);
  EXPECT_EQ(later.status, Progress::late);
  EXPECT_EQ(later.next, "כ-2.3 פרקים ביום");
}

// Rosh Hashanah counted by mishnah (its chapters hold 9, 9, 8 and 9), two
// a day with Shabbat off, re-planned on Thursday after two days learnt.
TEST(Build, MishnayotOverDaysOffAndAReplan) {
  Plan p = planOf({mishnayot("ראש השנה", 1, 35)});
  p.mode = "pace";
  p.pace = 2;
  p.off.shabbat = true;
  markDone(p, {"2025-01-05", "2025-01-06"});
  p.rebases = {{"2025-01-09", 4}};
  // Offsets 8 and 9 are the ninth mishnah of chapter one and the first of chapter two, so the
  // portion of 2025-01-12 has to name both chapters.
  const Schedule s = built(p, "2025-01-09");
  expectDays(s, {
                    {"2025-01-05", 0, 2, "ראש השנה א', א'–ב'"},
                    {"2025-01-06", 2, 4, "ראש השנה א', ג'–ד'"},
                    {"2025-01-07", 0, 0, ""},
                    {"2025-01-09", 4, 6, "ראש השנה א', ה'–ו'"},
                    {"2025-01-10", 6, 8, "ראש השנה א', ז'–ח'"},
                    {"2025-01-11", 0, 0, "", "שבת"},
                    {"2025-01-12", 8, 10, "ראש השנה א', ט' – ב', א'"},
                });
  EXPECT_EQ(s.todayText, "ראש השנה א', ה'–ו'");
  ASSERT_FALSE(s.days.empty());
  // After the re-plan 31 mishnayot remain, which is fifteen pairs and a single one, so the last
  // day is offset 34 alone.
  EXPECT_EQ(s.days.back().text, "ראש השנה ד', ט'");
  EXPECT_EQ(s.days.back().to, 35);
}

TEST(Build, ReplanInPaceMode) {
  Plan p = mishnahPace();
  p.off.shabbat = false;
  markDone(p, {"2025-01-05"});
  p.rebases = {{"2025-01-08", 2}};
  // The seven chapters left go on at the same pace from 2025-01-08 as 2, 2, 2 and 1. The two
  // missed days stay in the list as empty days and push the end to 2025-01-11.
  const Schedule s = built(p, "2025-01-08");
  expectDays(s, {
                    {"2025-01-05", 0, 2, "ברכות פרקים א'–ב'"},
                    {"2025-01-06", 0, 0, ""},
                    {"2025-01-07", 0, 0, ""},
                    {"2025-01-08", 2, 4, "ברכות פרקים ג'–ד'"},
                    {"2025-01-11", 8, 9, "ברכות פרק ט'"},
                });
  EXPECT_EQ(s.days.size(), 7u);
  EXPECT_EQ(s.expected, 2);
  EXPECT_EQ(s.status, Progress::ontime);
}

TEST(Build, IgnoredReplanPoints) {
  const Schedule plain = built(mishnahDates("2025-01-13"), "2025-01-09");
  const Rebase ignored[] = {
      {"2025-01-05", 2},   // on the start day
      {"2025-01-14", 2},   // after the target
      {"2025-01-09", 10},  // more units than the plan has
      {"2025-01-09", -1}, {"2025-1-9", 2},
  };
  for (const Rebase& r : ignored) {
    Plan p = mishnahDates("2025-01-13");
    p.rebases = {r};
    const Schedule s = built(p, "2025-01-09");
    // Comparing the JSON covers the list of days and the chart as well as the figures, so a point
    // that is ignored must leave no trace in any of them.
    JsonWriter a, b;
    writeSchedule(a, s);
    writeSchedule(b, plain);
    EXPECT_EQ(a.text(), b.text()) << r.date << " " << r.units;
  }
}

TEST(Build, Errors) {
  Plan saturday = planOf({mishnah("ברכות", 1, 9)});
  // The only day of the plan is a Saturday, and Saturdays are off, so the dates are in order but
  // there is nowhere to put a portion.
  saturday.start = saturday.target = "2025-01-11";
  saturday.off.shabbat = true;
  auto s = build(saturday, day("2025-01-11"));
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message, "אין אף יום לימוד בין התאריכים. אולי סומנו יותר מדי ימים חופשיים?");
  Plan everyDay = planOf({mishnah("ברכות", 1, 9)});
  everyDay.off.weekdays = {0, 1, 2, 3, 4, 5, 6};
  EXPECT_FALSE(build(everyDay, day("2025-01-05")));
  Plan invalid = planOf({});
  auto bad = build(invalid, day("2025-01-05"));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message, "בחרו מה ללמוד");
}

TEST(Build, PortionsCrossItems) {
  Plan p = planOf({bavli("תמיד", 65, 67), mishnah("ברכות", 1, 2)});
  p.target = "2025-01-06";
  // Three amudim and two chapters share one run of offsets: 5 units over two days cut at 2.5
  // rounded down, so the second day takes the last amud and both chapters, joined by a semicolon.
  const Schedule s = built(p, "2025-01-05");
  expectDays(s, {{"2025-01-05", 0, 2, "תמיד ל\"ב ע\"ב – ל\"ג ע\"א"},
                 {"2025-01-06", 2, 5, "תמיד ל\"ג ע\"ב; ברכות פרקים א'–ב'"}});
  // Amudim and chapters have no unit name in common, so the schedule falls back to a general word.
  EXPECT_EQ(s.unit, "חלק");
}

TEST(Build, DoneKeysOutsideTheScheduleAndFalseValues) {
  Plan p = mishnahDates("2025-01-13");
  // Only the last of these entries counts: the first is before the start, the second is not in the
  // form of a date string, and the third is on a plan day but false.
  p.done.insert_or_assign("2025-01-04", true);
  p.done.insert_or_assign("2025-1-5", true);
  p.done.insert_or_assign("2025-01-05", false);
  p.done.insert_or_assign("2025-01-06", true);
  const Schedule s = built(p, "2025-01-07");
  EXPECT_EQ(s.doneUnits, 1);
  EXPECT_FALSE(s.days[0].done);
  EXPECT_TRUE(s.days[1].done);
}

TEST(Build, ScheduleJson) {
  Plan p = mishnahPace();
  markDone(p, {"2025-01-05"});
  p.pace = 3;
  p.off.shabbat = false;
  // Three days of three chapters, with today on the second, show both forms of a day: the first
  // leaves out today because it is false, the second writes it. No day is off, so that key must
  // not appear at all.
  const Schedule s = built(p, "2025-01-06");
  JsonWriter w;
  writeSchedule(w, s);
  const std::string& text = w.text();
  const std::string_view first =
      R"({"days":[{"date":"2025-01-05","hebrew":"ה' בטבת תשפ\"ה","greg":"5.1.2025","weekday":"ראשון","from":0,)";
  EXPECT_EQ(text.substr(0, first.size()), first);
  EXPECT_NE(text.find(R"("from":0,"to":3,"text":"ברכות פרקים א'–ג'","done":true},)"),
            std::string::npos);
  EXPECT_NE(text.find(R"("done":false,"today":true})"), std::string::npos);
  EXPECT_NE(text.find(R"(,"perDay":3,"unit":"פרק","units":"פרקים","status":"ontime")"),
            std::string::npos);
  EXPECT_NE(text.find(R"(,"next":"","daysLeft":)"), std::string::npos);
  EXPECT_EQ(text.find("\"off\""), std::string::npos);
  EXPECT_EQ(text.back(), '}');
}

TEST(Build, SummaryRow) {
  Plan p = mishnahPace();
  p.id = "0123456789abcdef";
  p.name = "<שם>";
  p.modified = 1736000000000;
  markDone(p, {"2025-01-05"});
  JsonWriter w;
  // In these rows a spark entry holds the day's index, the units planned through that day and the
  // units done through it. Today is index 1, so later entries have null for done, and the unticked
  // today repeats the 2 of the day before.
  writeSummary(w, summarize(p, built(p, "2025-01-06")));
  EXPECT_EQ(
      w.text(),
      R"({"id":"0123456789abcdef","name":"\u003cשם\u003e","learner":"","status":"ontime","done":2,)"
      R"("total":9,"today":"ברכות פרקים ג'–ד'","todayDone":false,"end":"ט' בטבת תשפ\"ה",)"
      R"("modified":1736000000000,"spark":[[0,2,2],[1,4,2],[2,6,null],[3,8,null],[4,9,null]]})");
  // Today's tick shows on the row; a tick of another day does not.
  EXPECT_TRUE(summarize(p, built(p, "2025-01-05")).todayDone);
  EXPECT_FALSE(summarize(p, built(p, "2025-01-07")).todayDone);
}

TEST(Build, DateTextsMatchTheCalendarAcrossYears) {
  // Leap days, century years and years outside four digits.
  const std::string_view starts[] = {"2023-12-01", "2099-11-30", "0999-12-01", "9999-12-01"};
  for (std::string_view start : starts) {
    Plan p = planOf({custom("ספר", 1, 4392)});
    p.start = std::string(start);
    p.mode = "pace";
    const Schedule s = built(p, "2025-01-05");
    // At one unit a day with no days off, the 4392 units fill 4392 days, about twelve years, so
    // each start runs well past the year's end it was chosen for.
    ASSERT_EQ(s.days.size(), 4392u);
    calendar::Day n = day(start);
    for (const Day& d : s.days) {
      ASSERT_EQ(d.date, calendar::dayString(n));
      ASSERT_EQ(d.greg, calendar::gregorian(n));
      ASSERT_EQ(d.hebrew, calendar::toHebrew(n).text());
      ASSERT_EQ(d.weekday, calendar::weekdayNames[static_cast<std::size_t>(calendar::weekday(n))]);
      ++n;
    }
  }
}

TEST(Build, DoneDaysPastYear9999) {
  Plan p = planOf({custom("ספר", 1, 10)});
  p.start = "9999-12-30";
  p.target = "10000-01-08";  // not a date string: use the longest pace span
  p.mode = "pace";
  p.pace = 1;
  // As text, 10000-01-01 sorts before 9999-12-30, so the order of the date strings is not the
  // order of the days here. Both ticks must still be found, with the day between them left open.
  markDone(p, {"9999-12-30", "10000-01-01"});
  const Schedule s = built(p, "2025-01-05");
  ASSERT_EQ(s.days.size(), 10u);
  EXPECT_TRUE(s.days[0].done);
  EXPECT_FALSE(s.days[1].done);
  EXPECT_TRUE(s.days[2].done);
  EXPECT_EQ(s.days[2].date, "10000-01-01");
  EXPECT_EQ(s.doneUnits, 2);
}

}  // namespace
}  // namespace kolvane::plan
