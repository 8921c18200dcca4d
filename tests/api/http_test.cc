// The HTTP server's bounds against the real program, over raw sockets: what
// a request can make the server read and hold before and after the token,
// how a message must be framed, deadlines for slow clients and bodies, the
// bound on connections, replies to refused bodies, identity replies, and
// what processes the program starts inherit.
#include <poll.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "api/test_program.h"

namespace kolvane {
namespace {

using nlohmann::json;
using testing::connectToServer;
using testing::Program;
using testing::readText;
using testing::sendAll;
namespace fs = std::filesystem;

const std::string kBadBody = "נתונים לא תקינים\n";

// Everything the server sends until it closes the connection or `limit`
// passes without a byte; `closed` tells which.
std::string readUntilClosed(int s, std::chrono::milliseconds limit, bool* closed) {
  std::string got;
  *closed = false;
  while (true) {
    pollfd p{s, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(limit.count())) <= 0) return got;
    char buf[65536];
    ssize_t n = recv(s, buf, sizeof buf, 0);
    if (n <= 0) {
      *closed = true;
      return got;
    }
    got.append(buf, static_cast<std::size_t>(n));
  }
}

// The peak resident memory of a process, in KiB.
long peakKiB(pid_t pid) {
  std::string status = readText("/proc/" + std::to_string(pid) + "/status");
  std::size_t at = status.find("VmHWM:");
  return at == std::string::npos ? 0 : std::atol(status.c_str() + at + 6);
}

// A request head to the program, with the token unless it is empty.
std::string head(const std::string& method, const std::string& path, const std::string& token,
                 const std::string& extra) {
  return method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:47828\r\n" +
         (token.empty() ? "" : "X-Token: " + token + "\r\n") + extra + "\r\n";
}

class Http : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(home_ / "bin");
    // The opener lists the descriptors it was started with.
    testing::writeScript(home_ / "bin" / "xdg-open",
                         "/bin/ls -l /proc/$$/fd >> '" + (home_ / "fds.log").string() + "'");
    program_ = std::make_unique<Program>(home_);
    program_->start();
  }
  void TearDown() override { program_.reset(); }

  testing::ScopedTempDir temp_{"http"};
  const fs::path home_ = temp_.path();
  std::unique_ptr<Program> program_;
};

