// Tests of backups and restores on plan files in a throwaway data folder.
#include "storage/backup.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "calendar/datetext.h"
#include "plan/plan_json.h"
#include "storage/plan_files.h"
#include "storage/test_env.h"

namespace kolvane::storage {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The same id and name give the same plan down to the fixed created and modified times, so a test
// can build a plan again and compare its file text byte for byte. Its one tick, on 2025-01-05, is
// what later tests count.
plan::Plan berakhot(std::string id, std::string name) {
  plan::Plan p;
  p.id = std::move(id);
  p.name = std::move(name);
  p.items.push_back({"mishnah", "ברכות", 1, 9, ""});
  p.start = "2025-01-05";
  p.mode = "date";
  p.target = "2025-01-19";
  p.done["2025-01-05"] = true;
  p.done.present = true;
  p.created = 1736000000000;
  p.modified = 1736100000000;
  return p;
}

// Gives the tests two ways to put plans on disk (through save, or as raw text) and two ways to
// look for side effects: in the plans folder and beside it.
class Backups : public TempHome {
 protected:
  void store(const plan::Plan& p) { ASSERT_TRUE(save(p)); }
  // Writes past save, so a test can store damaged text, unknown keys or another layout.
  void storeText(const std::string& id, const std::string& text) {
    writeText(plans() / (id + ".json"), text);
  }
  // The names in the plans folder alone, for a folder of many files.
  std::set<std::string> names() const {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(plans())) out.insert(e.path().filename().string());
    return out;
  }
  // Entries of the data folder besides the plans folder (left-over private
  // folders).
  std::vector<std::string> strays() const {
    std::vector<std::string> out;
    const fs::path data = root_ / "data" / "Kolvane";
    // The data folder may not exist yet, and directory_iterator would throw on it.
    if (!fs::exists(data)) return out;
    for (const auto& e : fs::directory_iterator(data)) {
      if (e.path().filename() != "plans") out.push_back(e.path().filename().string());
    }
    return out;
  }
  // Removes the folder itself and not just its files, so a restore after it has to make the folder
  // again.
  void wipe() { fs::remove_all(plans()); }
};

// Follows five stored files through a backup, a wipe and two restores. Three of them load and
// build, so the backup holds three plans and counts two as left out.
TEST_F(Backups, BackupWipeRestoreGivesBackEveryFileByteForByte) {
  store(berakhot("0000000000000001", "ברכות"));
  // Quotes, a backslash and a closing script tag check that the name comes through JSON escaping
  // unchanged.
  plan::Plan odd = berakhot("0000000000000002", "שם עם \"מרכאות\", </script> ו\\ לוכסן");
  odd.group = {"ראובן", "שמעון"};
  odd.rebases.push_back({"2025-01-07", 2});
  store(odd);
  // A file written by hand: compact, and with a key the program does not
  // know.
  const std::string hand =
      R"({"id":"0000000000000003","name":"ידני","items":[{"kind":"custom","name":"ספר",)"
      R"("from":1,"to":20,"unitName":"סימנים"}],"start":"2025-01-01","mode":"pace","pace":2,)"
      R"("future":{"x":[1,2]},"done":{"2025-01-02":true}})";
  storeText("0000000000000003", hand);
  // Left out: a damaged file and a plan that fails validation.
  storeText("0000000000000004", "{\"id\": ");
  plan::Plan invalid = berakhot("0000000000000005", "לא תקינה");
  // Mishnah Berakhot has 9 chapters, so a range up to 99 cannot build a schedule. The save still
  // succeeds: the plan is left out by makeBackup, not refused by save.
  invalid.items[0].to = 99;
  store(invalid);
  const auto before = files();

  // 1736331300000 ms is 2025-01-08 10:15:00 UTC, the time expected in the document below.
  Backup backup = makeBackup(1736331300000);
  EXPECT_EQ(backup.plans, 3);
  EXPECT_EQ(backup.leftOut, 2);
  json doc = json::parse(backup.text);
  EXPECT_EQ(doc["format"], "kolvane-backup");
  EXPECT_EQ(doc["formatVersion"], 1);
  EXPECT_EQ(doc["time"], "2025-01-08T10:15:00Z");
  EXPECT_TRUE(doc["program"].is_string());
  ASSERT_EQ(doc["plans"].size(), 3u);
  EXPECT_EQ(doc["plans"][2]["future"]["x"][1], 2);  // the record exactly as stored

  wipe();
  auto restored = restore(backup.text);
  ASSERT_TRUE(restored) << restored.error().message;
  EXPECT_EQ(restored->added, 3);
  EXPECT_EQ(restored->skipped, 0);
  EXPECT_EQ(restored->copied, 0);
  auto after = files();
  for (const char* id : {"0000000000000001", "0000000000000002"}) {
    const std::string name = std::string(id) + ".json";
    // These two were written by save, and a restore writes as a save does, so even their bytes
    // must match.
    EXPECT_EQ(after[name], before.at(name)) << name;
  }
  // The file written by hand comes back as a save writes it: laid out by
  // the program, without the key it does not know.
  EXPECT_EQ(after["0000000000000003.json"], plan::planFileText(*plan::planFromJson(hand)));
  EXPECT_EQ(after["0000000000000003.json"].find("future"), std::string::npos);
  // Three files and not five: what the backup left out does not come back.
  EXPECT_EQ(after.size(), 3u);
  EXPECT_TRUE(strays().empty());

  // Again: every plan is there already, the same; nothing changes.
  restored = restore(backup.text);
  ASSERT_TRUE(restored);
  EXPECT_EQ(restored->skipped, 3);
  EXPECT_EQ(restored->added + restored->copied, 0);
  EXPECT_EQ(files(), after);
}

