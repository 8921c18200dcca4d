// The real program as a user starts it: the time from start to the first
// answered page, its resident memory when idle and after a burst of 64
// concurrent replies of the largest plan, the start-up state with the plans
// folder full (5,000 plans), and the peak memory of a restore of a large
// backup for each byte of its body. Starts build/kolvane on port 47828 in a
// temporary home, one run at a time.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_plans.h"
#include "api/test_client.h"
#include "storage/plan_files.h"
#include "plan/plan_json.h"

extern char** environ;

namespace {

using namespace kolvane;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

class Program {
 public:
  // n usual plans beside the largest one.
  explicit Program(int usualPlans = 0) {
    home_ = fs::temp_directory_path() / ("kolvane-program-bench-" + std::to_string(getpid()));
    fs::remove_all(home_);
    fs::create_directories(home_ / "bin");
    // No window: the opener does nothing.
    std::ofstream(home_ / "bin" / "xdg-open") << "#!/bin/sh\nexit 0\n";
    fs::permissions(home_ / "bin" / "xdg-open", fs::perms::owner_all);
    fs::path plans = home_ / "data" / "Kolvane" / "plans";
    fs::create_directories(plans);
    std::ofstream(plans / "0000000000000001.json") << plan::planFileText(bench::wholeTalmud());
    for (int i = 1; i <= usualPlans; ++i) {
      plan::Plan p = bench::usual(i);
      p.id = idOf(i);
      std::ofstream(plans / (p.id + ".json")) << plan::planFileText(p);
    }
  }
  static std::string idOf(int i) {
    char id[17];
    std::snprintf(id, sizeof id, "%016x", 0x20000000 + i);
    return id;
  }
  const fs::path& home() const { return home_; }
  ~Program() {
    stop();
    fs::remove_all(home_);
  }

  // Starts the program; the time until it answers its page.
  std::chrono::nanoseconds start() {
    std::vector<std::string> env = {
        "HOME=" + home_.string(),
        "XDG_DATA_HOME=" + (home_ / "data").string(),
        "XDG_CONFIG_HOME=" + (home_ / "config").string(),
        "PATH=" + (home_ / "bin").string(),
        "KOLVANE_TODAY=" + calendar::dayString(bench::kToday),
    };
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string bin = KOLVANE_BIN;
    char* argv[] = {bin.data(), nullptr};
    auto began = Clock::now();
    if (posix_spawn(&pid_, bin.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return {};
    testing::Client c;
    c.timeout(std::chrono::milliseconds(500));
    while (Clock::now() - began < std::chrono::seconds(10)) {
      if (auto r = c.get("/"); r && r->status == 200) {
        auto took = Clock::now() - began;
        page_ = r->body;
        return took;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return {};
  }

  void stop() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }

  std::string token() const {
    // The first 48 hexadecimal digits in single quotes.
    for (std::size_t at = page_.find('\''); at != std::string::npos;
         at = page_.find('\'', at + 1)) {
      if (at + 49 < page_.size() && page_[at + 49] == '\'' &&
          page_.find_first_not_of("0123456789abcdef", at + 1) == at + 49) {
        return page_.substr(at + 1, 48);
      }
    }
    return "";
  }

  // Resident memory in MB.
  double residentMB() const { return statusMB("VmRSS:"); }
  // The most resident memory so far, in MB.
  double peakMB() const { return statusMB("VmHWM:"); }
  // Processor time the program has used, user and system, in ms: beside
  // the wall time, a figure that other work on the machine does not swell.
  double cpuMs() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
      if (i == 14 || i == 15) ticks += std::atof(field.c_str());
    }
    return ticks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
  }

 private:
  double statusMB(std::string_view field) const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
    for (std::string line; std::getline(in, line);) {
      if (line.starts_with(field)) return std::atof(line.c_str() + field.size()) / 1024;
    }
    return 0;
  }

