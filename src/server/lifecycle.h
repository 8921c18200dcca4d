// The two background tasks of a run: the start-up opener, which opens the
// window shortly after serving begins, and the watchdog, which ends the
// process once the window has stopped talking to the server.
#pragma once

#include <chrono>
#include <string>

#include "server/app.h"

namespace kolvane::server {

inline constexpr std::chrono::milliseconds kOpenerDelay{150};
inline constexpr std::chrono::seconds kWatchdogTick{5};
inline constexpr std::chrono::seconds kWatchdogLimit{45};

// Whether more than the limit has passed since the last accepted request.
bool idleTooLong(Clock::time_point ping, Clock::time_point now);

// Sleeps 150 ms, then opens the app window on url. Runs on its own thread.
void startOpener(std::string url);

// Every 5 s: when idleTooLong(app.ping, now), ends the export browser and
// then the process at once with exit status 0, without other clean-up and
// without writing anything; otherwise
// hands freed memory back to the system. Runs on its own thread for the
// rest of the run.
void startWatchdog(App& app);

}  // namespace kolvane::server
