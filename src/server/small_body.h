// Reading a small request body: the few text, flag and number fields of a
// JSON object that most endpoints take (an id, a date, a kind).
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "base/result.h"
#include "calendar/datetext.h"
#include "server/http.h"

namespace kolvane::server {

// The fields of a small body (at most kSmallBodyLimit bytes, 4,096; a
// longer one is not read). Anything that is not a complete JSON object
// leaves every field empty; a key whose value has another type leaves its
// own field empty. Bytes that are not UTF-8, and escapes of lone
// surrogates, read as U+FFFD.
class SmallBody {
 public:
  explicit SmallBody(const Request& req);
  std::string text(const std::string& key) const;
  bool flag(const std::string& key) const;
  // A whole number; 0 when absent or not a whole JSON number.
  std::int64_t integer(const std::string& key) const;

 private:
  std::map<std::string, std::string> texts_;
  std::map<std::string, bool> flags_;
  std::map<std::string, std::int64_t> integers_;
};

// A catch-up's amount a day (`pace`) or, without one, its last day
// (`target`, a date; an error when it is not one).
struct PaceOrTarget {
  std::int64_t pace = 0;
  calendar::Day target = 0;
};
Result<PaceOrTarget> paceOrTarget(const SmallBody& body);

}  // namespace kolvane::server
