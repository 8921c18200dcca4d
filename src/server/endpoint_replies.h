// Replies and JSON pieces that more than one endpoints file writes: the
// milestones (the state and the plan preview) and the reply for a file
// saved in the output folder (the PDF, the calendar file and the backup).
#pragma once

#include <string>
#include <vector>

#include "base/json.h"
#include "calendar/goals.h"
#include "server/http.h"

namespace kolvane::server {

// The milestones as a list of {"label", "date", "hebrew"} objects.
void writeGoals(JsonWriter& out, const std::vector<calendar::Goal>& goals);

// The reply for a saved file: `name` (the file's name, without its folder)
// and `path` (its full path), for the page's "open" buttons.
void replySaved(Response& res, const std::string& path);

}  // namespace kolvane::server
