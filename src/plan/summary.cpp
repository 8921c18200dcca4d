#include "plan/summary.h"

namespace kolvane::plan {

Summary summarize(const Plan& plan, const Schedule& schedule) {
  return {plan.id,
          plan.name,
          plan.learner,
          schedule.status,
          schedule.doneUnits,
          schedule.total,
          schedule.todayText,
          schedule.endHebrew,
          plan.modified,
          schedule.chart.spark};
}

void writeSummary(JsonWriter& out, const Summary& row) {
  out.beginObject();
  out.key("id");
  out.string(row.id);
  out.key("name");
  out.string(row.name);
  out.key("learner");
  out.string(row.learner);
  out.key("status");
  out.string(progressText(row.status));
  out.key("done");
  out.integer(row.done);
  out.key("total");
  out.integer(row.total);
  out.key("today");
  out.string(row.today);
  out.key("end");
  out.string(row.end);
  out.key("modified");
  out.integer(row.modified);
  out.key("spark");
  writeSpark(out, row.spark);
  out.endObject();
}

}  // namespace kolvane::plan
