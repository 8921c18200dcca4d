// Backups and restores.
//
// Implementation details: a backup of a thousand long plans is tens of
// megabytes, and read whole as one JSON document it would take many times
// that in memory. So the text is only cut into pieces here (base/json's
// cutter: the members of the outer object and the elements of its list of
// plans) and each plan is then read on its own by the plan reader, which
// checks it fully. The pieces are views into the text, their count and
// length are bounded before any is read. A plan is not kept once checked,
// only the text its file will hold (the record as a save writes it), made
// on all cores with the check: the memory of a restore stays near twice
// the size of its text, and only a plan that needs a new id or a copy's
// name is read again.
//
// The journal of a restore is the file "journal" in its private folder:
// the ids of the plan files beside it, one a line, then a line "end". Only
// a journal with its "end" line counts.
#include "storage/backup.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/json.h"
#include "base/version.h"
#include "calendar/datetext.h"
#include "plan/plan_json.h"
#include "plan/schedule.h"
#include "plan/validate.h"
#include "platform/platform.h"
#include "storage/all_cores.h"
#include "storage/output.h"
#include "storage/plan_files.h"

namespace kolvane::storage {

namespace {

constexpr std::string_view kNothing = " לא שוחזר דבר.";
constexpr std::string_view kNotOurs = "הקובץ שנבחר אינו גיבוי של Kolvane ואינו קובץ של תוכנית.";
constexpr std::string_view kDamaged = "קובץ הגיבוי פגום ואי אפשר לקרוא אותו.";
constexpr std::string_view kNewer =
    "הגיבוי נעשה בגרסה חדשה יותר של Kolvane, וכדי לשחזר אותו צריך לעדכן את התוכנה.";
constexpr std::string_view kNotSaved = "לא הצלחנו לשמור את התוכניות.";
constexpr std::string_view kJournal = "journal";
constexpr std::string_view kJournalEnd = "end\n";

// The bounds of backup.h, in words.
constexpr std::string_view kTooMany =
    "בגיבוי יש יותר מ-2,000 תוכניות, ואפשר לשחזר עד 2,000 בפעם אחת.";
constexpr std::string_view kFolderFull =
    "אחרי השחזור היו שמורות יותר מ-5,000 תוכניות, יותר ממה שאפשר לשמור.";
static_assert(kMaxRestoredPlans == 2000 && kMaxStoredPlans == 5000 && kMaxPlanBytes == 1 << 20);
constexpr std::string_view kPlanTooLong = "התוכנית שבקובץ ארוכה מדי (עד 1 MB).";

// Held for a whole restore: two at once could both find an id free.
std::mutex restoring;

std::unexpected<Error> refused(std::string_view why) {
  std::string message(why);
  message += kNothing;
  return fail(std::move(message));
}

// The plans a file holds: the list of a backup, or the file itself when it
// is one plan.
struct Contents {
  std::vector<std::string_view> plans;
  bool backup = false;
};

Result<Contents> contentsOf(std::string_view text) {
  // A text longer than any plan can only be a backup, which has a handful
  // of members: a bound keeps a text of a million tiny members from
  // costing many times its size.
  const JsonMembers members = jsonMembersOf(text, text.size() > kMaxPlanBytes ? 64 : SIZE_MAX);
  Contents contents;
  const JsonMember* format = members.find("format");
  nlohmann::json value;
  if (!format) {
    // A plan record has its list of items; any other object is not ours.
    if (!members.whole || !members.find("items")) return refused(kNotOurs);
    contents.plans.push_back(*firstJsonValueText(text));
    if (contents.plans[0].size() > kMaxPlanBytes) return refused(kPlanTooLong);
    return contents;
  }
  if (!readFirstJsonValue(format->value, value) || !value.is_string() ||
      value.get_ref<const std::string&>() != kBackupFormat) {
    return refused(kNotOurs);
  }
  // Ours from here on: a backup that cannot be read is a damaged one.
  contents.backup = true;
  if (!members.whole) return refused(kDamaged);
  const JsonMember* version = members.find("formatVersion");
  if (!version || !readFirstJsonValue(version->value, value) || !value.is_number_integer()) {
    return refused(kDamaged);
  }
  if (value.get<std::int64_t>() > kBackupFormatVersion) return refused(kNewer);
  const JsonMember* plans = members.find("plans");
  if (!plans) return refused(kDamaged);
  auto elements = jsonElementsOf(plans->value, kMaxRestoredPlans);
  if (!elements) return refused(kDamaged);
  if (elements->size() > kMaxRestoredPlans) return refused(kTooMany);
  contents.plans = std::move(*elements);
  for (std::size_t i = 0; i < contents.plans.size(); ++i) {
    if (contents.plans[i].size() > kMaxPlanBytes) {
      return refused("התוכנית מספר " + std::to_string(i + 1) + " בגיבוי ארוכה מדי (עד 1 MB).");
    }
  }
  return contents;
}

// ---- Restoring ----

// The new plan files of one restore, in a private folder until all of them
// are written.
class NewFiles {
 public:
  explicit NewFiles(std::string folder) : folder_(std::move(folder)) {}

