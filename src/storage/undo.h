// Undo: what a change of plan files replaced, kept for a short while so
// that the learner can take the change back, and the putting back itself.
//
// A change (a tick, a re-plan, a delete, a restore) hands the shelf the
// text each plan file held before it and a fingerprint of the text it left;
// the shelf answers a key. Undoing with the key writes every file back to
// its former bytes exactly, or removes a file the change made, provided
// every file is still as the change left it: a change made after it is
// never overwritten. The shelf is bounded in entries, in the bytes it holds
// and in time, and lives in the process's memory only.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace kolvane::storage {

// The refusal of an undo that would overwrite a later change.
inline constexpr std::string_view kChangedSince = "אי אפשר לבטל: התוכנית השתנתה מאז. לא שונה דבר.";
// The refusal of an undo whose key is unknown or too old.
inline constexpr std::string_view kUndoGone = "כבר אי אפשר לבטל את הפעולה.";

// A file's text in short: its length and a hash of it.
struct Fingerprint {
  std::size_t size = 0;
  std::uint64_t hash = 0;
  bool operator==(const Fingerprint&) const = default;
};
Fingerprint fingerprint(std::string_view text);

// What a change did to one plan file: the text it replaced (none: there
// was no file) and the fingerprint of the text it left (none: it removed
// the file).
struct Replaced {
  std::string id;
  std::optional<std::string> before;
  std::optional<Fingerprint> after;
};

class UndoShelf {
 public:
  using Clock = std::chrono::steady_clock;
  // An entry is kept this long: the toast offers it for 10 seconds.
  static constexpr Clock::duration kLife = std::chrono::seconds(30);
  // The most entries kept, and the most bytes of former texts they hold;
  // the oldest go first.
  static constexpr std::size_t kMostEntries = 32;
  static constexpr std::size_t kMostBytes = 16u << 20;

  // Keeps what a change replaced and returns the key that takes it back.
  // Safe from several threads.
  std::string keep(std::vector<Replaced> files, Clock::time_point now = Clock::now());
  // Takes the entry of key off the shelf (an entry is taken once); none
  // when it is unknown or older than kLife.
  std::optional<std::vector<Replaced>> take(const std::string& key,
                                            Clock::time_point now = Clock::now());

 private:
  struct Entry {
    std::string key;
    Clock::time_point kept;
    std::size_t bytes = 0;
    std::vector<Replaced> files;
  };
  void dropOld(Clock::time_point now);

  std::mutex mu_;
  std::deque<Entry> entries_;
  std::size_t bytes_ = 0;
};

// Puts the files back as they were before the change: each former text is
// written as a save writes a plan, each file the change made is removed.
// kChangedSince, with nothing changed, when a file is no longer as the
// change left it. Several files are put back all together or not at all,
// across a kill too: the former texts are written into a private folder
// with a journal first, and finishInterruptedWork (backup.h) completes the
// journal of a run cut short. The caller keeps other writers of these
// plans away meanwhile.
Status putBack(const std::vector<Replaced>& files);

// Run by finishInterruptedWork for a private folder: completes the putting
// back its journal describes, when it has one. Whether it had one.
bool finishPutBack(const std::string& folder);

}  // namespace kolvane::storage
