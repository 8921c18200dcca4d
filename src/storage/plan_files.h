// Plan files: one JSON file per plan, <data folder>/plans/<id>.json,
// replaced whole on every save through a temporary file and one rename.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "calendar/hebdate.h"
#include "plan/plan.h"
#include "plan/summary.h"

namespace kolvane::storage {

// The message for a plan that is not there.
inline constexpr std::string_view kPlanNotFound = "התוכנית לא נמצאה";
// The longest text of one plan: a plan file, or a plan in a backup. A save
// takes no longer body; a longer file is not read (its document would take
// many times its size).
inline constexpr std::size_t kMaxPlanBytes = 1048576;

// Exactly 16 characters of "0123456789abcdef".
bool validID(std::string_view id);
// A new id from 8 random bytes.
std::string newID();

std::string plansDir();
// The plan file of id; the id is not checked.
std::string planPath(const std::string& id);

// The ids of the plan files in the plans folder (named "<valid id>.json"),
// in the order the folder lists them; none when it cannot be read.
std::vector<std::string> storedIDs();

// The stored plan. kPlanNotFound for an invalid id or a file that
// cannot be read; "התוכנית ארוכה מדי" for a file longer than
// kMaxPlanBytes; the JSON reader's message for a damaged file.
Result<plan::Plan> loadPlan(const std::string& id);
// The stored plan's text, as loadPlan reads it (its errors but that of a
// damaged file).
Result<std::string> loadPlanText(const std::string& id);

// Writes the plan file named by p.id: the whole text to a new file
// "<file>.<8 hex digits>.tmp" (never through an entry that is there),
// flushed to the disk, then renamed over the file. "לא הצלחנו לשמור" when
// the temporary file cannot be written; the file system's message when the
// rename fails. The old file stays whole either way, and the temporary
// file is removed.
Status save(const plan::Plan& p);
// Writes text as the plan file of id, as save writes a plan.
Status saveText(const std::string& id, std::string_view text);

// One row per stored plan that loads and builds for `today`, most recently
// modified first. Badly named, damaged and invalid plans are left out.
std::vector<plan::Summary> listPlans(calendar::Day today);

}  // namespace kolvane::storage
