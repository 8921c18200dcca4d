// Tests of the plan files: saving, loading, and listing a folder that may
// hold anything.
#include "storage/plan_files.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <future>
#include <set>

#include "plan/plan_json.h"
#include "storage/test_env.h"

namespace kolvane::storage {
namespace {

namespace fs = std::filesystem;

const calendar::Day kToday = calendar::rataDie(2025, 1, 8);

// Mishnah Berakhot, nine chapters over 2025-01-05 ... 2025-01-19.
plan::Plan berakhot(std::string id, std::int64_t modified) {
  plan::Plan p;
  p.id = std::move(id);
  p.name = "ברכות";
  p.items.push_back({"mishnah", "ברכות", 1, 9, ""});
  p.start = "2025-01-05";
  p.mode = "date";
  p.target = "2025-01-19";
  p.modified = modified;
  return p;
}

class PlanFiles : public TempHome {};

TEST(PlanIds, NewIdsAreValidAndDistinct) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    std::string id = newID();
    EXPECT_TRUE(validID(id)) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 50u);
  for (const char* bad : {"", "0123456789abcde", "0123456789ABCDEF", "0123456789abcdef0",
                          "0123456789abcdeg", "../../etc/passw"}) {
    EXPECT_FALSE(validID(bad)) << bad;
  }
}

TEST_F(PlanFiles, SaveWritesTheFileTextAndLeavesNoTemporaryFile) {
  plan::Plan p = berakhot("0123456789abcdef", 5);
  ASSERT_TRUE(save(p).has_value());
  fs::path file = root_ / "data" / "Kolvane" / "plans" / "0123456789abcdef.json";
  EXPECT_EQ(planPath(p.id), file.string());
  EXPECT_EQ(readText(file), plan::planFileText(p));
  EXPECT_FALSE(fs::exists(file.string() + ".tmp"));

  auto back = loadPlan(p.id);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(plan::planJson(*back), plan::planJson(p));
}

TEST_F(PlanFiles, FailedSavesLeaveTheOldFileWhole) {
  plan::Plan p = berakhot("0123456789abcdef", 5);
  ASSERT_TRUE(save(p).has_value());
  std::string before = readText(planPath(p.id));

  // The temporary file cannot be written: a file size limit of a few
  // bytes (its signal ignored, so the write fails instead).
  {
    struct rlimit old;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = {16, old.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    p.name = "changed";
    auto failed = save(p);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().message, "לא הצלחנו לשמור");
    EXPECT_EQ(readText(planPath(p.id)), before);
    // The half-written temporary file is gone.
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(plans())) {
      left.push_back(e.path().filename().string());
    }
    EXPECT_EQ(left, std::vector<std::string>{p.id + ".json"});
  }

  // The rename fails: the file system's own message.
  plan::Plan q = berakhot("1111111111111111", 5);
  fs::create_directories(planPath(q.id) + "/inside");
  auto renameFailed = save(q);
  ASSERT_FALSE(renameFailed.has_value());
  EXPECT_NE(renameFailed.error().message, "לא הצלחנו לשמור");
  EXPECT_FALSE(renameFailed.error().message.empty());
}

// A link planted where a save's temporary file used to be named, or any
// other entry there, is never written through: each save makes a new file
// of its own.
TEST_F(PlanFiles, SavesNeverWriteThroughAPlantedLink) {
  plan::Plan p = berakhot("0123456789abcdef", 5);
  const fs::path victim = root_ / "victim";
  writeText(victim, "precious");
  fs::create_directories(plans());
  fs::create_symlink(victim, planPath(p.id) + ".tmp");
  fs::create_symlink(root_ / "nowhere", planPath(p.id) + ".json.tmp");
  for (int i = 0; i < 3; ++i) {
    p.modified = i;
    ASSERT_TRUE(save(p).has_value());
  }
  EXPECT_EQ(readText(victim), "precious");
  EXPECT_FALSE(fs::exists(root_ / "nowhere"));
  EXPECT_EQ(readText(planPath(p.id)), plan::planFileText(p));
}

