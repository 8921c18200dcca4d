#include "plan/split.h"

namespace kolvane::plan {}  // namespace kolvane::plan
