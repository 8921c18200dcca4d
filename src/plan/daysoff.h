// Days without study: festivals (of the Land of Israel or the diaspora),
// Shabbat, Chol HaMoed, Tisha B'Av, chosen weekdays and chosen dates.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "calendar/hebdate.h"
#include "plan/plan.h"

namespace kolvane::plan {

// The reason day `n` is free under the plan's `off` and `israel` rules, or
// the empty text for a study day.
std::string holiday(const Plan& plan, calendar::Day n);

// The same rules prepared once for asking about many days.
class DaysOff {
 public:
  explicit DaysOff(const Plan& plan);
  DaysOff(const DaysOff&) = delete;
  DaysOff& operator=(const DaysOff&) = delete;

  // `h` must be the Hebrew date of `n`. The text lives as long as this
  // object (it points into constant tables).
  std::string_view reason(calendar::Day n, const calendar::HDate& h) const;

 private:
  const Plan& plan_;
  unsigned weekdayMask_ = 0;          // bit w set: weekday w is free
  std::vector<calendar::Day> dates_;  // chosen dates that parse, ascending
};

}  // namespace kolvane::plan
