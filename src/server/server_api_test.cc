// The local API through HTTP against the real program: the frame's
// statuses and headers, the state and settings rules, the plan endpoints'
// main paths and failures, concurrency, and the life cycle.
#include <sys/socket.h>
#include <sys/inotify.h>
#include <sys/stat.h>

#include <atomic>
#include <nlohmann/json.hpp>

#include "calendar/datetext.h"
#include "calendar/hebdate.h"
#include "plan/plan.h"
#include "plan/plan_json.h"
#include "platform/platform.h"
#include "server/test_program.h"

namespace kolvane {
namespace {

using nlohmann::json;
using testing::Program;
using testing::slurp;
namespace fs = std::filesystem;

// The line feed belongs to the expected text because errorReply ends each message with one, and
// the tests compare whole bodies.
const std::string kNotFound = "התוכנית לא נמצאה\n";
const std::string kBadBody = "נתונים לא תקינים\n";
const std::string kBadDate = "תאריך לא תקין\n";

// Mishnah Berakhot, one chapter a day over 2025-01-05 ... 2025-01-13.
plan::Plan berakhot() {
  // The id stays empty, so saving the result as it is makes a new plan; tests that edit a stored
  // plan set the id themselves.
  plan::Plan p;
  p.name = "ברכות";
  // Nine chapters over nine days put chapter offset 0 on the 5th and offset 8 on the 13th, which
  // is what the replan tests count with.
  p.items.push_back({"mishnah", "ברכות", 1, 9, ""});
  p.start = "2025-01-05";
  p.mode = "date";
  p.target = "2025-01-13";
  return p;
}

// Pads one-digit days, as the API takes only the full form: 5 gives 2025-01-05 and 13 gives
// 2025-01-13. The day is not checked, so callers keep it within 1 to 31.
std::string dateOf(int day) {
  return "2025-01-" + std::string(day < 10 ? "0" : "") + std::to_string(day);
}

// Each test gets its own temporary home and its own running program. Tests act through HTTP and
// then look at the files under that home, so they see both the reply and what was really stored.
class Api : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(home_ / "bin");
    testing::writeRecorder(home_ / "bin" / "xdg-open", home_ / "opened.log");
    program_ = std::make_unique<Program>(home_);
    program_->start();
  }
  void TearDown() override { program_.reset(); }

  std::optional<testing::Reply> post(const std::string& path, const std::string& body = "") {
    return program_->post(path, body);
  }
  // A wrong status is recorded as a failure but the body is still parsed, so the test goes on.
  // Without a reply the result is a null value, and text that is not JSON gives a discarded value
  // instead of an exception.
  json postJson(const std::string& path, const std::string& body = "") {
    auto r = post(path, body);
    EXPECT_TRUE(r);
    if (!r) return json();
    EXPECT_EQ(r->status, 200) << path << " " << r->body;
    return json::parse(r->body, nullptr, false);
  }
  // Saves p (new when its id is empty) and answers the plan reply.
  json savePlan(const plan::Plan& p) { return postJson("/api/plan/save", plan::planJson(p)); }
  json check(const std::string& id, const std::string& date, bool done) {
    return postJson("/api/plan/check", json{{"id", id}, {"date", date}, {"done", done}}.dump());
  }
  // Reads the file directly, so a test can compare the disk with a reply without asking the
  // program.
  std::string planFile(const std::string& id) {
    return slurp(program_->plansDir() / (id + ".json"));
  }
  // Status and body of a failing request.
  std::pair<int, std::string> failure(const std::string& path, const std::string& body) {
    // A lost connection becomes status 0, which matches no expected pair, so the caller's
    // comparison fails without a check of its own.
    auto r = post(path, body);
    if (!r) return {0, ""};
    return {r->status, r->body};
  }

  // The order of these members matters: home_ is initialised from temp_, and program_ comes last
  // so that it is destroyed before the directory it works in.
  testing::ScopedTempDir temp_{"api"};
  const fs::path home_ = temp_.path();
  std::unique_ptr<Program> program_;
};

