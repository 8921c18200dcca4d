// The server's pieces that need no running program: token handling, the
// template filling, small bodies, the watchdog's rule, the worker pool and
// where a re-plan starts.
#include <atomic>
#include <latch>
#include <thread>

#include <gtest/gtest.h>

#include "base/version.h"
#include "plan/schedule.h"
#include "server/app.h"
#include "server/lifecycle.h"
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

TEST(Replan, StartsAtTheFirstOffsetNoKeptTickCovers) {
  struct Case {
    std::vector<std::tuple<std::int64_t, std::int64_t, bool>> days;
    std::int64_t want;
  };
  const Case cases[] = {
      {{}, 0},
      {{{0, 2, true}, {2, 4, true}, {4, 6, false}}, 4},
      {{{0, 1, true}, {1, 2, true}, {2, 3, false}, {3, 4, true}}, 2},
      {{{0, 1, false}, {1, 2, true}}, 0},
      {{{3, 5, true}, {0, 3, true}}, 5},  // order of days does not matter
      {{{0, 0, true}, {0, 2, true}}, 2},  // empty stretches cover nothing
  };
  for (const Case& c : cases) {
    plan::Schedule s;
    for (auto [from, to, done] : c.days) {
      plan::Day d;
      d.from = from;
      d.to = to;
      d.done = done;
      s.days.push_back(d);
    }
    EXPECT_EQ(firstOpenOffset(s), c.want);
  }
}

}  // namespace
}  // namespace kolvane::server
