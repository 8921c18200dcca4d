#include "plan/units.h"

namespace kolvane::plan {}  // namespace kolvane::plan
