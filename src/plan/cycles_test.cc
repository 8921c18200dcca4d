#include "plan/cycles.h"

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

#include "calendar/datetext.h"
#include "plan/books.h"
#include "plan/schedule.h"
#include "plan/units.h"
#include "plan/validate.h"

namespace kolvane::plan {
namespace {

calendar::Day day(std::string_view date) { return *calendar::parseDay(date); }

// The catalog's amudim in order, as (tractate, amud), for checking what a
// plan covers against the catalog itself.
std::vector<std::pair<std::string_view, std::int64_t>> catalogAmudim() {
  std::vector<std::pair<std::string_view, std::int64_t>> all;
  for (const BavliTractate& row : bavliCatalog()) {
    for (std::int64_t a = row.first; a <= row.end; ++a) all.emplace_back(row.name, a);
  }
  return all;
}

TEST(Cycles, KnownDays) {
  struct Case {
    Cycle cycle;
    std::string_view date;
    std::int64_t number;
    std::string_view text;
    std::string_view first;
    std::string_view last;
  };
  const Case cases[] = {
      {Cycle::dafYomi, "1975-06-24", 8, "ברכות דף ב'", "1975-06-24", "1982-11-24"},
      {Cycle::dafYomi, "2020-01-05", 14, "ברכות דף ב'", "2020-01-05", "2027-06-07"},
      {Cycle::dafYomi, "2020-01-06", 14, "ברכות דף ג'", "2020-01-05", "2027-06-07"},
      {Cycle::dafYomi, "2027-06-07", 14, "נידה דף ע\"ג", "2020-01-05", "2027-06-07"},
      {Cycle::dafYomi, "2027-06-08", 15, "ברכות דף ב'", "2027-06-08", "2034-11-08"},
      {Cycle::amudYomi, "2023-10-16", 1, "ברכות ב' ע\"א", "2023-10-16", "2038-08-03"},
      {Cycle::amudYomi, "2023-10-17", 1, "ברכות ב' ע\"ב", "2023-10-16", "2038-08-03"},
      {Cycle::amudYomi, "2038-08-03", 1, "נידה ע\"ג ע\"א", "2023-10-16", "2038-08-03"},
      {Cycle::amudYomi, "2038-08-04", 2, "ברכות ב' ע\"א", "2038-08-04", "2053-05-22"},
  };
  for (const Case& c : cases) {
    const auto d = cycleDay(c.cycle, day(c.date));
    ASSERT_TRUE(d) << c.date;
    EXPECT_EQ(d->cycle, c.number) << c.date;
    EXPECT_EQ(cycleText(c.cycle, *d), c.text) << c.date;
    EXPECT_EQ(calendar::dayString(d->first), c.first) << c.date;
    EXPECT_EQ(calendar::dayString(d->last), c.last) << c.date;
    EXPECT_EQ(d->index, day(c.date) - d->first) << c.date;
  }
  EXPECT_FALSE(cycleDay(Cycle::dafYomi, day("1975-06-23")));
  EXPECT_FALSE(cycleDay(Cycle::amudYomi, day("2023-10-15")));
  // The calendar's last day still has both.
  EXPECT_TRUE(cycleDay(Cycle::dafYomi, day("9999-12-31")));
  EXPECT_TRUE(cycleDay(Cycle::amudYomi, day("9999-12-31")));
}

// The other cycles: the first day of each, a change of cycle, the days
// the Yerushalmi Yomi skips (the fast of Av put off to the tenth when the
// ninth is Shabbat), and the calendar's last day.
TEST(Cycles, KnownDaysOfTheOtherCycles) {
  struct Case {
    Cycle cycle;
    std::string_view date;
    std::int64_t number;
    std::string_view first;
    std::string_view last;
    std::size_t items;
  };
  const Case cases[] = {
      {Cycle::mishnaYomit, "1947-05-20", 1, "1947-05-20", "1953-02-12", 1},
      {Cycle::mishnaYomit, "1953-02-13", 2, "1953-02-13", "1958-11-09", 1},
      {Cycle::rambam3, "1984-04-29", 1, "1984-04-29", "1985-04-02", 1},
      {Cycle::rambam3, "1985-04-03", 2, "1985-04-03", "1986-03-07", 1},
      {Cycle::rambam1, "1984-04-29", 1, "1984-04-29", "1987-02-09", 1},
      {Cycle::nachYomi, "2007-11-01", 1, "2007-11-01", "2009-11-11", 1},
      {Cycle::yerushalmiYomi, "1980-02-02", 1, "1980-02-02", "1984-05-12", 1},
      {Cycle::yerushalmiYomi, "1984-05-13", 2, "1984-05-13", "1988-08-22", 1},
      // Yom Kippur 5741 and the fast of Av 5745, on 10 Av.
      {Cycle::yerushalmiYomi, "1980-09-20", 1, "1980-02-02", "1984-05-12", 0},
      {Cycle::yerushalmiYomi, "1985-07-28", 2, "1984-05-13", "1988-08-22", 0},
      {Cycle::yerushalmiYomi, "1985-07-27", 2, "1984-05-13", "1988-08-22", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date);
    const auto d = cycleDay(c.cycle, day(c.date));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->cycle, c.number);
    EXPECT_EQ(calendar::dayString(d->first), c.first);
    EXPECT_EQ(calendar::dayString(d->last), c.last);
    EXPECT_EQ(d->items.size(), c.items);
    EXPECT_FALSE(cycleText(c.cycle, *d).empty());
    EXPECT_FALSE(cycleDay(c.cycle, day(c.first) - 1) && d->cycle == 1);
  }
  EXPECT_EQ(cycleText(Cycle::yerushalmiYomi, *cycleDay(Cycle::yerushalmiYomi, day("1985-07-28"))),
            "אין לימוד בתשעה באב");
  for (std::size_t i = 0; i < kCycleCount; ++i) {
    const auto last = cycleDay(static_cast<Cycle>(i), day("9999-12-31"));
    ASSERT_TRUE(last) << i;
    EXPECT_LE(last->first, day("9999-12-31"));
    EXPECT_GE(last->last, day("9999-12-31"));
  }
}

// Walks one whole cycle day by day: the Daf Yomi names every side-a amud of
// the catalog once, in order, and the Amud Yomi every amud.
TEST(Cycles, WholeCycleFollowsTheCatalog) {
  const auto all = catalogAmudim();
  std::vector<std::pair<std::string_view, std::int64_t>> dafim;
  for (const auto& a : all) {
    if (a.second % 2 == 0) dafim.push_back(a);
  }
  ASSERT_EQ(dafim.size(), 2711u);
  const calendar::Day dafStart = day("2020-01-05");
  for (std::size_t i = 0; i < dafim.size(); ++i) {
    const auto d = cycleDay(Cycle::dafYomi, dafStart + static_cast<calendar::Day>(i));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->index, static_cast<std::int64_t>(i));
    EXPECT_EQ(d->items.front().name, dafim[i].first) << i;
    EXPECT_EQ(d->items.front().from, dafim[i].second) << i;
  }
  const calendar::Day amudStart = day("2023-10-16");
  for (std::size_t i = 0; i < all.size(); ++i) {
    const auto d = cycleDay(Cycle::amudYomi, amudStart + static_cast<calendar::Day>(i));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->items.front().name, all[i].first) << i;
    EXPECT_EQ(d->items.front().from, all[i].second) << i;
  }
  // Kinnim and Tamid begin on side b: their first amud belongs to the daf
  // before, which keeps the name of the tractate it begins in.
  const auto meilah =
      std::find(dafim.begin(), dafim.end(), std::pair<std::string_view, std::int64_t>("מעילה", 44));
  ASSERT_NE(meilah, dafim.end());
  EXPECT_EQ(meilah[1], (std::pair<std::string_view, std::int64_t>("קינים", 46)));
  EXPECT_EQ(meilah[4], (std::pair<std::string_view, std::int64_t>("תמיד", 52)));
}