// Sets one plan that changed after the backup beside one whose file differs only in its spacing.
// The first must come back as a copy, the second must count as already there.
TEST_F(Backups, StoredPlansAreNeverReplaced) {
  const plan::Plan same = berakhot("00000000000000aa", "כמו שהיא");
  const plan::Plan changed = berakhot("00000000000000bb", "תשתנה");
  store(same);
  store(changed);
  // The time does not matter to this test, so it is 0.
  const std::string backupText = makeBackup(0).text;
  // After the backup: one plan ticked further; one stored again by an
  // older version (other spacing, the same record).
  plan::Plan ticked = changed;
  ticked.done["2025-01-06"] = true;
  store(ticked);
  // planJson lays the record out differently from the file that save wrote. The skip expected
  // below therefore depends on comparing records, not file bytes.
  storeText(same.id, plan::planJson(same));
  const auto before = files();

  auto restored = restore(backupText);
  ASSERT_TRUE(restored) << restored.error().message;
  EXPECT_EQ(restored->skipped, 1);
  EXPECT_EQ(restored->copied, 1);
  EXPECT_EQ(restored->added, 0);
  auto after = files();
  // Covers the respaced file too: skipping a plan must not rewrite its file in the program's
  // layout.
  for (const auto& [name, text] : before) EXPECT_EQ(after[name], text) << name;
  // The two files from before and the one copy.
  ASSERT_EQ(after.size(), 3u);
  for (const auto& [name, text] : after) {
    if (before.contains(name)) continue;
    // An id is 16 characters, so this cuts ".json" off the file name.
    auto copy = loadPlan(name.substr(0, 16));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->name, "תשתנה (משוחזר)");
    EXPECT_EQ(copy->id, name.substr(0, 16));
    // The stored plan has two ticks by now, the one in the backup still has one.
    EXPECT_EQ(copy->done.size(), 1u);  // the backup's ticks
  }
}

// Restores a bare plan file first, then a backup whose records clash with each other and not with
// anything stored.
TEST_F(Backups, OnePlanFileAndRepeatsInsideOneFile) {
  plan::Plan p = berakhot("0000000000000abc", "תוכנית אחת");
  const std::string single = plan::planFileText(p);
  // The byte order mark in front and the newline behind must neither spoil the reading nor reach
  // the stored file.
  auto restored = restore("\xEF\xBB\xBF" + single + "\n");
  ASSERT_TRUE(restored) << restored.error().message;
  EXPECT_EQ(restored->added, 1);
  EXPECT_EQ(files()["0000000000000abc.json"], single);
  restored = restore(single);
  ASSERT_TRUE(restored);
  EXPECT_EQ(restored->skipped, 1);

  // A backup that holds one id three times (the same record twice, then
  // another) and a plan without an id.
  wipe();
  plan::Plan other = p;
  other.name = "אחרת";
  plan::Plan noID = berakhot("", "בלי מזהה");
  // Has no program and time keys, and the restore is still expected to succeed.
  const std::string text = "{\"format\":\"kolvane-backup\",\"formatVersion\":1,\"plans\":[" +
                           plan::planJson(p) + "," + plan::planJson(p) + "," +
                           plan::planJson(other) + "," + plan::planJson(noID) + "]}";
  restored = restore(text);
  ASSERT_TRUE(restored) << restored.error().message;
  // The folder is empty, so each record is measured against those before it in the file: the first
  // is added, its repeat skipped, the third copied because its id is now taken by another record,
  // and the one without an id added.
  EXPECT_EQ(restored->added, 2);
  EXPECT_EQ(restored->skipped, 1);
  EXPECT_EQ(restored->copied, 1);
  std::vector<std::string> names;
  for (const auto& [file, content] : files()) {
    auto q = plan::planFromJson(content);
    ASSERT_TRUE(q);
    EXPECT_TRUE(validID(q->id));
    EXPECT_EQ(file, q->id + ".json");
    names.push_back(q->name);
  }
  // Two of the plans have newly made ids, so the order of their files cannot be foreseen. Sorting
  // the names makes the comparison stable.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"אחרת (משוחזר)", "בלי מזהה", "תוכנית אחת"}));
}