  // Whether id is free: no plan file has it and this restore has not
  // given it yet.
  bool free(const std::string& id) const {
    return !ids_.contains(id) && !platform::exists(planPath(id));
  }
  std::string freshID() const {
    std::string id = newID();
    while (!free(id)) id = newID();
    return id;
  }

  std::size_t count() const { return files_.size(); }

  Status add(const std::string& id, std::string_view text) {
    std::string path = platform::joinPath(folder_, id + ".json");
    if (Status written = platform::writeNewFile(path, text, /*synced=*/false); !written) {
      return written;
    }
    ids_.insert(id);
    files_.emplace_back(std::move(path), id);
    made_.push_back({id, std::nullopt, fingerprint(text)});
    return {};
  }

  std::vector<Replaced> made() const { return made_; }

  // Flushes the files to the disk, writes the journal that names them and
  // moves them into the plans folder, or none of them.
  Status publish() {
    if (files_.empty()) return {};
    if (Status flushed = platform::flushFiles(paths()); !flushed) return flushed;
    std::string journal;
    for (const auto& file : files_) journal += file.second + "\n";
    journal += kJournalEnd;
    const std::string journalPath = platform::joinPath(folder_, std::string(kJournal));
    if (Status written = platform::writeNewFile(journalPath, journal); !written) return written;
    platform::flushFolder(folder_);
    (void)platform::makeDirs(plansDir());
    std::vector<std::string> moved;
    for (const auto& [path, id] : files_) {
      const std::string to = planPath(id);
      auto done = platform::moveNew(path, to, /*durable=*/false);
      if (!done || !*done) {
        for (const std::string& m : moved) (void)platform::removeFile(m);
        platform::flushFolder(plansDir());
        (void)platform::removeFile(journalPath);
        return fail(done ? "the plan file " + to + " appeared meanwhile" : done.error().message);
      }
      moved.push_back(to);
    }
    platform::flushFolder(plansDir());
    return {};
  }

 private:
  std::vector<std::string> paths() const {
    std::vector<std::string> out;
    for (const auto& file : files_) out.push_back(file.first);
    return out;
  }