// Checks a schedule of a follow plan against the cycle, day by day from
// the day `from` of the schedule: each day begins where the cycle's day
// begins and ends where the next begins.
void expectFollows(Cycle cycle, const Plan& plan, const Schedule& s, std::size_t from = 0) {
  ASSERT_LT(from, s.days.size());
  for (std::size_t i = from; i < s.days.size(); ++i) {
    const Day& d = s.days[i];
    const auto c = cycleDay(cycle, day(d.date));
    ASSERT_TRUE(c);
    ASSERT_LT(d.from, d.to) << d.date;
    const Location at = locate(plan, d.from);
    EXPECT_EQ(plan.items[at.item].name, c->items.front().name) << d.date;
    EXPECT_EQ(at.unit, c->items.front().from) << d.date;
    if (i > 0) {
      EXPECT_EQ(s.days[i - 1].to, d.from);
    }
  }
  EXPECT_EQ(s.days.back().to, s.total);
}

TEST(Cycles, FollowPlansGiveTheCyclesDayOnEveryDay) {
  struct Case {
    Cycle cycle;
    std::string_view today;
    std::string_view name;
    std::string_view target;
    std::size_t days;
  };
  const Case cases[] = {
      // The whole of cycle 14, and from a day in its last tractates on.
      {Cycle::dafYomi, "2020-01-05", "דף יומי – מחזור 14", "2027-06-07", 2711},
      {Cycle::dafYomi, "2027-03-10", "דף יומי – מחזור 14", "2027-06-07", 90},
      {Cycle::dafYomi, "2027-06-07", "דף יומי – מחזור 14", "2027-06-07", 1},
      {Cycle::amudYomi, "2026-12-15", "עמוד יומי", "2038-08-03", 4250},
      // Early in its cycle the Amud Yomi runs past the longest plan.
      {Cycle::amudYomi, "2023-10-16", "עמוד יומי", "2035-10-25", 4393},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.today);
    auto plan = followPlan(c.cycle, day(c.today));
    ASSERT_TRUE(plan) << plan.error().message;
    EXPECT_EQ(plan->name, c.name);
    EXPECT_EQ(plan->start, c.today);
    EXPECT_EQ(plan->target, c.target);
    EXPECT_EQ(plan->mode, "date");
    EXPECT_EQ(plan->showDaf, c.cycle == Cycle::dafYomi);
    auto s = build(*plan, day(c.today));
    ASSERT_TRUE(s) << s.error().message;
    EXPECT_EQ(s->days.size(), c.days);
    EXPECT_EQ(s->learning, static_cast<std::int64_t>(c.days));
    EXPECT_EQ(s->end, c.target);
    expectFollows(c.cycle, *plan, *s);
  }
  EXPECT_EQ(followPlan(Cycle::dafYomi, day("1975-06-23")).error().message,
            "אין דף יומי בתאריך הזה");
  EXPECT_EQ(followPlan(Cycle::amudYomi, day("2023-10-15")).error().message,
            "אין עמוד יומי בתאריך הזה");
}

