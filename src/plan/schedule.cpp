#include "plan/schedule.h"

namespace kolvane::plan {}  // namespace kolvane::plan
