// The real program as a user starts it: the time from start to the first
// answered page, and its resident memory when idle and after a burst of 64
// concurrent replies of the largest plan. Starts build/kolvane on port
// 47828 in a temporary home, one run at a time.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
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
  Program() {
    home_ = fs::temp_directory_path() / ("kolvane-program-bench-" + std::to_string(getpid()));
    fs::remove_all(home_);
    fs::create_directories(home_ / "bin");
    // No window: the opener does nothing.
    std::ofstream(home_ / "bin" / "xdg-open") << "#!/bin/sh\nexit 0\n";
    fs::permissions(home_ / "bin" / "xdg-open", fs::perms::owner_all);
    fs::path plans = home_ / "data" / "Kolvane" / "plans";
    fs::create_directories(plans);
    std::ofstream(plans / "0000000000000001.json") << plan::planFileText(bench::wholeTalmud());
  }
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
  double residentMB() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
    for (std::string line; std::getline(in, line);) {
      if (line.starts_with("VmRSS:")) return std::atof(line.c_str() + 6) / 1024;
    }
    return 0;
  }

 private:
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

}  // namespace

BENCHMARK_MAIN();
