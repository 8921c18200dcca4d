// Tests of the platform layer that run the same on every system.
#include <ctime>
#include <string>

#include <gtest/gtest.h>

#include "base/test_support.h"
#include "platform/platform.h"

#ifdef _WIN32
// The Windows C runtime reads TZ only as a fixed offset ("NAME-3" is three
// hours east of UTC).
constexpr const char* kJerusalem = "IDT-3";
constexpr const char* kNewYork = "EDT4";
#else
constexpr const char* kJerusalem = "Asia/Jerusalem";
constexpr const char* kNewYork = "America/New_York";
#endif

namespace kolvane::platform {
namespace {

std::string text(const Result<LocalDate>& d) {
  if (!d) return d.error().message;
  return std::to_string(d->year) + "-" + std::to_string(d->month) + "-" + std::to_string(d->day);
}

TEST(LocalDate, NotTheUtcDate) {
  // 2025-09-23 23:30 UTC is already the 24th in Jerusalem, still the 23rd
  // in New York at 19:30; 03:30 UTC on the 23rd is the 22nd in New York.
  const std::int64_t midnightUtc = 1758585600;  // 2025-09-23 00:00 UTC
  const std::int64_t lateUtc = midnightUtc + 23 * 3600 + 1800;
  const std::int64_t earlyUtc = midnightUtc + 3 * 3600 + 1800;
  {
    testing::ScopedEnv env;
    env.set("TZ", kJerusalem);
    ::tzset();
    EXPECT_EQ(text(localDate(lateUtc)), "2025-9-24");
    env.set("TZ", kNewYork);
    ::tzset();
    EXPECT_EQ(text(localDate(lateUtc)), "2025-9-23");
    EXPECT_EQ(text(localDate(earlyUtc)), "2025-9-22");
  }
  ::tzset();
}

}  // namespace
}  // namespace kolvane::platform
