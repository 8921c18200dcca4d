#include "plan/plan.h"

namespace kolvane::plan {

std::int64_t length(const Item& item) { return item.to - item.from + 1; }

std::int64_t total(const Plan& plan) {
  std::int64_t sum = 0;
  for (const Item& item : plan.items) sum += length(item);
  return sum;
}

}  // namespace kolvane::plan