// Each request is sent whole (or its head only, where the body would be
// huge) and must be answered from the head or the bounded body alone.
TEST_F(Http, BoundsAndStatusesBeforeAndAfterTheToken) {
  const std::string t = program_->token();
  const std::string big(2 << 20, ' ');
  auto chunked = [](const std::string& data) {
    std::ostringstream s;
    s << std::hex << data.size() << "\r\n" << data << "\r\n0\r\n\r\n";
    return s.str();
  };
  struct Case {
    std::string name;
    std::string request;
    std::string status;  // the status line's code
    std::string body;    // the reply body, or empty for any
  };
  const Case cases[] = {
      {"head over 64 KiB",
       "GET / HTTP/1.1\r\nHost: 127.0.0.1:47828\r\nX-Pad: " + std::string(70000, 'a') + "\r\n\r\n",
       "431", ""},
      {"huge body, no token: refused on the head",
       head("POST", "/api/plan/save", "", "Content-Length: 100000000\r\n"), "403", "forbidden\n"},
      {"huge body, foreign Host",
       "POST /api/plan/save HTTP/1.1\r\nHost: evil.example:47828\r\nX-Token: " + t +
           "\r\nContent-Length: 100000000\r\n\r\n",
       "403", "forbidden\n"},
      {"plan body over 1 MiB by its length",
       head("POST", "/api/plan/save", t, "Content-Length: 2097152\r\n"), "400", kBadBody},
      {"plan body over 1 MiB in chunks",
       head("POST", "/api/plan/save", t, "Transfer-Encoding: chunked\r\n") + chunked(big), "400",
       kBadBody},
      {"compressed plan body",
       head("POST", "/api/plan/save", t, "Content-Encoding: gzip\r\nContent-Length: 2\r\n") + "{}",
       "400", kBadBody},
      {"compressed small body reads as empty",
       head("POST", "/api/hebdate", t, "Content-Encoding: br\r\nContent-Length: 21\r\n") +
           R"({"date":"2025-09-23"})",
       "400", "תאריך לא תקין\n"},
      {"small body over 4,096 bytes in chunks reads as empty",
       head("POST", "/api/hebdate", t, "Transfer-Encoding: chunked\r\n") +
           chunked(R"({"date":"2025-09-23","pad":")" + std::string(5000, 'x') + "\"}"),
       "400", "תאריך לא תקין\n"},
      {"lower-case post", head("post", "/api/ping", t, "Content-Length: 0\r\n"), "405", "method\n"},
      {"TRACE", head("TRACE", "/api/ping", t, ""), "405", "method\n"},
      {"unknown method", head("BREW", "/api/state", t, "Content-Length: 0\r\n"), "405", "method\n"},
      {"multipart body",
       head("POST", "/api/hebdate", t,
            "Content-Type: multipart/form-data; boundary=x\r\nContent-Length: 9\r\n") +
           "--x--\r\n\r\n",
       "400", "תאריך לא תקין\n"},
      {"not HTTP", "hello there\r\n\r\n", "400", ""},
      // Framings that another reader could take otherwise: the body must
      // not be served as a request of its own.
      {"a coding that only ends in chunked",
       head("POST", "/api/ping", t, "Transfer-Encoding: xchunked\r\n") +
           chunked(head("POST", "/api/ping", t, "")),
       "400", ""},
      {"chunked, identity",
       head("POST", "/api/hebdate", t, "Transfer-Encoding: chunked, identity\r\n") + chunked("{}"),
       "400", ""},
      {"gzip, chunked",
       head("POST", "/api/hebdate", t, "Transfer-Encoding: gzip, chunked\r\n") + chunked("{}"),
       "400", ""},
      {"chunked in two fields",
       head("POST", "/api/hebdate", t,
            "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n") +
           chunked("{}"),
       "400", ""},
      {"a length and a coding",
       head("POST", "/api/hebdate", t, "Content-Length: 7\r\nTransfer-Encoding: chunked\r\n") +
           chunked("{}"),
       "400", ""},
      {"a second Host",
       head("POST", "/api/ping", t, "Host: evil.example:47828\r\nContent-Length: 0\r\n"), "400",
       ""},
      {"chunked in capitals is chunked",
       head("POST", "/api/hebdate", t, "Transfer-Encoding:  CHUNKED \r\n") +
           chunked(R"({"date":"2025-09-23"})"),
       "200", ""},
      // The pages take no body, and are refused without reading one.
      {"the page with a body", head("POST", "/", "", "Content-Length: 4000\r\n"), "400", ""},
      {"the page with an empty chunked body",
       head("GET", "/", "", "Transfer-Encoding: chunked\r\n") + "0\r\n\r\n", "400", ""},
      {"a module with a body", head("GET", "/js/start.js", "", "Content-Length: 1\r\n") + "x",
       "400", ""},
  };
  for (const Case& c : cases) {
    int s = connectToServer();
    ASSERT_GE(s, 0);
    // The server closes after the reply: by the client's wish, or because
    // a body was left unread.
    std::string request = c.request;
    if (std::size_t at = request.find("\r\n"); c.name != "not HTTP") {
      request.insert(at + 2, "Connection: close\r\n");
    }
    sendAll(s, request);
    bool closed = false;
    std::string got = readUntilClosed(s, std::chrono::seconds(5), &closed);
    close(s);
    EXPECT_TRUE(closed) << c.name;
    ASSERT_TRUE(got.starts_with("HTTP/1.1 " + c.status)) << c.name << ": " << got.substr(0, 80);
    std::size_t end = got.find("\r\n\r\n");
    ASSERT_NE(end, std::string::npos) << c.name;
    if (!c.body.empty()) {
      EXPECT_EQ(got.substr(end + 4), c.body) << c.name;
    }
    EXPECT_EQ(got.find("Content-Encoding"), std::string::npos) << c.name;
    // One request, one reply.
    EXPECT_EQ(got.find("HTTP/1.1 ", 1), std::string::npos) << c.name;
  }
  EXPECT_EQ(program_->post("/api/ping", "")->body, "true\n");
}

