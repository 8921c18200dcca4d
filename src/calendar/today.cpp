// Today's date: the one calendar call that reads the system's clock and
// time zone, in a file of its own so that the pure arithmetic links
// without the platform layer.
#include <cstdlib>

#include "calendar/datetext.h"
#include "platform/platform.h"

namespace kolvane::calendar {

Day today() {
  if (const char* fixedDay = std::getenv("KOLVANE_TODAY"); fixedDay && *fixedDay) {
    if (auto n = parseDay(fixedDay)) return *n;
  }
  const std::int64_t seconds = platform::nowMillis() / 1000;
  if (auto local = platform::localDate(seconds)) {
    return rataDie(local->year, local->month, local->day);
  }
  return kUnixEpochDay + seconds / 86400;  // the UTC date; the clock's times are all placed
}

}  // namespace kolvane::calendar