// Fixes the order of the guard's checks: host, path, token, method. A request wrong in two ways
// must get the earlier answer: GET /x with a foreign host is 403 and not 404, and GET /api/state
// with a wrong token is 403 and not 405.
TEST_F(Api, GuardOrderAndErrorForms) {
  const std::string& token = program_->token();
  std::string upper = token;
  // Same length as the token, so this row is decided by the byte comparison; the row with the
  // first character cut off is decided by the length check.
  for (char& c : upper) c = static_cast<char>(std::toupper(c));
  struct Case {
    std::string method, path, token, host;
    int status;
    std::string body;
  };
  const std::string local = "127.0.0.1:47828";
  const Case cases[] = {
      {"POST", "/api/ping", "", local, 403, "forbidden\n"},
      {"POST", "/api/ping", upper, local, 403, "forbidden\n"},
      {"POST", "/api/ping", token.substr(1), local, 403, "forbidden\n"},
      {"GET", "/api/state", "wrong", local, 403, "forbidden\n"},
      {"GET", "/api/state", token, local, 405, "method\n"},
      {"PUT", "/api/plan/save", token, local, 405, "method\n"},
      {"DELETE", "/api/plan/delete", "", local, 403, "forbidden\n"},
      {"POST", "/api/ping", token, local, 200, "true\n"},
      {"POST", "/api/ping", token, "localhost:47828", 200, "true\n"},
      {"POST", "/api/ping", token, "evil.example:47828", 403, "forbidden\n"},
      {"POST", "/api/ping", token, "127.0.0.1", 403, "forbidden\n"},
      {"GET", "/", "", "evil.example:47828", 403, "forbidden\n"},
      {"GET", "/index.html", "", local, 404, "404 page not found\n"},
      {"POST", "/api/other", "", local, 404, "404 page not found\n"},
      {"POST", "/api/plan/", token, local, 404, "404 page not found\n"},
      {"GET", "/print/x", "", local, 404, "404 page not found\n"},
      {"GET", "/" + std::string(8000, 'a'), "", local, 404, "404 page not found\n"},
      {"GET", "/x", "", "evil.example:47828", 403, "forbidden\n"},
  };
  testing::Client c;
  for (const Case& k : cases) {
    testing::Headers headers = {{"Host", k.host}};
    if (k.method != "POST" && k.method != "PUT") headers.emplace_back("Content-Length", "0");
    // An empty token in the table means that the header is left out, not sent empty.
    if (!k.token.empty()) headers.emplace_back("X-Token", k.token);
    auto r = c.send(k.method, k.path, headers);
    ASSERT_TRUE(r) << k.method << " " << k.path;
    EXPECT_EQ(r->status, k.status) << k.method << " " << k.path << " " << k.host;
    EXPECT_EQ(r->body, k.body) << k.method << " " << k.path;
    // Both rows with status 200 are pings, which answer in JSON; the others are written by
    // errorReply as plain text.
    if (k.status == 200) {
      EXPECT_EQ(r->header("Content-Type"), "application/json");
    } else {
      EXPECT_EQ(r->header("Content-Type"), "text/plain; charset=utf-8");
      EXPECT_EQ(r->header("X-Content-Type-Options"), "nosniff");
    }
  }
}