TEST_F(Http, RepliesAreWholeAndPlainWhateverTheClientOffers) {
  testing::Client c;
  auto plain = c.post("/api/state", {{"X-Token", program_->token()}}, "");
  auto offered = c.post("/api/state",
                        {{"X-Token", program_->token()},
                         {"Accept-Encoding", "gzip, deflate, br, zstd"},
                         {"Range", "bytes=0-9"}},
                        "");
  ASSERT_TRUE(plain && offered);
  EXPECT_EQ(offered->status, 200);
  EXPECT_EQ(offered->header("Content-Encoding"), "");
  EXPECT_EQ(offered->header("Content-Range"), "");
  EXPECT_EQ(offered->body, plain->body);
  auto page = c.get("/", {{"Accept-Encoding", "gzip, deflate, br, zstd"}});
  ASSERT_TRUE(page);
  EXPECT_EQ(page->header("Content-Encoding"), "");
  EXPECT_EQ(page->body, program_->page());
}

TEST_F(Http, HugeBodiesCostNoMemory) {
  const std::string t = program_->token();
  long before = peakKiB(program_->pid());
  // 64 MiB in chunks to a small-body route, and 64 MiB without a token: the
  // first is cut off after 4,096 bytes, the second after its head.
  for (const std::string& token : {t, std::string()}) {
    int s = connectToServer();
    ASSERT_GE(s, 0);
    sendAll(s, head("POST", "/api/remember", token, "Transfer-Encoding: chunked\r\n"));
    std::string chunk = "100000\r\n" + std::string(1 << 20, 'x') + "\r\n";
    for (int i = 0; i < 64 && sendAll(s, chunk); ++i) {
    }
    bool closed = false;
    readUntilClosed(s, std::chrono::seconds(5), &closed);
    EXPECT_TRUE(closed);
    close(s);
  }
  EXPECT_EQ(program_->post("/api/ping", "")->body, "true\n");
  EXPECT_LT(peakKiB(program_->pid()) - before, 16 * 1024);
}

// Clients that send their heads a byte a second, more of them than the
// server keeps connections: a normal request is answered at once, and each
// slow head is cut off at its deadline, not kept alive by its trickle.
TEST_F(Http, TricklingClientsNeitherStallNorStarveOthers) {
  std::vector<int> slow;
  for (int i = 0; i < 140; ++i) {
    int s = connectToServer();
    ASSERT_GE(s, 0);
    sendAll(s, "P");
    slow.push_back(s);
  }
  auto started = std::chrono::steady_clock::now();
  auto r = program_->post("/api/ping", "");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body, "true\n");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));

  // Seven seconds of trickling: every slow connection is closed by then.
  std::size_t open = slow.size();
  for (int second = 0; second < 7 && open > 0; ++second) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    open = 0;
    for (int s : slow) open += sendAll(s, "O") ? 1 : 0;
  }
  std::size_t closedCount = 0;
  for (int s : slow) {
    bool closed = false;
    readUntilClosed(s, std::chrono::milliseconds(100), &closed);
    closedCount += closed ? 1 : 0;
    close(s);
  }
  EXPECT_EQ(closedCount, slow.size());
}

