// Whether a plan can be scheduled, and if not, one Hebrew sentence that
// says what to fix.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"
#include "plan/plan.h"

namespace kolvane::plan {

// The longest span of a plan in days: 12 years of 366 days.
inline constexpr std::int64_t kMaxSpanDays = 4392;

// Checks items, texts, dates and pace in a fixed order; the first failing
// check gives the message.
Status valid(const Plan& plan);

// The plan's name, or the names of its items when it has none, followed by
// suffix (" (עותק)"), the name cut short where the whole would be longer
// than a name may be.
std::string nameWith(const Plan& plan, std::string_view suffix);

}  // namespace kolvane::plan
