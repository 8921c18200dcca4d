#include "plan/summary.h"

namespace kolvane::plan {}  // namespace kolvane::plan
