// Backups, restores and copies of plans through HTTP against the real
// program: a backup, a wipe and a restore give back every plan file byte
// for byte; a broken, oversized or too large file changes nothing; a
// restore killed at any moment comes back whole or not at all; a copy
// starts afresh.
#include <chrono>
#include <cstdio>
#include <iterator>
#include <thread>

#include "api/api_fixture.h"

namespace kolvane {
namespace {

using testing::connectToServer;
using testing::sendAll;

class Backups : public Api {
 protected:
  fs::path outDir() const { return home_ / "docs" / "סיומים"; }
  // Every plan file and its text.
  std::map<std::string, std::string> planFiles() const {
    std::map<std::string, std::string> out;
    if (!fs::exists(program_->plansDir())) return out;
    for (const auto& e : fs::directory_iterator(program_->plansDir())) {
      out[e.path().filename().string()] = readText(e.path());
    }
    return out;
  }
  // The counts of a restore; the key of its undo, there exactly when it
  // added plans, is checked and left out.
  json restore(const std::string& text) {
    json counts = postJson("/api/restore", text);
    const bool added = counts.value("added", 0) + counts.value("copied", 0) > 0;
    EXPECT_EQ(counts.contains("undo"), added) << counts;
    if (added) {
      EXPECT_TRUE(counts["undo"].is_string() && counts["undo"].get<std::string>().size() == 16)
          << counts;
    }
    counts.erase("undo");
    return counts;
  }
};

TEST_F(Backups, BackupWipeRestoreGivesBackEveryPlan) {
  plan::Plan a = berakhot();
  a.name = "ברכות \"שלי\" <b>";
  const std::string idA = savePlan(a)["plan"]["id"];
  check(idA, "2025-01-05", true);
  check(idA, "2025-01-06", true);
  postJson("/api/plan/rebase", json{{"id", idA}}.dump());
  plan::Plan b = berakhot();
  b.name = "פאה";
  b.items = {{"mishnah", "פאה", 1, 8, ""}};
  b.group = {"ראובן", "שמעון"};
  const std::string idB = savePlan(b)["plan"]["id"];
  const auto before = planFiles();
  ASSERT_EQ(before.size(), 2u);

  json saved = postJson("/api/backup");
  EXPECT_EQ(saved["name"], "גיבוי Kolvane - 2025-01-08.json");
  EXPECT_EQ(fs::path(saved["path"].get<std::string>()), outDir() / saved["name"]);
  EXPECT_EQ(postJson("/api/backup")["name"], "גיבוי Kolvane - 2025-01-08 (2).json");
  const std::string backup = readText(saved["path"].get<std::string>());
  json doc = json::parse(backup);
  EXPECT_EQ(doc["format"], "kolvane-backup");
  EXPECT_EQ(doc["formatVersion"], 1);
  EXPECT_EQ(doc["plans"].size(), 2u);

  fs::remove_all(program_->plansDir());
  EXPECT_EQ(postJson("/api/plans"), json::array());
  json counts = restore(backup);
  EXPECT_EQ(counts, (json{{"added", 2}, {"copied", 0}, {"skipped", 0}}));
  EXPECT_EQ(planFiles(), before);
  EXPECT_EQ(postJson("/api/plans").size(), 2u);

  // The same again: nothing to add. After one more tick, that plan comes
  // back as a copy beside the changed one.
  EXPECT_EQ(restore(backup), (json{{"added", 0}, {"copied", 0}, {"skipped", 2}}));
  check(idB, "2025-01-07", true);
  const auto ticked = planFiles();
  EXPECT_EQ(restore(backup), (json{{"added", 0}, {"copied", 1}, {"skipped", 1}}));
  auto after = planFiles();
  for (const auto& [name, text] : ticked) EXPECT_EQ(after[name], text) << name;
  std::vector<std::string> names;
  for (const json& row : postJson("/api/plans")) names.push_back(row["name"]);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"ברכות \"שלי\" <b>", "פאה", "פאה (משוחזר)"}));

  // One plan file from another computer.
  plan::Plan c = berakhot();
  c.id = "00000000000000cc";
  c.name = "מהמחשב השני";
  EXPECT_EQ(restore(plan::planFileText(c)), (json{{"added", 1}, {"copied", 0}, {"skipped", 0}}));
  EXPECT_EQ(planFile(c.id), plan::planFileText(c));
}

