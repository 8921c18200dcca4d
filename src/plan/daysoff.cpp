#include "plan/daysoff.h"

namespace kolvane::plan {}  // namespace kolvane::plan
