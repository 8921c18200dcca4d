// The plan endpoints through HTTP against the real program: new plans and
// save failures, ticks, re-plans, listing and deleting, odd files, and
// concurrent or cut-off requests.
#include <sys/resource.h>

#include <iterator>

#include "api/api_fixture.h"
#include "largest_plan.h"

namespace kolvane {
namespace {

TEST_F(Api, NewPlansAndSaveFailures) {
  plan::Plan p = berakhot();
  p.name = "<b>ברכות</b> & co";
  p.done["2025-01-05"] = true;
  p.rebases.push_back({"2025-01-07", 2});
  p.finished = "2025-01-06";
  p.created = 5;
  p.group = {"ראובן", "שמעון"};
  std::int64_t before = platform::nowMillis();
  json r = savePlan(p);
  std::string id = r["plan"]["id"];
  EXPECT_EQ(id.size(), 16u);
  EXPECT_EQ(r["plan"]["done"], json::object());
  EXPECT_EQ(r["plan"]["rebases"], nullptr);
  EXPECT_FALSE(r["plan"].contains("finished"));
  EXPECT_GE(r["plan"]["created"].get<std::int64_t>(), before);
  EXPECT_EQ(r["plan"]["created"], r["plan"]["modified"]);
  EXPECT_EQ(r["sched"]["days"].size(), 9u);
  EXPECT_EQ(r["parts"].size(), 2u);
  EXPECT_EQ(r["total"], "9 פרקים");
  std::vector<std::string> keys;
  for (auto it = r.begin(); it != r.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"done", "late", "parts", "perDay", "plan", "sched",
                                            "total"}));
  EXPECT_TRUE(fs::exists(program_->plansDir() / (id + ".json")));
  EXPECT_EQ(postJson("/api/state")["last"], id);

  // The reply's text escapes markup characters inside strings.
  auto raw = post("/api/plan", json{{"id", id}}.dump());
  EXPECT_NE(raw->body.find(R"(\u003cb\u003eברכות\u003c/b\u003e \u0026 co)"), std::string::npos);
  EXPECT_EQ(raw->body.back(), '\n');

  plan::Plan invalid = berakhot();
  invalid.items[0].to = 99;
  std::string big = plan::planJson(berakhot());
  big.insert(big.size() - 1, ",\"pad\":\"" + std::string(1 << 20, 'x') + "\"");
  plan::Plan missing = berakhot();
  missing.id = "0123456789abcdef";
  plan::Plan malformed = berakhot();
  malformed.id = "../../x";
  struct Case {
    std::string body;
    std::string message;
  };
  const Case cases[] = {
      {"", kBadBody},
      {"not json", kBadBody},
      {R"({"items": 5})", kBadBody},
      {big, kBadBody},
      {plan::planJson(missing), kNotFound},
      {plan::planJson(malformed), kNotFound},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(failure("/api/plan/save", c.body), std::make_pair(400, c.message))
        << c.body.substr(0, 60);
  }
  auto rejected = failure("/api/plan/save", plan::planJson(invalid));
  EXPECT_EQ(rejected.first, 400);
  EXPECT_NE(rejected.second, kBadBody);
  EXPECT_EQ(fs::directory_iterator(program_->plansDir()) == fs::directory_iterator(), false);
  EXPECT_EQ(std::distance(fs::directory_iterator(program_->plansDir()), fs::directory_iterator()),
            1);
  EXPECT_EQ(postJson("/api/plans").size(), 1u);
}

