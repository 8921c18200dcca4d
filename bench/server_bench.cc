// The local API over loopback: the plan reply of the largest plan against
// its build alone, a tick of the largest plan whole and step by step, the
// start-up state with 100 stored plans, the restore of a backup of 1,000
// plans, and ping round trips on two kept-alive connections. The server
// runs in this process on a free port, with its folders in a temporary home.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <benchmark/benchmark.h>

#include "calendar/datetext.h"
#include "plan/books.h"
#include "plan/schedule.h"
#include "platform/platform.h"
#include "server/app.h"
#include "server/listener.h"
#include "server/router.h"
#include "server/routes.h"
#include "storage/backup.h"
#include "server/plan_endpoints.h"
#include "storage/plan_files.h"
#include "bench_plans.h"

namespace {

using namespace kolvane;
namespace fs = std::filesystem;

using bench::kToday;
using bench::usual;
using bench::wholeTalmud;

class Server {
 public:
  Server() {
    home_ = fs::temp_directory_path() / ("kolvane-bench-" + std::to_string(getpid()));
    fs::remove_all(home_);
    setenv("HOME", home_.c_str(), 1);
    setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
    setenv("KOLVANE_TODAY", calendar::dayString(kToday).c_str(), 1);
    (void)storage::save(wholeTalmud());

    platform::tuneAllocator();  // as the program does
    app_.token = server::newToken();
    router_ = std::make_unique<server::Router>(app_);
    server::addRoutes(app_, *router_);
    if (!http_.claim("127.0.0.1", 0)) std::abort();
    port_ = http_.port();
    thread_ = std::thread([this] { http_.serve(*router_); });
  }
  ~Server() {
    http_.stop();
    thread_.join();
    fs::remove_all(home_);
  }

  // A kept-alive connection that writes each request in one piece and
  // reads the reply by its Content-Length, as a browser does; cheaper per
  // byte than the library's client, so the server's share shows.
  class Raw {
   public:
    Raw(int port, std::string token) : port_(port), token_(std::move(token)) { open(); }
    ~Raw() {
      if (fd_ >= 0) close(fd_);
    }
    // The reply body's size, or 0 on failure. A connection the server
    // closed (it ends kept-alive connections after many requests) is
    // opened anew, as browsers do.
    std::size_t post(const std::string& path, const std::string& body) {
      if (std::size_t n = once(path, body)) return n;
      close(fd_);
      open();
      return once(path, body);
    }

   private:
    void open() {
      fd_ = socket(AF_INET, SOCK_STREAM, 0);
      int yes = 1;
      setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(static_cast<std::uint16_t>(port_));
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    std::size_t once(const std::string& path, const std::string& body) {
      // The headers a browser sends, compression offered.
      std::string req = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1:47828\r\n" +
                        "Accept-Encoding: gzip, deflate, br, zstd\r\n" + "X-Token: " + token_ +
                        "\r\nContent-Type: application/json\r\n" +
                        "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
      if (fd_ < 0 || send(fd_, req.data(), req.size(), 0) != static_cast<ssize_t>(req.size()))
        return 0;
      buf_.clear();
      buf_.reserve(1 << 20);
      std::size_t headEnd = std::string::npos, length = 0;
      char chunk[1 << 16];
      while (true) {
        ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0) return 0;
        buf_.append(chunk, static_cast<std::size_t>(n));
        if (headEnd == std::string::npos) {
          headEnd = buf_.find("\r\n\r\n");
          if (headEnd == std::string::npos) continue;
          std::size_t at = buf_.find("Content-Length: ");
          if (at == std::string::npos || buf_.compare(9, 3, "200") != 0) return 0;
          length = std::strtoull(buf_.c_str() + at + 16, nullptr, 10);
        }
        if (buf_.size() >= headEnd + 4 + length) return length;
      }
    }

    int port_;
    int fd_ = -1;
    std::string token_;
    std::string buf_;
  };
  std::unique_ptr<Raw> raw() const { return std::make_unique<Raw>(port_, app_.token); }

  // Runs a request through the route table without any socket.
  std::size_t dispatch(const std::string& path, const std::string& body) const {
    server::Request req;
    req.method = "POST";
    req.path = path;
    req.body = body;
    req.host = "127.0.0.1:47828";
    req.token = app_.token;
    server::Response res = router_->handle(req);
    return res.status == 200 ? res.body.size() : 0;
  }

  void storeUsualPlans(int n) {
    removePlans();
    for (int i = 0; i < n; ++i) (void)storage::save(usual(i));
  }
  void storeLargestPlan() { (void)storage::save(wholeTalmud()); }
  std::vector<std::string> storedPlans() const {
    return platform::listDir(storage::plansDir()).value_or(std::vector<std::string>{});
  }
  void removePlans() {
    for (const std::string& name : storedPlans()) fs::remove(fs::path(storage::plansDir()) / name);
  }

