// A small body's fields, read once through the program's JSON reader and
// kept by type.
#include "server/small_body.h"

#include <nlohmann/json.hpp>

#include "base/json.h"
#include "server/router.h"

namespace kolvane::server {

// Each early return leaves all three maps empty, so a refused, oversized or unreadable body gives
// the same defaults as absent fields.
SmallBody::SmallBody(const Request& req) {
  if (req.bodyRefused || req.body.size() > kSmallBodyLimit) return;
  nlohmann::json value;
  // Only the first JSON value counts: {"id":"abc"} {"id":"def"} gives the id abc.
  if (!readFirstJsonValue(req.body, value) || !value.is_object()) return;
  for (auto it = value.begin(); it != value.end(); ++it) {
    // A key lands in one map at most: with {"id":5}, integer("id") is 5 and text("id") is empty.
    // Nulls, fractions, arrays and nested objects are dropped.
    if (it->is_string())
      texts_[it.key()] = it->get<std::string>();
    else if (it->is_boolean())
      flags_[it.key()] = it->get<bool>();
    else if (it->is_number_integer())
      integers_[it.key()] = it->get<std::int64_t>();
  }
}

std::string SmallBody::text(const std::string& key) const {
  auto it = texts_.find(key);
  return it == texts_.end() ? std::string() : it->second;
}

bool SmallBody::flag(const std::string& key) const {
  auto it = flags_.find(key);
  return it != flags_.end() && it->second;
}

std::int64_t SmallBody::integer(const std::string& key) const {
  auto it = integers_.find(key);
  return it == integers_.end() ? 0 : it->second;
}

Result<PaceOrTarget> paceOrTarget(const SmallBody& body) {
  PaceOrTarget out;
  out.pace = body.integer("pace");
  // An absent or non-integer pace also reads as 0 and makes the target required; with any other
  // pace the target is ignored and stays 0.
  if (out.pace == 0) {
    auto target = calendar::parseDay(body.text("target"));
    if (!target) return std::unexpected(target.error());
    out.target = *target;
  }
  return out;
}

}  // namespace kolvane::server