TEST_F(Api, SaveKeepsTicksReplansCreationAndCompletion) {
  json first = savePlan(berakhot());
  std::string id = first["plan"]["id"];
  check(id, "2025-01-05", true);
  postJson("/api/plan/rebase", json{{"id", id}}.dump());
  json stored = postJson("/api/plan", json{{"id", id}}.dump())["plan"];

  plan::Plan edit = berakhot();
  edit.id = id;
  edit.name = "שם חדש";
  edit.done = {{"2025-01-06", true}};
  edit.rebases = {{"2025-01-06", 3}};
  edit.created = 1;
  edit.finished = "2025-01-01";
  json r = savePlan(edit)["plan"];
  EXPECT_EQ(r["name"], "שם חדש");
  EXPECT_EQ(r["done"], stored["done"]);
  EXPECT_EQ(r["rebases"], stored["rebases"]);
  EXPECT_EQ(r["created"], stored["created"]);
  EXPECT_FALSE(r.contains("finished"));
  EXPECT_GE(r["modified"].get<std::int64_t>(), stored["modified"].get<std::int64_t>());
  EXPECT_EQ(json::parse(planFile(id)), r);
}

TEST_F(Api, TicksAndCompletion) {
  std::string id = savePlan(berakhot())["plan"]["id"];
  json r;
  auto stored = [&] { return json::parse(planFile(id)); };
  for (int d = 5; d <= 13; ++d) r = check(id, dateOf(d), true);
  EXPECT_EQ(r["sched"]["status"], "done");
  EXPECT_EQ(stored()["finished"], "2025-01-08");
  r = check(id, "2024-06-01", true);  // outside the plan: stored all the same
  EXPECT_EQ(r["changed"], json::array());
  EXPECT_EQ(stored()["done"]["2024-06-01"], true);
  EXPECT_EQ(stored()["finished"], "2025-01-08");
  r = check(id, "2025-01-20", false);  // never ticked
  EXPECT_EQ(stored()["done"].size(), 10u);
  r = check(id, "2025-01-09", false);
  EXPECT_NE(r["sched"]["status"], "done");
  EXPECT_FALSE(stored().contains("finished"));
  EXPECT_EQ(postJson("/api/plan", json{{"id", id}}.dump())["plan"], stored());

  struct Case {
    json body;
    std::string message;
  };
  const Case cases[] = {
      {json{{"id", id}, {"date", "2025-1-9"}, {"done", true}}, kBadDate},
      {json{{"id", id}, {"done", true}}, kBadDate},
      {json{{"id", "0123456789abcdef"}, {"date", "2025-01-09"}}, kNotFound},
      {json{{"id", ""}, {"date", "2025-01-09"}}, kNotFound},
      {json::object(), kNotFound},
  };
  std::string file = planFile(id);
  for (const Case& c : cases) {
    EXPECT_EQ(failure("/api/plan/check", c.body.dump()), std::make_pair(400, c.message))
        << c.body.dump();
  }
  EXPECT_EQ(planFile(id), file);

  // The temporary file cannot be written (the program may write no file
  // longer than a few bytes): the plan file stays as it was.
  struct rlimit small = {16, RLIM_INFINITY};
  struct rlimit old;
  ASSERT_EQ(::prlimit(program_->pid(), RLIMIT_FSIZE, &small, &old), 0);
  std::string body = json{{"id", id}, {"date", "2025-01-09"}, {"done", true}}.dump();
  EXPECT_EQ(failure("/api/plan/check", body),
            std::make_pair(400, std::string("לא הצלחנו לשמור\n")));
  EXPECT_EQ(failure("/api/plan/rebase", json{{"id", id}}.dump()),
            std::make_pair(400, std::string("לא הצלחנו לשמור\n")));
  ASSERT_EQ(::prlimit(program_->pid(), RLIMIT_FSIZE, &old, nullptr), 0);
  EXPECT_EQ(planFile(id), file);
  EXPECT_EQ(std::distance(fs::directory_iterator(program_->plansDir()), fs::directory_iterator()),
            1)
      << "the temporary files are removed";

  // A link planted at the name a save's temporary file once had is never
  // written through: a tick writes a new file of its own.
  const fs::path victim = program_->plansDir().parent_path() / "victim";
  testing::writeText(victim, "precious");
  fs::create_symlink(victim, program_->plansDir() / (id + ".json.tmp"));
  check(id, "2025-01-09", true);
  EXPECT_EQ(readText(victim), "precious");
  EXPECT_NE(planFile(id), file);
}

