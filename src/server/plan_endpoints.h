// The plan endpoints: list, preview, open, save, tick, re-plan and delete.
// Each reads its plan fresh from its file, works on that one record and
// writes it back whole; the schedule is always built anew for today.
#pragma once

#include <string>
#include <vector>

#include "calendar/goals.h"
#include "plan/plan.h"
#include "plan/schedule.h"
#include "server/frame.h"

namespace kolvane::server {

void addPlanRoutes(Router& router, App& app);

// Builds the plan's schedule for today and writes the plan reply; on
// failure writes nothing and returns the builder's error.
Status replyPlan(Response& res, const plan::Plan& p,
                 calendar::Day today);
// The plan reply for a schedule already built for today.
void replyPlan(Response& res, const plan::Plan& p,
               const plan::Schedule& s);

// The milestones counted from the date string start (already validated).
std::vector<calendar::Goal> goalsFrom(const std::string& start);

// Where a re-plan starts: the first plan offset that no day marked done in
// the schedule covers.
std::int64_t firstOpenOffset(const plan::Schedule& s);

}  // namespace kolvane::server
