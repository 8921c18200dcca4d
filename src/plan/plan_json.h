// The plan record as JSON: the compact form of the API and the indented
// form of plan files.
//
// Reading accepts any JSON object of the record's shape: unknown keys are
// ignored, null and absent keys leave a field empty, a value of the wrong
// type is an error, and text after the first JSON value is not looked at.
// Bytes that are not valid UTF-8 are read as U+FFFD.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "base/json.h"
#include "base/result.h"
#include "plan/plan.h"

namespace kolvane::plan {

// Reads the first JSON value of `text` as a plan. The error carries the
// reader's own (technical) message.
Result<Plan> planFromJson(std::string_view text);
// Reads a plan from a parsed document.
Result<Plan> parsePlan(const nlohmann::json& value);

// Writes the record with its keys in declared order; `unitName` and
// `finished` are left out when empty, `cycle` when it has no kind,
// `calendarFile` while none was saved; `done` keys come in ascending order,
// and without `withTicks` the key is left out.
void writePlan(JsonWriter& out, const Plan& plan, bool withTicks = true);
// One item of the record, as writePlan writes it.
void writeItem(JsonWriter& out, const Item& item);
// Compact JSON text.
std::string planJson(const Plan& plan);
// Plan file text: one space of indent per level, one member per line, no
// line feed at the end.
std::string planFileText(const Plan& plan);

}  // namespace kolvane::plan
