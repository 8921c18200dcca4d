// Backups: every stored plan in one file, to keep elsewhere or to carry to
// another computer, and the restore of plans from such a file or from a
// single plan file.
//
// A backup is one JSON object with these keys, in this order:
//   format         "kolvane-backup"
//   formatVersion  1; a later version is refused by this program
//   program        the version of the program that wrote it ("1.0.0")
//   time           when it was written, in UTC ("2025-01-08T10:15:00Z")
//   plans          the plan records, each exactly as its file holds it
//
// A restore is all or nothing. Every plan in the file is read by the plan
// reader and must build a schedule (as every listed plan does) before
// anything is written, and nothing stored is ever replaced:
// - a plan whose id has no file is added;
// - a plan whose stored record is the same (as written by this program) is
//   skipped;
// - a plan whose id is stored with another record is added as a copy under
//   a new id, with " (משוחזר)" after its name;
// - a plan without a valid id is added under a new one.
// Every plan is written as a save writes it (unknown keys and the file's
// own layout are not kept). A file is refused as a whole when it holds
// more than kMaxRestoredPlans plans, when a plan's text is longer than
// kMaxPlanBytes, or when the plans folder would then hold more than
// kMaxStoredPlans.
//
// The new files are written into a private folder `tmp-…` under the data
// folder and flushed to the disk together; then a journal naming them is
// written there and flushed, and the files are moved into the plans folder
// under names that must be free. A run that ends before the journal is on
// the disk has published nothing; one that ends after it has its moves
// finished by finishInterruptedWork at the next start. If a move fails, the
// files already moved are taken out again.
//
// One restore runs at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "calendar/hebdate.h"
#include "storage/plan_files.h"
#include "storage/undo.h"

namespace kolvane::storage {

inline constexpr std::string_view kBackupFormat = "kolvane-backup";
inline constexpr std::int64_t kBackupFormatVersion = 1;

// The largest file a restore reads: room for a thousand of the largest
// plans (the whole Talmud over twelve years, every day ticked: about
// 100 kB each).
inline constexpr std::size_t kRestoreLimit = 128u << 20;

// The most plans one restore takes, and the most the plans folder may hold
// after it: a listing reads and schedules every stored plan.
inline constexpr std::size_t kMaxRestoredPlans = 2000;
inline constexpr std::size_t kMaxStoredPlans = 5000;

struct Backup {
  std::string text;
  std::int64_t plans = 0;    // plans in it
  std::int64_t leftOut = 0;  // plan files that do not load or build
};

// The backup of every stored plan that loads and builds, in the order of
// their ids; `now` (ms since 1970-01-01 UTC) is its time.
Backup makeBackup(std::int64_t now);

struct Restored {
  std::int64_t added = 0;
  std::int64_t skipped = 0;
  std::int64_t copied = 0;
  // The plan files the restore made (none before it), for its undo.
  std::vector<Replaced> made;
};

// Restores the plans of a backup, or the one plan of a plan file, from its
// text (a UTF-8 byte order mark is allowed). The errors are sentences for
// the user that end by saying nothing was restored.
Result<Restored> restore(std::string_view text);

// Run once at start, before anything else touches the data folder: moves
// into the plans folder the rest of a restore whose journal was written
// (all of its plans), completes an undo whose journal was written
// (undo.h), removes the private folders `tmp-…` that earlier runs
// left (an unfinished restore in one publishes nothing) and their
// temporary plan files. Cannot fail: what cannot be removed stays.
void finishInterruptedWork();

}  // namespace kolvane::storage