// A tick answers what changed: the plan reply from before it, with the
// changed days put in and the tick's other members over it, is the plan
// reply after it, `home` is the plan's row of the list, and `undo` the key
// that takes the tick back. Ticks and unticks of a plain plan, a plan at a
// pace, and a re-planned one whose missed day (of the distribution before
// the re-plan) gets its portion back once ticked.
TEST_F(Api, ATickAnswersWhatChanged) {
  plan::Plan pace = berakhot();
  pace.mode = "pace";
  pace.pace = 2;
  pace.off.shabbat = true;
  struct Case {
    const char* what;
    plan::Plan plan;
    std::vector<int> before;  // days of January ticked before a re-plan on the 9th
    std::vector<std::pair<int, bool>> ticks;
  };
  const Case cases[] = {
      {"plain", berakhot(), {}, {{8, true}, {5, true}, {8, false}, {13, true}}},
      {"pace", pace, {}, {{6, true}, {9, true}, {6, false}}},
      {"re-planned", berakhot(), {5, 6, 8}, {{7, true}, {9, true}, {7, false}, {5, false}}},
  };
  for (const Case& c : cases) {
    program_->start("2025-01-05");
    const std::string id = savePlan(c.plan)["plan"]["id"];
    for (int d : c.before) check(id, dateOf(d), true);
    program_->start("2025-01-09");
    if (!c.before.empty()) postJson("/api/plan/rebase", json{{"id", id}}.dump());
    json shown = postJson("/api/plan", json{{"id", id}}.dump());
    for (const auto& [d, done] : c.ticks) {
      const std::string what = std::string(c.what) + " " + dateOf(d) + (done ? " ticked" : "");
      const json tick = check(id, dateOf(d), done);
      ASSERT_EQ(tick["changed"].size(), 1u) << what;
      for (const json& changed : tick["changed"]) {
        shown["sched"]["days"][changed["at"].get<std::size_t>()] = changed["day"];
      }
      for (const auto& [key, value] : tick.items()) {
        if (key == "sched") {
          for (const auto& [k, v] : value.items()) {
            if (k != "days") shown["sched"][k] = v;
          }
        } else if (key != "changed" && key != "dayCount" && key != "home" && key != "undo") {
          shown[key] = value;
        }
      }
      json after = postJson("/api/plan", json{{"id", id}}.dump());
      EXPECT_EQ(tick["dayCount"], after["sched"]["days"].size()) << what;
      EXPECT_EQ(tick["home"], postJson("/api/plans")[0]) << what;
      EXPECT_EQ(tick["undo"].get<std::string>().size(), 16u) << what;
      shown["plan"] = after["plan"];
      EXPECT_EQ(shown, after) << what;
      shown = after;
    }
    postJson("/api/plan/delete", json{{"id", id}}.dump());
  }
}