// A catch-up plan learns every daf once, reaches the Daf Yomi with the
// target's daf, and goes on with the Daf Yomi's own days to the end of its
// cycle (or of the longest plan).
TEST(Cycles, CatchUpCoversEveryDafOnceAndGoesOnWithTheCycle) {
  struct Case {
    std::string_view today;
    std::string_view tractate;
    std::int64_t daf;
    std::string_view target;
    std::int64_t behind;
    std::string_view firstText;  // the plan's first day
    std::string_view last;       // the plan's last day
  };
  const Case cases[] = {
      {"2026-12-15", "ערכין", 10, "2027-01-14", 18, "ערכין דף י'", "2027-06-07"},
      // From the tractates before: Me'ilah's last daf takes in Kinnim 22b,
      // and a place on Kinnim 22 starts with that daf.
      {"2027-03-20", "מעילה", 20, "2027-04-19", 10, "מעילה דף כ'", "2027-06-07"},
      {"2027-03-20", "קינים", 22, "2027-04-19", 8, "מעילה כ\"ב ע\"א; קינים כ\"ב ע\"ב",
       "2027-06-07"},
      // Into the next cycle, which the plan then learns whole.
      {"2027-05-20", "נידה", 30, "2027-06-20", 25, "נידה דף ל'", "2034-11-08"},
      // A day to catch up, and a target far off, cut at the longest plan.
      {"2026-12-15", "ברכות", 2, "2026-12-15", 2536, "", "2027-06-07"},
      {"2021-01-01", "ברכות", 2, "2031-01-01", 362, "", "2033-01-10"},
  };
  const auto all = catalogAmudim();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.today) + " " + std::string(c.tractate));
    auto got = catchUpPlan(c.tractate, c.daf, day(c.today), day(c.target));
    ASSERT_TRUE(got) << got.error().message;
    const Plan& plan = got->plan;
    EXPECT_EQ(got->behind, c.behind);
    EXPECT_EQ(calendar::dayString(got->meet - 1), c.target);
    EXPECT_EQ(plan.start, c.today);
    EXPECT_EQ(plan.target, c.last);
    EXPECT_TRUE(plan.showDaf);
    EXPECT_EQ(plan.cycle.kind, "daf");
    auto s = build(plan, day(c.today));
    ASSERT_TRUE(s) << s.error().message;
    if (!c.firstText.empty()) {
      EXPECT_EQ(s->days.front().text, c.firstText);
    }

    // The plan's amudim are the catalog's, in order and each once, from
    // the start of the learner's daf (wrapping into the next cycle) ...
    const Location first = locate(plan, 0);
    std::size_t at = 0;
    while (all[at].first != plan.items[first.item].name || all[at].second != first.unit) ++at;
    EXPECT_EQ(all[at].second % 2, 0);
    for (std::int64_t o = 0; o < s->total; ++o) {
      const Location l = locate(plan, o);
      const auto& want = all[(at + static_cast<std::size_t>(o)) % all.size()];
      ASSERT_EQ(plan.items[l.item].name, want.first) << o;
      ASSERT_EQ(l.unit, want.second) << o;
    }
    // ... the target's day ends with the Daf Yomi of the target ...
    const auto targetRow = static_cast<std::size_t>(day(c.target) - day(c.today));
    const std::int64_t met = s->days[targetRow].to;
    const auto& next = all[(at + static_cast<std::size_t>(met)) % all.size()];
    const auto after = cycleDay(Cycle::dafYomi, day(c.target) + 1);
    EXPECT_EQ(next.first, after->items.front().name);
    EXPECT_EQ(next.second, after->items.front().from);
    // ... and every day after it learns the Daf Yomi's own daf, to the end.
    EXPECT_EQ(s->end, c.last);
    EXPECT_EQ(s->days.back().to, s->total);
    if (targetRow + 1 < s->days.size()) expectFollows(Cycle::dafYomi, plan, *s, targetRow + 1);
    // Every day learns whole dafim: it begins on a side a.
    for (const Day& d : s->days) {
      if (d.from < d.to) {
        EXPECT_EQ(locate(plan, d.from).unit % 2, 0) << d.date;
      }
    }
  }
}