TEST_F(Api, PageIsFilledOnce) {
  testing::Client c;
  // The page is an open route, so the method makes no difference, and both requests must get the
  // one text that was stored when the routes were added.
  for (const char* method : {"GET", "POST"}) {
    testing::Headers headers;
    if (std::string(method) != "POST") headers = {{"Content-Length", "0"}};
    auto r = c.send(method, "/", headers);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->header("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(r->header("Cache-Control"), "no-store");
    EXPECT_EQ(r->header("X-Frame-Options"), "SAMEORIGIN");
    EXPECT_EQ(r->body, program_->page());
  }
  const std::string& page = program_->page();
  // A placeholder that was not filled would still stand in the page under its own name.
  for (const char* placeholder :
       {"__APPJS__", "__TOKEN__", "__EMBLEM__", "__LOGO__", "__TITLE__", "__VERSION__"}) {
    EXPECT_EQ(page.find(placeholder), std::string::npos) << placeholder;
  }
  EXPECT_NE(page.find("'" + program_->token() + "'"), std::string::npos);
  EXPECT_NE(page.find("data:image/png;base64,iVBORw0KGgo"), std::string::npos);
}

TEST_F(Api, FirstRunStateAndSettings) {
  json s = postJson("/api/state");
  std::vector<std::string> keys;
  // The library keeps object keys sorted, so the expected list is alphabetical whatever order the
  // reply used.
  for (auto it = s.begin(); it != s.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"accepted", "bavli", "folder", "goals", "last",
                                            "mishnah", "plans", "today", "todayHebrew"}));
  EXPECT_EQ(s["accepted"], false);
  EXPECT_EQ(s["last"], "");
  EXPECT_EQ(s["plans"], json::array());
  EXPECT_EQ(s["bavli"].size(), 40u);
  EXPECT_EQ(s["bavli"][36],
            (json{{"end", 50}, {"first", 45}, {"name", "קינים"}, {"seder", "קדשים"}}));
  EXPECT_EQ(s["mishnah"].size(), 63u);
  EXPECT_EQ(s["mishnah"][36]["name"], "עדיות");
  EXPECT_EQ(s["goals"].size(), 7u);
  EXPECT_EQ(s["goals"][0]["label"], "חנוכה");
  // The program under test runs on a set day, 8 January 2025 unless start is given another. The
  // completion and replan dates expected in later tests rest on it.
  EXPECT_EQ(s["today"], "2025-01-08");
  EXPECT_EQ(s["todayHebrew"], calendar::toHebrew(calendar::rataDie(2025, 1, 8)).text());
  EXPECT_EQ(s["folder"], (home_ / "docs" / "סיומים").string());
  // Asking for the state names the plans folder but must not create it.
  EXPECT_FALSE(fs::exists(home_ / "docs"));

  EXPECT_EQ(post("/api/accept")->body, "true\n");
  // The text is compared byte for byte: two-space indent, no final line feed, and no "last" entry
  // while there is no last plan.
  EXPECT_EQ(slurp(program_->settingsFile()), "{\n  \"accepted\": true\n}");

  struct Step {
    std::string body;
    std::string last;
  };
  // The steps run in order and each starts from what the one before left. A well-formed id is
  // stored even if no such plan exists, a malformed string leaves the old id in place, and a body
  // without a string id clears it. Text after the closing brace does not spoil the value before
  // it.
  const Step steps[] = {
      {R"({"id":"0123456789abcdef"})", "0123456789abcdef"},  // no such plan
      {R"({"id":"XYZ"})", "0123456789abcdef"},               // kept
      {R"({"id":"0123456789ABCDEF"})", "0123456789abcdef"},  // kept
      {R"({"id":7})", ""},                                   // wrong type: empty
      {R"({"id":"fedcba9876543210"} trailing)", "fedcba9876543210"},
      {"not json", ""},
  };
  for (const Step& step : steps) {
    EXPECT_EQ(post("/api/remember", step.body)->body, "true\n") << step.body;
    EXPECT_EQ(postJson("/api/state")["last"], step.last) << step.body;
  }

  // The last step cleared the id, so one is stored again to give the restart something to load.
  ASSERT_EQ(post("/api/remember", R"({"id":"0123456789abcdef"})")->status, 200);
  EXPECT_EQ(slurp(program_->settingsFile()),
            "{\n  \"accepted\": true,\n  \"last\": \"0123456789abcdef\"\n}");
  // The new process shares only the home directory with the old one, so the values checked below
  // must come from the settings file.
  program_->start();
  s = postJson("/api/state");
  EXPECT_EQ(s["accepted"], true);
  EXPECT_EQ(s["last"], "0123456789abcdef");
}

