#include "plan/validate.h"

namespace kolvane::plan {}  // namespace kolvane::plan