TEST(Cycles, CatchUpRefusals) {
  struct Case {
    std::string_view today;
    std::string_view tractate;
    std::int64_t daf;
    std::string_view target;
    std::string_view message;
  };
  const std::string earlier =
      "הדף שבחרתם שייך למחזור הקודם של הדף היומי. תוכנית השלמה נבנית רק מדף של המחזור "
      "הנוכחי (מחזור 15)";
  const Case cases[] = {
      // Today's Daf Yomi is Arakhin 28.
      {"2026-12-15", "ערכין", 28, "2027-01-14", "אתם כבר עם הדף היומי"},
      {"2026-12-15", "תמורה", 5, "2027-01-14", "אתם כבר עם הדף היומי"},
      // Early in cycle 15, a place in the last tractates is from cycle 14.
      {"2027-06-20", "נידה", 60, "2027-07-20", earlier},
      {"2027-06-20", "ברכות", 20, "2027-07-20", "אתם כבר עם הדף היומי"},
      {"2026-12-15", "ערכין", 40, "2027-01-14", "במסכת ערכין אין דף כזה"},
      {"2026-12-15", "ערכין", 1, "2027-01-14", "במסכת ערכין אין דף כזה"},
      {"2026-12-15", "תמיד", 24, "2027-01-14", "במסכת תמיד אין דף כזה"},
      {"2026-12-15", "ערכים", 10, "2027-01-14", "מסכת לא מוכרת: ערכים"},
      {"2026-12-15", "ערכין", 10, "2026-12-14", "בחרו תאריך יעד מהיום והלאה"},
      {"2026-12-15", "ערכין", 10, "2040-01-01", "היעד רחוק מדי (עד 12 שנים)"},
      // Two cycles and more away, and the first day past the longest plan.
      {"2026-12-15", "ערכין", 10, "2046-12-15", "היעד רחוק מדי (עד 12 שנים)"},
      {"2026-12-15", "ערכין", 10, "2038-12-25", "היעד רחוק מדי (עד 12 שנים)"},
      {"1975-06-23", "ברכות", 2, "1975-07-01", "אין דף יומי בתאריך הזה"},
  };
  for (const Case& c : cases) {
    auto got = catchUpPlan(c.tractate, c.daf, day(c.today), day(c.target));
    ASSERT_FALSE(got) << c.today << " " << c.tractate;
    EXPECT_EQ(got.error().message, c.message) << c.today << " " << c.tractate;
  }
}