  fs::path home_;
  pid_t pid_ = -1;
  std::string page_;
};

void BM_StartUpToFirstPage(benchmark::State& state) {
  Program program;
  for (auto _ : state) {
    auto took = program.start();
    program.stop();
    if (took.count() == 0) {
      state.SkipWithError("the program did not serve (is port 47828 taken?)");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(took).count());
    // The port is free again before the next start.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}
BENCHMARK(BM_StartUpToFirstPage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ResidentMemory(benchmark::State& state) {
  Program program;
  for (auto _ : state) {
    if (program.start().count() == 0) {
      state.SkipWithError("the program did not serve (is port 47828 taken?)");
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    state.counters["idleMB"] = program.residentMB();
    std::string token = program.token();
    std::vector<std::thread> burst;
    std::atomic<int> answered = 0;
    for (int i = 0; i < 64; ++i) {
      burst.emplace_back([&] {
        testing::Client c;
        auto r = c.post("/api/plan",
                        {{"X-Token", token}, {"Accept-Encoding", "gzip, deflate, br, zstd"}},
                        R"({"id":"0000000000000001"})");
        if (r && r->status == 200) ++answered;
      });
    }
    for (std::thread& t : burst) t.join();
    // The program hands freed memory back every 5 s.
    std::this_thread::sleep_for(std::chrono::milliseconds(5500));
    state.counters["afterBurstMB"] = program.residentMB();
    state.counters["answered"] = answered.load();
    program.stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}
BENCHMARK(BM_ResidentMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

// The state the page asks for at start, with the plans folder at the most
// it may hold after a restore: 5,000 plans, each read and scheduled.
void BM_StateWithAFullFolder(benchmark::State& state) {
  Program program(4999);
  if (program.start().count() == 0) {
    state.SkipWithError("the program did not serve (is port 47828 taken?)");
    return;
  }
  const std::string token = program.token();
  for (auto _ : state) {
    testing::Client c;
    c.timeout(std::chrono::seconds(60));
    const double cpuBefore = program.cpuMs();
    auto r = c.post("/api/state", {{"X-Token", token}}, "");
    if (!r || r->status != 200) {
      state.SkipWithError("no state");
      break;
    }
    state.counters["bytes"] = static_cast<double>(r->body.size());
    state.counters["programCpuMs"] = program.cpuMs() - cpuBefore;
  }
  program.stop();
}
BENCHMARK(BM_StateWithAFullFolder)->Unit(benchmark::kMillisecond)->Iterations(3);

// A restore of a backup near the body limit (2,000 plans padded with a key
// the program does not keep): the program's peak resident memory above
// what it held before, for each byte of the body.
void BM_RestorePeakMemory(benchmark::State& state) {
  std::string body = R"({"format":"kolvane-backup","formatVersion":1,"plans":[)";
  const std::string pad(63000, 'x');
  for (int i = 1; i <= 2000; ++i) {
    plan::Plan p = bench::usual(i);
    p.id = Program::idOf(100000 + i);
    std::string record = plan::planJson(p);
    record.insert(1, "\"note\":\"" + pad + "\",");
    body += (i > 1 ? "," : "") + record;
  }
  body += "]}";
  for (auto _ : state) {
    Program program;
    if (program.start().count() == 0) {
      state.SkipWithError("the program did not serve (is port 47828 taken?)");
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const double before = program.residentMB();
    testing::Client c;
    c.timeout(std::chrono::seconds(300));
    auto began = Clock::now();
    auto r = c.post("/api/restore", {{"X-Token", program.token()}}, body);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - began).count());
    if (!r || r->status != 200) {
      state.SkipWithError("the restore failed");
      break;
    }
    const double peak = program.peakMB();
    state.counters["bodyMB"] = static_cast<double>(body.size()) / (1 << 20);
    state.counters["startMB"] = before;
    state.counters["peakMB"] = peak;
    state.counters["bytesPerBodyByte"] = (peak - before) * (1 << 20) / body.size();
    program.stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}
BENCHMARK(BM_RestorePeakMemory)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