// The plan opened with a window: the days around today as the whole reply
// has them, the days the view reads at once beside them, the rest by
// stretches; and no ticks map.
TEST_F(Api, APlanOpensWithTheDaysAroundToday) {
  plan::Plan p = berakhot();
  p.target = "2025-03-31";  // 86 days
  p.items[0] = {"bavli", "ברכות", 4, 128, ""};
  const std::string id = savePlan(p)["plan"]["id"];
  check(id, "2025-01-06", true);
  struct Case {
    std::string today;
    int window;
    std::size_t from, to;
  };
  const Case cases[] = {
      {"2025-02-14", 10, 30, 51}, {"2025-01-05", 10, 0, 11}, {"2024-12-01", 3, 0, 4},
      {"2025-05-01", 3, 82, 86},  {"2025-02-14", 90, 0, 86},
  };
  for (const Case& c : cases) {
    program_->start(c.today);
    const json whole = postJson("/api/plan", json{{"id", id}}.dump());
    json shown = postJson("/api/plan", json{{"id", id}, {"window", c.window}}.dump());
    const json& days = whole["sched"]["days"];
    EXPECT_EQ(shown["window"]["count"], days.size()) << c.today;
    EXPECT_EQ(shown["window"]["from"], c.from) << c.today;
    EXPECT_EQ(shown["sched"]["days"],
              json(std::vector<json>(days.begin() + c.from, days.begin() + c.to)))
        << c.today;
    for (const json& extra : shown["window"]["extra"]) {
      const std::size_t at = extra["at"];
      EXPECT_TRUE(at < c.from || at >= c.to) << c.today;
      EXPECT_EQ(extra["day"], days[at]) << c.today;
    }
    EXPECT_TRUE(c.from == 0 || shown["window"]["extra"][0]["at"] == 0) << c.today;
    EXPECT_FALSE(shown["plan"].contains("done"));
    json rest = whole;
    rest["plan"].erase("done");
    rest["sched"].erase("days");
    shown.erase("window");
    shown["sched"].erase("days");
    EXPECT_EQ(shown, rest) << c.today;
  }
  // The rest by stretches, kept within the schedule.
  const json days = postJson("/api/plan", json{{"id", id}}.dump())["sched"]["days"];
  struct Stretch {
    int from, to;
    std::size_t at, end;
  };
  for (const Stretch& c : {Stretch{80, 500, 80, 86}, Stretch{-5, 2, 0, 2}, Stretch{9, 3, 9, 9}}) {
    const json r =
        postJson("/api/plan/days", json{{"id", id}, {"from", c.from}, {"to", c.to}}.dump());
    EXPECT_EQ(r["count"], 86);
    EXPECT_EQ(r["from"], c.at);
    EXPECT_EQ(r["days"], json(std::vector<json>(days.begin() + c.at, days.begin() + c.end)));
  }
}

TEST_F(Api, Replanning) {
  std::string id = savePlan(berakhot())["plan"]["id"];
  for (const char* d : {"2025-01-07", "2025-01-08", "2025-01-09"}) check(id, d, true);
  json r = postJson("/api/plan/rebase", json{{"id", id}}.dump());
  // Every tick stays, today's and tomorrow's too; the point names what
  // they cover and the days from today on that keep their portions.
  EXPECT_EQ(r["plan"]["done"],
            (json{{"2025-01-07", true}, {"2025-01-08", true}, {"2025-01-09", true}}));
  EXPECT_EQ(r["plan"]["rebases"], json::parse(R"([{"date":"2025-01-08","units":3,"learnt":[[2,5]],)"
                                              R"("kept":["2025-01-08","2025-01-09"]}])"));
  // A second re-plan on the same day follows the first and changes nothing.
  json again = postJson("/api/plan/rebase", json{{"id", id}}.dump());
  EXPECT_EQ(again["plan"]["rebases"].size(), 2u);
  EXPECT_EQ(again["sched"]["days"], r["sched"]["days"]);

  // Days 5, 6 and 7 ticked: the new point starts after them.
  std::string other = savePlan(berakhot())["plan"]["id"];
  for (int d : {5, 6, 7}) check(other, dateOf(d), true);
  r = postJson("/api/plan/rebase", json{{"id", other}}.dump());
  EXPECT_EQ(r["plan"]["rebases"][0]["units"], 3);
  EXPECT_EQ(r["sched"]["status"], "ontime");
  EXPECT_EQ(json::parse(planFile(other)), r["plan"]);

  EXPECT_EQ(failure("/api/plan/rebase", R"({"id":"0123456789abcdef"})"),
            std::make_pair(400, kNotFound));
}