// Writers of the settings file take turns and write whole files: after a
// crowd of them the file holds what memory holds.
TEST_F(Api, ConcurrentSettingsWritesEndWithTheLatest) {
  std::vector<std::thread> writers;
  for (int w = 0; w < 16; ++w) {
    writers.emplace_back([this, w] {
      // Fifteen zeros and one hex digit make a valid 16-character id that differs for each writer.
      std::string id = std::string(15, '0') + "0123456789abcdef"[w];
      for (int round = 0; round < 20; ++round) {
        // Writers 0, 4, 8 and 12 accept and the other twelve remember: 80 and 240 requests, which
        // change different fields of the same file. A writer that saved an old copy would lose the
        // other field.
        program_->post(w % 4 == 0 ? "/api/accept" : "/api/remember", json{{"id", id}}.dump());
      }
    });
  }
  for (std::thread& t : writers) t.join();
  json state = postJson("/api/state");
  json file = json::parse(slurp(program_->settingsFile()), nullptr, false);
  ASSERT_TRUE(file.is_object()) << slurp(program_->settingsFile());
  EXPECT_EQ(file["accepted"], true);
  // Which writer comes last is not known, so the file is compared with the program's memory and
  // not with a fixed id.
  EXPECT_EQ(file["last"], state["last"]);
  // A temporary file that was never renamed or removed would show up here.
  for (const auto& e : fs::directory_iterator(program_->settingsFile().parent_path())) {
    EXPECT_EQ(e.path().filename(), "settings.json") << "left behind";
  }
}

TEST_F(Api, HebrewDates) {
  json d = postJson("/api/hebdate", R"({"date":"2025-09-23"})");
  EXPECT_EQ(d, (json{{"hebrew", calendar::toHebrew(calendar::rataDie(2025, 9, 23)).text()},
                     {"weekday", "שלישי"}}));
  // Each body fails in its own way: unpadded month, a day that does not exist, wrong type, empty,
  // broken JSON, missing field. All get the same message, so a body that cannot be parsed counts
  // as one without a date.
  for (const char* body : {R"({"date":"2025-9-23"})", R"({"date":"2025-02-30"})", R"({"date":5})",
                           "", "[", R"({"day":"2025-09-23"})"}) {
    EXPECT_EQ(failure("/api/hebdate", body), std::make_pair(400, kBadDate)) << body;
  }
  // Small bodies are read through 4,096 bytes only.
  std::string padded = R"({"pad":")" + std::string(5000, 'x') + R"(","date":"2025-09-23"})";
  // The date in this body is valid and only the size is wrong. Over the limit the router hands the
  // endpoint an empty body, which reads as a missing date.
  EXPECT_EQ(failure("/api/hebdate", padded), std::make_pair(400, kBadDate));
}

TEST_F(Api, NewPlansAndSaveFailures) {
  plan::Plan p = berakhot();
  p.name = "<b>ברכות</b> & co";
  // Ticks, replans, completion and creation time belong to the program. They are filled in here to
  // show that a new plan drops what the client sent for them.
  p.done["2025-01-05"] = true;
  p.rebases.push_back({"2025-01-07", 2});
  p.finished = "2025-01-06";
  p.created = 5;
  p.group = {"ראובן", "שמעון"};
  // Taken before the save, so a creation time at or after it proves the program set its own and
  // ignored the 5.
  std::int64_t before = platform::nowMillis();
  json r = savePlan(p);
  std::string id = r["plan"]["id"];
  EXPECT_EQ(id.size(), 16u);
  EXPECT_EQ(r["plan"]["done"], json::object());
  // A plan without replans has null here, while one without ticks has an empty object.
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
  // Saving a plan also makes it the last one, with no call to /api/remember.
  EXPECT_EQ(postJson("/api/state")["last"], id);

  // The reply's text escapes markup characters inside strings.
  auto raw = post("/api/plan", json{{"id", id}}.dump());
  // Looks at the raw body because parsing would turn the escapes back into the characters they
  // stand for.
  EXPECT_NE(raw->body.find(R"(\u003cb\u003eברכות\u003c/b\u003e \u0026 co)"), std::string::npos);
  EXPECT_EQ(raw->body.back(), '\n');

  plan::Plan invalid = berakhot();
  invalid.items[0].to = 99;
  std::string big = plan::planJson(berakhot());
  // The padding goes in before the closing brace, so the text stays valid JSON and only its size,
  // over 1,048,576 bytes, can be the reason for refusal.
  big.insert(big.size() - 1, ",\"pad\":\"" + std::string(1 << 20, 'x') + "\"");
  plan::Plan missing = berakhot();
  // A save with an id is an edit of a stored plan, so an id without a file is an error and does
  // not create one.
  missing.id = "0123456789abcdef";
  plan::Plan malformed = berakhot();
  // An id of the wrong form gets the same answer as an absent plan, and no path is built from it
  // that leaves the plans folder.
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
  // This body parses well, but chapter 99 does not exist, so the message must be about the plan
  // and not about the data's form.
  auto rejected = failure("/api/plan/save", plan::planJson(invalid));
  EXPECT_EQ(rejected.first, 400);
  EXPECT_NE(rejected.second, kBadBody);
  EXPECT_EQ(fs::directory_iterator(program_->plansDir()) == fs::directory_iterator(), false);
  // One entry is the plan saved at the top: the seven refused saves left neither a plan nor a
  // temporary file.
  EXPECT_EQ(std::distance(fs::directory_iterator(program_->plansDir()), fs::directory_iterator()),
            1);
  EXPECT_EQ(postJson("/api/plans").size(), 1u);
}

