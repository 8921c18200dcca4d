#include "plan/cycles.h"

#include <gtest/gtest.h>

#include "calendar/datetext.h"
#include "plan/schedule.h"
#include "plan/units.h"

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
    EXPECT_EQ(d->tractate->name, dafim[i].first) << i;
    EXPECT_EQ(d->amud, dafim[i].second) << i;
  }
  const calendar::Day amudStart = day("2023-10-16");
  for (std::size_t i = 0; i < all.size(); ++i) {
    const auto d = cycleDay(Cycle::amudYomi, amudStart + static_cast<calendar::Day>(i));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->tractate->name, all[i].first) << i;
    EXPECT_EQ(d->amud, all[i].second) << i;
  }
  // Kinnim and Tamid begin on side b: their first amud belongs to the daf
  // before, which keeps the name of the tractate it begins in.
  const auto meilah =
      std::find(dafim.begin(), dafim.end(), std::pair<std::string_view, std::int64_t>("מעילה", 44));
  ASSERT_NE(meilah, dafim.end());
  EXPECT_EQ(meilah[1], (std::pair<std::string_view, std::int64_t>("קינים", 46)));
  EXPECT_EQ(meilah[4], (std::pair<std::string_view, std::int64_t>("תמיד", 52)));
}

// Checks a schedule of a follow plan against the cycle, day by day: each
// day begins where the cycle's day begins and ends where the next begins.
void expectFollows(Cycle cycle, const Plan& plan, const Schedule& s) {
  ASSERT_FALSE(s.days.empty());
  for (std::size_t i = 0; i < s.days.size(); ++i) {
    const Day& d = s.days[i];
    const auto c = cycleDay(cycle, day(d.date));
    ASSERT_TRUE(c);
    ASSERT_LT(d.from, d.to) << d.date;
    const Location at = locate(plan, d.from);
    EXPECT_EQ(plan.items[at.item].name, c->tractate->name) << d.date;
    EXPECT_EQ(at.unit, c->amud) << d.date;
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

TEST(Cycles, CatchUpCoversEveryDafOnceAndEndsWithTheTargetsDaf) {
  struct Case {
    std::string_view today;
    std::string_view tractate;
    std::int64_t daf;
    std::string_view target;
    std::int64_t behind;
    std::string_view firstText;  // the plan's first day
  };
  const Case cases[] = {
      {"2026-12-15", "ערכין", 10, "2027-01-14", 18, "ערכין דף י'"},
      // From the tractates before: Me'ilah's last daf takes in Kinnim 22b,
      // and a place on Kinnim 22 starts with that daf.
      {"2027-03-20", "מעילה", 20, "2027-04-19", 10, "מעילה דף כ'"},
      {"2027-03-20", "קינים", 22, "2027-04-19", 8, "מעילה כ\"ב ע\"א; קינים כ\"ב ע\"ב"},
      // Into the next cycle.
      {"2027-05-20", "נידה", 30, "2027-06-20", 25, "נידה דף ל'"},
      // A day to catch up, and a target far off.
      {"2026-12-15", "ברכות", 2, "2026-12-15", 2536, ""},
      {"2021-01-01", "ברכות", 2, "2031-01-01", 362, ""},
  };
  const auto all = catalogAmudim();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.today) + " " + std::string(c.tractate));
    auto got = catchUpPlan(c.tractate, c.daf, day(c.today), day(c.target));
    ASSERT_TRUE(got) << got.error().message;
    const Plan& plan = got->plan;
    EXPECT_EQ(got->behind, c.behind);
    EXPECT_EQ(plan.start, c.today);
    EXPECT_EQ(plan.target, c.target);
    EXPECT_TRUE(plan.showDaf);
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
    // ... through the Daf Yomi of the target day, which ends the last day
    // of the plan, the target.
    const auto& next = all[(at + static_cast<std::size_t>(s->total)) % all.size()];
    const auto after = cycleDay(Cycle::dafYomi, day(c.target) + 1);
    EXPECT_EQ(next.first, after->tractate->name);
    EXPECT_EQ(next.second, after->amud);
    EXPECT_EQ(s->end, c.target);
    EXPECT_EQ(s->days.back().to, s->total);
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
      {"1975-06-23", "ברכות", 2, "1975-07-01", "אין דף יומי בתאריך הזה"},
  };
  for (const Case& c : cases) {
    auto got = catchUpPlan(c.tractate, c.daf, day(c.today), day(c.target));
    ASSERT_FALSE(got) << c.today << " " << c.tractate;
    EXPECT_EQ(got.error().message, c.message) << c.today << " " << c.tractate;
  }
}

}  // namespace
}  // namespace kolvane::plan
