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
// or catch up with the Daf Yomi: ordinary Talmud plans in date mode.
// Everything here is a pure function of its arguments and the catalog.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/result.h"
#include "calendar/hebdate.h"
#include "plan/books.h"
#include "plan/plan.h"

namespace kolvane::plan {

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

// A plan that learns with the cycle from `today` to the cycle's last day:
// items from today's daf or amud to the end of the catalog, date mode,
// start today, target the cycle's last day, no day off; shown in dafim and
// named "דף יומי – מחזור <n>", or in amudim and named "עמוד יומי". When the
// cycle's last day lies beyond the longest plan, the plan ends with the
// cycle's amud of the last day it can reach.
Result<Plan> followPlan(Cycle cycle, calendar::Day today);

// A plan that catches up with the Daf Yomi by `target`.
struct CatchUp {
  Plan plan;
  std::int64_t behind = 0;  // dafim between the learner and today's daf
};
// The learner's next daf is `daf` of `tractate`. The plan learns from the
// Daf Yomi's daf that holds it (Kinnim 22 is learnt with Me'ilah 22, Tamid
// 25 with Kinnim 25) up to and including the Daf Yomi of `target`, date
// mode, from today to `target`, no day off, in dafim; named "השלמת הדף
// היומי". Fails when the learner is already at or
// past today's daf ("אתם כבר עם הדף היומי"), when the place lies in an
// earlier cycle (a place past today's daf that is nearer behind, through
// the cycle's end, than ahead), and for a place or target that is not valid.
Result<CatchUp> catchUpPlan(std::string_view tractate, std::int64_t daf, calendar::Day today,
                            calendar::Day target);

}  // namespace kolvane::plan