TEST_F(Api, SaveKeepsTicksReplansCreationAndCompletion) {
  json first = savePlan(berakhot());
  std::string id = first["plan"]["id"];
  // The tick and the replan give the stored plan something of its own to keep; it is read again
  // below because the first reply is older than both.
  check(id, "2025-01-05", true);
  postJson("/api/plan/rebase", json{{"id", id}}.dump());
  json stored = postJson("/api/plan", json{{"id", id}}.dump())["plan"];

  plan::Plan edit = berakhot();
  edit.id = id;
  edit.name = "שם חדש";
  // The edit sends values that differ from the stored ones, so any that got through would show in
  // the comparisons. Of the changed fields only the name may be taken over.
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
  // The reply must be what was written, not a version that differs from the file.
  EXPECT_EQ(json::parse(planFile(id)), r);
}

TEST_F(Api, TicksAndCompletion) {
  std::string id = savePlan(berakhot())["plan"]["id"];
  json r;
  for (int d = 5; d <= 13; ++d) r = check(id, dateOf(d), true);
  EXPECT_EQ(r["sched"]["status"], "done");
  // Completion carries the day on which the program runs, the 8th, and not the date of the last
  // tick, the 13th.
  EXPECT_EQ(r["plan"]["finished"], "2025-01-08");
  r = check(id, "2024-06-01", true);  // outside the plan: stored all the same
  EXPECT_EQ(r["plan"]["done"]["2024-06-01"], true);
  EXPECT_EQ(r["plan"]["finished"], "2025-01-08");
  r = check(id, "2025-01-20", false);  // never ticked
  // Nine plan days and the one from 2024 make ten; clearing a date that was never ticked adds no
  // entry.
  EXPECT_EQ(r["plan"]["done"].size(), 10u);
  // Clearing one day of the plan undoes the completion, so the finish date must go from both the
  // reply and the file.
  r = check(id, "2025-01-09", false);
  EXPECT_NE(r["sched"]["status"], "done");
  EXPECT_FALSE(r["plan"].contains("finished"));
  EXPECT_EQ(json::parse(planFile(id)), r["plan"]);

  struct Case {
    json body;
    std::string message;
  };
  // The id is looked at before the date: the empty object lacks both and is answered as a plan not
  // found, while a known id with a missing date gets the date message.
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

  // The temporary file cannot be written: the plan file stays as it was.
  fs::create_directories(program_->plansDir() / (id + ".json.tmp"));
  // A directory now holds the temporary file's name, so opening that name for writing fails for
  // root too, whom file permissions would not stop.
  std::string body = json{{"id", id}, {"date", "2025-01-09"}, {"done", true}}.dump();
  EXPECT_EQ(failure("/api/plan/check", body),
            std::make_pair(400, std::string("לא הצלחנו לשמור\n")));
  EXPECT_EQ(failure("/api/plan/rebase", json{{"id", id}}.dump()),
            std::make_pair(400, std::string("לא הצלחנו לשמור\n")));
  EXPECT_EQ(planFile(id), file);
}

