// Tests of backups and restores on plan files in a throwaway data folder.
#include "storage/backup.h"

#include <algorithm>
#include <filesystem>
#include <map>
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

const calendar::Day kToday = calendar::rataDie(2025, 1, 8);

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

class Backups : public TempHome {
 protected:
  fs::path plans() const { return root_ / "data" / "Kolvane" / "plans"; }
  void store(const plan::Plan& p) { ASSERT_TRUE(save(p)); }
  void storeText(const std::string& id, const std::string& text) {
    writeText(plans() / (id + ".json"), text);
  }
  // Every file of the plans folder and its text.
  std::map<std::string, std::string> files() const {
    std::map<std::string, std::string> out;
    if (!fs::exists(plans())) return out;
    for (const auto& e : fs::directory_iterator(plans())) {
      out[e.path().filename().string()] = readText(e.path());
    }
    return out;
  }
  // Entries of the data folder besides the plans folder (left-over private
  // folders).
  std::vector<std::string> strays() const {
    std::vector<std::string> out;
    const fs::path data = root_ / "data" / "Kolvane";
    if (!fs::exists(data)) return out;
    for (const auto& e : fs::directory_iterator(data)) {
      if (e.path().filename() != "plans") out.push_back(e.path().filename().string());
    }
    return out;
  }
  void wipe() { fs::remove_all(plans()); }
};

TEST_F(Backups, BackupWipeRestoreGivesBackEveryFileByteForByte) {
  store(berakhot("0000000000000001", "ברכות"));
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
  invalid.items[0].to = 99;
  store(invalid);
  const auto before = files();

  Backup backup = makeBackup(kToday, 1736331300000);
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
  auto restored = restore(backup.text, kToday);
  ASSERT_TRUE(restored) << restored.error().message;
  EXPECT_EQ(restored->added, 3);
  EXPECT_EQ(restored->skipped, 0);
  EXPECT_EQ(restored->copied, 0);
  auto after = files();
  for (const char* id : {"0000000000000001", "0000000000000002", "0000000000000003"}) {
    const std::string name = std::string(id) + ".json";
    EXPECT_EQ(after[name], before.at(name)) << name;
  }
  EXPECT_EQ(after.size(), 3u);
  EXPECT_TRUE(strays().empty());

  // Again: every plan is there already, the same; nothing changes.
  restored = restore(backup.text, kToday);
  ASSERT_TRUE(restored);
  EXPECT_EQ(restored->skipped, 3);
  EXPECT_EQ(restored->added + restored->copied, 0);
  EXPECT_EQ(files(), after);
}

TEST_F(Backups, StoredPlansAreNeverReplaced) {
  const plan::Plan same = berakhot("00000000000000aa", "כמו שהיא");
  const plan::Plan changed = berakhot("00000000000000bb", "תשתנה");
  store(same);
  store(changed);
  const std::string backupText = makeBackup(kToday, 0).text;
  // After the backup: one plan ticked further; one stored again by an
  // older version (other spacing, the same record).
  plan::Plan ticked = changed;
  ticked.done["2025-01-06"] = true;
  store(ticked);
  storeText(same.id, plan::planJson(same));
  const auto before = files();

  auto restored = restore(backupText, kToday);
  ASSERT_TRUE(restored) << restored.error().message;
  EXPECT_EQ(restored->skipped, 1);
  EXPECT_EQ(restored->copied, 1);
  EXPECT_EQ(restored->added, 0);
  auto after = files();
  for (const auto& [name, text] : before) EXPECT_EQ(after[name], text) << name;
  ASSERT_EQ(after.size(), 3u);
  for (const auto& [name, text] : after) {
    if (before.contains(name)) continue;
    auto copy = loadPlan(name.substr(0, 16));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->name, "תשתנה (משוחזר)");
    EXPECT_EQ(copy->id, name.substr(0, 16));
    EXPECT_EQ(copy->done.size(), 1u);  // the backup's ticks
  }
}

TEST_F(Backups, OnePlanFileAndRepeatsInsideOneFile) {
  plan::Plan p = berakhot("0000000000000abc", "תוכנית אחת");
  const std::string single = plan::planFileText(p);
  auto restored = restore("\xEF\xBB\xBF" + single + "\n", kToday);
  ASSERT_TRUE(restored) << restored.error().message;
  EXPECT_EQ(restored->added, 1);
  EXPECT_EQ(files()["0000000000000abc.json"], single);
  restored = restore(single, kToday);
  ASSERT_TRUE(restored);
  EXPECT_EQ(restored->skipped, 1);

  // A backup that holds one id three times (the same record twice, then
  // another) and a plan without an id.
  wipe();
  plan::Plan other = p;
  other.name = "אחרת";
  plan::Plan noID = berakhot("", "בלי מזהה");
  const std::string text = "{\"format\":\"kolvane-backup\",\"formatVersion\":1,\"plans\":[" +
                           plan::planJson(p) + "," + plan::planJson(p) + "," +
                           plan::planJson(other) + "," + plan::planJson(noID) + "]}";
  restored = restore(text, kToday);
  ASSERT_TRUE(restored) << restored.error().message;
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
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"אחרת (משוחזר)", "בלי מזהה", "תוכנית אחת"}));
}

TEST_F(Backups, ABrokenFileChangesNothing) {
  store(berakhot("0000000000000001", "שמורה"));
  const std::string good = plan::planJson(berakhot("0000000000000009", "טובה"));
  plan::Plan bad = berakhot("0000000000000008", "שבורה");
  bad.target = "2024-01-01";
  const std::string head = R"({"format":"kolvane-backup","formatVersion":1,"plans":[)";
  const std::string notOurs = "הקובץ שנבחר אינו גיבוי של Kolvane ואינו קובץ של תוכנית.";
  const std::string damaged = "קובץ הגיבוי פגום ואי אפשר לקרוא אותו.";
  struct Case {
    std::string text;
    std::string message;  // without " לא שוחזר דבר."
  };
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
    auto r = restore(c.text, kToday);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().message, c.message + " לא שוחזר דבר.") << c.text;
    EXPECT_EQ(files(), before) << c.text;
    EXPECT_TRUE(strays().empty()) << c.text;
  }
  // An empty backup is no error: it restores nothing.
  auto empty = restore(head + "]}", kToday);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->added + empty->skipped + empty->copied, 0);
}

}  // namespace
}  // namespace kolvane::storage
