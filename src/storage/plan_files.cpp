/*
 * Keeps each plan as a JSON file named by its id and builds the list of summaries from that
 * folder. Every load goes through loadPlanText, which checks the id before it becomes part of a
 * path; save and saveText skip that check, so their callers must pass a valid id. Nothing is
 * cached: listPlans reads the folder and its plan files again on each call.
 */
#include "storage/plan_files.h"

#include <algorithm>
#include <optional>

#include "base/hex.h"
#include "plan/plan_json.h"
#include "plan/schedule.h"
#include "platform/platform.h"
#include "storage/all_cores.h"

namespace kolvane::storage {

bool validID(std::string_view id) {
  // The length test also rejects the empty string, in which find_first_not_of finds nothing wrong.
  return id.size() == 16 && id.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

std::string newID() { return lowerHex(platform::randomBytes(8)); }

std::string plansDir() { return platform::joinPath(platform::dataDir(), "plans"); }

std::string planPath(const std::string& id) { return platform::joinPath(plansDir(), id + ".json"); }

Result<std::string> loadPlanText(const std::string& id) {
  if (!validID(id)) return fail(std::string(kPlanNotFound));
  auto text = platform::readFile(planPath(id));
  if (!text) return fail(std::string(kPlanNotFound));
  if (text->size() > kMaxPlanBytes) return fail("התוכנית ארוכה מדי");
  return text;
}

Result<plan::Plan> loadPlan(const std::string& id) {
  auto text = loadPlanText(id);
  if (!text) return std::unexpected(text.error());
  return plan::planFromJson(*text);
}

Status save(const plan::Plan& p) { return saveText(p.id, plan::planFileText(p)); }

Status saveText(const std::string& id, std::string_view text) {
  (void)platform::makeDirs(plansDir());
  std::string path = planPath(id);
  // A new file of its own for each save: a name that is taken, or a link
  // planted under it, fails the write rather than being written through.
  std::string tmp = path + "." + lowerHex(platform::randomBytes(4)) + ".tmp";
  if (!platform::writeNewFile(tmp, text)) {
    (void)platform::removeFile(tmp);
    return fail("לא הצלחנו לשמור");
  }
  // The temporary file sits beside its target, so the rename stays on one file system.
  Status replaced = platform::replaceFile(tmp, path);
  if (!replaced) (void)platform::removeFile(tmp);
  return replaced;
}

std::vector<std::string> storedIDs() {
  std::vector<std::string> ids;
  // No plans folder yet: no plans.
  auto names = platform::listDir(plansDir());
  if (!names) return ids;
  for (const std::string& name : *names) {
    // 16 id characters plus the 5 of ".json"; the exact length makes the first 16 the whole stem.
    if (name.size() != 16 + 5 || !name.ends_with(".json")) continue;
    std::string id = name.substr(0, 16);
    if (validID(id)) ids.push_back(std::move(id));
  }
  return ids;
}

std::vector<plan::Summary> listPlans(calendar::Day today) {
  const std::vector<std::string> ids = storedIDs();
  // One slot per id: calls running at once write to different elements and need no lock. A slot
  // left empty marks a plan that failed to load or build.
  std::vector<std::optional<plan::Summary>> found(ids.size());
  onAllCores(ids.size(), [&](std::size_t i) {
    auto p = loadPlan(ids[i]);
    if (!p) return;
    auto s = plan::build(*p, today);
    if (s) found[i] = plan::summarize(*p, *s);
  });
  std::vector<plan::Summary> rows;
  for (std::optional<plan::Summary>& row : found) {
    if (row) rows.push_back(std::move(*row));
  }
  // Stable, so plans with equal times keep the folder's order.
  std::stable_sort(rows.begin(), rows.end(), [](const plan::Summary& a, const plan::Summary& b) {
    return a.modified > b.modified;
  });
  return rows;
}

}  // namespace kolvane::storage
