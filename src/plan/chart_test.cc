#include "plan/chart.h"

#include <algorithm>
#include <array>

#include <gtest/gtest.h>

#include "calendar/datetext.h"
#include "plan/schedule.h"
#include "plan/summary.h"
#include "plan/test_plans.h"

namespace kolvane::plan {
namespace {

using namespace testing;

Chart chartOf(const Plan& p, std::string_view today) {
  auto s = build(p, *calendar::parseDay(today));
  EXPECT_TRUE(s) << (s ? "" : s.error().message);
  return s ? s->chart : Chart{};
}

void markDone(Plan& p, std::initializer_list<std::string_view> dates) {
  for (std::string_view d : dates) p.done.insert_or_assign(std::string(d), true);
}

// (day, planned, done) of each point; done -1 after today.
using Line = std::vector<std::array<std::int64_t, 3>>;

Line line(const std::vector<ChartPoint>& points) {
  Line out;
  for (const ChartPoint& p : points) out.push_back({p.day, p.planned, p.done});
  return out;
}

// Mishnah Berakhot (9 chapters), one a day from Sunday 2025-01-05 to
// 2025-01-13; 01-05 and 01-06 ticked, then a re-plan on Thursday 01-09
// with 2 chapters done: 01-07 and 01-08 lose their chapters, the other 7
// go over the 5 days left.
Plan replanned() {
  Plan p = planOf({mishnah("ברכות", 1, 9)});
  p.target = "2025-01-13";
  markDone(p, {"2025-01-05", "2025-01-06"});
  p.rebases = {{"2025-01-09", 2}};
  return p;
}

TEST(Chart, PlannedLineFollowsEachDistributionInForce) {
  const Chart c = chartOf(replanned(), "2025-01-09");
  EXPECT_EQ(c.span, 9);
  EXPECT_EQ(c.today, 4);
  // Up to the re-plan the first distribution (a chapter a day, 01-07 and
  // 01-08 included though they lost their chapters); from it the second.
  // Done: the ticks of each day, nothing after today.
  EXPECT_EQ(line(c.points), (Line{{0, 1, 1},
                                  {1, 2, 2},
                                  {2, 3, 2},
                                  {3, 4, 2},
                                  {4, 3, 2},
                                  {5, 4, -1},
                                  {6, 6, -1},
                                  {7, 7, -1},
                                  {8, 9, -1}}));
  EXPECT_EQ(c.points[2].plannedText, "3 פרקים");
  EXPECT_EQ(c.points[2].doneText, "2 פרקים");
  EXPECT_EQ(c.points[5].doneText, "");
  EXPECT_EQ(line(c.spark), line(c.points));
  EXPECT_EQ(c.spark[0].plannedText, "");
  // 01-07 and 01-08 were asked and not ticked; the week (Sunday 01-05 to
  // Shabbat 01-11) has 7 study days and 8 chapters.
  EXPECT_EQ(c.streak, 0);
  EXPECT_EQ(c.longest, 2);
  EXPECT_EQ(c.weekPlanned, 7);
  EXPECT_EQ(c.weekDone, 2);
  EXPECT_EQ(c.weekPlannedText, "8 פרקים");
  EXPECT_EQ(c.weekDoneText, "2 פרקים");
}

TEST(Chart, PaceModeReplanAndTicksAheadOfToday) {
  // Two chapters a day from 01-05; re-planned on 01-08 with 2 done.
  Plan p = planOf({mishnah("ברכות", 1, 9)});
  p.mode = "pace";
  p.pace = 2;
  markDone(p, {"2025-01-05", "2025-01-08", "2025-01-09"});
  p.rebases = {{"2025-01-08", 2}};
  const Chart c = chartOf(p, "2025-01-08");
  // The tick of 01-09 is learnt already: today's figure holds it.
  EXPECT_EQ(line(c.points),
            (Line{{0, 2, 2}, {1, 4, 2}, {2, 6, 2}, {3, 4, 6}, {4, 6, -1}, {5, 8, -1}, {6, 9, -1}}));
  EXPECT_EQ(c.streak, 1);   // today; 01-07 was asked and not done
  EXPECT_EQ(c.longest, 2);  // today and tomorrow
}

struct StreakCase {
  std::string_view today;
  std::initializer_list<std::string_view> ticked;
  std::int64_t streak;
  std::int64_t longest;
  std::int64_t weekPlanned;
  std::int64_t weekDone;
};

TEST(Chart, StreaksSkipDaysWithoutAPortion) {
  // A chapter a day on 01-05 … 01-10 and 01-12 … 01-14 (Shabbat 01-11 off;
  // after 01-14 the material has ended), target 01-19.
  const StreakCase cases[] = {
      // Monday, not ticked yet: the run up to the day before, over Shabbat.
      {"2025-01-13", {"2025-01-08", "2025-01-09", "2025-01-10", "2025-01-12"}, 4, 4, 3, 1},
      // Ticked today too.
      {"2025-01-13",
       {"2025-01-08", "2025-01-09", "2025-01-10", "2025-01-12", "2025-01-13"},
       5,
       5,
       3,
       2},
      // A missed day ends the run; the longest lies earlier.
      {"2025-01-13", {"2025-01-05", "2025-01-06", "2025-01-07", "2025-01-12"}, 1, 3, 3, 1},
      {"2025-01-13", {"2025-01-05", "2025-01-06", "2025-01-07", "2025-01-13"}, 1, 3, 3, 1},
      // On Shabbat the run goes back from Friday.
      {"2025-01-11", {"2025-01-09", "2025-01-10"}, 2, 2, 6, 2},
      // Ticks ahead count for the longest run, not for today's.
      {"2025-01-08", {"2025-01-07", "2025-01-08", "2025-01-09", "2025-01-10"}, 2, 4, 6, 4},
      // Days after the end of the material ask nothing.
      {"2025-01-19",
       {"2025-01-05", "2025-01-06", "2025-01-07", "2025-01-08", "2025-01-09", "2025-01-10",
        "2025-01-12", "2025-01-13", "2025-01-14"},
       9,
       9,
       0,
       0},
      // Before the start: nothing yet.
      {"2025-01-02", {}, 0, 0, 0, 0},
  };
  for (const StreakCase& k : cases) {
    Plan p = planOf({mishnah("ברכות", 1, 9)});
    p.target = "2025-01-19";
    p.off.shabbat = true;
    markDone(p, k.ticked);
    const Chart c = chartOf(p, k.today);
    const std::string at = std::string(k.today) + " with " + std::to_string(k.ticked.size());
    EXPECT_EQ(c.streak, k.streak) << at;
    EXPECT_EQ(c.longest, k.longest) << at;
    EXPECT_EQ(c.weekPlanned, k.weekPlanned) << at;
    EXPECT_EQ(c.weekDone, k.weekDone) << at;
  }
}

TEST(Chart, BeforeTheStartAndAfterTheEnd) {
  Plan p = planOf({mishnah("ברכות", 1, 9)});
  p.mode = "pace";
  p.pace = 2;
  p.off.shabbat = true;
  // Not started: the planned line only, and no sparkline.
  const Chart early = chartOf(p, "2025-01-01");
  EXPECT_EQ(early.today, -4);
  EXPECT_EQ(line(early.points), (Line{{0, 2, -1}, {1, 4, -1}, {2, 6, -1}, {3, 8, -1}, {4, 9, -1}}));
  EXPECT_TRUE(early.spark.empty());
  JsonWriter w;
  writeSpark(w, early.spark);
  EXPECT_EQ(w.text(), "null");
  // A pace plan that ended weeks ago: every day has its done figure.
  markDone(p, {"2025-01-05", "2025-01-06"});
  const Chart late = chartOf(p, "2025-02-01");
  EXPECT_EQ(line(late.points), (Line{{0, 2, 2}, {1, 4, 4}, {2, 6, 4}, {3, 8, 4}, {4, 9, 4}}));
  EXPECT_EQ(late.streak, 0);
  EXPECT_EQ(late.longest, 2);
}

TEST(Chart, SampleDays) {
  // A short schedule: every day.
  EXPECT_EQ(sampleDays(5, 2, {}, 150), (std::vector<std::int64_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(sampleDays(0, 0, {}, 150), std::vector<std::int64_t>{});
  // Weekly: the end of each week from the start, the last day, today, and
  // the day before a re-plan and its own; nothing outside the schedule.
  EXPECT_EQ(sampleDays(30, 10, {16, 40}, 5),
            (std::vector<std::int64_t>{6, 10, 13, 15, 16, 20, 27, 29}));
  // The longest schedule, in the chart and in the sparkline.
  for (std::int64_t most : {150, 30}) {
    const std::vector<std::int64_t> days = sampleDays(4393, 2000, {1000}, most);
    EXPECT_LE(days.size(), static_cast<std::size_t>(most) + 4) << most;
    EXPECT_GE(days.size(), static_cast<std::size_t>(most) * 3 / 4) << most;
    EXPECT_TRUE(std::is_sorted(days.begin(), days.end()));
    EXPECT_EQ(std::adjacent_find(days.begin(), days.end()), days.end());
    for (std::int64_t d : {999, 1000, 2000, 4392}) {
      EXPECT_TRUE(std::binary_search(days.begin(), days.end(), d)) << most << " " << d;
    }
    EXPECT_EQ(days[0] % 7, 6) << most;
  }
}

// The finish at the learner's own pace, and each case where none is told.
TEST(Chart, ForecastAtTheLearnersPace) {
  Plan nine = planOf({mishnah("ברכות", 1, 9)});  // a chapter a day, 01-05 … 01-13
  nine.target = "2025-01-13";
  Plan book = planOf({custom("ספר", 1, 10)});  // a pace of a part a day, 01-05 … 01-14
  book.mode = "pace";
  Plan long_ = planOf({custom("ספר", 1, 4000)});
  long_.mode = "pace";
  Plan mid = planOf({custom("ספר", 1, 200)});
  mid.mode = "pace";
  struct Case {
    const char* what;
    const Plan& plan;
    std::initializer_list<std::string_view> ticked;
    std::string_view today;
    std::int64_t day;
    std::string_view text;
  };
  const Case cases[] = {
      {"before the start", nine, {}, "2025-01-04", -1, ""},
      {"nothing ticked",
       nine,
       {},
       "2025-01-07",
       -1,
       "עוד לא סימנתם לימוד, ולכן אין עדיין קצב שלפיו אפשר לומר מתי תסיימו."},
      {"on the plan's pace",
       nine,
       {"2025-01-05", "2025-01-06", "2025-01-07"},
       "2025-01-07",
       8,
       "בקצב שלכם תסיימו בי\"ג בטבת תשפ\"ה, בדיוק ביעד."},
      // Today still open: the learning goes on from today.
      {"today open",
       nine,
       {"2025-01-05", "2025-01-06"},
       "2025-01-07",
       8,
       "בקצב שלכם תסיימו בי\"ג בטבת תשפ\"ה, בדיוק ביעד."},
      // Two days ticked ahead count by today: two chapters a day.
      {"ahead",
       nine,
       {"2025-01-05", "2025-01-06", "2025-01-07", "2025-01-08"},
       "2025-01-06",
       4,
       "בקצב שלכם תסיימו בט' בטבת תשפ\"ה, 4 ימים לפני היעד (י\"ג בטבת תשפ\"ה)."},
      {"half the pace",
       nine,
       {"2025-01-05"},
       "2025-01-07",
       17,
       "בקצב שלכם תסיימו בכ\"ב בטבת תשפ\"ה, 9 ימים אחרי היעד (י\"ג בטבת תשפ\"ה)."},
      {"done",
       nine,
       {"2025-01-05", "2025-01-06", "2025-01-07", "2025-01-08", "2025-01-09", "2025-01-10",
        "2025-01-11", "2025-01-12", "2025-01-13"},
       "2025-01-13",
       -1,
       ""},
      {"past the last day", nine, {"2025-01-05"}, "2025-01-20", -1, ""},
      // A pace's target is its last day with a portion.
      {"a pace",
       book,
       {"2025-01-05", "2025-01-06"},
       "2025-01-06",
       9,
       "בקצב שלכם תסיימו בי\"ד בטבת תשפ\"ה, בדיוק ביעד."},
      {"nothing over four weeks",
       long_,
       {"2025-01-05"},
       "2025-02-15",
       -1,
       "בארבעת השבועות האחרונים לא סימנתם לימוד, ולכן אי אפשר לומר מתי תסיימו בקצב שלכם."},
      {"too far", long_, {"2025-01-05"}, "2025-02-01", -1, "בקצב שלכם הסיום רחוק יותר מעשר שנים."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Plan p = c.plan;
    markDone(p, c.ticked);
    const Forecast f = chartOf(p, c.today).forecast;
    EXPECT_EQ(f.day, c.day);
    EXPECT_EQ(f.text, c.text);
  }
  // The pace over the last four weeks only: a week of ticks long ago and
  // four weeks of a part every other day give a part every other day.
  Plan p = mid;
  for (int d = 0; d < 7; ++d) p.done[calendar::dayString(calendar::rataDie(2025, 1, 5) + d)] = true;
  for (int d = 0; d < 28; d += 2) {
    p.done[calendar::dayString(calendar::rataDie(2025, 3, 1) + d)] = true;
  }
  const Forecast f = chartOf(p, "2025-03-28").forecast;
  EXPECT_EQ(f.day, 81 + (200 - 21) * 2) << f.text;
  EXPECT_EQ(f.basis, "לפי מה שסימנתם בארבעת השבועות האחרונים");
}

TEST(Chart, Json) {
  Plan p = replanned();
  p.id = "0123456789abcdef";
  p.name = "ברכות";
  p.modified = 1736000000000;
  auto s = build(p, *calendar::parseDay("2025-01-12"));
  ASSERT_TRUE(s);
  JsonWriter w;
  writeChart(w, s->chart);
  EXPECT_TRUE(w.text().starts_with(
      R"({"span":9,"today":7,"points":[{"day":0,"planned":1,"done":1,"plannedText":"פרק אחד",)"
      R"("doneText":"פרק אחד","first":1},{"day":1,"planned":2,"done":2,)"))
      << w.text();
  EXPECT_NE(
      w.text().find(
          R"({"day":7,"planned":7,"done":2,"plannedText":"7 פרקים","doneText":"2 פרקים",)"
          R"("first":8},{"day":8,"planned":9,"done":null,"plannedText":"9 פרקים","first":9}],)"
          R"("streak":0,"longest":2,"weekPlanned":2,"weekDone":0,"weekPlannedText":"3 פרקים",)"
          R"("weekDoneText":"0 פרקים","replans":[{"day":4,"units":2}],"forecast":{"day":31,)"
          R"("text":"בקצב שלכם תסיימו בז' בשבט תשפ\"ה, 23 ימים אחרי היעד (י\"ג בטבת תשפ\"ה).",)"
          R"("basis":"לפי מה שסימנתם מאז ההתחלה"}})"),
      std::string::npos)
      << w.text();
  // The plan list's row carries the sparkline; the preview's schedule no
  // chart.
  JsonWriter row;
  writeSummary(row, summarize(p, *s));
  EXPECT_NE(row.text().find(R"("modified":1736000000000,"spark":[[0,1,1],[1,2,2],[2,3,2],)"),
            std::string::npos);
  EXPECT_NE(row.text().find(R"([7,7,2],[8,9,null]]})"), std::string::npos) << row.text();
  JsonWriter preview;
  writeSchedule(preview, *s, /*withDays=*/false);
  EXPECT_NE(preview.text().find(R"(,"chart":null})"), std::string::npos);
}

}  // namespace
}  // namespace kolvane::plan