// Runs texts that must be refused, and checks after each that the stored files are as before and
// no private folder is left.
TEST_F(Backups, ABrokenFileChangesNothing) {
  store(berakhot("0000000000000001", "שמורה"));
  // A valid plan that stands before the broken one in some cases. It must not be stored either,
  // since a restore is all or nothing.
  const std::string good = plan::planJson(berakhot("0000000000000009", "טובה"));
  plan::Plan bad = berakhot("0000000000000008", "שבורה");
  // Before the start of 2025-01-05, so the record can be read but its schedule cannot be built.
  bad.target = "2024-01-01";
  // Left open after the list's bracket: a case closes it with "]}", or leaves it open to stand for
  // a file cut short.
  const std::string head = R"({"format":"kolvane-backup","formatVersion":1,"plans":[)";
  const std::string notOurs = "הקובץ שנבחר אינו גיבוי של Kolvane ואינו קובץ של תוכנית.";
  const std::string damaged = "קובץ הגיבוי פגום ואי אפשר לקרוא אותו.";
  struct Case {
    std::string text;
    std::string message;  // without " לא שוחזר דבר."
  };
  // Text that shows the backup format is reported as damaged even when it does not parse; other
  // text is reported as not being ours. A plan that cannot be read is named by its place, counted
  // from 1, and one that reads but does not build by its name.
  const Case cases[] = {
      {"", notOurs},
      {"not json at all", notOurs},
      {"[" + good + "]", notOurs},
      {R"({"name":"package","version":"1.0.0"})", notOurs},
      {R"({"format":"other","plans":[]})", notOurs},
      {head + good, damaged},                                  // cut short
      {head + good + ",]}", damaged},                          // a list that does not parse
      {R"({"format":"kolvane-backup","plans":[]})", damaged},  // no version
      {R"({"format":"kolvane-backup","formatVersion":1})", damaged},
      {R"({"format":"kolvane-backup","formatVersion":2,"plans":[]})",
       "הגיבוי נעשה בגרסה חדשה יותר של Kolvane, וכדי לשחזר אותו צריך לעדכן את התוכנה."},
      {head + good + R"(,{"id":"0000000000000007","items":"many"}]})",
       "התוכנית מספר 2 בגיבוי פגומה."},
      {head + good + "," + plan::planJson(bad) + "]}",
       "התוכנית \"שבורה\" שבגיבוי אינה תקינה: תאריך היעד לפני תאריך ההתחלה."},
      {plan::planJson(bad), "התוכנית שבקובץ אינה תקינה: תאריך היעד לפני תאריך ההתחלה."},
  };
  const auto before = files();
  for (const Case& c : cases) {
    auto r = restore(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().message, c.message + " לא שוחזר דבר.") << c.text;
    EXPECT_EQ(files(), before) << c.text;
    EXPECT_TRUE(strays().empty()) << c.text;
  }
  // An empty backup is no error: it restores nothing.
  auto empty = restore(head + "]}");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->added + empty->skipped + empty->copied, 0);
}

// Joins the records as they are, without parsing them, so a test decides the exact length and
// content of each.
std::string backupOf(const std::vector<std::string>& records) {
  std::string text = R"({"format":"kolvane-backup","formatVersion":1,"plans":[)";
  for (std::size_t i = 0; i < records.size(); ++i) text += (i ? "," : "") + records[i];
  return text + "]}";
}

