// The undo shelf and the putting back of plan files.
//
// Implementation details: the journal of a putting back of several files is
// the file "undo" in its private folder, one line a file, "put <id>" (the
// former text is the file <id>.json beside it) or "remove <id>", then a
// line "end". Carrying it out is the same at the time and at the next
// start: a former text still in the folder is renamed over the plan file,
// and a file to remove is removed; a step done already is skipped, so the
// journal can be carried out again after a kill at any point.
#include "storage/undo.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "base/hex.h"
#include "platform/platform.h"
#include "storage/plan_files.h"

namespace kolvane::storage {

namespace {

constexpr std::string_view kUndoJournal = "undo";
constexpr std::string_view kJournalEnd = "end\n";
constexpr std::string_view kCouldNot = "לא הצלחנו לבטל.";
constexpr std::string_view kLeftForNextStart =
    "לא הצלחנו לבטל עד הסוף. הביטול יושלם כשהתוכנה תיפתח שוב.";

// Carries out a whole journal whose former texts are in folder; false when
// a step failed (the journal then stays for the next start).
bool carryOut(const std::string& folder, std::string_view journal) {
  bool all = true;
  (void)platform::makeDirs(plansDir());
  for (std::size_t end; (end = journal.find('\n')) != std::string_view::npos;
       journal.remove_prefix(end + 1)) {
    const std::string_view line = journal.substr(0, end);
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos) continue;
    const std::string_view step = line.substr(0, space);
    const std::string id(line.substr(space + 1));
    if (!validID(id)) continue;
    if (step == "put") {
      const std::string from = platform::joinPath(folder, id + ".json");
      if (platform::exists(from) && !platform::replaceFile(from, planPath(id))) all = false;
    } else if (step == "remove") {
      if (!platform::removeFile(planPath(id))) all = false;
    }
  }
  platform::flushFolder(plansDir());
  return all;
}

Status putBackOne(const Replaced& file) {
  if (file.before) return saveText(file.id, *file.before);
  if (!platform::removeFile(planPath(file.id))) return fail(std::string(kCouldNot));
  return {};
}

Status putBackAll(const std::vector<Replaced>& files) {
  const std::string data = platform::dataDir();
  (void)platform::makeDirs(data);
  auto folder = platform::makePrivateDir(data);
  if (!folder) return fail(std::string(kCouldNot));
  std::string journal;
  std::vector<std::string> written;
  for (const Replaced& file : files) {
    if (!file.before) {
      journal += "remove " + file.id + "\n";
      continue;
    }
    std::string path = platform::joinPath(*folder, file.id + ".json");
    if (!platform::writeNewFile(path, *file.before, /*synced=*/false)) {
      (void)platform::removeTree(*folder);
      return fail(std::string(kCouldNot));
    }
    written.push_back(std::move(path));
    journal += "put " + file.id + "\n";
  }
  journal += kJournalEnd;
  const std::string journalPath = platform::joinPath(*folder, std::string(kUndoJournal));
  if (!platform::flushFiles(written) || !platform::writeNewFile(journalPath, journal)) {
    (void)platform::removeTree(*folder);
    return fail(std::string(kCouldNot));
  }
  platform::flushFolder(*folder);
  if (!carryOut(*folder, journal)) return fail(std::string(kLeftForNextStart));
  (void)platform::removeTree(*folder);
  return {};
}

}  // namespace

Fingerprint fingerprint(std::string_view text) {
  return {text.size(), std::hash<std::string_view>{}(text)};
}

std::string UndoShelf::keep(std::vector<Replaced> files, Clock::time_point now) {
  std::size_t bytes = 0;
  for (const Replaced& file : files)
    bytes += file.id.size() + (file.before ? file.before->size() : 0);
  std::lock_guard lock(mu_);
  dropOld(now);
  while (!entries_.empty() && (entries_.size() >= kMostEntries || bytes_ + bytes > kMostBytes)) {
    bytes_ -= entries_.front().bytes;
    entries_.pop_front();
  }
  std::string key = lowerHex(platform::randomBytes(8));
  entries_.push_back({key, now, bytes, std::move(files)});
  bytes_ += bytes;
  return key;
}

std::optional<std::vector<Replaced>> UndoShelf::take(const std::string& key,
                                                     Clock::time_point now) {
  std::lock_guard lock(mu_);
  dropOld(now);
  auto found =
      std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.key == key; });
  if (found == entries_.end()) return std::nullopt;
  std::vector<Replaced> files = std::move(found->files);
  bytes_ -= found->bytes;
  entries_.erase(found);
  return files;
}

void UndoShelf::dropOld(Clock::time_point now) {
  while (!entries_.empty() && now - entries_.front().kept > kLife) {
    bytes_ -= entries_.front().bytes;
    entries_.pop_front();
  }
}

Status putBack(const std::vector<Replaced>& files) {
  for (const Replaced& file : files) {
    if (!validID(file.id)) return fail(std::string(kCouldNot));
    auto text = platform::readFile(planPath(file.id));
    std::optional<Fingerprint> now;
    if (text) {
      now = fingerprint(*text);
    } else if (platform::exists(planPath(file.id))) {
      return fail(std::string(kCouldNot));
    }
    if (now != file.after) return fail(std::string(kChangedSince));
  }
  if (files.size() == 1) return putBackOne(files[0]);
  return putBackAll(files);
}

bool finishPutBack(const std::string& folder) {
  auto journal = platform::readFile(platform::joinPath(folder, std::string(kUndoJournal)));
  if (!journal) return false;
  if (journal->ends_with(kJournalEnd)) (void)carryOut(folder, *journal);
  return true;
}

}  // namespace kolvane::storage
