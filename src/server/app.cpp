/*
 * Maps string ids onto a shared set of mutexes, makes random hex tokens, and changes the settings
 * in memory before saving a copy to disk.
 */
#include "server/app.h"

#include <functional>

#include "base/hex.h"
#include "platform/platform.h"

namespace kolvane::server {

std::unique_lock<std::mutex> PlanLocks::lock(std::string_view id) {
  // Different ids can share a slot, so a thread holding one lock must not take a second.
  std::size_t slot = std::hash<std::string_view>{}(id) % locks_.size();
  return std::unique_lock<std::mutex>(locks_[slot]);
}

std::vector<std::unique_lock<std::mutex>> PlanLocks::all() {
  std::vector<std::unique_lock<std::mutex>> held;
  held.reserve(locks_.size());
  for (std::mutex& m : locks_) held.emplace_back(m);
  return held;
}

std::string newToken() { return lowerHex(platform::randomBytes(24)); }

Status updateSettings(App& app, const std::function<void(storage::Settings&)>& change) {
  // Held through the save, so files are written in the order of the changes; mu is released before
  // the slow disk write.
  std::lock_guard writing(app.settingsFile);
  storage::Settings now;
  {
    std::lock_guard lock(app.mu);
    change(app.settings);
    now = app.settings;
  }
  return storage::saveSettings(now);
}

void remember(App& app, const std::string& id) {
  (void)updateSettings(app, [&](storage::Settings& s) { s.last = id; });
}

}  // namespace kolvane::server
