// One row of the plan list: a plan's names and the state of its schedule.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/json.h"
#include "plan/plan.h"
#include "plan/schedule.h"

namespace kolvane::plan {

struct Summary {
  std::string id;
  std::string name;
  std::string learner;
  Progress status = Progress::ontime;  // the schedule's status
  std::int64_t done = 0;               // the schedule's doneUnits
  std::int64_t total = 0;
  std::string today;       // today's portion text
  bool todayDone = false;  // today's portion is ticked off (false without one)
  std::string end;         // end date in Hebrew
  std::int64_t modified = 0;
  std::vector<ChartPoint> spark;  // the chart's small line; empty before the start
};

Summary summarize(const Plan& plan, const Schedule& schedule);

// Keys in declared order: id, name, learner, status, done, total, today,
// todayDone, end, modified, spark (writeSpark).
void writeSummary(JsonWriter& out, const Summary& row);

}  // namespace kolvane::plan