TEST_F(Api, Replanning) {
  std::string id = savePlan(berakhot())["plan"]["id"];
  for (const char* d : {"2025-01-07", "2025-01-08", "2025-01-09"}) check(id, d, true);
  json r = postJson("/api/plan/rebase", json{{"id", id}}.dump());
  // Today is the 8th. A replan drops the ticks from today on, here the 8th and 9th, and keeps the
  // earlier one.
  EXPECT_EQ(r["plan"]["done"], (json{{"2025-01-07", true}}));
  // Days 5 and 6 were never ticked, so nothing before them is covered.
  EXPECT_EQ(r["plan"]["rebases"], (json::array({{{"date", "2025-01-08"}, {"units", 0}}})));
  // A second replan on the same day replaces the first, so the list does not grow.
  r = postJson("/api/plan/rebase", json{{"id", id}}.dump());
  EXPECT_EQ(r["plan"]["rebases"].size(), 1u);

  // Days 5, 6 and 7 ticked: the new point starts after them.
  std::string other = savePlan(berakhot())["plan"]["id"];
  for (int d : {5, 6, 7}) check(other, dateOf(d), true);
  r = postJson("/api/plan/rebase", json{{"id", other}}.dump());
  // Units count the chapters covered without a gap from the start: days 5, 6 and 7 give 3.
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
  // Moves the program to the 9th, so that the tick on the 8th lies in the past and survives the
  // replan.
  program_->start("2025-01-09");
  json r = postJson("/api/plan/rebase", json{{"id", id}}.dump());
  // The covered run stops at the missed 7th, so the units are 2 although three days were ticked.
  EXPECT_EQ(r["plan"]["rebases"][0], (json{{"date", "2025-01-09"}, {"units", 2}}));
  // The missed chapter (offset 2) is scheduled again from today.
  bool found = false;
  for (const json& day : r["sched"]["days"]) {
    if (day["date"] == "2025-01-09") found = day["from"] == 2;
  }
  EXPECT_TRUE(found);
}

TEST_F(Api, OpenPreviewListAndDelete) {
  std::string id = savePlan(berakhot())["plan"]["id"];
  fs::path dir = program_->plansDir();
  // The name has the form of a plan id, so the file is taken for a plan and fails on its content.
  // The unnamed stream closes at the end of the statement, so the text is on disk before the next
  // request.
  std::ofstream(dir / "aaaaaaaaaaaaaaaa.json") << "{\"items\": [";
  plan::Plan invalid = berakhot();
  invalid.id = "bbbbbbbbbbbbbbbb";
  invalid.items[0].to = 99;
  std::ofstream(dir / "bbbbbbbbbbbbbbbb.json") << plan::planFileText(invalid);

  json list = postJson("/api/plans");
  // The cut-off file and the one with chapter 99 are left out of the list without making the
  // request fail.
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["id"], id);
  // On the 8th, three days have passed without a tick.
  EXPECT_EQ(list[0]["status"], "late");

  auto damaged = failure("/api/plan", R"({"id":"aaaaaaaaaaaaaaaa"})");
  EXPECT_EQ(damaged.first, 400);
  // A file that exists but cannot be used must not be reported as absent.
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

  // Neither the preview nor the failed opens changed the last plan.
  EXPECT_EQ(postJson("/api/state")["last"], id);
  EXPECT_EQ(post("/api/plan/delete", json{{"id", id}}.dump())->body, "true\n");
  EXPECT_FALSE(fs::exists(dir / (id + ".json")));
  EXPECT_EQ(postJson("/api/state")["last"], "");
  post("/api/remember", R"({"id":"0123456789abcdef"})");
  // No file has this id, yet the deletion succeeds and still clears it as the last plan. An id of
  // the wrong form, further down, is refused.
  EXPECT_EQ(post("/api/plan/delete", R"({"id":"0123456789abcdef"})")->body, "true\n");
  EXPECT_EQ(postJson("/api/state")["last"], "");
  EXPECT_EQ(failure("/api/plan/delete", R"({"id":"0123"})"), std::make_pair(400, kNotFound));
  // The two unusable files are still in the folder, but the list shows none of them.
  EXPECT_EQ(postJson("/api/plans"), json::array());
}

