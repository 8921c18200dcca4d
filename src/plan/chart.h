// Progress at a glance: how much of the material is done against how much
// the plan asked for, day by day from the start, sampled to a few points;
// the streaks of study days ticked off in a row; and this week's study days.
// The plan view draws the chart from these figures and the home cards a
// small line (a sparkline); neither needs the schedule's days for it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/json.h"
#include "calendar/hebdate.h"
#include "plan/plan.h"

namespace kolvane::plan {

struct Day;

// What the plan in force on a day asked: the units of the day's portion
// (0 on a day without one), and the units of the material it expected to
// be learnt by the end of the day. "In force" is the distribution made at
// the last re-planning point on or before the day, as it stood then: a day
// that lost its portion to a later re-plan still counts as asked. `first`
// is what the plan as first made expected by the end of the day.
struct Asked {
  std::int64_t units = 0;
  std::int64_t by = 0;
  std::int64_t first = 0;
};

struct ChartPoint {
  std::int64_t day = 0;      // days after the start; the figures hold at its end
  std::int64_t planned = 0;  // units the plan in force expected by then
  std::int64_t done = -1;    // units ticked off by then; -1 on days after today
  std::string plannedText;   // the two in words (the chart only, not the sparkline)
  std::string doneText;
  std::int64_t first = 0;  // units the plan as first made expected by then
};

// When the learner will finish at their own pace: the units ticked off over
// the last kPaceDays days up to today (all the days since the start when
// fewer), spread over those days, carried on from today (from tomorrow
// when today's portion is ticked or there is none) until the material is
// done, and set against the target (the target date, or the last day with
// a portion of a plan at a fixed pace). Nothing is said before the start,
// once the plan is done, or past the schedule's last day; a sentence
// without a date says why there is none when nothing is ticked yet, when
// nothing was ticked over those days, or when the end lies more than
// kFarthestDays ahead.
struct Forecast {
  std::int64_t day = -1;  // the finish in days after the start; -1 without a date
  std::string text;   // "בקצב שלכם תסיימו ב…" and how it stands against the target
  std::string basis;  // over which days the pace was measured
};
inline constexpr std::int64_t kPaceDays = 28;
inline constexpr std::int64_t kFarthestDays = 3653;

struct Chart {
  std::int64_t span = 0;           // days of the schedule, from the start
  std::int64_t today = 0;          // today in days after the start; may lie outside 0 … span - 1
  std::vector<ChartPoint> points;  // ascending; the last is the schedule's last day
  std::vector<ChartPoint> spark;   // a few points without words; none before the start
  // Where each re-plan's line begins: its day after the start, and the
  // units it counted as learnt at the start of that day.
  struct Replan {
    std::int64_t day = 0;
    std::int64_t units = 0;
  };
  std::vector<Replan> replans;
  // Study days ticked off in a row, days without a portion skipped: the run
  // that reaches today, or the day before it when today is not ticked yet,
  // and the longest run anywhere in the schedule.
  std::int64_t streak = 0;
  std::int64_t longest = 0;
  // The study days of this week (Sunday to Shabbat) and how many of them
  // are ticked off, with their units in words.
  std::int64_t weekPlanned = 0;
  std::int64_t weekDone = 0;
  std::string weekPlannedText;
  std::string weekDoneText;
  Forecast forecast;
};

// A re-planning point as the chart sees it: its date and the units it
// counted as learnt.
struct ReplanMark {
  calendar::Day date = 0;
  std::int64_t units = 0;
};

// The chart of a schedule's days, the first of which is `start`. `asked`
// has an entry for every day of `days`; `replans` are the re-planning
// points after the start.
Chart chart(const Plan& plan, const std::vector<Day>& days, const std::vector<Asked>& asked,
            calendar::Day start, calendar::Day today, const std::vector<ReplanMark>& replans);

// Days after the start at which the figures are sampled, ascending: every
// `step` days (1 or a multiple of 7, so that no more than about `most`
// points come of it), the last day, today and, for each re-planning point,
// the day before it and its own day.
std::vector<std::int64_t> sampleDays(std::int64_t span, std::int64_t today,
                                     const std::vector<std::int64_t>& replans, std::int64_t most);

// The chart as JSON: span, today, points (objects with day, planned, done,
// plannedText, doneText; done null and its text left out after today; and
// first, only in a re-planned plan's chart), streak, longest, weekPlanned,
// weekDone, weekPlannedText, weekDoneText, replans (objects with day and
// units) only in a re-planned plan's chart, and forecast (day, text and
// basis; null when nothing is said).
void writeChart(JsonWriter& out, const Chart& chart);
// The sparkline as a list of [day, planned, done] triples, done null after
// today; null when the plan has not started.
void writeSpark(JsonWriter& out, const std::vector<ChartPoint>& spark);

}  // namespace kolvane::plan
