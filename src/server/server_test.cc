// The server's pieces that need no running program: token handling, the
// template filling, small bodies, the watchdog's rule, the worker pool,
// where a re-plan starts, what a failing route answers and how long a body
// may take.
#include <atomic>
#include <latch>
#include <new>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "base/version.h"
#include "plan/schedule.h"
#include "server/app.h"
#include "server/lifecycle.h"
#include "server/listener.h"
#include "server/page_fill.h"
#include "server/plan_endpoints.h"
#include "server/pool.h"
#include "server/router.h"
#include "server/small_body.h"
#include "web/assets.h"

namespace kolvane::server {
namespace {

TEST(Token, NewTokensAreFortyEightHexDigits) {
  std::string a = newToken();
  std::string b = newToken();
  EXPECT_EQ(a.size(), 48u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a, b);

  EXPECT_TRUE(sameToken(a, a));
  EXPECT_FALSE(sameToken("", a));
  EXPECT_FALSE(sameToken(a.substr(0, 47), a));
  EXPECT_FALSE(sameToken(a + "0", a));
  std::string upper = "ABCDEF";
  EXPECT_FALSE(sameToken(upper, "abcdef"));
}

TEST(Fill, PlaceholdersInOrder) {
  App app;
  app.token = "0123456789abcdef0123456789abcdef0123456789abcdef";
  // The modules' links go in first, so a token placeholder among them would
  // be filled; there is a link to each module, in the table's order.
  std::string modules = fill(app, "__MODULES__");
  EXPECT_EQ(modules.find("__TOKEN__"), std::string::npos);
  std::string links;
  for (const web::Script& module : web::scripts()) {
    if (!links.empty()) links += '\n';
    links += "<link rel=\"modulepreload\" href=\"/js/" + std::string(module.name) + "\">";
  }
  EXPECT_EQ(modules, links);
  EXPECT_NE(modules.find("href=\"/js/start.js\""), std::string::npos);
  EXPECT_EQ(fill(app, "<__TITLE__ __VERSION__ __TOKEN__ __TITLE__>"),
            "<Kolvane " KOLVANE_VERSION " " + app.token + " Kolvane>");
  EXPECT_EQ(fill(app, "__CREDITJSON__"),
            "\"התוכנית נבנתה בחינם בתוכנה של \\\"Orvanta\\\" · https://orvanta.example\"");
  EXPECT_EQ(fill(app, "__DATA__"), "__DATA__");

  std::string emblem = fill(app, "__EMBLEM__");
  std::string prefix = "data:image/png;base64,";
  ASSERT_TRUE(emblem.starts_with(prefix));
  EXPECT_EQ(emblem.size() - prefix.size(), (web::emblemPng().size() + 2) / 3 * 4);
  EXPECT_EQ(emblem.find_first_of("\r\n"), std::string::npos);
  EXPECT_TRUE(fill(app, "__LOGO__").starts_with("data:image/webp;base64,"));
}

TEST(SmallBody, FieldsOrEmpty) {
  struct Case {
    std::string body;
    std::string id;
    bool done;
  };
  const Case cases[] = {
      {R"({"id":"abc","done":true})", "abc", true},
      {R"({"id":"abc","done":"yes"})", "abc", false},
      {R"({"id":5,"done":true})", "", true},
      {R"({"id":"abc"} {"id":"def"})", "abc", false},
      {R"({"id":"abc",)", "", false},
      {R"(["abc"])", "", false},
      {"", "", false},
      {"null", "", false},
      {R"({"id":"x","pad":")" + std::string(5000, 'p') + "\"}", "", false},
  };
  for (const Case& c : cases) {
    Request req;
    req.body = c.body;
    SmallBody body(req);
    EXPECT_EQ(body.text("id"), c.id) << c.body.substr(0, 40);
    EXPECT_EQ(body.flag("done"), c.done) << c.body.substr(0, 40);
  }
}

// What the user reads of a failed route: an endpoint's Hebrew sentence as
// it is; a path, the system's English, or anything thrown becomes one
// Hebrew line, and the route table goes on answering.
TEST(Router, FailuresReadAsHebrewWithoutPathsOrSystemText) {
  App app;
  app.token = "t";
  Router router(app);
  const std::string failed = std::string(kFailedText) + "\n";
  struct Case {
    std::string name;
    Endpoint endpoint;
    std::string body;
  };
  const Case cases[] = {
      {"a sentence for the user",
       [](App&, const Request&, Response&) -> Status { return fail("התוכנית לא נמצאה"); },
       "התוכנית לא נמצאה\n"},
      {"the system's text",
       [](App&, const Request&, Response&) -> Status {
         return fail("mkdir /home/u/Documents/Kolvane: Permission denied");
       },
       failed},
      {"a sentence with a path",
       [](App&, const Request&, Response&) -> Status {
         return fail("לא הצלחנו להכין את השחזור: open /home/u/.local/x: No space left on device.");
       },
       failed},
      {"a Windows path",
       [](App&, const Request&, Response&) -> Status {
         return fail("לא הצלחנו ליצור את התיקייה C:\\Users\\u\\Documents\\Kolvane");
       },
       failed},
      {"out of memory",
       [](App&, const Request&, Response& res) -> Status {
         res.body = "half a reply";
         throw std::bad_alloc();
       },
       failed},
      {"a library's exception",
       [](App&, const Request&, Response&) -> Status {
         throw std::runtime_error("basic_string::_M_create");
       },
       failed},
      {"not even an exception", [](App&, const Request&, Response&) -> Status { throw 7; }, failed},
  };
  for (const Case& c : cases) router.api("/api/" + c.name, c.endpoint);
  router.quickApi("/api/quick",
                  [](App&, const Request&, Response&) -> Status { throw std::bad_alloc(); });
  for (const Case& c : cases) {
    Request req;
    req.method = "POST";
    req.path = "/api/" + c.name;
    req.host = "127.0.0.1:47828";
    req.token = "t";
    Response res = router.handle(req);
    EXPECT_EQ(res.status, 400) << c.name;
    EXPECT_EQ(res.body, c.body) << c.name;
    EXPECT_EQ(res.contentType, "text/plain; charset=utf-8") << c.name;
  }
  Request quick;
  quick.method = "POST";
  quick.path = "/api/quick";
  quick.host = "127.0.0.1:47828";
  quick.token = "t";
  EXPECT_EQ(router.handle(quick).body, failed);
}

// 10 s for any body, and a second more for each MiB the route may read:
// a 128 MiB restore has 138 s, at least 1 MiB a second.
TEST(BodyTime, GrowsWithTheRoutesLimit) {
  using std::chrono::milliseconds;
  EXPECT_EQ(bodyTime(0), milliseconds(10000));
  EXPECT_EQ(bodyTime(4096), milliseconds(10003));
  EXPECT_EQ(bodyTime(1u << 20), milliseconds(11000));
  EXPECT_EQ(bodyTime(128u << 20), milliseconds(138000));
  EXPECT_EQ(bodyTime(128u << 20, 20), milliseconds(6900));
}

TEST(Watchdog, EndsOnlyAfterMoreThanTheLimit) {
  Clock::time_point ping{};
  EXPECT_FALSE(idleTooLong(ping, ping));
  EXPECT_FALSE(idleTooLong(ping, ping + std::chrono::seconds(45)));
  EXPECT_TRUE(idleTooLong(ping, ping + std::chrono::seconds(45) + std::chrono::nanoseconds(1)));
  // Ticks every 5 s: the last accepted request at 0 ends the run at the
  // first tick past 45 s.
  int tick = 0;
  while (!idleTooLong(ping, ping + kWatchdogTick * tick)) ++tick;
  EXPECT_EQ(kWatchdogTick * tick, std::chrono::seconds(50));
}

TEST(Pool, EveryBlockedTaskGetsAThreadUpToTheCap) {
  // 40 tasks that all wait for each other only finish if each got a thread.
  Pool pool(2, 64);
  std::latch all(40);
  std::atomic<int> done = 0;
  for (int i = 0; i < 40; ++i) {
    pool.enqueue([&] {
      all.arrive_and_wait();
      ++done;
    });
  }
  pool.shutdown();
  EXPECT_EQ(done, 40);
  EXPECT_EQ(pool.threads(), 0u);
}

}  // namespace
}  // namespace kolvane::server