TEST_F(Backups, BrokenOrOversizedFilesChangeNothing) {
  const std::string id = savePlan(berakhot())["plan"]["id"];
  EXPECT_EQ(failure("/api/backup", "").first, 200);
  const auto before = planFiles();
  plan::Plan bad = berakhot();
  bad.items[0].to = 99;
  const std::string head = R"({"format":"kolvane-backup","formatVersion":1,"plans":[)";
  const std::pair<std::string, std::string> cases[] = {
      {"{}", "הקובץ שנבחר אינו גיבוי של Kolvane ואינו קובץ של תוכנית. לא שוחזר דבר.\n"},
      {head + plan::planJson(berakhot()), "קובץ הגיבוי פגום ואי אפשר לקרוא אותו. לא שוחזר דבר.\n"},
      {head + plan::planJson(berakhot()) + "," + plan::planJson(bad) + "]}",
       "התוכנית \"ברכות\" שבגיבוי אינה תקינה: הפרקים של מסכת ברכות לא נכונים. לא שוחזר "
       "דבר.\n"},
  };
  for (const auto& [body, message] : cases) {
    EXPECT_EQ(failure("/api/restore", body), std::make_pair(400, message)) << body;
    EXPECT_EQ(planFiles(), before);
  }

  // A body over the limit is refused by its length, before it is read.
  int s = connectToServer();
  ASSERT_GE(s, 0);
  const std::string head2 =
      "POST /api/restore HTTP/1.1\r\nHost: 127.0.0.1:47828\r\nX-Token: " + program_->token() +
      "\r\nContent-Length: " + std::to_string((128u << 20) + 1) + "\r\n\r\n";
  ASSERT_TRUE(sendAll(s, head2 + "{\"format\""));
  std::string answer;
  char buf[4096];
  for (ssize_t n; (n = recv(s, buf, sizeof buf, 0)) > 0;) answer.append(buf, n);
  close(s);
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 400")) << answer;
  EXPECT_NE(answer.find("הקובץ גדול מדי: אפשר לשחזר קובץ של עד 128 MB. לא שוחזר דבר.\n"),
            std::string::npos)
      << answer;
  EXPECT_EQ(planFiles(), before);
  EXPECT_EQ(postJson("/api/state")["restoreLimit"], 128u << 20);

  // With nothing stored there is nothing to back up.
  fs::remove_all(program_->plansDir());
  EXPECT_EQ(failure("/api/backup", ""),
            std::make_pair(400, std::string("אין עדיין תוכניות לגבות\n")));
  (void)id;
}

// A backup of n plans with ids of their own, from 1 on.
std::string backupOf(std::size_t n) {
  std::string text = R"({"format":"kolvane-backup","formatVersion":1,"plans":[)";
  for (std::size_t i = 1; i <= n; ++i) {
    plan::Plan p = berakhot();
    char id[17];
    std::snprintf(id, sizeof id, "%016zx", i);
    p.id = id;
    text += (i > 1 ? "," : "") + plan::planFileText(p);
  }
  return text + "]}";
}

