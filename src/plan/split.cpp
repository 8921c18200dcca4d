/*
 * Divides a plan's material among named learners in consecutive stretches, in the order of the
 * names, and writes the shares as JSON.
 */
#include "plan/split.h"

#include "plan/units.h"

namespace kolvane::plan {

std::vector<Share> split(const Plan& plan, const std::vector<std::string>& names) {
  std::vector<Share> shares;
  const std::int64_t T = total(plan);
  const std::int64_t n = static_cast<std::int64_t>(names.size());
  // Must come before the divisions by n below.
  if (n == 0) return shares;
  const bool daf = dafMode(plan);
  shares.reserve(names.size());
  for (std::int64_t j = 0; j < n; ++j) {
    std::int64_t lo = T * j / n;
    std::int64_t hi = T * (j + 1) / n;
    if (daf) {
      // Each start is rounded like the end before it, so no unit is lost or doubled: 125 units for
      // three give 0–40, 40–82 and 82–125.
      lo = lo / 2 * 2;
      hi = j == n - 1 ? T : hi / 2 * 2;
    }
    shares.push_back({names[static_cast<std::size_t>(j)], portion(plan, lo, hi),
                      amount(plan, static_cast<double>(hi - lo))});
  }
  return shares;
}

void writeShares(JsonWriter& out, const std::vector<Share>& shares) {
  if (shares.empty()) {
    out.null();
    return;
  }
  out.beginArray();
  for (const Share& share : shares) {
    out.beginObject();
    out.member("amount", share.amount);
    out.member("name", share.name);
    out.member("text", share.text);
    out.endObject();
  }
  out.endArray();
}

}  // namespace kolvane::plan