TEST_F(Api, ReplanAfterAMissedDayKeepsItsPortion) {
  plan::Plan p = berakhot();
  std::string id = savePlan(p)["plan"]["id"];
  for (int d : {5, 6, 8}) check(id, dateOf(d), true);  // the 7th was missed
  program_->start("2025-01-09");
  json r = postJson("/api/plan/rebase", json{{"id", id}}.dump());
  EXPECT_EQ(r["plan"]["rebases"][0],
            json::parse(R"({"date":"2025-01-09","units":3,"learnt":[[0,2],[3,4]],"kept":[]})"));
  // The missed chapter (offset 2) is scheduled again from today.
  bool found = false;
  for (const json& day : r["sched"]["days"]) {
    if (day["date"] == "2025-01-09") found = day["from"] == 2;
  }
  EXPECT_TRUE(found);
}

// Tick patterns and re-plans through the API. After every re-plan: no tick
// is lost and a ticked day keeps its portion; every unit of the plan lies in
// exactly one ticked day or one study day from the re-plan's day on that is
// not ticked; the amounts done stay and the learner is on time.
TEST_F(Api, ReplansKeepEveryTickAndLearnEveryUnitOnce) {
  plan::Plan daysOff = berakhot();
  daysOff.target = "2025-01-16";
  daysOff.off.shabbat = true;  // 2025-01-11
  daysOff.off.weekdays = {1};  // Mondays: 01-06 and 01-13
  plan::Plan pace = berakhot();
  pace.mode = "pace";
  pace.pace = 2;
  pace.off.shabbat = true;
  struct Step {
    std::string today;
    std::vector<int> ticks;  // days of January ticked before the re-plan
  };
  struct Case {
    const char* what;
    plan::Plan plan;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"gaps before today", berakhot(), {{"2025-01-11", {5, 6, 8, 10}}}},
      {"today ticked", berakhot(), {{"2025-01-07", {5, 7}}}},
      {"ticks ahead", berakhot(), {{"2025-01-07", {5, 9, 10, 13}}}},
      {"two re-plans in a row", berakhot(), {{"2025-01-08", {5, 7}}, {"2025-01-10", {8, 11}}}},
      {"the same day twice", berakhot(), {{"2025-01-08", {6, 9}}, {"2025-01-08", {10}}}},
      {"on the last study day", berakhot(), {{"2025-01-13", {5, 6, 8, 9, 10, 11, 12}}}},
      {"days off", daysOff, {{"2025-01-12", {5, 8, 14}}}},
      {"pace", pace, {{"2025-01-08", {5, 9}}, {"2025-01-09", {8}}}},
  };
  for (const Case& c : cases) {
    program_->start("2025-01-05");
    const std::string id = savePlan(c.plan)["plan"]["id"];
    for (const Step& step : c.steps) {
      const std::string what = std::string(c.what) + " on " + step.today;
      for (int d : step.ticks) check(id, dateOf(d), true);
      program_->start(step.today);
      const json before = postJson("/api/plan", json{{"id", id}}.dump());
      const json after = postJson("/api/plan/rebase", json{{"id", id}}.dump());
      for (const auto& [date, done] : before["plan"]["done"].items()) {
        EXPECT_EQ(after["plan"]["done"].value(date, false), done.get<bool>()) << what << date;
      }
      std::map<std::string, std::string> textOf;
      for (const json& day : after["sched"]["days"]) textOf[day["date"]] = day.value("text", "");
      for (const json& day : before["sched"]["days"]) {
        if (!day["done"]) continue;
        EXPECT_EQ(textOf[day["date"]], day.value("text", "")) << what;
      }
      const std::int64_t total = after["sched"]["total"];
      std::vector<int> seen(static_cast<std::size_t>(total), 0);
      for (const json& day : after["sched"]["days"]) {
        if (!day["done"] && (day["date"] < step.today || day.contains("off"))) continue;
        std::vector<std::pair<std::int64_t, std::int64_t>> parts{{day["from"], day["to"]}};
        for (const json& more : day.value("more", json::array()))
          parts.emplace_back(more[0], more[1]);
        for (const auto& [from, to] : parts) {
          for (std::int64_t u = from; u < to; ++u) ++seen[static_cast<std::size_t>(u)];
        }
      }
      for (std::size_t u = 0; u < seen.size(); ++u) EXPECT_EQ(seen[u], 1) << what << " unit " << u;
      EXPECT_EQ(after["sched"]["doneUnits"], before["sched"]["doneUnits"]) << what;
      EXPECT_EQ(after["done"], before["done"]) << what;
      EXPECT_EQ(after["sched"]["late"], 0) << what;
      EXPECT_EQ(after["sched"]["status"], "ontime") << what;
      EXPECT_EQ(json::parse(planFile(id)), after["plan"]) << what;
    }
  }
}