TEST_F(Backups, BoundsAndCanonicalFiles) {
  // More plans than one restore takes.
  EXPECT_EQ(failure("/api/restore", backupOf(2001)),
            std::make_pair(400, std::string("בגיבוי יש יותר מ-2,000 תוכניות, ואפשר לשחזר עד "
                                            "2,000 בפעם אחת. לא שוחזר דבר.\n")));
  // A record padded past what a save takes.
  plan::Plan p = berakhot();
  p.id = "00000000000000aa";
  std::string padded = plan::planJson(p);
  padded.insert(1, "\"pad\":\"" + std::string(1 << 20, ' ') + "\",");
  EXPECT_EQ(
      failure("/api/restore", padded),
      std::make_pair(400, std::string("התוכנית שבקובץ ארוכה מדי (עד 1 MB). לא שוחזר דבר.\n")));
  // A book name of a million letters.
  p.items = {{"custom", std::string(1000000, 'a'), 1, 10, ""}};
  EXPECT_EQ(failure("/api/restore", plan::planJson(p)),
            std::make_pair(400, std::string("התוכנית שבקובץ אינה תקינה: שם הספר ארוך מדי (עד 80 "
                                            "תווים). לא שוחזר דבר.\n")));
  EXPECT_FALSE(fs::exists(program_->plansDir() / "00000000000000aa.json"));

  // A plan with keys the program does not know is stored as a save would
  // store it.
  p = berakhot();
  p.id = "00000000000000bb";
  std::string extra = plan::planJson(p);
  extra.insert(1, R"("future":[1,2,3],)");
  EXPECT_EQ(restore(extra), (json{{"added", 1}, {"copied", 0}, {"skipped", 0}}));
  EXPECT_EQ(planFile(p.id), plan::planFileText(*plan::planFromJson(extra)));
  EXPECT_EQ(planFile(p.id).find("future"), std::string::npos);
}

// A restore of the most plans one file may hold, killed at one moment after
// another: after the restart the plans are all there or none is, and no
// private folder is left.
TEST_F(Backups, ARestoreKilledAnywhereIsAllOrNothing) {
  constexpr std::size_t kPlans = 2000;
  const std::string body = backupOf(kPlans);
  auto countPlans = [&] {
    if (!fs::exists(program_->plansDir())) return std::size_t{0};
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(program_->plansDir()), fs::directory_iterator()));
  };
  auto strays = [&] {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(program_->dataDir())) {
      if (e.path().filename().string().starts_with("tmp-")) out.push_back(e.path().string());
    }
    return out;
  };
  // How long a whole restore takes here.
  auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(restore(body)["added"], kPlans);
  const auto whole = std::chrono::steady_clock::now() - started;

  constexpr int kKills = 20;
  int all = 0;
  int none = 0;
  std::string tally;
  for (int k = 0; k < kKills; ++k) {
    fs::remove_all(program_->plansDir());
    int s = connectToServer();
    ASSERT_GE(s, 0);
    const std::string head =
        "POST /api/restore HTTP/1.1\r\nHost: 127.0.0.1:47828\r\nX-Token: " + program_->token() +
        "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    ASSERT_TRUE(sendAll(s, head + body));
    if (k < kKills / 2) {
      // From just after the body arrives to the usual end.
      std::this_thread::sleep_for(whole * k / (kKills / 2 - 1));
    } else {
      // While the plans are moved in: once a part of them shows.
      const std::size_t seen = kPlans * (k - kKills / 2 + 1) / (kKills / 2 + 1);
      const auto until = std::chrono::steady_clock::now() + 20 * whole;
      while (countPlans() < seen && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    }
    program_->stop();
    close(s);
    const std::size_t atKill = countPlans();
    program_->start();
    const std::size_t after = countPlans();
    EXPECT_TRUE(after == 0 || after == kPlans) << "kill " << k << ": " << after << " plans";
    EXPECT_EQ(strays(), std::vector<std::string>{}) << "kill " << k;
    (after == kPlans ? all : none) += 1;
    tally += " " + std::to_string(atKill) + "->" + std::to_string(after);
  }
  std::printf(
      "restore of %zu plans (%lld ms) killed %d times: %d all, %d none;%s\n", kPlans,
      static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(whole).count()),
      kKills, all, none, tally.c_str());
  // The moments spread over the work: some kills come before the journal,
  // some after it.
  EXPECT_GT(all, 0);
  EXPECT_GT(none, 0);
  EXPECT_NE(tally.find(" 0->0"), std::string::npos);
}

}  // namespace
}  // namespace kolvane
