// The application state shared by every request handler for the life of
// the process.
#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "storage/settings.h"
#include "storage/undo.h"

namespace kolvane::server {

using Clock = std::chrono::steady_clock;

// Serialises the read-change-write of each plan inside the process, so two
// quick changes of one plan (two ticks) never lose one of them. Ids share
// a fixed set of locks; two plans on one lock only wait for each other.
class PlanLocks {
 public:
  std::unique_lock<std::mutex> lock(std::string_view id);
  // Every lock, taken in one order: for a change of many plans at once.
  std::vector<std::unique_lock<std::mutex>> all();

 private:
  std::array<std::mutex, 64> locks_;
};

struct App {
  // The per-run token: 48 lowercase hexadecimal characters. Written before
  // serving starts and read without the lock.
  std::string token;

  // Guards settings, last and ping; held only for reads and writes of
  // those fields, never across file access, building or process launches.
  std::mutex mu;
  storage::Settings settings;
  // The print data prepared last, as the JSON text of an object; null until
  // the first preparation.
  std::shared_ptr<const std::string> last;
  // The print data of each PDF export under way, under a key of its own,
  // so that nothing prepared meanwhile changes what the export prints.
  std::vector<std::pair<std::string, std::shared_ptr<const std::string>>> exports;
  // When the most recent accepted API request arrived.
  Clock::time_point ping = Clock::now();

  PlanLocks plans;
  // What the latest changes of plan files replaced, for their undo.
  storage::UndoShelf undo;
  // Serialises the writers of the settings file (taken before mu, never
  // inside it), so the file always ends with the latest settings.
  std::mutex settingsFile;
};

// 24 random bytes as 48 lowercase hexadecimal characters.
std::string newToken();

// Applies change to app.settings under app.mu, then writes the settings as
// they are in memory to their file; writers take turns. The write's error,
// if any; the change holds in memory either way.
Status updateSettings(App& app, const std::function<void(storage::Settings&)>& change);

// Records id (a plan id, or empty for none) as the plan last on screen,
// through updateSettings. A failed write is ignored.
void remember(App& app, const std::string& id);

}  // namespace kolvane::server