// n plans with ids of their own, each as a save writes it.
std::vector<std::string> manyPlans(std::size_t n, std::size_t first = 1) {
  std::vector<std::string> out;
  for (std::size_t i = first; i < first + n; ++i) {
    char id[17];
    // The number becomes 16 hex digits, so 10 gives 000000000000000a. The buffer has one more
    // place for the closing NUL.
    std::snprintf(id, sizeof id, "%016zx", i);
    out.push_back(plan::planFileText(berakhot(id, "ברכות")));
  }
  return out;
}

// Fills the folder to one below its limit, then tries a text beyond each bound, and at the end one
// that meets two bounds exactly.
TEST_F(Backups, BoundsRefuseTheWholeFile) {
  // The plans folder holds 4,999 plans (the listing only counts names).
  fs::create_directories(plans());
  for (std::size_t i = 1; i <= 4999; ++i) {
    char name[32];
    // The offset keeps these ids clear of the low ones that manyPlans and the padded plan use, so
    // no case turns into a clash of ids.
    std::snprintf(name, sizeof name, "%016zx.json", i + 0xf00000);
    std::ofstream(plans() / name) << "{}";
  }
  const auto before = names();
  plan::Plan padded = berakhot("0000000000000001", "ארוכה");
  std::string big = plan::planJson(padded);
  // Inserted just after the opening brace. The padding alone is kMaxPlanBytes long, so the whole
  // record is over the bound.
  big.insert(1, "\"pad\":\"" + std::string(kMaxPlanBytes, 'x') + "\",");
  std::string justFits = plan::planJson(padded);
  // The 9 is what surrounds the padding: seven characters of key and opening quote, two of closing
  // quote and comma. The old length, those 9 and the padding add up to exactly kMaxPlanBytes.
  justFits.insert(1, "\"pad\":\"" + std::string(kMaxPlanBytes - justFits.size() - 9, 'x') + "\",");
  ASSERT_EQ(justFits.size(), kMaxPlanBytes);
  struct Case {
    std::string what;
    std::string text;
    std::string message;  // without " לא שוחזר דבר."
  };
  // The first case breaks two bounds at once, as 4,999 and 2,001 make 7,000 in the folder, and
  // must be refused for the number of plans in the file. Two more plans make 5,001, one over the
  // folder's limit.
  const Case cases[] = {
      {"2,001 plans", backupOf(manyPlans(2001)),
       "בגיבוי יש יותר מ-2,000 תוכניות, ואפשר לשחזר עד 2,000 בפעם אחת."},
      {"a record over 1 MiB", backupOf({plan::planJson(berakhot("", "א")), big}),
       "התוכנית מספר 2 בגיבוי ארוכה מדי (עד 1 MB)."},
      {"one plan file over 1 MiB", big, "התוכנית שבקובץ ארוכה מדי (עד 1 MB)."},
      {"5,001 in the folder after", backupOf(manyPlans(2)),
       "אחרי השחזור היו שמורות יותר מ-5,000 תוכניות, יותר ממה שאפשר לשמור."},
      {"a million tiny members",
       R"({"format":"kolvane-backup")" +
           [] {
             std::string members;
             // Six bytes a member, about 1.2 MB in all, so the text is far below kRestoreLimit and
             // is not refused for its size.
             for (int i = 0; i < 200000; ++i) members += ",\"a\":1";
             return members;
           }() +
           "}",
       "קובץ הגיבוי פגום ואי אפשר לקרוא אותו."},
  };
  for (const Case& c : cases) {
    auto r = restore(c.text);
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error().message, c.message + " לא שוחזר דבר.") << c.what;
    // Compares names only, which spares reading thousands of files after every case.
    EXPECT_EQ(names(), before) << c.what;
    EXPECT_TRUE(strays().empty()) << c.what;
  }
  // At the bounds: a record of exactly 1 MiB, and the folder's 5,000th
  // plan.
  auto r = restore(backupOf({justFits}));
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->added, 1);
  // The padding is a key the program does not know, so it counts towards the length read but is
  // not written back.
  EXPECT_EQ(files()["0000000000000001.json"], plan::planFileText(padded));
}

