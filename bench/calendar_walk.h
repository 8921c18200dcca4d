// The calendar's share of a schedule: a walk over consecutive days that
// makes each day's three date texts (Hebrew, Gregorian, ISO) and nothing
// else.
#pragma once

#include <benchmark/benchmark.h>

#include <string>

#include "calendar/datetext.h"

namespace kolvane::bench {

inline void walkDays(calendar::Day first, calendar::Day count) {
  calendar::DayCursor cursor(first);
  for (calendar::Day i = 0; i < count; ++i, cursor.next()) {
    std::string hebrew = cursor.hebrewText();
    std::string display = cursor.gregorianText();
    std::string date = cursor.dateString();
    benchmark::DoNotOptimize(hebrew);
    benchmark::DoNotOptimize(display);
    benchmark::DoNotOptimize(date);
  }
}

}  // namespace kolvane::bench
