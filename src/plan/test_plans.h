// Small plans shared by the plan module's tests.
#pragma once

#include <string>
#include <vector>

#include "plan/plan.h"

namespace kolvane::plan::testing {

// from and to are amud numbers, two to a daf with side א even: 4 is ב' ע"א and 128 is ס"ד ע"א.
inline Item bavli(std::string name, std::int64_t from, std::int64_t to) {
  return {"bavli", std::move(name), from, to, ""};
}
inline Item mishnah(std::string name, std::int64_t from, std::int64_t to) {
  return {"mishnah", std::move(name), from, to, ""};
}
// Counts single mishnayot through the whole tractate, where mishnah() counts chapters.
inline Item mishnayot(std::string name, std::int64_t from, std::int64_t to) {
  return {"mishnayot", std::move(name), from, to, ""};
}
inline Item yerushalmi(std::string name, std::int64_t from, std::int64_t to) {
  return {"yerushalmi", std::move(name), from, to, ""};
}
inline Item tanakh(std::string name, std::int64_t from, std::int64_t to) {
  return {"tanakh", std::move(name), from, to, ""};
}
inline Item rambam(std::string name, std::int64_t from, std::int64_t to) {
  return {"rambam", std::move(name), from, to, ""};
}
// Without a unit, portions show bare numbers, and a plan that starts with such a book and holds
// just custom books counts "חלקים".
inline Item custom(std::string name, std::int64_t from, std::int64_t to, std::string unit = "") {
  return {"custom", std::move(name), from, to, std::move(unit)};
}

// A plan of the given items, date mode from 2025-01-05 to 2025-03-02, no
// days off.
inline Plan planOf(std::vector<Item> items) {
  // name and showDaf keep their defaults, so a test that wants a plan name or daf mode sets it
  // afterwards.
  Plan p;
  p.items.assign(items.begin(), items.end());
  p.start = "2025-01-05";
  p.mode = "date";
  p.target = "2025-03-02";
  p.pace = 1;
  return p;
}

}  // namespace kolvane::plan::testing