// Stalled bodies, to the page without a token and to a plan route with the
// page's token, more of them than the server keeps connections: the page's
// ping is answered at once, again and again, while they stall.
TEST_F(Http, StalledBodiesShutNoOneOut) {
  const std::string t = program_->token();
  std::vector<int> stalled;
  for (int i = 0; i < 140; ++i) {
    int s = connectToServer();
    ASSERT_GE(s, 0);
    const bool page = i % 2 == 0;
    sendAll(s,
            head("POST", page ? "/" : "/api/plan/save", page ? "" : t, "Content-Length: 4000\r\n") +
                std::string(1000, '{'));
    stalled.push_back(s);
  }
  for (int round = 0; round < 3; ++round) {
    auto started = std::chrono::steady_clock::now();
    auto r = program_->post("/api/ping", "");
    ASSERT_TRUE(r) << "round " << round;
    EXPECT_EQ(r->body, "true\n");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  // The page's requests were refused from their heads, not left to wait.
  bool closed = false;
  std::string got = readUntilClosed(stalled[138], std::chrono::milliseconds(100), &closed);
  for (int s : stalled) close(s);
  EXPECT_TRUE(got.starts_with("HTTP/1.1 400")) << got.substr(0, 80);
}

// A client that sends all of a body the server refuses before it reads the
// reply reads the reply: the server keeps reading and discarding what comes
// after the refusal instead of resetting the connection.
TEST_F(Http, RefusedBodiesAreAnsweredNotReset) {
  const std::string t = program_->token();
  const std::string body(5 << 20, ' ');
  std::ostringstream chunks;
  for (std::size_t at = 0; at < body.size(); at += 1 << 16) {
    chunks << std::hex << (1 << 16) << "\r\n" << body.substr(at, 1 << 16) << "\r\n";
  }
  chunks << "0\r\n\r\n";
  struct Case {
    std::string name;
    std::string request;
    std::string status;
    std::string body;
  };
  const Case cases[] = {
      {"over the limit by its length",
       head("POST", "/api/plan/save", t,
            "Content-Length: " + std::to_string(body.size()) + "\r\n") +
           body,
       "400", kBadBody},
      {"over the limit in chunks",
       head("POST", "/api/plan/save", t, "Transfer-Encoding: chunked\r\n") + chunks.str(), "400",
       kBadBody},
      {"without the token",
       head("POST", "/api/plan/save", "",
            "Content-Length: " + std::to_string(body.size()) + "\r\n") +
           body,
       "403", "forbidden\n"},
      {"to the page",
       head("POST", "/", "", "Content-Length: " + std::to_string(body.size()) + "\r\n") + body,
       "400", ""},
  };
  for (const Case& c : cases) {
    int s = connectToServer();
    ASSERT_GE(s, 0);
    EXPECT_TRUE(sendAll(s, c.request)) << c.name;
    bool closed = false;
    std::string got = readUntilClosed(s, std::chrono::seconds(5), &closed);
    close(s);
    EXPECT_TRUE(closed) << c.name;
    ASSERT_TRUE(got.starts_with("HTTP/1.1 " + c.status)) << c.name << ": " << got.substr(0, 80);
    if (!c.body.empty()) {
      EXPECT_TRUE(got.ends_with("\r\n\r\n" + c.body)) << c.name;
    }
  }
}

TEST_F(Http, IdleConnectionsEnd) {
  int s = connectToServer();
  ASSERT_GE(s, 0);
  ASSERT_TRUE(sendAll(s, head("POST", "/api/ping", program_->token(), "Content-Length: 0\r\n")));
  bool closed = false;
  auto started = std::chrono::steady_clock::now();
  std::string got = readUntilClosed(s, std::chrono::seconds(10), &closed);
  close(s);
  EXPECT_TRUE(got.starts_with("HTTP/1.1 200")) << got;
  EXPECT_TRUE(closed);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(8));
}

