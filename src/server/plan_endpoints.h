// The plan endpoints: list, preview, open, save, tick, re-plan, catch-up,
// delete and undo. A change of a stored plan and a delete answer with the
// key of their undo.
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

// Writes the plan reply for a schedule already built for today; after a
// change, `undo` is the key that takes it back (storage/undo.h), written
// as the reply's last member.
void replyPlan(Response& res, const plan::Plan& p, const plan::Schedule& s,
               const std::string& undo = "");

// Writes the plan reply with only the days within `days` of today (of the
// first or last day when today lies outside the schedule), the plan record
// without its ticks, and `window`: {"count": the number of the schedule's
// days, "extra": the days outside the window that the view reads at once
// (the first, the chart's last and its points' days) as {"at", "day"},
// "from": the index of the window's first day}.
void replyPlanWindow(Response& res, const plan::Plan& p, const plan::Schedule& s, std::size_t days);

// Writes the reply to a tick or an untick of `date`: what the tick changed,
// not the whole schedule. `changed` lists the days that changed, each as
// {"at": its index in the schedule's days, "day": the day}; `dayCount` is
// the number of the schedule's days; `home` is the plan's row of the plan
// list; `cycle`, `done`, `late`, `perDay` and `total` are those of the
// plan reply, and `sched` is the schedule with its chart and without its
// days; `undo`, last, the key that takes the tick back.
void replyTick(Response& res, const plan::Plan& p, const plan::Schedule& s, const std::string& date,
               const std::string& undo = "");

}  // namespace kolvane::server