// With no study day left from today through the final day, a re-plan would
// store a point the schedule ignores: it is refused and nothing is written.
TEST_F(Api, ReplanWithNoStudyDayLeftIsRefused) {
  plan::Plan saturdayEnd = berakhot();
  saturdayEnd.target = "2025-01-11";  // a Saturday
  saturdayEnd.off.shabbat = true;
  struct Case {
    const char* what;
    plan::Plan plan;
    std::string today;
  };
  const Case cases[] = {
      {"the target has passed", berakhot(), "2025-01-14"},
      {"only a free day is left", saturdayEnd, "2025-01-11"},
  };
  const std::string message =
      "אין ימי לימוד מהיום ועד תאריך הסיום. כדי לפרוס מחדש, קבעו תאריך סיום חדש בעריכת "
      "התוכנית.\n";
  for (const Case& c : cases) {
    std::string id = savePlan(c.plan)["plan"]["id"];
    check(id, "2025-01-06", true);
    program_->start(c.today);
    json before = postJson("/api/plan", json{{"id", id}}.dump());
    EXPECT_EQ(before["sched"]["status"], "late") << c.what;
    EXPECT_EQ(before["sched"]["daysLeft"], 0) << c.what;
    std::string file = planFile(id);
    EXPECT_EQ(failure("/api/plan/rebase", json{{"id", id}}.dump()), std::make_pair(400, message))
        << c.what;
    EXPECT_EQ(planFile(id), file) << c.what;
  }
}

TEST_F(Api, OpenPreviewListAndDelete) {
  std::string id = savePlan(berakhot())["plan"]["id"];
  fs::path dir = program_->plansDir();
  std::ofstream(dir / "aaaaaaaaaaaaaaaa.json") << "{\"items\": [";
  plan::Plan invalid = berakhot();
  invalid.id = "bbbbbbbbbbbbbbbb";
  invalid.items[0].to = 99;
  std::ofstream(dir / "bbbbbbbbbbbbbbbb.json") << plan::planFileText(invalid);

  json list = postJson("/api/plans");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["id"], id);
  EXPECT_EQ(list[0]["status"], "late");

  auto damaged = failure("/api/plan", R"({"id":"aaaaaaaaaaaaaaaa"})");
  EXPECT_EQ(damaged.first, 400);
  EXPECT_NE(damaged.second, kNotFound);
  auto unbuildable = failure("/api/plan", R"({"id":"bbbbbbbbbbbbbbbb"})");
  EXPECT_EQ(unbuildable.first, 400);
  EXPECT_NE(unbuildable.second, kNotFound);
  EXPECT_EQ(failure("/api/plan", R"({"id":"0123456789ABCDEF"})"), std::make_pair(400, kNotFound));

  json preview = postJson("/api/preview", plan::planJson(berakhot()));
  EXPECT_EQ(preview["sched"]["days"], nullptr);
  EXPECT_EQ(preview["sched"]["total"], 9);
  EXPECT_EQ(preview["goals"].size(), 7u);
  EXPECT_EQ(preview["goals"][0]["date"], "2025-12-15");  // Chanukah after the start
  plan::Plan badStart = berakhot();
  badStart.start = "2025-1-5";
  auto rejected = failure("/api/preview", plan::planJson(badStart));
  EXPECT_EQ(rejected.first, 400);
  EXPECT_NE(rejected.second, kBadBody);
  EXPECT_EQ(failure("/api/preview", "[]"), std::make_pair(400, kBadBody));

  EXPECT_EQ(postJson("/api/state")["last"], id);
  // A delete answers the key of its undo.
  json deleted = json::parse(post("/api/plan/delete", json{{"id", id}}.dump())->body);
  EXPECT_EQ(deleted.size(), 1u);
  EXPECT_EQ(deleted["undo"].get<std::string>().size(), 16u);
  EXPECT_FALSE(fs::exists(dir / (id + ".json")));
  EXPECT_EQ(postJson("/api/state")["last"], "");
  post("/api/remember", R"({"id":"0123456789abcdef"})");
  EXPECT_EQ(post("/api/plan/delete", R"({"id":"0123456789abcdef"})")->body, "true\n");
  EXPECT_EQ(postJson("/api/state")["last"], "");
  EXPECT_EQ(failure("/api/plan/delete", R"({"id":"0123"})"), std::make_pair(400, kNotFound));
  EXPECT_EQ(postJson("/api/plans"), json::array());
}

