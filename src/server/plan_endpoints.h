// The plan endpoints: list, preview, open, save, tick, re-plan, catch-up
// and delete.
// Each reads its plan fresh from its file, works on that one record and
// writes it back whole; the schedule is always built anew for today.
#pragma once

#include <cstdint>
#include <string>

#include "plan/plan.h"
#include "plan/schedule.h"
#include "server/http.h"
#include "server/router.h"

namespace kolvane::server {

void addPlanRoutes(Router& router);

// Writes the plan reply for a schedule already built for today.
void replyPlan(Response& res, const plan::Plan& p, const plan::Schedule& s);

// Writes the reply to a tick or an untick of `date`: what the tick changed,
// not the whole schedule. `changed` lists the days that changed, each as
// {"at": its index in the schedule's days, "day": the day}; `dayCount` is
// the number of the schedule's days; `home` is the plan's row of the plan
// list; `cycle`, `done`, `late`, `perDay` and `total` are those of the
// plan reply, and `sched` is the schedule with its chart and without its
// days.
void replyTick(Response& res, const plan::Plan& p, const plan::Schedule& s,
               const std::string& date);

}  // namespace kolvane::server