TEST_F(Api, OddEntriesInThePlansFolder) {
  std::string id = savePlan(berakhot())["plan"]["id"];
  // A FIFO named like a plan is skipped, not waited on.
  fs::path fifo = program_->plansDir() / "00000000000000ff.json";
  // Nothing opens the other end, so an ordinary open for reading would block without end.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  auto started = std::chrono::steady_clock::now();
  json list = postJson("/api/plans");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["id"], id);
  EXPECT_EQ(failure("/api/plan", R"({"id":"00000000000000ff"})"), std::make_pair(400, kNotFound));
  // A plan file that cannot be removed is reported, not claimed deleted;
  // an absent one counts as deleted.
  fs::path stuck = program_->plansDir() / "00000000000000ee.json";
  // A directory that is not empty cannot be removed as a file, which makes the deletion fail for
  // root as well.
  fs::create_directories(stuck / "inside");
  auto [status, message] = failure("/api/plan/delete", R"({"id":"00000000000000ee"})");
  EXPECT_EQ(status, 400);
  // The router replaces a message that has a path separator or no Hebrew. The file name can reach
  // the user only because the message is Hebrew and gives the bare name.
  EXPECT_NE(message.find("00000000000000ee.json"), std::string::npos) << message;
  EXPECT_EQ(post("/api/plan/delete", R"({"id":"00000000000000dd"})")->body, "true\n");
}

