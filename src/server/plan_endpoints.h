// The plan endpoints: list, preview, open, save, tick, re-plan and delete.
// Each reads its plan fresh from its file, works on that one record and
// writes it back whole; the schedule is always built anew for today.
#pragma once

#include <cstdint>

#include "plan/plan.h"
#include "plan/schedule.h"
#include "server/frame.h"

namespace kolvane::server {

void addPlanRoutes(Router& router);

// Where a re-plan starts: the first plan offset that no day marked done in
// the schedule covers.
std::int64_t firstOpenOffset(const plan::Schedule& s);

}  // namespace kolvane::server
