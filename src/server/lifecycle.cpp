#include "server/lifecycle.h"

#include <cstdlib>
#include <thread>

#include "platform/platform.h"
#include "storage/pdf.h"

namespace kolvane::server {

bool idleTooLong(Clock::time_point ping, Clock::time_point now) {
  return now - ping > kWatchdogLimit;
}

void startOpener(std::string url) {
  std::thread([url = std::move(url)] {
    std::this_thread::sleep_for(kOpenerDelay);
    (void)platform::openApp(url);
  }).detach();
}

void startWatchdog(App& app) {
  std::thread([&app] {
    auto next = Clock::now();
    while (true) {
      next += kWatchdogTick;
      std::this_thread::sleep_until(next);
      Clock::time_point ping;
      {
        std::lock_guard lock(app.mu);
        ping = app.ping;
      }
      // Every file is complete after each request: nothing to finish.
      if (idleTooLong(ping, Clock::now())) {
        storage::closeExportBrowser();
        std::_Exit(0);
      }
      // Memory a burst of large replies left free goes back to the system.
      platform::releaseFreedMemory();
    }
  }).detach();
}

}  // namespace kolvane::server
