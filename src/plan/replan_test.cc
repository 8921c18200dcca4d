// Re-plans that keep every tick: what a re-planning point made by
// replanPoint does to the schedule. A re-plan here is what the re-plan
// endpoint does to the record: the point is appended after the earlier
// points of that day or before.
#include <algorithm>
#include <random>
#include <tuple>

#include <gtest/gtest.h>

#include "calendar/datetext.h"
#include "plan/cycles.h"
#include "plan/plan_json.h"
#include "plan/schedule.h"
#include "plan/test_plans.h"
#include "plan/validate.h"

namespace kolvane::plan {
namespace {

using namespace testing;

calendar::Day dayOf(std::string_view date) { return *calendar::parseDay(date); }

// Re-plans p as of today; false when there is nowhere to spread.
bool replan(Plan& p, calendar::Day today) {
  auto s = build(p, today);
  if (!s || s->daysLeft == 0) return false;
  const calendar::Day from = std::max(today, dayOf(p.start));
  auto point = replanPoint(p, *s, from);
  if (!point) return false;
  std::erase_if(p.rebases, [&](const Rebase& r) { return r.date > point->date; });
  p.rebases.push_back(std::move(*point));
  return true;
}

// The stretches of a day, [from, to) first.
std::vector<Range> stretches(const Day& d) {
  std::vector<Range> out;
  if (d.from < d.to) out.push_back({d.from, d.to});
  out.insert(out.end(), d.more.begin(), d.more.end());
  return out;
}

// Every unit of the material lies in exactly one ticked day or one study
// day from `from` on that is not ticked; ticked days keep the stretches
// they had before the re-plan; the status counts what was learnt.
void expectWhole(const Schedule& before, const Schedule& after, calendar::Day from,
                 const std::string& what) {
  std::vector<int> seen(static_cast<std::size_t>(after.total), 0);
  const std::string first = calendar::dayString(from);
  for (const Day& d : after.days) {
    const bool counts = d.done || d.date >= first;
    for (const Range& r : stretches(d)) {
      ASSERT_TRUE(0 <= r.from && r.from < r.to && r.to <= after.total) << what << d.date;
      if (!counts) continue;
      for (std::int64_t u = r.from; u < r.to; ++u) ++seen[static_cast<std::size_t>(u)];
    }
  }
  for (std::size_t u = 0; u < seen.size(); ++u) {
    ASSERT_EQ(seen[u], 1) << what << " unit " << u;
  }
  for (const Day& d : before.days) {
    if (!d.done || d.units() == 0) continue;
    auto it = std::find_if(after.days.begin(), after.days.end(),
                           [&](const Day& a) { return a.date == d.date; });
    ASSERT_NE(it, after.days.end()) << what << d.date;
    EXPECT_EQ(it->text, d.text) << what << d.date;
    EXPECT_EQ(it->units(), d.units()) << what << d.date;
  }
  EXPECT_EQ(after.doneUnits, before.doneUnits) << what;
  EXPECT_EQ(after.late, 0) << what;
  EXPECT_EQ(after.status, after.doneUnits >= after.total ? Progress::done : Progress::ontime)
      << what;
}

// The learner of the brief example: ticks on 2-10 and 13-17 Nov, none on
// 11-12, a re-plan on the 18th. The gap is learnt before the rest, nothing
// ticked comes again, and the learner is on time, not ahead.
TEST(Replan, GapIsLearntFirstAndNothingTickedComesAgain) {
  Plan p = planOf({mishnah("ברכות", 1, 9), mishnah("פאה", 1, 8), mishnah("דמאי", 1, 7),
                   mishnah("כלאים", 1, 9)});
  p.start = "2026-11-02";
  p.target = "2026-12-31";
  for (int d = 2; d <= 17; ++d) {
    if (d == 11 || d == 12) continue;
    p.done.mark("2026-11-" + std::string(d < 10 ? "0" : "") + std::to_string(d), true);
  }
  const calendar::Day today = dayOf("2026-11-18");
  auto before = build(p, today);
  ASSERT_TRUE(before);
  EXPECT_EQ(before->status, Progress::late);
  ASSERT_TRUE(replan(p, today));
  auto after = build(p, today);
  ASSERT_TRUE(after);
  expectWhole(*before, *after, today, "gap");
  // The gap of the 11th and 12th is today's portion.
  const Day* eleventh = nullptr;
  for (const Day& d : before->days) {
    if (d.date == "2026-11-11") eleventh = &d;
  }
  ASSERT_NE(eleventh, nullptr);
  for (const Day& d : after->days) {
    if (d.today) {
      EXPECT_EQ(d.from, eleventh->from);
    }
  }
  // The record names what was learnt and is read back as written.
  const Rebase& point = p.rebases.back();
  EXPECT_EQ(point.date, "2026-11-18");
  EXPECT_EQ(point.learnt.size(), 2u);
  EXPECT_TRUE(point.kept.empty());
  auto again = planFromJson(planJson(p));
  ASSERT_TRUE(again);
  EXPECT_EQ(planJson(*again), planJson(p));
}

// A point of the older form is written back as it was read.
TEST(Replan, OlderPointsReadAndWriteAsBefore) {
  const std::string text =
      R"({"id":"","name":"","learner":"","items":[],"start":"","mode":"","target":"",)"
      R"("pace":0,"showDaf":false,"off":{"shabbat":false,"yomtov":false,"cholHamoed":false,)"
      R"("tishaBav":false,"weekdays":null,"dates":null},"israel":false,"done":null,)"
      R"("rebases":[{"date":"2025-01-09","units":2}],"group":null,"created":0,"modified":0})";
  auto p = planFromJson(text);
  ASSERT_TRUE(p);
  EXPECT_FALSE(p->rebases[0].learnt.present);
  EXPECT_EQ(planJson(*p), text);
}

// Random plans, tick patterns and re-plans, one after another on later or
// the same days: every re-plan keeps the material whole.
TEST(Replan, RandomTickPatternsKeepTheMaterialWhole) {
  std::mt19937 rng(20261215);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const Item items[] = {mishnah("ברכות", 1, 9), mishnah("שבת", 1, 24), bavli("ברכות", 4, 40),
                        bavli("מגילה", 4, 63), custom("ספר", 1, 30)};
  for (int round = 0; round < 200; ++round) {
    Plan p = planOf({items[pick(0, 4)]});
    if (pick(0, 1)) p.items.push_back(items[pick(0, 1)]);
    p.showDaf = pick(0, 1) == 1;
    const calendar::Day start = dayOf("2025-01-05") + pick(0, 6);
    p.start = calendar::dayString(start);
    const int span = pick(3, 60);
    p.target = calendar::dayString(start + span);
    if (pick(0, 2) == 0) {
      p.mode = "pace";
      p.pace = pick(1, 4);
    }
    p.off.shabbat = pick(0, 1) == 1;
    if (pick(0, 3) == 0) p.off.weekdays = {pick(0, 6)};
    calendar::Day today = start + pick(0, span / 2);
    for (int replans = 0; replans < 3; ++replans) {
      // Ticks before today, today and ahead, some taken back.
      for (int n = pick(0, span); n > 0; --n) {
        p.done.mark(calendar::dayString(start + pick(0, span + 3)), pick(0, 5) != 0);
      }
      auto before = build(p, today);
      if (!before) break;  // every day off
      const std::string what = "round " + std::to_string(round) + " " + planJson(p);
      Plan next = p;
      if (!replan(next, today)) break;
      auto after = build(next, today);
      ASSERT_TRUE(after) << what;
      expectWhole(*before, *after, std::max(today, start), what);
      if (::testing::Test::HasFailure()) return;
      p = std::move(next);
      today += pick(0, 4);
    }
  }
}

// Plans of every cycle with random ticks before today, today and
// ahead, some taken back, caught up again by a date or at a pace, one
// catch-up after another: each keeps every tick and the material whole.
TEST(Replan, CatchUpsKeepEveryTickAndTheMaterialWhole) {
  std::mt19937 rng(20261216);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  int caughtUp = 0;
  for (int round = 0; round < 70; ++round) {
    const Cycle cycles[] = {Cycle::dafYomi, Cycle::amudYomi, Cycle::mishnaYomit,   Cycle::rambam3,
                            Cycle::rambam1, Cycle::nachYomi, Cycle::yerushalmiYomi};
    const Cycle cycle = cycles[pick(0, 6)];
    const calendar::Day start = dayOf("2026-03-01") + pick(0, 300);
    auto made = followPlan(cycle, start);
    ASSERT_TRUE(made);
    Plan p = *made;
    calendar::Day today = start + pick(3, 40);
    for (int again = 0; again < 3; ++again) {
      for (int n = pick(0, 30); n > 0; --n) {
        const int span = static_cast<int>(today - start) + 4;
        p.done.mark(calendar::dayString(start + pick(0, span)), pick(0, 5) != 0);
      }
      auto before = build(p, today);
      ASSERT_TRUE(before);
      Plan next = p;
      const std::string what = "round " + std::to_string(round) + " " + planJson(p);
      auto caught = pick(0, 1) == 1 ? catchUpAgain(next, *before, today, 0, pick(2, 12))
                                    : catchUpAgain(next, *before, today, today + pick(0, 30), 0);
      if (caught) {
        ++caughtUp;
        ASSERT_TRUE(valid(next)) << valid(next).error().message << what;
        auto after = build(next, today);
        ASSERT_TRUE(after) << what;
        expectWhole(*before, *after, today, what);
        if (::testing::Test::HasFailure()) return;
        auto read = planFromJson(planJson(next));
        ASSERT_TRUE(read);
        EXPECT_EQ(planJson(*read), planJson(next));
        p = std::move(next);
      }
      today += pick(0, 6);
    }
  }
  EXPECT_GT(caughtUp, 10);
}

TEST(Replan, StartsAtTheFirstOffsetNoKeptTickCovers) {
  struct Case {
    std::vector<std::tuple<std::int64_t, std::int64_t, bool>> days;
    std::int64_t want;
  };
  const Case cases[] = {
      {{}, 0},
      {{{0, 2, true}, {2, 4, true}, {4, 6, false}}, 4},
      {{{0, 1, true}, {1, 2, true}, {2, 3, false}, {3, 4, true}}, 2},
      {{{0, 1, false}, {1, 2, true}}, 0},
      {{{3, 5, true}, {0, 3, true}}, 5},  // order of days does not matter
      {{{0, 0, true}, {0, 2, true}}, 2},  // empty stretches cover nothing
  };
  for (const Case& c : cases) {
    Schedule s;
    for (auto [from, to, done] : c.days) {
      Day d;
      d.from = from;
      d.to = to;
      d.done = done;
      s.days.push_back(d);
    }
    EXPECT_EQ(firstOpenOffset(s), c.want);
  }
}

}  // namespace
}  // namespace kolvane::plan