// At a pace, a catch-up learns no more than that a day, meets the Daf Yomi
// on the first day it can, and from then on learns the cycle's own days.
TEST(Cycles, CatchUpAtPaceMeetsTheCycleAsSoonAsThePaceAllows) {
  struct Case {
    std::string_view today;
    std::string_view tractate;
    std::int64_t daf;
    std::int64_t pace;
    std::int64_t behind;
    std::string_view meet;
    bool heavy;
    // A day until the meeting: "about" unless each day learns as many of
    // the Daf Yomi's dafim (Arakhin 34, a single amud, counts as one).
    std::string_view amount;
  };
  const Case cases[] = {
      // Eighteen dafim behind: two a day close the gap by one a day.
      {"2026-12-15", "ערכין", 10, 2, 18, "2027-01-02", false, "2 דפים ביום"},
      // Three a day close it by two; 19 behind takes ten days, 29 dafim.
      {"2026-12-15", "ערכין", 9, 3, 19, "2026-12-25", false, "כ-2.9 דפים ביום"},
      // Six a day: a lot, but the learner may go on.
      {"2026-12-15", "ערכין", 10, 6, 18, "2026-12-19", true, "כ-5.5 דפים ביום"},
      // One day behind meets the next day.
      {"2026-12-15", "ערכין", 27, 2, 1, "2026-12-16", false, "2 דפים ביום"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.today) + " " + std::to_string(c.pace));
    auto got = catchUpAtPace(c.tractate, c.daf, day(c.today), c.pace);
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_EQ(got->behind, c.behind);
    EXPECT_EQ(calendar::dayString(got->meet), c.meet);
    EXPECT_LE(got->perDay, static_cast<double>(c.pace));
    EXPECT_EQ(got->perDay > kHeavyCatchUp, c.heavy);
    EXPECT_EQ(catchUpNote(got->plan, *got).find("זה הרבה") != std::string::npos, c.heavy);
    auto s = build(got->plan, day(c.today));
    ASSERT_TRUE(s) << s.error().message;
    const auto meetRow = static_cast<std::size_t>(got->meet - day(c.today));
    for (std::size_t i = 0; i < meetRow; ++i) {
      EXPECT_LE(s->days[i].to - s->days[i].from, 2 * c.pace) << s->days[i].date;
    }
    EXPECT_EQ(catchUpAmount(got->plan, *got), c.amount);
    EXPECT_NE(catchUpNote(got->plan, *got).find(c.amount), std::string::npos);
    expectFollows(Cycle::dafYomi, got->plan, *s, meetRow);
  }
  EXPECT_EQ(catchUpAtPace("ערכין", 10, day("2026-12-15"), 1).error().message,
            "כתבו כמה דפים ביום, 2 או יותר");
  EXPECT_EQ(catchUpAtPace("ערכין", 28, day("2026-12-15"), 3).error().message,
            "אתם כבר עם הדף היומי");
}

// A stored plan of another cycle catches up in that cycle's words and
// units: a pace in mishnayot, more than the cycle's two a day.
TEST(Cycles, AStoredPlanCatchesUpInItsCyclesUnits) {
  auto made = followPlan(Cycle::mishnaYomit, day("2026-12-01"));
  ASSERT_TRUE(made);
  Plan plan = *made;
  auto with = build(plan, day("2026-12-01"));
  ASSERT_TRUE(with);
  EXPECT_EQ(catchUpAgain(plan, *with, day("2026-12-01"), 0, 4).error().message,
            "אתם כבר עם המשנה היומית");
  const calendar::Day today = day("2026-12-15");
  auto behind = build(plan, today);
  ASSERT_TRUE(behind);
  EXPECT_EQ(catchUpAgain(plan, *behind, today, 0, 2).error().message,
            "כתבו כמה משניות ביום, 3 או יותר");
  // Fourteen days behind at four mishnayot a day: two more than the cycle
  // a day, so the gap of 28 closes in 14 days.
  auto caught = catchUpAgain(plan, *behind, today, 0, 4);
  ASSERT_TRUE(caught) << caught.error().message;
  EXPECT_EQ(calendar::dayString(caught->meet), "2026-12-29");
  EXPECT_EQ(catchUpAmount(plan, *caught), "4 משניות ביום");
  // Less than a mishnah a day (a stretch mostly ticked already) reads as
  // the whole over the days.
  CatchUp little = *caught;
  little.perDay = 0.25;
  little.days = 6;
  EXPECT_EQ(catchUpAmount(plan, little), "3 משניות ב-6 ימי לימוד");
  ASSERT_TRUE(valid(plan)) << valid(plan).error().message;
  auto after = build(plan, today);
  ASSERT_TRUE(after);
  expectFollows(Cycle::mishnaYomit, plan, *after, 28);
}