TEST_F(PlanFiles, LoadFailures) {
  fs::path dir = root_ / "data" / "Kolvane" / "plans";
  writeText(dir / "aaaaaaaaaaaaaaaa.json", "{\"name\": 5}");
  writeText(dir / "bbbbbbbbbbbbbbbb.json", "not json");
  writeText(dir / "0123456789ABCDEF.json", plan::planFileText(berakhot("", 1)));
  fs::create_directories(dir / "cccccccccccccccc.json");

  // Longer than any plan: not read at all.
  std::string padded = plan::planFileText(berakhot("eeeeeeeeeeeeeeee", 1));
  padded.insert(1, "\"pad\":\"" + std::string(kMaxPlanBytes, ' ') + "\",");
  writeText(dir / "eeeeeeeeeeeeeeee.json", padded);
  auto tooLong = loadPlan("eeeeeeeeeeeeeeee");
  ASSERT_FALSE(tooLong.has_value());
  EXPECT_EQ(tooLong.error().message, "התוכנית ארוכה מדי");

  for (const char* id :
       {"", "0123456789ABCDEF", "0123456789abcde", "dddddddddddddddd", "cccccccccccccccc"}) {
    auto p = loadPlan(id);
    ASSERT_FALSE(p.has_value()) << id;
    EXPECT_EQ(p.error().message, "התוכנית לא נמצאה") << id;
  }
  for (const char* id : {"aaaaaaaaaaaaaaaa", "bbbbbbbbbbbbbbbb"}) {
    auto p = loadPlan(id);
    ASSERT_FALSE(p.has_value()) << id;
    EXPECT_NE(p.error().message, "התוכנית לא נמצאה") << id;
    EXPECT_FALSE(p.error().message.empty()) << id;
  }
}

TEST_F(PlanFiles, ListIsNewestFirstAndSkipsWhatDoesNotLoadOrBuild) {
  EXPECT_TRUE(listPlans(kToday).empty());  // no folder yet

  ASSERT_TRUE(save(berakhot("1000000000000000", 100)).has_value());
  ASSERT_TRUE(save(berakhot("2000000000000000", 300)).has_value());
  ASSERT_TRUE(save(berakhot("3000000000000000", 200)).has_value());
  plan::Plan invalid = berakhot("4000000000000000", 400);
  invalid.items[0].to = 99;  // beyond the tractate's chapters
  ASSERT_TRUE(save(invalid).has_value());
  ASSERT_TRUE(loadPlan(invalid.id).has_value());

  fs::path dir = root_ / "data" / "Kolvane" / "plans";
  std::string good = plan::planFileText(berakhot("5000000000000000", 500));
  for (const char* name : {"notes.json", "0123456789ABCDEF.json", "0123456789abcde.json",
                           "5000000000000000.json.tmp", "5000000000000000.txt"}) {
    writeText(dir / name, good);
  }
  writeText(dir / "6000000000000000.json", "{\"items\": [");
  // The row's id is the record's own, whatever the file is called.
  plan::Plan renamed = berakhot("other", 50);
  writeText(dir / "7000000000000000.json", plan::planFileText(renamed));

  auto rows = listPlans(kToday);
  std::vector<std::string> ids;
  for (const auto& r : rows) ids.push_back(r.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"2000000000000000", "3000000000000000",
                                           "1000000000000000", "other"}));
  EXPECT_EQ(rows[0].total, 9);
  EXPECT_EQ(rows[0].status, plan::Progress::late);
  EXPECT_EQ(rows[0].modified, 300);
}

// A FIFO named like a plan file: opening it for reading would wait for a
// writer forever. Each call runs on a thread of its own; if it has not
// returned after a few seconds, the test opens the FIFO for writing to let
// the call go and fails.
TEST_F(PlanFiles, FifoNamedLikeAPlanIsSkipped) {
  ASSERT_TRUE(save(berakhot("1000000000000000", 100)).has_value());
  const std::string fifo = planPath("aaaaaaaaaaaaaaaa");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);

  auto within = [&](auto call) {
    auto f = std::async(std::launch::async, call);
    if (f.wait_for(std::chrono::seconds(5)) == std::future_status::timeout) {
      ADD_FAILURE() << "the call is blocked on the FIFO";
      int w = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
      if (w >= 0) ::close(w);
    }
    return f.get();
  };

  auto rows = within([] { return listPlans(kToday); });
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].id, "1000000000000000");

  auto p = within([] { return loadPlan("aaaaaaaaaaaaaaaa"); });
  ASSERT_FALSE(p.has_value());
  EXPECT_EQ(p.error().message, "התוכנית לא נמצאה");
}

}  // namespace
}  // namespace kolvane::storage
