// The schedule of a plan: every day from the start with its dates, its
// reason to be free or its stretch of study, and the plan's progress as of
// today. Computed afresh on every call, never stored.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "calendar/hebdate.h"
#include "plan/chart.h"
#include "plan/plan.h"

namespace kolvane::plan {

struct Day {
  std::string date;    // date string
  std::string hebrew;  // Hebrew date text
  std::string greg;    // Gregorian display text
  // The weekday's name and why the day is free (empty on a study day) are
  // texts of the program's constant tables, never made per day.
  std::string_view weekday;
  std::string_view off;
  std::int64_t from = 0;  // the day learns offsets from ... to-1
  std::int64_t to = 0;
  std::string text;  // portion text; non-empty exactly when from < to
  bool done = false;
  bool today = false;
  // Further stretches of the day, after [from, to) in plan order, when the
  // day's share of a re-plan spans material on both sides of a stretch
  // already learnt; the text then joins the portion texts of all of them.
  std::vector<Range> more;

  // The units of all the day's stretches.
  std::int64_t units() const {
    std::int64_t n = to - from;
    for (const Range& r : more) n += r.to - r.from;
    return n;
  }
};

// How the learner stands as of today.
enum class Progress { ontime, ahead, late, done };
// "ontime", "ahead", "late" or "done", as replies and rows write it.
std::string_view progressText(Progress p);

struct Schedule {
  std::vector<Day> days;
  std::int64_t total = 0;
  std::int64_t doneUnits = 0;
  std::int64_t expected = 0;  // units that should be learnt before today
  std::string end;            // last day with a portion (date string)
  std::string endHebrew;
  std::int64_t learning = 0;  // days with a portion
  double perDay = 0;          // total / learning
  std::string unit;
  std::string units;
  Progress status = Progress::ontime;
  std::int64_t late = 0;  // units behind (> 0) or ahead (< 0)
  std::string todayText;
  std::string next;  // date mode: what each study day left needs (dailyText)
  // Study days from today through the plan's final day (all of them when
  // the plan starts later); none left means a re-plan has nowhere to go.
  std::int64_t daysLeft = 0;
  // Done against planned, the streaks and this week, at a glance.
  Chart chart;
};

// Validates the plan and computes its schedule as of day `today`.
Result<Schedule> build(const Plan& plan, calendar::Day today);

// Whether build succeeds for the plan (on any day), without making the
// schedule: the plan is valid and has a study day.
Status buildable(const Plan& plan);

// The re-planning point that spreads anew, from day `from` on, what the
// ticks of the plan's schedule (built for any today) have not covered:
// `units` the units of the ticked days, `learnt` the stretches they cover,
// `kept` every day from `from` on that the plan has ticked, which keeps its
// portion or its lack of one. nullopt when no study day of the schedule
// from `from` on is left unticked to take the rest, unless the plan goes on
// past the schedule's last day (a pace).
std::optional<Rebase> replanPoint(const Plan& plan, const Schedule& schedule, calendar::Day from);

// The first plan offset that no ticked day of the schedule covers: the
// learner has learnt everything before it.
std::int64_t firstOpenOffset(const Schedule& schedule);

// Which of a schedule's days its JSON carries: those of indexes [from, to).
struct DayRange {
  std::size_t from = 0;
  std::size_t to = 0;
};

// The schedule as JSON, keys in declared order; a day's `off` and `text`
// are left out when empty, `today` when false, and `more` (a list of
// [from, to] pairs) when the day has one stretch. The list of days holds
// the days of `days` (null without a range), the chart is null without
// `withChart`.
void writeSchedule(JsonWriter& out, const Schedule& schedule, std::optional<DayRange> days,
                   bool withChart);
// Every day and the chart; without days, the list of days and the chart are
// written as null (a summary of the schedule).
void writeSchedule(JsonWriter& out, const Schedule& schedule, bool withDays = true);
void writeDay(JsonWriter& out, const Day& day);

}  // namespace kolvane::plan
