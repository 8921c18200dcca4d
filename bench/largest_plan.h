// The largest plan there is, read from its one definition,
// bench/largest-plan.json: the whole Talmud by date over 4,393 days. The
// C++ benchmarks and the tests that need it read it here; the browser
// benchmark reads the same file.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include "base/result.h"
#include "plan/plan.h"
#include "plan/plan_json.h"

namespace kolvane::bench {

// The plan as the file holds it: no id and nothing ticked. The error
// names the file.
inline Result<plan::Plan> largestPlan() {
  std::ifstream in(KOLVANE_LARGEST_PLAN, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  if (!in) return fail(std::string("cannot read ") + KOLVANE_LARGEST_PLAN);
  Result<plan::Plan> p = plan::planFromJson(text.str());
  if (!p) return fail(std::string(KOLVANE_LARGEST_PLAN) + ": " + p.error().message);
  return p;
}

}  // namespace kolvane::bench