// A Daf Yomi plan whose learner fell behind: its status against the cycle,
// a catch-up from today in the same plan that keeps what was learnt, and
// the learner with the cycle again once the catch-up is done.
TEST(Cycles, AFollowPlanCatchesUpAgainAndGoesOnWithTheCycle) {
  auto made = followPlan(Cycle::dafYomi, day("2026-12-01"));
  ASSERT_TRUE(made);
  Plan plan = *made;
  for (const char* date : {"2026-12-01", "2026-12-02", "2026-12-03", "2026-12-04"}) {
    plan.done.mark(date, true);
  }
  const calendar::Day today = day("2026-12-15");
  auto before = build(plan, today);
  ASSERT_TRUE(before);
  Standing at = standing(plan, 8, false, today);
  EXPECT_TRUE(at.shown);
  EXPECT_EQ(at.behind, 10);
  EXPECT_EQ(at.text, "10 דפים אחרי הדף היומי");
  EXPECT_TRUE(at.cut.empty());

  auto again = catchUpAgain(plan, *before, today, 0, 3);
  ASSERT_TRUE(again) << again.error().message;
  EXPECT_EQ(calendar::dayString(again->meet), "2026-12-20");
  ASSERT_TRUE(valid(plan)) << valid(plan).error().message;
  auto after = build(plan, today);
  ASSERT_TRUE(after);
  // The days learnt keep their dafim; the days missed lose theirs.
  for (std::size_t i = 0; i < 14; ++i) {
    const Day& was = before->days[i];
    const Day& is = after->days[i];
    EXPECT_EQ(is.from, was.done ? was.from : 0) << is.date;
    EXPECT_EQ(is.to, was.done ? was.to : 0) << is.date;
  }
  // Five days of three dafim bring the learner to the Daf Yomi of
  // 2026-12-19; from 2026-12-20 on, the cycle's own daf.
  std::int64_t from = 8;
  for (std::size_t i = 14; i < 19; ++i) {
    EXPECT_EQ(after->days[i].from, from) << after->days[i].date;
    EXPECT_EQ(after->days[i].to, from + 6) << after->days[i].date;
    from += 6;
  }
  expectFollows(Cycle::dafYomi, plan, *after, 19);
  EXPECT_EQ(after->end, plan.target);

  for (std::size_t i = 14; i < 19; ++i) plan.done.mark(after->days[i].date, true);
  EXPECT_EQ(standing(plan, from, false, day("2026-12-20")).text, "עם הדף היומי");
  EXPECT_EQ(standing(plan, from, false, day("2026-12-21")).text, "דף אחד אחרי הדף היומי");

  // A second catch-up the same day replaces the first, unless a tick from
  // today on keeps a portion the first one gave: then both stay, and the
  // ticked day keeps its portion. By a date past the plan's end it cannot
  // meet the cycle; with every day to today ticked there is nothing to
  // catch up.
  for (std::size_t i = 14; i < 19; ++i) plan.done.mark(after->days[i].date, false);
  auto second = catchUpAgain(plan, *after, today, day("2026-12-24"), 0);
  ASSERT_TRUE(second) << second.error().message;
  ASSERT_EQ(plan.cycle.catchUps.size(), 1u);
  EXPECT_EQ(plan.cycle.catchUps[0].meet, "2026-12-25");
  auto third = build(plan, today);
  ASSERT_TRUE(third);
  plan.done.mark("2026-12-15", true);
  plan.done.mark("2026-12-16", true);
  auto ticked = build(plan, today);
  ASSERT_TRUE(ticked);
  ASSERT_TRUE(catchUpAgain(plan, *ticked, today, day("2026-12-19"), 0));
  ASSERT_EQ(plan.cycle.catchUps.size(), 2u);
  ASSERT_TRUE(valid(plan)) << valid(plan).error().message;
  auto fourth = build(plan, today);
  ASSERT_TRUE(fourth);
  for (std::size_t i : {14u, 15u}) {
    EXPECT_EQ(fourth->days[i].text, third->days[i].text) << fourth->days[i].date;
  }
  expectFollows(Cycle::dafYomi, plan, *fourth, 19);
  EXPECT_EQ(catchUpAgain(plan, *fourth, today, day("2027-06-08"), 0).error().message,
            "עד סוף התוכנית לא משיגים כך את הדף היומי");
  for (std::size_t i = 14; i < 19; ++i) plan.done.mark(fourth->days[i].date, true);
  auto all = build(plan, today);
  ASSERT_TRUE(all);
  EXPECT_EQ(catchUpAgain(plan, *all, today, day("2026-12-24"), 0).error().message,
            "אתם כבר עם הדף היומי");
}

// The Amud Yomi from early in its cycle ends with the longest plan: the
// plan says so, and offers the plan that goes on once its last day is past.
TEST(Cycles, AnAmudYomiPlanCutByTheLongestPlanSaysSo) {
  auto plan = followPlan(Cycle::amudYomi, day("2023-10-16"));
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->cycle.kind, "amud");
  const Standing now = standing(*plan, 0, false, day("2023-10-20"));
  EXPECT_EQ(now.text, "4 עמודים אחרי העמוד היומי");
  EXPECT_NE(now.cut.find("התוכנית מגיעה עד"), std::string::npos);
  EXPECT_NE(now.cut.find("והעמוד היומי ממשיך עד"), std::string::npos);
  EXPECT_FALSE(now.continues);
  const Standing past = standing(*plan, 0, false, day("2035-10-26"));
  EXPECT_FALSE(past.shown);
  EXPECT_TRUE(past.continues);
  EXPECT_TRUE(standing(*plan, 0, true, day("2030-01-01")).continues);
  // The Daf Yomi's whole cycle fits.
  EXPECT_TRUE(standing(*followPlan(Cycle::dafYomi, day("2020-01-05")), 0, false, day("2020-01-05"))
                  .cut.empty());
}

