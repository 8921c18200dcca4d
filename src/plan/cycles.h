// The public cycles, which everyone who keeps them learns on the same day.
// Each goes through its catalog in order and starts again from the
// beginning when it is done; all but the Yerushalmi Yomi learn every day.
//
// - Daf Yomi: a day for every daf of the Talmud catalog that begins with its
//   side a, 2,711 days a cycle; the daf of Me'ilah 22 takes in Kinnim 22b and
//   Kinnim 25 takes in Tamid 25b. Reckoned from cycle 8, which began on
//   1975-06-24 (the first with Shekalim of 22 dafim); earlier days have none.
// - Amud Yomi: a day for every amud of the catalog, 5,406 days a cycle, from
//   cycle 1, begun on 2023-10-16 with Berakhot 2a.
// - Mishnah Yomit: two mishnayot a day through the 63 tractates, a day's two
//   sometimes in two tractates; 2,096 days a cycle from 1947-05-20.
// - Rambam, three chapters or one chapter a day: the Mishneh Torah catalog
//   from its introductory parts, 339 or 1,017 days a cycle from 1984-04-29.
//   Three a day learn the Haggadah with the last chapter of the laws of
//   leaven; one a day learns the fourth and fifth parts of the order of
//   prayers on one day.
// - Nach Yomi: a chapter of Nevi'im and Ketuvim a day, 742 days a cycle
//   from 2007-11-01.
// - Yerushalmi Yomi (Vilna): a daf a day from 1980-02-02, but none on Yom
//   Kippur and on the fast of Av (the tenth when the ninth is Shabbat);
//   a cycle ends with its last daf, so its days vary.
//
// Beside the day of a cycle, this module makes the plans that follow a cycle
// or catch up with it: plans in date mode that know their cycle (the
// record's `cycle`), whose days from the meeting point on are the cycle's
// own days. Everything here is a pure function of its arguments and the
// catalogs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "calendar/hebdate.h"
#include "plan/plan.h"

