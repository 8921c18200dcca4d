// The plans the benchmarks measure with: the largest plan there is
// (bench/largest-plan.json) with a year ticked off, and usual plans of one
// tractate.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "calendar/datetext.h"
#include "calendar/hebdate.h"
#include "largest_plan.h"
#include "plan/books.h"
#include "plan/plan.h"

namespace kolvane::bench {

// The largest plan as its file holds it; a benchmark cannot run without it.
inline const plan::Plan& largestPlanRecord() {
  static const plan::Plan record = [] {
    Result<plan::Plan> p = largestPlan();
    if (!p) {
      std::fprintf(stderr, "%s\n", p.error().message.c_str());
      std::exit(1);
    }
    return *std::move(p);
  }();
  return record;
}

// The largest plan's first day, and the benchmarks' today: 400 days on.
inline const calendar::Day kStart = *calendar::parseDay(largestPlanRecord().start);
inline const calendar::Day kToday = kStart + 400;

// The largest plan, stored as 0000000000000001, with its first 365 days
// ticked off: the largest schedule a valid plan makes, a year into it.
inline plan::Plan wholeTalmud() {
  plan::Plan p = largestPlanRecord();
  p.id = "0000000000000001";
  for (calendar::Day n = kStart; n < kStart + 365; ++n) {
    p.done[calendar::dayString(n)] = true;
  }
  return p;
}

// A usual plan: one tractate at a daf a day, some days ticked off.
inline plan::Plan usual(int i) {
  const plan::BavliTractate& row = plan::bavliCatalog()[i % 40];
  plan::Plan p;
  p.id = "1000000000000" + std::to_string(100 + i);
  p.name = std::string(row.name);
  p.items.push_back({"bavli", std::string(row.name), row.first, row.end, ""});
  p.start = calendar::dayString(kStart + i);
  p.mode = "pace";
  p.pace = 2;
  p.showDaf = true;
  p.off.shabbat = true;
  p.off.yomtov = true;
  for (calendar::Day n = kStart + i; n < kStart + i + 60; ++n) {
    p.done[calendar::dayString(n)] = true;
  }
  p.modified = i;
  return p;
}

}  // namespace kolvane::bench
