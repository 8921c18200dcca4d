// The settings file: whether the user accepted the terms of use, which
// plan was last on screen, and which public cycles the home view shows.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "base/result.h"

namespace kolvane::storage {

struct Settings {
  bool accepted = false;
  std::string last;  // plan id, or empty for none
  // The keys of the cycles the learner chose to see, when they chose
  // (`chosen`); the file keeps at most kMaxCycles of up to 32 bytes each.
  std::vector<std::string> cycles;
  bool chosen = false;
};
inline constexpr std::size_t kMaxCycles = 16;

// The settings from their file. A missing or unreadable file, or text that
// is not JSON, gives the defaults; a key of the wrong type keeps its own
// default. Never fails.
Settings loadSettings();

// Writes the settings file, creating its folder first: the text goes to a
// temporary file of its own in the same folder, flushed to the disk, which
// is then renamed over the settings file, so the file is always whole. On
// failure the temporary file is removed and the old file stays. The text is
// an opening brace, one line per key indented by two spaces ("last" left
// out when empty, "cycles" as a list on one line, left out when not chosen)
// and a closing brace, with no line feed at the end.
Status saveSettings(const Settings& settings);

// The file's text for those values.
std::string settingsText(const Settings& settings);
// The settings read from a file's text, as loadSettings reads them.
Settings parseSettings(std::string_view text);

}  // namespace kolvane::storage