// Exactly the most that one restore takes, into an empty folder.
TEST_F(Backups, TwoThousandPlansRestore) {
  const auto records = manyPlans(kMaxRestoredPlans);
  auto r = restore(backupOf(records));
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->added, 2000);
  const auto after = files();
  EXPECT_EQ(after.size(), 2000u);
  // The first file is the one with the lowest id, which is the first record made.
  EXPECT_EQ(after.begin()->second, records[0]);
}

// Makes the write itself fail, and expects the program's own sentence with no system error text in
// it.
TEST_F(Backups, SavingFailsWithoutTheSystemsWords) {
  // The data folder is a file: nothing can be made in it.
  const fs::path data = root_ / "data" / "Kolvane";
  fs::create_directories(data.parent_path());
  writeText(data, "");
  auto r = restore(plan::planFileText(berakhot("0000000000000001", "א")));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "לא הצלחנו לשמור את התוכניות. לא שוחזר דבר.");
}

// A restore that an earlier run left: its private folder, with or without
// the journal's last line.
class Interrupted : public Backups {
 protected:
  // Builds what a stopped restore leaves: the files not yet moved, and the journal. An empty
  // journal text means no journal file at all.
  fs::path leftFolder(const std::vector<std::string>& ids, const std::string& journal) {
    const fs::path folder = root_ / "data" / "Kolvane" / ("tmp-" + std::to_string(next_++));
    fs::create_directories(folder);
    for (const std::string& id : ids) {
      writeText(folder / (id + ".json"), plan::planFileText(berakhot(id, "נשמרה")));
    }
    if (!journal.empty()) writeText(folder / "journal", journal);
    return folder;
  }
  int next_ = 0;
};

TEST_F(Interrupted, TheNextStartFinishesOrUndoesIt) {
  const std::string a = "000000000000000a";
  const std::string b = "000000000000000b";
  const std::string c = "000000000000000c";
  struct Case {
    std::string what;
    std::vector<std::string> leftInFolder;
    std::string journal;
    std::vector<std::string> publishedBefore;
    std::vector<std::string> publishedAfter;
  };
  // The last line "end" decides: without it nothing is published, even if the files are all there.
  // With it, a file named but gone from the private folder counts as moved already, and a line
  // that is not a plan id is passed over while the rest is still published.
  const Case cases[] = {
      {"no journal yet", {a, b, c}, "", {}, {}},
      {"a journal cut short", {a, b, c}, a + "\n" + b + "\n", {}, {}},
      {"a whole journal, nothing moved",
       {a, b, c},
       a + "\n" + b + "\n" + c + "\nend\n",
       {},
       {a, b, c}},
      {"a whole journal, half moved", {b, c}, a + "\n" + b + "\n" + c + "\nend\n", {a}, {a, b, c}},
      {"a whole journal, all moved", {}, a + "\n" + b + "\nend\n", {a, b}, {a, b}},
      {"a journal naming what is not a plan", {a}, "../../x\n" + a + "\nend\n", {}, {a}},
  };
  for (const Case& k : cases) {
    // The cases share one data folder, so each has to start without the plans of the one before.
    wipe();
    for (const std::string& id : k.publishedBefore) store(berakhot(id, "נשמרה"));
    leftFolder(k.leftInFolder, k.journal);
    // A save's temporary file that never reached its rename, and a PDF
    // export's private folder.
    writeText(plans() / (a + ".json.0badf00d.tmp"), "half");
    writeText(root_ / "data" / "Kolvane" / "tmp-pdf" / "sheet.pdf", "half");

    finishInterruptedWork();
    std::vector<std::string> published;
    for (const auto& [name, text] : files()) {
      // Drops the five characters of ".json", leaving the id to compare with the case's list.
      published.push_back(name.substr(0, name.size() - 5));
      EXPECT_EQ(text, plan::planFileText(berakhot(published.back(), "נשמרה"))) << k.what;
    }
    EXPECT_EQ(published, k.publishedAfter) << k.what;
    EXPECT_TRUE(strays().empty()) << k.what;
  }
}

// A finished restore must clear its own private folder, and a start after it must change nothing.
TEST_F(Backups, ARestoreLeavesNoJournalOrFolder) {
  auto r = restore(backupOf(manyPlans(3)));
  ASSERT_TRUE(r);
  EXPECT_TRUE(strays().empty());
  // Nothing is left for the next start to do.
  const auto after = files();
  finishInterruptedWork();
  EXPECT_EQ(files(), after);
}

}  // namespace
}  // namespace kolvane::storage