  std::string folder_;
  std::set<std::string> ids_;
  std::vector<std::pair<std::string, std::string>> files_;  // path, id
  std::vector<Replaced> made_;
};

// Whether the stored file holds the same record as the incoming plan: the
// same text, or the same record as this program writes it.
bool sameRecord(const std::string& stored, std::string_view incoming,
                const std::string& canonical) {
  if (auto value = firstJsonValueText(stored); value && *value == incoming) return true;
  auto p = plan::planFromJson(stored);
  return p && plan::planFileText(*p) == canonical;
}

// How the user is told which plan of the file failed.
std::string which(const Contents& contents, std::size_t index, const std::string& name) {
  if (!contents.backup) return "התוכנית שבקובץ";
  if (!name.empty()) return "התוכנית \"" + name + "\" שבגיבוי";
  return "התוכנית מספר " + std::to_string(index + 1) + " בגיבוי";
}

// What checking one plan of the file found.
struct Checked {
  std::string id;
  std::string name;
  std::string failure;   // empty when the plan reads and builds
  std::string fileText;  // the plan as a save writes it, when it builds
};

Checked check(std::string_view text) {
  Checked out;
  auto p = plan::planFromJson(text);
  if (!p) {
    out.failure = " פגומה.";
    return out;
  }
  out.id = p->id;
  out.name = p->name;
  if (Status built = plan::buildable(*p); !built) {
    out.failure = " אינה תקינה: " + built.error().message + ".";
    return out;
  }
  out.fileText = plan::planFileText(*p);
  return out;
}

// Checks the plans on all the processor's cores: reading and checking a
// thousand long plans one after another takes seconds.
std::vector<Checked> checkAll(const std::vector<std::string_view>& plans) {
  std::vector<Checked> checked(plans.size());
  onAllCores(plans.size(), [&](std::size_t i) { checked[i] = check(plans[i]); });
  return checked;
}

}  // namespace

Backup makeBackup(std::int64_t now) {
  std::vector<std::string> ids = storedIDs();
  std::sort(ids.begin(), ids.end());
  Backup backup;
  JsonWriter out = JsonWriter::indented(1);
  out.beginObject();
  out.member("format", kBackupFormat);
  out.member("formatVersion", kBackupFormatVersion);
  out.member("program", KOLVANE_VERSION);
  out.member("time", calendar::utcTime(now));
  out.key("plans");
  out.beginArray();
  for (const std::string& id : ids) {
    auto text = platform::readFile(planPath(id));
    std::optional<std::string_view> value;
    if (text && text->size() <= kMaxPlanBytes) value = firstJsonValueText(*text);
    auto p = value ? plan::planFromJson(*value) : Result<plan::Plan>(fail(""));
    if (!p || !plan::buildable(*p)) {
      ++backup.leftOut;
      continue;
    }
    out.raw(*value);
    ++backup.plans;
  }
  out.endArray();
  out.endObject();
  backup.text = out.take();
  return backup;
}

Result<Restored> restore(std::string_view text) {
  std::lock_guard lock(restoring);
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  auto contents = contentsOf(text);
  if (!contents) return std::unexpected(contents.error());

  const std::string data = platform::dataDir();
  (void)platform::makeDirs(data);
  auto folder = platform::makePrivateDir(data);
  // The system's own message names paths and is in English: the user is
  // only told that saving failed.
  if (!folder) return refused(kNotSaved);
  RemovedAtEnd removed(*folder);
  NewFiles files(*folder);
  Restored counts;
  auto saveFailed = [](const Error&) { return refused(kNotSaved); };

  // Every plan is checked before anything is decided; the first failure in
  // the file's order is the one reported.
  std::vector<Checked> checked = checkAll(contents->plans);
  for (std::size_t i = 0; i < checked.size(); ++i) {
    if (!checked[i].failure.empty()) {
      return refused(which(*contents, i, checked[i].name) + checked[i].failure);
    }
  }

  for (std::size_t i = 0; i < checked.size(); ++i) {
    // The file text is let go as soon as it is written or not needed.
    const std::string text = std::move(checked[i].fileText);
    if (validID(checked[i].id) && files.free(checked[i].id)) {
      if (Status s = files.add(checked[i].id, text); !s) return saveFailed(s.error());
      ++counts.added;
      continue;
    }
    const std::string_view incoming = contents->plans[i];
    plan::Plan p = *plan::planFromJson(incoming);  // read once already
    if (!validID(p.id)) {
      p.id = files.freshID();
      if (Status s = files.add(p.id, plan::planFileText(p)); !s) return saveFailed(s.error());
      ++counts.added;
      continue;
    }
    // The id is taken: by a stored plan, or by one this restore adds.
    auto stored = platform::readFile(planPath(p.id));
    if (!stored) {
      // Added by this restore: its file is still in the private folder.
      stored = platform::readFile(platform::joinPath(*folder, p.id + ".json"));
    }
    if (stored && sameRecord(*stored, incoming, text)) {
      ++counts.skipped;
      continue;
    }
    p.id = files.freshID();
    p.name = plan::nameWith(p, " (משוחזר)");
    if (Status s = files.add(p.id, plan::planFileText(p)); !s) return saveFailed(s.error());
    ++counts.copied;
  }
  if (storedIDs().size() + files.count() > kMaxStoredPlans) return refused(kFolderFull);
  if (Status s = files.publish(); !s) return saveFailed(s.error());
  counts.made = files.made();
  return counts;
}

void finishInterruptedWork() {
  const std::string data = platform::dataDir();
  auto names = platform::listDir(data);
  if (!names) return;
  for (const std::string& name : *names) {
    if (!name.starts_with("tmp-")) continue;
    const std::string folder = platform::joinPath(data, name);
    auto journal = platform::readFile(platform::joinPath(folder, std::string(kJournal)));
    if (finishPutBack(folder)) {
      // An undo's folder: done with.
    } else if (journal && journal->ends_with(kJournalEnd)) {
      // The journal was whole on the disk before the first move: finish
      // the moves. A file no longer there was moved already.
      (void)platform::makeDirs(plansDir());
      std::string_view rest = *journal;
      for (std::size_t end; (end = rest.find('\n')) != std::string_view::npos;
           rest.remove_prefix(end + 1)) {
        const std::string id(rest.substr(0, end));
        if (!validID(id)) continue;
        const std::string from = platform::joinPath(folder, id + ".json");
        if (platform::exists(from)) (void)platform::moveNew(from, planPath(id), false);
      }
      platform::flushFolder(plansDir());
    }
    (void)platform::removeTree(folder);
  }
  // Temporary files of saves that never reached their rename.
  auto plans = platform::listDir(plansDir());
  if (!plans) return;
  for (const std::string& name : *plans) {
    if (name.ends_with(".tmp")) (void)platform::removeFile(platform::joinPath(plansDir(), name));
  }
}

}  // namespace kolvane::storage
