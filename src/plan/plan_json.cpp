#include "plan/plan_json.h"

namespace kolvane::plan {}  // namespace kolvane::plan
