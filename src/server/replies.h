// JSON pieces that more than one endpoint writes.
#pragma once

#include <vector>

#include "base/json.h"
#include "calendar/goals.h"

namespace kolvane::server {

// The milestones as a list of {"label", "date", "hebrew"} objects.
void writeGoals(JsonWriter& out, const std::vector<calendar::Goal>& goals);

}  // namespace kolvane::server