TEST_F(Api, OddEntriesInThePlansFolder) {
  std::string id = savePlan(berakhot())["plan"]["id"];
  // A FIFO named like a plan is skipped, not waited on.
  fs::path fifo = program_->plansDir() / "00000000000000ff.json";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  auto started = std::chrono::steady_clock::now();
  json list = postJson("/api/plans");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["id"], id);
  EXPECT_EQ(failure("/api/plan", R"({"id":"00000000000000ff"})"), std::make_pair(400, kNotFound));
  // A plan file that cannot be removed is reported, not claimed deleted,
  // in Hebrew without the file's path or the system's text; an absent one
  // counts as deleted.
  fs::path stuck = program_->plansDir() / "00000000000000ee.json";
  fs::create_directories(stuck / "inside");
  auto [status, message] = failure("/api/plan/delete", R"({"id":"00000000000000ee"})");
  EXPECT_EQ(status, 400);
  EXPECT_EQ(message, "לא הצלחנו\n");
  EXPECT_TRUE(fs::exists(stuck));
  EXPECT_EQ(post("/api/plan/delete", R"({"id":"00000000000000dd"})")->body, "true\n");
}

TEST_F(Api, ConcurrentTicksOfOnePlanAreAllKept) {
  plan::Plan p = berakhot();
  p.target = "2025-03-31";
  p.items[0] = {"bavli", "ברכות", 4, 128, ""};
  std::string id = savePlan(p)["plan"]["id"];
  std::vector<std::thread> threads;
  std::atomic<int> ok = 0;
  for (int i = 0; i < 50; ++i) {
    threads.emplace_back([&, i] {
      std::string date = calendar::dayString(calendar::rataDie(2025, 1, 5) + i);
      auto r = program_->post("/api/plan/check",
                              json{{"id", id}, {"date", date}, {"done", true}}.dump());
      if (r && r->status == 200) ++ok;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(ok, 50);
  json stored = json::parse(planFile(id));
  EXPECT_EQ(stored["done"].size(), 50u);
}

TEST_F(Api, KilledDuringSavesLeavesAWholePlanFile) {
  plan::Plan p = berakhot();
  p.items[0] = {"bavli", "שבת", 4, 315, ""};
  p.target = "2025-12-31";
  json saved = savePlan(p);
  p.id = saved["plan"]["id"];
  std::atomic<bool> stop = false;
  std::vector<std::thread> writers;
  for (int w = 0; w < 4; ++w) {
    writers.emplace_back([&, w] {
      plan::Plan q = p;
      for (int i = 0; !stop; ++i) {
        q.name = "שם " + std::to_string(w) + "-" + std::to_string(i);
        program_->post("/api/plan/save", plan::planJson(q));
      }
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  kill(program_->pid(), SIGKILL);
  stop = true;
  for (auto& t : writers) t.join();
  program_->stop();
  json file = json::parse(planFile(p.id), nullptr, false);
  ASSERT_FALSE(file.is_discarded());
  EXPECT_EQ(file["id"], p.id);
  EXPECT_TRUE(file["name"].get<std::string>().starts_with("שם"));
}

TEST_F(Api, SlowAndTruncatedRequestsDoNotBlockOthersOrChangeFiles) {
  std::string id = savePlan(berakhot())["plan"]["id"];
  std::string file = planFile(id);
  // Connections that send part of their headers, or part of a body, and
  // then wait.
  std::vector<int> socks;
  for (int i = 0; i < 40; ++i) {
    int s = testing::connectToServer();
    const char part[] = "POST /api/ping HTTP/1.1\r\nHost: 127.0.0.1:47828\r\n";
    ASSERT_GT(send(s, part, sizeof part - 1, 0), 0);
    socks.push_back(s);
  }
  std::string body = json{{"id", id}, {"date", "2025-01-05"}, {"done", true}}.dump();
  std::string cut =
      "POST /api/plan/check HTTP/1.1\r\nHost: 127.0.0.1:47828\r\n"
      "X-Token: " +
      program_->token() + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
      body.substr(0, 20);
  int waiting = testing::connectToServer();
  ASSERT_GT(send(waiting, cut.data(), cut.size(), 0), 0);
  socks.push_back(waiting);
  int closed = testing::connectToServer();
  ASSERT_GT(send(closed, cut.data(), cut.size(), 0), 0);
  close(closed);

  auto start = std::chrono::steady_clock::now();
  auto r = post("/api/ping");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body, "true\n");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  for (int s : socks) close(s);
  EXPECT_EQ(planFile(id), file);
}

// The longest plan's figures at a glance stay a few kilobytes: the chart a
// point a few weeks apart, the plan list's sparkline a few dozen; a re-plan
// shows as the planned line's drop to what was done.
TEST_F(Api, ChartAndSparklineOfTheLongestPlan) {
  program_->start("2030-06-02");
  Result<plan::Plan> p = bench::largestPlan();
  ASSERT_TRUE(p) << p.error().message;
  json r = savePlan(*p);
  const std::string id = r["plan"]["id"];
  const json& chart = r["sched"]["chart"];
  EXPECT_EQ(chart["span"], r["sched"]["days"].size());
  EXPECT_EQ(chart["span"], 4393);
  EXPECT_EQ(chart["today"], 1978);
  ASSERT_LE(chart["points"].size(), 160u);
  EXPECT_LT(chart.dump().size(), 20000u);
  EXPECT_EQ(chart["points"].back()["planned"], r["sched"]["total"]);
  EXPECT_EQ(chart["points"].back()["done"], nullptr);

  json row = postJson("/api/plans")[0];
  ASSERT_LE(row["spark"].size(), 34u);
  EXPECT_LT(row["spark"].dump().size(), 1000u);
  EXPECT_EQ(row["spark"].back()[0], 4392);

  r = postJson("/api/plan/rebase", json{{"id", id}}.dump());
  std::int64_t before = -1;
  std::int64_t after = -1;
  for (const json& point : r["sched"]["chart"]["points"]) {
    if (point["day"] == 1977) before = point["planned"];
    if (point["day"] == 1978) after = point["planned"];
  }
  EXPECT_GT(before, 2000);  // about half the material was due by yesterday
  EXPECT_LE(after, 4);      // from nothing done, today's portion
}

}  // namespace
}  // namespace kolvane
