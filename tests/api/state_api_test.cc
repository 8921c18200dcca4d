// The frame and the state endpoints through HTTP against the real program:
// the guard's order and error forms, the page, the first-run state and the
// settings, and Hebrew dates.
#include "api/api_fixture.h"
#include "web/assets.h"

namespace kolvane {
namespace {

// Each row is sent as one request, and the rows pin the order of the checks. The host comes first:
// /x gives 403 under a foreign host, though an unknown path gives 404 under the local one. The
// path comes before the token, so POST /api/other without a token gives 404. The token comes
// before the method: DELETE on /api/plan/delete without a token gives 403, while PUT on
// /api/plan/save with the right one gives 405.
TEST_F(Api, GuardOrderAndErrorForms) {
  const std::string& token = program_->token();
  std::string upper = token;
  for (char& c : upper) c = static_cast<char>(std::toupper(c));
  // An empty token means that no X-Token header is sent at all; a wrong one is sent as it stands.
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
      {"GET", "/js/start.js", "", "evil.example:47828", 403, "forbidden\n"},
      {"GET", "/js/other.js", "", local, 404, "404 page not found\n"},
      {"GET", "/js/", "", local, 404, "404 page not found\n"},
  };
  testing::Client c;
  for (const Case& k : cases) {
    testing::Headers headers = {{"Host", k.host}};
    // The client works out a length only when the headers give none, and for an empty body that
    // yields a Content-Length field just for methods such as POST and PUT. Naming it here makes
    // every row carry a length of zero.
    if (k.method != "POST" && k.method != "PUT") headers.emplace_back("Content-Length", "0");
    if (!k.token.empty()) headers.emplace_back("X-Token", k.token);
    auto r = c.send(k.method, k.path, headers);
    // A failed exchange gives an empty optional, so this has to stop the test before r is
    // dereferenced.
    ASSERT_TRUE(r) << k.method << " " << k.path;
    EXPECT_EQ(r->status, k.status) << k.method << " " << k.path << " " << k.host;
    EXPECT_EQ(r->body, k.body) << k.method << " " << k.path;
    if (k.status == 200) {
      EXPECT_EQ(r->header("Content-Type"), "application/json");
    } else {
      EXPECT_EQ(r->header("Content-Type"), "text/plain; charset=utf-8");
      EXPECT_EQ(r->header("X-Content-Type-Options"), "nosniff");
    }
  }
}

// GET and POST on the root must both return exactly the text that program_->page() holds, so the
// checks on placeholders and token below need only look at that one string.
TEST_F(Api, PageIsFilledOnce) {
  testing::Client c;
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
  for (const char* placeholder :
       {"__MODULES__", "__TOKEN__", "__EMBLEM__", "__LOGO__", "__TITLE__", "__VERSION__"}) {
    EXPECT_EQ(page.find(placeholder), std::string::npos) << placeholder;
  }
  // The token stands in the page between single quotes, as a script string.
  EXPECT_NE(page.find("'" + program_->token() + "'"), std::string::npos);
  EXPECT_NE(page.find("data:image/png;base64,iVBORw0KGgo"), std::string::npos);
}

// Each of the page's modules is served as it is built in, with the page's
// headers and without a token, and the page preloads it.
TEST_F(Api, ModulesAreServedLikeThePage) {
  testing::Client c;
  // With an empty list the loop below would pass without checking anything.
  ASSERT_FALSE(web::scripts().empty());
  for (const web::Script& module : web::scripts()) {
    const std::string path = "/js/" + std::string(module.name);
    auto r = c.send("GET", path, {{"Content-Length", "0"}});
    ASSERT_TRUE(r) << path;
    EXPECT_EQ(r->status, 200) << path;
    EXPECT_EQ(r->header("Content-Type"), "text/javascript; charset=utf-8") << path;
    EXPECT_EQ(r->header("Cache-Control"), "no-store") << path;
    EXPECT_EQ(r->header("X-Frame-Options"), "SAMEORIGIN") << path;
    EXPECT_EQ(r->body, module.text) << path;
    // Modules are handed out without a token, so none of them may contain it.
    EXPECT_EQ(r->body.find(program_->token()), std::string::npos) << path;
    EXPECT_NE(program_->page().find("<link rel=\"modulepreload\" href=\"" + path + "\">"),
              std::string::npos)
        << path;
  }
}

// The steps depend on their order: the untouched state is read first, then accept and remember
// change it, and a second start() shows what was kept on disk.
TEST_F(Api, FirstRunStateAndSettings) {
  json s = postJson("/api/state");
  std::vector<std::string> keys;
  for (auto it = s.begin(); it != s.end(); ++it) keys.push_back(it.key());
  // The json type keeps object keys sorted, so this list is alphabetical whatever order the server
  // writes them in.
  EXPECT_EQ(keys, (std::vector<std::string>{"accepted", "bavli", "folder", "goals", "last",
                                            "mishnah", "plans", "rambam", "restoreLimit", "tanakh",
                                            "today", "todayHebrew", "yerushalmi"}));
  EXPECT_EQ(s["accepted"], false);
  EXPECT_EQ(s["last"], "");
  EXPECT_EQ(s["plans"], json::array());
  EXPECT_EQ(s["bavli"].size(), 40u);
  // Braces holding pairs that begin with a string build a json object; the plain numbers compared
  // with "mishnayot" below build an array.
  EXPECT_EQ(s["bavli"][36],
            (json{{"end", 50}, {"first", 45}, {"name", "קינים"}, {"seder", "קדשים"}}));
  EXPECT_EQ(s["mishnah"].size(), 63u);
  EXPECT_EQ(s["mishnah"][36]["name"], "עדיות");
  EXPECT_EQ(s["mishnah"][36]["mishnayot"], (json{14, 10, 12, 12, 7, 3, 9, 7}));
  EXPECT_EQ(s["tanakh"][7], (json{{"chapters", 31}, {"group", "נביאים"}, {"name", "שמואל א'"}}));
  EXPECT_EQ(s["rambam"].size(), 89u);
  EXPECT_EQ(s["yerushalmi"][0], (json{{"end", 68}, {"first", 1}, {"name", "ברכות"}}));
  EXPECT_EQ(s["goals"].size(), 7u);
  EXPECT_EQ(s["goals"][0]["label"], "חנוכה");
  EXPECT_EQ(s["today"], "2025-01-08");
  EXPECT_EQ(s["todayHebrew"], calendar::toHebrew(calendar::rataDie(2025, 1, 8)).text());
  EXPECT_EQ(s["folder"], (home_ / "docs" / "סיומים").string());
  // Reporting the folder's path must not create it.
  EXPECT_FALSE(fs::exists(home_ / "docs"));

  EXPECT_EQ(post("/api/accept")->body, "true\n");
  // The comparison is byte for byte: two-space indent, no final newline, and no "last" key while
  // nothing is remembered.
  EXPECT_EQ(readText(program_->settingsFile()), "{\n  \"accepted\": true\n}");

  struct Step {
    std::string body;
    std::string last;
  };
  // Each row starts from what the previous one left, so the "kept" rows mean something only after
  // the first has stored an id. A malformed id string changes nothing, whereas a wrong type or
  // unreadable body clears the value. Text after a complete JSON value is ignored.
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

  // The last step left the value empty, so an id is stored again for the restart to find.
  ASSERT_EQ(post("/api/remember", R"({"id":"0123456789abcdef"})")->status, 200);
  EXPECT_EQ(readText(program_->settingsFile()),
            "{\n  \"accepted\": true,\n  \"last\": \"0123456789abcdef\"\n}");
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
      // Each writer has its own valid id of 16 hex digits: w = 10 gives fifteen zeros and an "a".
      std::string id = std::string(15, '0') + "0123456789abcdef"[w];
      for (int round = 0; round < 20; ++round) {
        // Writers 0, 4, 8 and 12 accept while the other twelve remember, so 80 and 240 requests
        // compete for the two settings.
        program_->post(w % 4 == 0 ? "/api/accept" : "/api/remember", json{{"id", id}}.dump());
      }
    });
  }
  for (std::thread& t : writers) t.join();
  json state = postJson("/api/state");
  // Parsing without exceptions turns a torn file into a non-object, and the assertion below then
  // prints its text.
  json file = json::parse(readText(program_->settingsFile()), nullptr, false);
  ASSERT_TRUE(file.is_object()) << readText(program_->settingsFile());
  EXPECT_EQ(file["accepted"], true);
  // Which id wins depends on timing, so the file is compared with the served state and not with a
  // fixed id.
  EXPECT_EQ(file["last"], state["last"]);
  for (const auto& e : fs::directory_iterator(program_->settingsFile().parent_path())) {
    EXPECT_EQ(e.path().filename(), "settings.json") << "left behind";
  }
}

TEST_F(Api, HebrewDates) {
  json d = postJson("/api/hebdate", R"({"date":"2025-09-23"})");
  EXPECT_EQ(d, (json{{"hebrew", calendar::toHebrew(calendar::rataDie(2025, 9, 23)).text()},
                     {"weekday", "שלישי"}}));
  // One-digit month, impossible day, number, empty body, cut-off JSON and missing key all end in
  // the same refusal.
  for (const char* body : {R"({"date":"2025-9-23"})", R"({"date":"2025-02-30"})", R"({"date":5})",
                           "", "[", R"({"day":"2025-09-23"})"}) {
    EXPECT_EQ(failure("/api/hebdate", body), std::make_pair(400, kBadDate)) << body;
  }
  // Small bodies are read through 4,096 bytes only.
  std::string padded = R"({"pad":")" + std::string(5000, 'x') + R"(","date":"2025-09-23"})";
  // The date itself is valid, but it comes after 5,000 padding characters, so the part that is
  // read ends inside the padding string.
  EXPECT_EQ(failure("/api/hebdate", padded), std::make_pair(400, kBadDate));
}

}  // namespace
}  // namespace kolvane
