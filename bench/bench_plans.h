// The plans the benchmarks measure with: the largest schedule a valid plan
// makes, and usual plans of one tractate.
#pragma once

#include <string>

#include "calendar/datetext.h"
#include "calendar/hebdate.h"
#include "plan/books.h"
#include "plan/plan.h"

namespace kolvane::bench {

inline const calendar::Day kStart = calendar::rataDie(2025, 9, 23);
inline const calendar::Day kToday = kStart + 400;

// The whole Talmud by date over 4,393 days with every day-off rule on and
// a year ticked off: the largest schedule a valid plan makes.
inline plan::Plan wholeTalmud() {
  plan::Plan p;
  p.id = "0000000000000001";
  p.name = "ש\"ס";
  for (const plan::BavliTractate& row : plan::bavliCatalog()) {
    p.items.push_back({"bavli", std::string(row.name), row.first, row.end, ""});
  }
  p.start = calendar::dayString(kStart);
  p.mode = "date";
  p.target = calendar::dayString(kStart + 4392);
  p.showDaf = true;
  p.off = {true, true, true, true, {5}, {"2026-01-01", "2027-03-15"}};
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
