/*
 * Manages the parts of a plan record that the program itself writes, and does the arithmetic on
 * items and offset stretches. A new plan has those parts reset, while an edited one has them moved
 * over from the stored plan. Item lengths are summed into the plan's total, and the stretch
 * queries clip a sorted list to a window of the same offsets.
 */
#include "plan/plan.h"

#include <algorithm>

namespace kolvane::plan {

void DoneMap::mark(const std::string& date, bool done) {
  present = true;
  if (done) {
    insert_or_assign(date, true);
  } else {
    // Unticking drops the key instead of storing false, but a map read from JSON may still hold
    // false values.
    erase(date);
  }
}

void beginRecord(Plan& plan) {
  plan.done = {};
  plan.done.present = true;
  plan.rebases = {};
  plan.finished.clear();
  plan.calendarFile = {};
}

void keepRecord(Plan& edited, Plan&& stored) {
  edited.done = std::move(stored.done);
  edited.done.present = true;
  edited.rebases = std::move(stored.rebases);
  edited.created = stored.created;
  edited.finished = std::move(stored.finished);
  edited.calendarFile = std::move(stored.calendarFile);
  // The cycle comes with the edit, which drops it when the material no
  // longer follows it; the catch-up points of a cycle kept, like the
  // re-plans, are the program's.
  if (!edited.cycle.kind.empty() && edited.cycle.kind == stored.cycle.kind) {
    edited.cycle.catchUps = std::move(stored.cycle.catchUps);
  }
}

ItemKind kindOf(const Item& item) {
  if (item.kind == "bavli") return ItemKind::bavli;
  if (item.kind == "mishnah") return ItemKind::mishnah;
  if (item.kind == "mishnayot") return ItemKind::mishnayot;
  if (item.kind == "yerushalmi") return ItemKind::yerushalmi;
  if (item.kind == "tanakh") return ItemKind::tanakh;
  if (item.kind == "rambam") return ItemKind::rambam;
  if (item.kind == "custom") return ItemKind::custom;
  return ItemKind::unknown;
}

Mode modeOf(const Plan& plan) { return plan.mode == "date" ? Mode::date : Mode::pace; }

// Wrapping arithmetic: an unchecked plan may hold any numbers.
std::int64_t length(const Item& item) {
  // Unsigned arithmetic wraps where signed overflow would be undefined: from 0 to
  // 9223372036854775807 gives the lowest 64-bit value.
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(item.to) -
                                   static_cast<std::uint64_t>(item.from) + 1);
}

std::int64_t total(const Plan& plan) {
  std::int64_t sum = 0;
  for (const Item& item : plan.items) {
    sum = static_cast<std::int64_t>(static_cast<std::uint64_t>(sum) +
                                    static_cast<std::uint64_t>(length(item)));
  }
  return sum;
}

std::vector<Range> partsWithin(const std::vector<Range>& ranges, std::int64_t from,
                               std::int64_t to) {
  std::vector<Range> out;
  // Finds the first stretch that ends after from. With [0, 5) and [8, 12) and the window [5, 10),
  // the first is skipped because its end is exclusive, and the second is clipped to [8, 10).
  auto it = std::upper_bound(ranges.begin(), ranges.end(), from,
                             [](std::int64_t v, const Range& r) { return v < r.to; });
  for (; it != ranges.end() && it->from < to; ++it) {
    out.push_back({std::max(it->from, from), std::min(it->to, to)});
  }
  return out;
}

std::int64_t unitsWithin(const std::vector<Range>& ranges, std::int64_t from, std::int64_t to) {
  std::int64_t n = 0;
  auto it = std::upper_bound(ranges.begin(), ranges.end(), from,
                             [](std::int64_t v, const Range& r) { return v < r.to; });
  for (; it != ranges.end() && it->from < to; ++it) {
    // Adds the clipped size without building a list: [8, 12) in the window [5, 10) adds 10 - 8 =
    // 2.
    n += std::min(it->to, to) - std::max(it->from, from);
  }
  return n;
}

}  // namespace kolvane::plan