// The record's cycle is checked against the plan it is in.
TEST(Cycles, ACycleThatDoesNotFitItsPlanIsRefused) {
  const Plan follow = *followPlan(Cycle::dafYomi, day("2026-12-15"));
  const Plan caught = catchUpPlan("ערכין", 10, day("2026-12-15"), day("2027-01-14"))->plan;
  ASSERT_TRUE(valid(follow));
  ASSERT_TRUE(valid(caught));
  const std::string notWith = "התוכנית לא הולכת עם המחזור שלה";
  struct Case {
    const char* what;
    const Plan& from;
    std::function<void(Plan&)> change;
    std::string message;
  };
  const Case cases[] = {
      {"unknown kind", follow, [](Plan& p) { p.cycle.kind = "week"; }, notWith},
      {"pace mode", follow, [](Plan& p) { p.mode = "pace"; }, notWith},
      {"a day off", follow, [](Plan& p) { p.off.shabbat = true; },
       "בתוכנית שהולכת עם המחזור לומדים בכל יום, בלי ימים חופשיים"},
      {"a later start", follow, [](Plan& p) { p.start = "2026-12-16"; }, notWith},
      {"an earlier end", follow, [](Plan& p) { p.target = "2027-06-06"; }, notWith},
      {"a gap", follow, [](Plan& p) { p.items[1].from += 2; }, notWith},
      {"another book", follow,
       [](Plan& p) {
         p.items.push_back({"mishnah", "ברכות", 1, 9, ""});
       },
       notWith},
      {"a meeting past the end", caught, [](Plan& p) { p.cycle.catchUps[0].meet = "2027-06-09"; },
       notWith},
      {"a meeting before its point", caught,
       [](Plan& p) { p.cycle.catchUps[0].meet = "2026-12-14"; }, notWith},
      {"points out of order", caught,
       [](Plan& p) {
         p.cycle.catchUps.push_back({"2026-12-15", 0, "2026-12-20"});
       },
       notWith},
      {"units past the end", caught,
       [](Plan& p) {
         p.cycle.catchUps.push_back({"2027-01-01", 1000000, "2027-01-02"});
       },
       notWith},
      {"no point at the start", caught, [](Plan& p) { p.cycle.catchUps[0].date = "2026-12-16"; },
       notWith},
  };
  for (const Case& c : cases) {
    Plan p = c.from;
    c.change(p);
    const Status s = valid(p);
    ASSERT_FALSE(s) << c.what;
    EXPECT_EQ(s.error().message, c.message) << c.what;
  }
  // The meeting may be the day after the plan's last day: all catch-up.
  Plan whole = caught;
  whole.cycle.catchUps[0].meet = "2027-06-08";
  EXPECT_TRUE(valid(whole));
}

// The units of plan offsets [from, to) as (name, unit), and of a list of
// items, for comparing a day of a plan with a day of a cycle.
using Units = std::vector<std::pair<std::string, std::int64_t>>;
Units unitsOf(const Plan& plan, std::int64_t from, std::int64_t to) {
  Units out;
  for (std::int64_t o = from; o < to; ++o) {
    const Location at = locate(plan, o);
    out.emplace_back(plan.items[at.item].name, at.unit);
  }
  return out;
}
Units unitsOf(const List<Item>& items) {
  Units out;
  for (const Item& item : items) {
    for (std::int64_t u = item.from; u <= item.to; ++u) out.emplace_back(item.name, u);
  }
  return out;
}

// The follow plan of every other cycle learns the cycle's own portion on
// each of its days (none on the days the Yerushalmi Yomi skips), to the
// cycle's last day.
TEST(Cycles, EveryCyclesFollowPlanLearnsItsPortionEachDay) {
  const Cycle cycles[] = {Cycle::mishnaYomit, Cycle::rambam3, Cycle::rambam1, Cycle::nachYomi,
                          Cycle::yerushalmiYomi};
  for (const Cycle cycle : cycles) {
    SCOPED_TRACE(cycleKey(cycle));
    const calendar::Day today = day("2025-07-01");
    auto plan = followPlan(cycle, today);
    ASSERT_TRUE(plan) << plan.error().message;
    EXPECT_EQ(plan->cycle.kind, cycleKind(cycle));
    EXPECT_TRUE(plan->name.ends_with("– מחזור " + std::to_string(cycleDay(cycle, today)->cycle)))
        << plan->name;
    ASSERT_TRUE(valid(*plan)) << valid(*plan).error().message;
    EXPECT_EQ(calendar::dayString(cycleDay(cycle, today)->last), plan->target);
    auto s = build(*plan, today);
    ASSERT_TRUE(s) << s.error().message;
    for (const Day& d : s->days) {
      ASSERT_EQ(unitsOf(*plan, d.from, d.to), unitsOf(cycleDay(cycle, day(d.date))->items))
          << d.date;
    }
    EXPECT_EQ(s->days.back().to, s->total);
  }
}