namespace kolvane::plan {

struct Schedule;

enum class Cycle { dafYomi, amudYomi, mishnaYomit, rambam3, rambam1, nachYomi, yerushalmiYomi };
inline constexpr std::size_t kCycleCount = 7;

// What a cycle learns on one day.
struct CycleDay {
  calendar::Day day = 0;    // the day asked
  std::int64_t cycle = 0;   // the cycle's number
  calendar::Day first = 0;  // the cycle's first day
  calendar::Day last = 0;   // the cycle's last day
  std::int64_t index = 0;   // the day's place among the cycle's study days, from 0
  List<Item> items;         // the day's portion; none on a day the cycle skips
};

// The cycle's day on `day`, or nothing before the cycle's first day.
std::optional<CycleDay> cycleDay(Cycle cycle, calendar::Day day);
// "ברכות דף ב'" (Daf Yomi), "ברכות ב' ע"א" (Amud Yomi); the portion texts
// of the day's items; on a day without study, why.
std::string cycleText(Cycle cycle, const CycleDay& day);

// The kind that a plan record's `cycle` names the cycle by ("daf",
// "amud", "mishnaYomit", ...), and back.
std::string_view cycleKind(Cycle cycle);
std::optional<Cycle> cycleOfKind(std::string_view kind);
// The cycle's key in replies: "dafYomi", "amudYomi", "mishnaYomit", ...
std::string_view cycleKey(Cycle cycle);
// The cycles whose keys are among `keys`, in the cycles' order; unknown
// keys are passed over.
std::vector<Cycle> cyclesOfKeys(const std::vector<std::string>& keys);
// The cycles the home view shows until the learner chooses.
inline constexpr Cycle kUsualCycles[] = {Cycle::dafYomi, Cycle::amudYomi};

// A plan that learns with the cycle from `today` to the cycle's last day:
// items from today's daf or amud to the end of the catalog, date mode,
// start today, target the cycle's last day, no day off, the cycle recorded;
// shown in dafim and named "דף יומי – מחזור <n>", or in amudim and named
// "עמוד יומי". When the cycle's last day lies beyond the longest plan, the
// plan ends with the cycle's amud of the last day it can reach.
Result<Plan> followPlan(Cycle cycle, calendar::Day today);

// A plan that catches up with the Daf Yomi and then learns with it.
struct CatchUp {
  Plan plan;
  std::int64_t behind = 0;  // dafim between the learner and today's daf
  calendar::Day meet = 0;   // the first day with the Daf Yomi
  double perDay = 0;        // dafim a day until then
  std::int64_t days = 0;    // the days learnt on until then
};
// More than this many dafim a day is a lot: the page says so first.
inline constexpr double kHeavyCatchUp = 5;

// The learner's next daf is `daf` of `tractate`. The plan learns from the
// Daf Yomi's daf that holds it (Kinnim 22 is learnt with Me'ilah 22, Tamid
// 25 with Kinnim 25): from today up to and including the Daf Yomi of
// `target` in even steps, then the Daf Yomi's own daf each day to the last
// day of its cycle (or of the longest plan); date mode, no day off, in
// dafim, named "השלמת הדף היומי". Fails when the learner is already at or
// past today's daf ("אתם כבר עם הדף היומי"), when the place lies in an
// earlier cycle (a place past today's daf that is nearer behind, through
// the cycle's end, than ahead), and for a place or target that is not valid.
Result<CatchUp> catchUpPlan(std::string_view tractate, std::int64_t daf, calendar::Day today,
                            calendar::Day target);
// The same at `pace` dafim a day (2 or more): the target is the last day
// before the learner meets the Daf Yomi.
Result<CatchUp> catchUpAtPace(std::string_view tractate, std::int64_t daf, calendar::Day today,
                              std::int64_t pace);
// Either for any cycle, the learner's next unit being `unit` of the row
// `name` of its catalog (an amud for the Talmud cycles): by `target`, or at
// `pace` units a day (more than the cycle's own) when pace is not 0.
Result<CatchUp> catchUpWith(Cycle cycle, std::string_view name, std::int64_t unit,
                            calendar::Day today, calendar::Day target, std::int64_t pace);

// A stored cycle plan, whose schedule for today is `schedule`, catches up
// again from today: by `target` (the last day before the meeting), or at
// `pace` of the cycle's units a day (dafim, mishnayot, chapters: more than
// the cycle's own) when pace is not 0. Every tick stays: the new point names what the ticks cover
// and keeps the days from today on that are ticked, and the days that keep no tick learn what is
// left, each unit once. Catch-up points dated later give way to the new one, and so do those of
// today unless a day ahead keeps a tick. Answers the days of the cycle a day until the meeting
// (each counted by the part not learnt) and the meeting day; fails when the learner is with the
// cycle already or cannot meet it before the plan ends.
Result<CatchUp> catchUpAgain(Plan& plan, const Schedule& schedule, calendar::Day today,
                             calendar::Day target, std::int64_t pace);

// What a catch-up asks, in a sentence: "עד <day before the meeting> <n>
// דפים ביום, ומשם עם הדף היומי" (or amudim with the Amud Yomi), and a word
// of warning above kHeavyCatchUp a day.
std::string catchUpNote(const Plan& plan, const CatchUp& made);
// The catch-up's amount a day in the plan's units, as dailyText words it:
// "3 דפים ביום" when every day learns as many of the cycle's days,
// "כ-2.5 דפים ביום" when they differ, and "דף וחצי ב-2 ימי לימוד" when that
// is less than one unit a day.
std::string catchUpAmount(const Plan& plan, const CatchUp& made);
// `days` of the plan's cycle in the plan's units: "18 דפים", "80 משניות".
std::string behindAmount(const Plan& plan, std::int64_t days);

// Whether a plan's `cycle` fits it: a known kind; date mode, Talmud items
// in the catalog's order without a gap, no day off; start and target in one
// cycle or the target in the next; the material ending with the cycle's day
// on the target; catch-up points in date order within the plan, each
// meeting the cycle on or after its date and by the day after the target,
// and the first (the start, when no point is dated so) at the cycle's place
// of its meeting day.
Status validCycle(const Plan& plan);

// A cycle plan along its cycle, for the schedule: the plan's offsets laid on
// the cycle's days. Only for plans that validCycle accepts.
class CycleRun {
 public:
  explicit CycleRun(const Plan& plan);

  Cycle cycle() const { return cycle_; }
  // The plan offset where the cycle's day `day` begins (on a day the cycle
  // skips, where the next begins), held to [0, total].
  std::int64_t offsetOn(calendar::Day day) const;
  // The day of the cycle whose portion holds the plan offset (the total:
  // the day after the plan's).
  calendar::Day dayHolding(std::int64_t offset) const;

 private:
  Cycle cycle_;
  std::int64_t first_ = 0;  // the place of the plan's first unit, counted
                            // from the first cycle's first place
  std::int64_t total_ = 0;  // the plan's units
};

// Where the learner of a cycle plan stands today, for the plan view.
struct Standing {
  Cycle cycle = Cycle::dafYomi;
  bool shown = false;       // today lies within the plan, which is not done
  std::int64_t behind = 0;  // the cycle's units between the learner and today's
  std::string text;        // "עם הדף היומי", "3 דפים אחרי הדף היומי", ...
  std::string cut;         // the plan ends before its cycle: what to say about it
  bool continues = false;  // ... and its last day is past: offer the plan that goes on
  std::string name;        // the cycle: "הדף היומי"
  std::string many;        // its unit, many: "דפים"
  std::int64_t least = 2;  // the least amount a day that catches up
};
// `covered`: the offsets learnt without a gap from the start (ticked days).
Standing standing(const Plan& plan, std::int64_t covered, bool done, calendar::Day today);

}  // namespace kolvane::plan
