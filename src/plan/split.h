// Division of a plan's material among the participants of a group: one
// consecutive share each, together covering everything once.
#pragma once

#include <string>
#include <vector>

#include "base/json.h"
#include "plan/plan.h"

namespace kolvane::plan {

struct Share {
  std::string name;    // as given, not trimmed
  std::string text;    // portion text; empty for an empty share
  std::string amount;  // the share's size in words
};

// One share per name, in name order. Does not validate the plan; the
// caller has built its schedule successfully before.
std::vector<Share> split(const Plan& plan, const std::vector<std::string>& names);

// The shares as a JSON list of {"amount", "name", "text"} objects; no
// shares at all are written as null.
void writeShares(JsonWriter& out, const std::vector<Share>& shares);

}  // namespace kolvane::plan