// A catch-up of each other cycle learns every unit once, from the day of
// the learner's place to the cycle's portion of the target, and then the
// cycle's own days; by a pace, it meets the cycle as soon as the pace lets.
TEST(Cycles, EveryCyclesCatchUpCoversEachUnitOnceThenFollows) {
  struct Case {
    Cycle cycle;
    std::int64_t back;        // the learner's next unit begins the portion of so many days ago
    std::int64_t pace;        // 0: by the target
    std::string_view target;  // by a date: the last day before the meeting
  };
  const Case cases[] = {
      {Cycle::mishnaYomit, 40, 0, "2026-12-31"},
      {Cycle::rambam3, 12, 0, "2027-01-05"},
      {Cycle::rambam1, 30, 4, ""},
      {Cycle::nachYomi, 25, 3, ""},
      {Cycle::yerushalmiYomi, 60, 0, "2027-03-01"},
  };
  const calendar::Day today = day("2026-12-15");
  for (const Case& c : cases) {
    SCOPED_TRACE(cycleKey(c.cycle));
    const Item place = cycleDay(c.cycle, today - c.back)->items.front();
    auto made =
        catchUpWith(c.cycle, place.name, place.from, today, c.pace ? 0 : day(c.target), c.pace);
    ASSERT_TRUE(made) << made.error().message;
    EXPECT_EQ(made->behind, c.back);
    const Plan& plan = made->plan;
    ASSERT_TRUE(valid(plan)) << valid(plan).error().message;
    auto s = build(plan, today);
    ASSERT_TRUE(s) << s.error().message;
    // From the learner's place ...
    const Units all = unitsOf(plan, 0, s->total);
    EXPECT_EQ(all.front(), (std::pair<std::string, std::int64_t>(place.name, place.from)));
    // ... every unit once (the items run along the catalog without a gap) ...
    Units days;
    for (const Day& d : s->days) {
      const Units u = unitsOf(plan, d.from, d.to);
      days.insert(days.end(), u.begin(), u.end());
    }
    EXPECT_EQ(days, all);
    // ... the cycle's portion of the day before the meeting is learnt by
    // then, and from the meeting on every day is the cycle's own.
    const auto meetRow = static_cast<std::size_t>(made->meet - today);
    ASSERT_LT(meetRow, s->days.size());
    const Units before = unitsOf(cycleDay(c.cycle, made->meet - 1)->items);
    if (!before.empty()) {
      const Units learnt = unitsOf(plan, 0, s->days[meetRow].from);
      EXPECT_EQ(learnt.back(), before.back());
    }
    for (std::size_t i = meetRow; i < s->days.size(); ++i) {
      const Day& d = s->days[i];
      ASSERT_EQ(unitsOf(plan, d.from, d.to), unitsOf(cycleDay(c.cycle, day(d.date))->items))
          << d.date;
    }
    if (c.pace) {
      for (std::size_t i = 0; i < meetRow; ++i) {
        EXPECT_LE(s->days[i].to - s->days[i].from, c.pace) << s->days[i].date;
      }
    } else {
      EXPECT_EQ(calendar::dayString(made->meet - 1), c.target);
    }
  }
  EXPECT_EQ(catchUpWith(Cycle::mishnaYomit, "ברכות", 3, today, 0, 2).error().message,
            "כתבו כמה משניות ביום, 3 או יותר");
  EXPECT_EQ(catchUpWith(Cycle::rambam3, "הלכות תשובה", 11, today, today + 10, 0).error().message,
            "בהלכות תשובה אין פרק כזה");
  EXPECT_EQ(catchUpWith(Cycle::nachYomi, "בראשית", 1, today, today + 10, 0).error().message,
            "ספר לא מוכר: בראשית");
  // Far behind with a target in the next cycle: more rows than a plan holds.
  EXPECT_EQ(
      catchUpWith(Cycle::rambam3, "הלכות תשובה", 2, today, day("2027-01-20"), 0).error().message,
      "התוכנית ארוכה מדי עד היעד הזה. בחרו תאריך קרוב יותר");
}

}  // namespace
}  // namespace kolvane::plan
