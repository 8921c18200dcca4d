/*
 * Gathers what the plan list shows from a plan and its built schedule into one row, and writes
 * such a row as a JSON object.
 */
#include "plan/summary.h"

namespace kolvane::plan {

Summary summarize(const Plan& plan, const Schedule& schedule) {
  bool todayDone = false;
  for (const Day& day : schedule.days) {
    // A day with an empty portion (from equal to to) counts as not done, even when it is marked
    // done.
    if (day.today) todayDone = day.done && day.from < day.to;
  }
  // Filled by position, so the values must keep the field order of Summary.
  return {plan.id,
          plan.name,
          plan.learner,
          schedule.status,
          schedule.doneUnits,
          schedule.total,
          schedule.todayText,
          todayDone,
          schedule.endHebrew,
          plan.modified,
          schedule.chart.spark};
}

void writeSummary(JsonWriter& out, const Summary& row) {
  out.beginObject();
  out.member("id", row.id);
  out.member("name", row.name);
  out.member("learner", row.learner);
  out.member("status", progressText(row.status));
  out.member("done", row.done);
  out.member("total", row.total);
  out.member("today", row.today);
  out.member("todayDone", row.todayDone);
  out.member("end", row.end);
  out.member("modified", row.modified);
  // writeSpark supplies this key's value, so the two calls belong together.
  out.key("spark");
  writeSpark(out, row.spark);
  out.endObject();
}

}  // namespace kolvane::plan
