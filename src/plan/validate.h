// Whether a plan can be scheduled, and if not, one Hebrew sentence that
// says what to fix.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/result.h"
#include "plan/plan.h"

namespace kolvane::plan {

// The longest span of a plan in days: 12 years of 366 days.
inline constexpr std::int64_t kMaxSpanDays = 4392;
// What a target further than that is told.
inline constexpr std::string_view kTargetTooFar = "היעד רחוק מדי (עד 12 שנים)";
// The most items a plan holds.
inline constexpr std::size_t kMaxItems = 120;

// The longest texts of a plan, in characters. The page's fields hold 80
// for a plan's name, its learner and a book; a name gets room for a
// suffix (nameWith) on top. Group members are names as a learner is.
inline constexpr std::size_t kMaxText = 120;      // plan name, learner
inline constexpr std::size_t kMaxItemName = 80;   // a book's name
inline constexpr std::size_t kMaxUnitName = 20;   // the word for a book's parts
inline constexpr std::size_t kMaxGroupName = 80;  // one member of a group
// Ids, modes, kinds and dates (start, target, finished, days off, ticks,
// re-plans, the calendar file's days and reminder) are short words; this many bytes is far more
// than any needs.
inline constexpr std::size_t kMaxShortText = 32;

// Checks items, texts, dates and pace in a fixed order; the first failing
// check gives the message.
Status valid(const Plan& plan);

// The plan's name, or the names of its items when it has none, followed by
// suffix (" (עותק)"), the name cut short where the whole would be longer
// than a name may be.
std::string nameWith(const Plan& plan, std::string_view suffix);

}  // namespace kolvane::plan
