// The platform layer's calls that are the same on every system, written
// once over the primitives of platform_linux.cpp and platform_windows.cpp.
#include "platform/platform.h"

#include <ctime>
#include <utility>

#include "platform/system.h"

namespace kolvane::platform {

// Tries a browser window first and falls back to the desktop's handler; the rest of the code here
// just fixes writeAll's flags or converts clock values.
Status openApp(const std::string& url) {
  std::string browser = edgePath();
  if (!browser.empty()) {
    std::vector<std::string> args = {
        "--app=" + url,
        "--user-data-dir=" + joinPath(dataDir(), "window"),
        "--no-first-run",
        "--no-default-browser-check",
        "--disable-features=Translate",
        "--window-size=1280,860",
    };
    for (std::string& arg : systemWindowArgs()) args.push_back(std::move(arg));
    if (browserNeedsNoSandbox()) args.push_back("--no-sandbox");
    // A failed launch drops its error and falls through to openPath; success means only that the
    // process started.
    if (launch(browser, args, false)) return {};
  }
  return openPath(url);
}

Status writeFileSynced(const std::string& path, std::string_view data) {
  // The flags are sync, then fresh; without fresh an existing file is truncated first, so a failed
  // write loses its old content.
  return writeAll(path, data, true, false);
}

Status writeFile(const std::string& path, std::string_view data) {
  return writeAll(path, data, false, false);
}

Status writeNewFile(const std::string& path, std::string_view data, bool synced) {
  return writeAll(path, data, synced, true);
}

std::int64_t nowMillis() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

Result<LocalDate> localDate(std::int64_t unixSeconds) {
  std::tm local{};
  if (!localTime(static_cast<std::time_t>(unixSeconds), local)) {
    return fail("local date of " + std::to_string(unixSeconds) + ": out of range");
  }
  // tm counts years from 1900 and months from 0: 124, 0, 5 becomes 2024, 1, 5. Adding in 64 bits
  // keeps a huge tm_year from overflowing int.
  return LocalDate{local.tm_year + std::int64_t{1900}, local.tm_mon + 1, local.tm_mday};
}

}  // namespace kolvane::platform
