// The days of the Jewish year that suit a completion, counted from a day.
#pragma once

#include <string>
#include <vector>

#include "calendar/hebdate.h"

namespace kolvane::calendar {

// The next occurrence of each completion milestone of the year after day n.
struct Goal {
  std::string label;
  std::string date;    // date string
  std::string hebrew;  // Hebrew date text
};
std::vector<Goal> goals(Day n);

}  // namespace kolvane::calendar
