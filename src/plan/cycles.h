// The public cycles of Talmud study, which everyone learns on the same day:
// the Daf Yomi, a daf a day, and the Amud Yomi, an amud a day. Both go
// through the Talmud catalog in its order, every day, with no day off, and
// start again from Berakhot when Niddah is done.
//
// - Daf Yomi: a day for every daf of the catalog that begins with its side
//   a, 2,711 days a cycle; the daf of Me'ilah 22 takes in Kinnim 22b and
//   Kinnim 25 takes in Tamid 25b. Reckoned from cycle 8, which began on
//   1975-06-24 (the first with Shekalim of 22 dafim); earlier days have none.
// - Amud Yomi: a day for every amud of the catalog, 5,406 days a cycle, from
//   cycle 1, begun on 2023-10-16 with Berakhot 2a.
//
// Beside the day of a cycle, this module makes the plans that follow a cycle
// or catch up with the Daf Yomi: Talmud plans in date mode that know their
// cycle (the record's `cycle`), whose days from the meeting point on are the
// cycle's own days. Everything here is a pure function of its arguments and
// the catalog.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/result.h"
#include "calendar/hebdate.h"
#include "plan/books.h"
#include "plan/plan.h"

namespace kolvane::plan {

struct Schedule;

enum class Cycle { dafYomi, amudYomi };

// What a cycle learns on one day.
struct CycleDay {
  std::int64_t cycle = 0;                   // the cycle's number
  calendar::Day first = 0;                  // the cycle's first day
  calendar::Day last = 0;                   // the cycle's last day
  std::int64_t index = 0;                   // the day's place in its cycle, from 0
  const BavliTractate* tractate = nullptr;  // the tractate the day is named by
  std::int64_t amud = 0;                    // the day's first amud in that tractate
};

// The cycle's day on `day`, or nothing before the cycle's first day.
std::optional<CycleDay> cycleDay(Cycle cycle, calendar::Day day);
// "ברכות דף ב'" (Daf Yomi) or "ברכות ב' ע"א" (Amud Yomi).
std::string cycleText(Cycle cycle, const CycleDay& day);

// The cycle of a plan record's `cycle` kind ("daf", "amud").
std::optional<Cycle> cycleOfKind(std::string_view kind);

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

// A stored cycle plan, whose schedule for today is `schedule`, catches up
// again from today: by `target` (the last day before the meeting), or at
// `pace` days of the cycle (dafim or amudim) a day when pace is not 0.
// Every tick stays: the new point names what the ticks cover and keeps the
// days from today on that are ticked, and the days that keep no tick learn
// what is left, each unit once. Catch-up points dated later give way to the
// new one, and so do those of today unless a day ahead keeps a tick.
// Answers the days of the cycle a day until the meeting (each counted by
// the part not learnt) and the meeting day; fails when the learner is with
// the cycle already or cannot meet it before the plan ends.
Result<CatchUp> catchUpAgain(Plan& plan, const Schedule& schedule, calendar::Day today,
                             calendar::Day target, std::int64_t pace);

// What a catch-up asks, in a sentence: "עד <day before the meeting> <n>
// דפים ביום, ומשם עם הדף היומי" (or amudim with the Amud Yomi), and a word
// of warning above kHeavyCatchUp a day.
std::string catchUpNote(const Plan& plan, const CatchUp& made);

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
  // The plan offset where the cycle's day `day` begins, held to [0, total].
  std::int64_t offsetOn(calendar::Day day) const;
  // The day of the cycle whose portion holds the plan offset (the total:
  // the day after the plan's).
  calendar::Day dayHolding(std::int64_t offset) const;

 private:
  std::int64_t placeOfDay(calendar::Day day) const;

  Cycle cycle_;
  calendar::Day base_ = 0;  // the first day of the cycle of the start
  std::int64_t first_ = 0;  // the place of the plan's first amud
  std::int64_t total_ = 0;  // the plan's units
};

// Where the learner of a cycle plan stands today, for the plan view.
struct Standing {
  Cycle cycle = Cycle::dafYomi;
  bool shown = false;       // today lies within the plan, which is not done
  std::int64_t behind = 0;  // days of the cycle between the learner and today's
  std::string text;        // "עם הדף היומי", "3 דפים אחרי הדף היומי", ...
  std::string cut;         // the plan ends before its cycle: what to say about it
  bool continues = false;  // ... and its last day is past: offer the plan that goes on
};
// `covered`: the offsets learnt without a gap from the start (ticked days).
Standing standing(const Plan& plan, std::int64_t covered, bool done, calendar::Day today);

}  // namespace kolvane::plan
