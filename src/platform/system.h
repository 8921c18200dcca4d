// What each system's file (platform_linux.cpp, platform_windows.cpp) gives
// the part of the platform layer that is the same everywhere
// (platform.cpp). Only the platform layer includes this header.
#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace kolvane::platform {

// Writes data to path, replacing what was there, or with fresh only into a
// new file made there (an entry of any kind in the way, a link included,
// is an error and is neither followed nor changed); with sync, flushed to
// the disk before returning. On failure, the error names the step and path.
Status writeAll(const std::string& path, std::string_view data, bool sync, bool fresh);

// The local time of t, by the system's time zone; false when the system
// cannot place t.
bool localTime(std::time_t t, std::tm& local);

// Arguments the app window gets on this system beside the ones every
// system's window gets.
std::vector<std::string> systemWindowArgs();

}  // namespace kolvane::platform
