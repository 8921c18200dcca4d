#include "storage/plan_files.h"

#include <algorithm>

#include "plan/plan_json.h"
#include "plan/schedule.h"
#include "platform/platform.h"

namespace kolvane::storage {

namespace {
constexpr std::string_view kNotFound = "התוכנית לא נמצאה";
constexpr std::string_view kHex = "0123456789abcdef";
}  // namespace

bool validID(std::string_view id) {
  if (id.size() != 16) return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return kHex.find(c) != std::string_view::npos;
  });
}

std::string newID() {
  std::string bytes = platform::randomBytes(8);
  std::string id;
  for (unsigned char b : bytes) {
    id += kHex[b >> 4];
    id += kHex[b & 15];
  }
  return id;
}

std::string plansDir() {
  return platform::joinPath(platform::dataDir(), "plans");
}

std::string planPath(const std::string& id) {
  return platform::joinPath(plansDir(), id + ".json");
}

Result<plan::Plan> loadPlan(const std::string& id) {
  if (!validID(id)) return fail(std::string(kNotFound));
  auto text = platform::readFile(planPath(id));
  if (!text) return fail(std::string(kNotFound));
  return plan::planFromJson(*text);
}

Status save(const plan::Plan& p) {
  (void)platform::makeDirs(plansDir());
  std::string path = planPath(p.id);
  std::string tmp = path + ".tmp";
  if (!platform::writeFileSynced(tmp, plan::planFileText(p))) {
    return fail("לא הצלחנו לשמור");
  }
  return platform::replaceFile(tmp, path);
}

std::vector<plan::Summary> listPlans(calendar::Day today) {
  std::vector<plan::Summary> rows;
  for (const std::string& name : platform::listDir(plansDir())) {
    if (name.size() != 16 + 5 || !name.ends_with(".json")) continue;
    std::string id = name.substr(0, 16);
    if (!validID(id)) continue;
    auto p = loadPlan(id);
    if (!p) continue;
    auto s = plan::build(*p, today);
    if (!s) continue;
    rows.push_back(plan::summarize(*p, *s));
  }
  std::stable_sort(rows.begin(), rows.end(),
                   [](const plan::Summary& a, const plan::Summary& b) {
                     return a.modified > b.modified;
                   });
  return rows;
}

}  // namespace kolvane::storage