TEST_F(Api, ConcurrentTicksOfOnePlanAreAllKept) {
  plan::Plan p = berakhot();
  p.target = "2025-03-31";
  // 125 units and a target at the end of March give a plan long enough to hold the fifty days
  // ticked below, 5 January to 23 February.
  p.items[0] = {"bavli", "ברכות", 4, 128, ""};
  std::string id = savePlan(p)["plan"]["id"];
  std::vector<std::thread> threads;
  std::atomic<int> ok = 0;
  for (int i = 0; i < 50; ++i) {
    // The counter is captured by value because the loop changes it while the threads run.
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
  // Every tick has its own date, so a request that saved over another's change would leave fewer
  // than fifty.
  EXPECT_EQ(stored["done"].size(), 50u);
}

TEST_F(Api, KilledDuringSavesLeavesAWholePlanFile) {
  plan::Plan p = berakhot();
  p.items[0] = {"bavli", "שבת", 4, 315, ""};
  p.target = "2025-12-31";
  json saved = savePlan(p);
  // With the id set, all writers save over the same file.
  p.id = saved["plan"]["id"];
  std::atomic<bool> stop = false;
  std::vector<std::thread> writers;
  for (int w = 0; w < 4; ++w) {
    writers.emplace_back([&, w] {
      plan::Plan q = p;
      for (int i = 0; !stop; ++i) {
        q.name = "שם " + std::to_string(w) + "-" + std::to_string(i);
        // The reply is ignored, since requests must fail once the program is killed.
        program_->post("/api/plan/save", plan::planJson(q));
      }
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  // SIGKILL cannot be caught, so the program gets no chance to tidy up. The writers are stopped
  // only afterwards, which keeps saves coming up to the moment of the kill.
  kill(program_->pid(), SIGKILL);
  stop = true;
  for (auto& t : writers) t.join();
  program_->stop();
  json file = json::parse(planFile(p.id), nullptr, false);
  ASSERT_FALSE(file.is_discarded());
  EXPECT_EQ(file["id"], p.id);
  // The plan was first saved under another name, so this prefix proves that at least one of the
  // writers' saves reached the file.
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
    // The empty line that ends the headers is missing, so the server has to go on waiting for
    // these requests.
    const char part[] = "POST /api/ping HTTP/1.1\r\nHost: 127.0.0.1:47828\r\n";
    ASSERT_GT(send(s, part, sizeof part - 1, 0), 0);
    socks.push_back(s);
  }
  std::string body = json{{"id", id}, {"date", "2025-01-05"}, {"done", true}}.dump();
  // Announces the whole body but sends only its first 20 bytes. One connection then stays open and
  // the other closes, so both a stalled and a broken-off body are covered.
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
  // Closed only after the ping was timed, so 41 unfinished connections were open while it was
  // answered.
  for (int s : socks) close(s);
  // Neither half-sent tick may have been applied.
  EXPECT_EQ(planFile(id), file);
}

// Stand-in browsers on PATH record how they were started.
class Launch : public ::testing::Test {
 protected:
  // Does not start the program, because each test first chooses which browsers are to be found.
  void SetUp() override {
    fs::create_directories(home_ / "bin");
    testing::writeRecorder(home_ / "bin" / "xdg-open", home_ / "opened.log");
  }

  // Waits for a recorder's log to hold n launches; the recorded lines.
  std::vector<std::string> waitLog(const fs::path& log, int n = 1) {
    // Tries 250 times, 20 ms apart, so about five seconds; an empty result means the launches
    // never came.
    for (int i = 0; i < 250; ++i) {
      std::string text = slurp(log);
      int ends = 0;
      // The recorder ends each launch with this marker, so counting markers keeps a half-written
      // entry from being returned.
      for (std::size_t at = 0; (at = text.find("--end\n", at)) != std::string::npos; ++at) ++ends;
      if (ends >= n) {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return {};
  }

  // The order counts, as the tests compare the whole list with the recorded lines.
  std::vector<std::string> windowArgs() {
    std::vector<std::string> args = {
        "--app=http://127.0.0.1:47828/",
        "--user-data-dir=" + (home_ / "data" / "Kolvane" / "window").string(),
        "--no-first-run",
        "--no-default-browser-check",
        "--disable-features=Translate",
        "--window-size=1280,860",
        "--class=kolvane",
    };
    // Chromium refuses to run as root with its sandbox on, so the program adds this flag for root
    // only.
    if (geteuid() == 0) args.push_back("--no-sandbox");
    args.push_back("--end");
    return args;
  }

  testing::ScopedTempDir temp_{"launch"};
  const fs::path home_ = temp_.path();
};

TEST_F(Launch, WindowOpensInTheBrowserOrWithXdgOpen) {
  {
    // The inner block ends the first program before the next one starts; with one still running,
    // the second start would only hand over to it.
    Program program(home_);
    program.start();
    EXPECT_EQ(waitLog(home_ / "opened.log"),
              (std::vector<std::string>{"http://127.0.0.1:47828/", "--end"}));
  }
  testing::writeRecorder(home_ / "bin" / "chromium", home_ / "chromium.log");
  testing::writeRecorder(home_ / "bin" / "google-chrome", home_ / "chrome.log");
  Program program(home_);
  program.start();
  EXPECT_EQ(waitLog(home_ / "chromium.log"), windowArgs());
  // Both browsers are present and only chromium may have been started.
  EXPECT_FALSE(fs::exists(home_ / "chrome.log"));
}

TEST_F(Launch, SecondStartHandsOverWithoutReadingSettings) {
  Program first(home_);
  first.start();
  std::this_thread::sleep_for(std::chrono::milliseconds(400));  // its opener has run
  // Added only after the first program has opened its page, so whatever reaches this log comes
  // from the second start.
  testing::writeRecorder(home_ / "bin" / "microsoft-edge", home_ / "edge.log");

  // A settings file watched for anyone opening it.
  fs::path settings = home_ / "second-config" / "Kolvane" / "settings.json";
  fs::create_directories(settings.parent_path());
  std::ofstream(settings) << "{\n  \"accepted\": true\n}";
  // Non-blocking, so the read at the end returns at once with an error when there are no events.
  int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  // Set up after the file was written, so the test's own opening of it is not counted.
  ASSERT_GE(inotify_add_watch(watch, settings.c_str(), IN_OPEN | IN_ACCESS), 0);
  std::vector<std::string> env = first.env();
  // The old entry is taken out first, so that the environment holds one value for this variable
  // and not two.
  std::erase_if(env, [](const std::string& e) { return e.starts_with("XDG_CONFIG_HOME="); });
  env.push_back("XDG_CONFIG_HOME=" + (home_ / "second-config").string());
  pid_t second = Program::spawn(env);
  ASSERT_GT(second, 0);
  auto status = Program::waitExit(second, std::chrono::seconds(10));
  // A process that did not exit by itself is killed and reaped, so it does not outlive the test.
  if (!status) kill(second, SIGKILL), waitpid(second, nullptr, 0);
  EXPECT_EQ(status, std::optional<int>(0));
  EXPECT_EQ(waitLog(home_ / "edge.log"), windowArgs());
  char events[4096];
  // Read after the second process has ended, so its whole run is covered; zero or less means that
  // no event was recorded.
  EXPECT_LE(read(watch, events, sizeof events), 0) << "the settings file was opened";
  close(watch);

  // The first instance still serves, with its own token.
  EXPECT_EQ(first.post("/api/ping", "")->body, "true\n");
}

}  // namespace
}  // namespace kolvane