TEST_F(Http, StartedProgramsInheritNoConnection) {
  std::vector<int> held;
  for (int i = 0; i < 4; ++i) {
    int s = connectToServer();
    ASSERT_GE(s, 0);
    sendAll(s, head("GET", "/", "", "Content-Length: 0\r\n"));
    held.push_back(s);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_EQ(program_->post("/api/open", "")->body, "true\n");
  std::string fds;
  for (int i = 0; i < 100 && fds.find("total") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    fds = readText(home_ / "fds.log");
  }
  for (int s : held) close(s);
  ASSERT_NE(fds.find("total"), std::string::npos) << "the opener did not run";
  EXPECT_EQ(fds.find("socket:"), std::string::npos) << fds;
}

TEST_F(Http, OneUtf8RuleForEveryBody) {
  const std::string id = "0123456789abcdef";
  ASSERT_EQ(program_->post("/api/remember", json{{"id", id}}.dump())->body, "true\n");
  // Bytes that are not UTF-8 and a lone surrogate read as U+FFFD: an id
  // that is not valid, so the remembered plan stays.
  for (const std::string& body :
       {std::string("{\"id\":\"\xff\"}"), std::string(R"({"id":"\ud800"})")}) {
    ASSERT_EQ(program_->post("/api/remember", body)->body, "true\n");
    auto state = json::parse(program_->post("/api/state", "")->body);
    EXPECT_EQ(state["last"], id) << body;
  }
  // A plan name with both is saved with U+FFFD in their places.
  std::string plan = R"({"name":"a\ud800b)"
                     "\xff"
                     R"(","items":[{"kind":"mishnah","name":"ברכות","from":1,"to":9}],)"
                     R"("start":"2025-01-05","mode":"date","target":"2025-01-13"})";
  auto saved = program_->post("/api/plan/save", plan);
  ASSERT_EQ(saved->status, 200) << saved->body;
  EXPECT_EQ(json::parse(saved->body)["plan"]["name"], "a\uFFFDb\uFFFD");
}

}  // namespace
}  // namespace kolvane

namespace kolvane {
namespace {

// Body deadlines run twenty times faster here (KOLVANE_BODY_PACE=20): 0.5 s
// for any body, and 0.05 s for each MiB the route may read.
class BodyPace : public ::testing::Test {
 protected:
  void SetUp() override {
    program_ = std::make_unique<testing::Program>(temp_.path());
    program_->addEnv("KOLVANE_BODY_PACE=20");
    program_->start();
  }

  testing::ScopedTempDir temp_{"pace"};
  std::unique_ptr<testing::Program> program_;
};

// A body that takes four times the base time on a route with a large limit
// (the restore, 6.9 s here, 138 s in a real run) is read and answered; a
// trickle to a small route is cut at its deadline, without a reply.
TEST_F(BodyPace, LargeRoutesWaitLongerAndTricklesAreCut) {
  const std::string body(2 << 20, ' ');
  int s = testing::connectToServer();
  ASSERT_GE(s, 0);
  ASSERT_TRUE(testing::sendAll(
      s, head("POST", "/api/restore", program_->token(),
              "Connection: close\r\nContent-Length: " + std::to_string(body.size()) + "\r\n")));
  const std::size_t piece = body.size() / 40;
  for (std::size_t at = 0; at < body.size(); at += piece) {
    ASSERT_TRUE(testing::sendAll(s, std::string_view(body).substr(at, piece)));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  bool closed = false;
  std::string got = readUntilClosed(s, std::chrono::seconds(5), &closed);
  close(s);
  EXPECT_TRUE(got.starts_with("HTTP/1.1 400")) << got.substr(0, 80);
  EXPECT_EQ(got.find("גדול מדי"), std::string::npos) << got;

  s = testing::connectToServer();
  ASSERT_GE(s, 0);
  ASSERT_TRUE(testing::sendAll(
      s, head("POST", "/api/hebdate", program_->token(), "Content-Length: 100\r\n")));
  auto started = std::chrono::steady_clock::now();
  got.clear();
  for (int i = 0; i < 40 && testing::sendAll(s, "{"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    got += readUntilClosed(s, std::chrono::milliseconds(0), &closed);
    if (closed) break;
  }
  if (!closed) got += readUntilClosed(s, std::chrono::seconds(1), &closed);
  close(s);
  EXPECT_TRUE(closed);
  EXPECT_EQ(got, "");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
}

}  // namespace
}  // namespace kolvane