 private:
  fs::path home_;
  server::App app_;
  std::unique_ptr<server::Router> router_;
  server::HttpServer http_;
  int port_ = 0;
  std::thread thread_;
};

Server& server() {
  static Server s;
  return s;
}

void BM_BuildLargest(benchmark::State& state) {
  const plan::Plan p = wholeTalmud();
  for (auto _ : state) {
    auto s = plan::build(p, kToday);
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_BuildLargest)->Unit(benchmark::kMillisecond);

void BM_PlanReplyLargest(benchmark::State& state) {
  server().storeLargestPlan();
  auto c = server().raw();
  std::size_t size = 0;
  for (auto _ : state) {
    size = c->post("/api/plan", R"({"id":"0000000000000001"})");
    if (size == 0) {
      state.SkipWithError("no plan reply");
      break;
    }
  }
  state.counters["kB"] = static_cast<double>(size) / 1024;
}
BENCHMARK(BM_PlanReplyLargest)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlanReplyLargestNoSocket(benchmark::State& state) {
  server().storeLargestPlan();
  for (auto _ : state) {
    if (server().dispatch("/api/plan", R"({"id":"0000000000000001"})") == 0) {
      state.SkipWithError("no plan reply");
      break;
    }
  }
}
BENCHMARK(BM_PlanReplyLargestNoSocket)->Unit(benchmark::kMillisecond);

// The body of a tick of day kToday of the largest plan.
std::string tickBody(bool done) {
  return R"({"id":"0000000000000001","date":")" + calendar::dayString(kToday) + R"(","done":)" +
         (done ? "true" : "false") + "}";
}

// A tick as the page sends it: /api/plan/check on a kept-alive connection,
// ticking and unticking the same day in turn.
void BM_CheckLargest(benchmark::State& state) {
  server().storeLargestPlan();
  auto c = server().raw();
  bool done = true;
  for (auto _ : state) {
    if (c->post("/api/plan/check", tickBody(done)) == 0) {
      state.SkipWithError("no plan reply");
      break;
    }
    done = !done;
  }
}
BENCHMARK(BM_CheckLargest)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same tick step by step, as the endpoint takes them: load the plan
// file and mark the day, build the schedule, write and flush the file,
// write the tick's reply (what changed) as JSON text. Each step's mean time is a counter in ms;
// what the whole tick costs beyond their sum is the request and the reply
// on the socket.
void BM_CheckLargestSteps(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  server().storeLargestPlan();
  const std::string id = "0000000000000001";
  const std::string date = calendar::dayString(kToday);
  double load = 0, build = 0, save = 0, reply = 0;
  bool done = true;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    auto p = storage::loadPlan(id);
    if (!p) {
      state.SkipWithError("no plan file");
      break;
    }
    if (done)
      p->done[date] = true;
    else
      p->done.erase(date);
    const auto t1 = Clock::now();
    auto s = plan::build(*p, kToday);
    const auto t2 = Clock::now();
    (void)storage::save(*p);
    const auto t3 = Clock::now();
    server::Response res;
    server::replyTick(res, *p, *s, date);
    benchmark::DoNotOptimize(res);
    const auto t4 = Clock::now();
    auto ms = [](auto d) { return std::chrono::duration<double, std::milli>(d).count(); };
    load += ms(t1 - t0);
    build += ms(t2 - t1);
    save += ms(t3 - t2);
    reply += ms(t4 - t3);
    done = !done;
  }
  const auto mean = benchmark::Counter::kAvgIterations;
  state.counters["load_ms"] = benchmark::Counter(load, mean);
  state.counters["build_ms"] = benchmark::Counter(build, mean);
  state.counters["write_flush_ms"] = benchmark::Counter(save, mean);
  state.counters["reply_json_ms"] = benchmark::Counter(reply, mean);
}
BENCHMARK(BM_CheckLargestSteps)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StateWith100Plans(benchmark::State& state) {
  server().storeUsualPlans(100);
  auto c = server().raw();
  for (auto _ : state) {
    if (c->post("/api/state", "") == 0) {
      state.SkipWithError("no state reply");
      break;
    }
  }
  server().storeLargestPlan();
}
BENCHMARK(BM_StateWith100Plans)->Unit(benchmark::kMillisecond)->UseRealTime();

// A backup of 1,000 plans restored into an empty plans folder, through
// HTTP as the page sends it. Argument 0: usual plans; 1: the largest
// schedule with its first year ticked off; 2: the largest schedule with
// every one of its 4,393 days ticked off (the largest plan there can be).
void BM_Restore1000(benchmark::State& state) {
  server().removePlans();
  for (int i = 0; i < 1000; ++i) {
    plan::Plan p;
    if (state.range(0) == 0) {
      p = usual(i);
    } else {
      p = wholeTalmud();
      for (calendar::Day n = bench::kStart; state.range(0) == 2 && n <= bench::kStart + 4392; ++n) {
        p.done[calendar::dayString(n)] = true;
      }
    }
    std::string id = std::to_string(1000000 + i);
    p.id = std::string(16 - id.size(), 'a') + id;
    (void)storage::save(p);
  }
  const std::string backup = storage::makeBackup(0).text;
  auto c = server().raw();
  for (auto _ : state) {
    server().removePlans();
    const auto start = std::chrono::steady_clock::now();
    if (c->post("/api/restore", backup) == 0) {
      state.SkipWithError("no restore reply");
      break;
    }
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["MB"] = static_cast<double>(backup.size()) / 1e6;
  if (server().storedPlans().size() != 1000) state.SkipWithError("not restored");
  server().removePlans();
  server().storeLargestPlan();
}
BENCHMARK(BM_Restore1000)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_PingTwoConnections(benchmark::State& state) {
  auto c = server().raw();
  for (auto _ : state) {
    if (c->post("/api/ping", "") == 0) {
      state.SkipWithError("no ping reply");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PingTwoConnections)->Threads(2)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
