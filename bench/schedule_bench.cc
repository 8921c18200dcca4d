// The largest schedule a valid plan can make: the whole Talmud (5,406
// amudim) in date mode over 4,393 days with Shabbat, festivals, Chol
// HaMoed and Tisha B'Av off (bench/largest-plan.json). Times
// `build`, counts its allocations, and times writing it as JSON text. The
// builder is also set against the calendar alone: a walk over the same days
// that makes each day's three date texts and nothing else; the run ends
// with build's time as a multiple of that walk's (CPU time, medians when
// repeated).
#include <cstdlib>
#include <iostream>
#include <map>
#include <new>

#include <benchmark/benchmark.h>

#include "calendar/datetext.h"
#include "plan/books.h"
#include "plan/plan_json.h"
#include "plan/schedule.h"
#include "plan/split.h"
#include "plan/validate.h"
#include "bench_plans.h"
#include "calendar_walk.h"

namespace {

// Counted without atomics: the benchmarks run on one thread.
std::size_t allocations = 0;
std::size_t allocatedBytes = 0;

}  // namespace

void* operator new(std::size_t size) {
  ++allocations;
  allocatedBytes += size;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// The pairs of operator new and delete stay malloc and free.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace kolvane;

using bench::kStart;
using bench::kToday;

// The largest plan with a year ticked off, by date or at its pace.
plan::Plan wholeTalmud(bool dateMode) {
  plan::Plan p = bench::wholeTalmud();
  if (!dateMode) p.mode = "pace";
  return p;
}

void reportAllocations(benchmark::State& state, std::size_t count, std::size_t bytes) {
  state.counters["allocs"] = static_cast<double>(count);
  state.counters["alloc_kB"] = static_cast<double>(bytes) / 1024;
}

void BM_BuildWholeTalmudByDate(benchmark::State& state) {
  const plan::Plan p = wholeTalmud(true);
  const calendar::Day today = kToday;
  std::size_t count = 0, bytes = 0;
  for (auto _ : state) {
    const std::size_t c0 = allocations, b0 = allocatedBytes;
    auto s = plan::build(p, today);
    count = allocations - c0;
    bytes = allocatedBytes - b0;
    if (!s || s->days.size() != 4393) state.SkipWithError("unexpected schedule");
    benchmark::DoNotOptimize(s);
  }
  reportAllocations(state, count, bytes);
}
BENCHMARK(BM_BuildWholeTalmudByDate)->Unit(benchmark::kMillisecond);

// What the calendar alone costs over the days of the schedule above.
void BM_CalendarWalkSameDays(benchmark::State& state) {
  for (auto _ : state) bench::walkDays(kStart, plan::kMaxSpanDays + 1);
}
BENCHMARK(BM_CalendarWalkSameDays)->Unit(benchmark::kMillisecond);

void BM_BuildWholeTalmudByPace(benchmark::State& state) {
  const plan::Plan p = wholeTalmud(false);
  const calendar::Day today = kToday;
  for (auto _ : state) {
    auto s = plan::build(p, today);
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_BuildWholeTalmudByPace)->Unit(benchmark::kMillisecond);

void BM_WriteScheduleJson(benchmark::State& state) {
  const plan::Plan p = wholeTalmud(true);
  const plan::Schedule s = *plan::build(p, kToday);
  std::size_t size = 0;
  for (auto _ : state) {
    JsonWriter w;
    plan::writeSchedule(w, s);
    size = w.text().size();
    benchmark::DoNotOptimize(w);
  }
  state.counters["kB"] = static_cast<double>(size) / 1024;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_WriteScheduleJson)->Unit(benchmark::kMillisecond);

// Reading the largest plan's file: argument 0 with its first year ticked
// off, 1 with every one of its 4,393 days ticked off.
void BM_ReadPlanFile(benchmark::State& state) {
  plan::Plan p = wholeTalmud(true);
  for (calendar::Day n = kStart; state.range(0) == 1 && n < kStart + 4393; ++n) {
    p.done[calendar::dayString(n)] = true;
  }
  const std::string text = plan::planFileText(p);
  for (auto _ : state) {
    auto read = plan::planFromJson(text);
    if (!read || read->done.size() != p.done.size()) state.SkipWithError("not read");
    benchmark::DoNotOptimize(read);
  }
  state.counters["kB"] = static_cast<double>(text.size()) / 1024;
  state.counters["ticks"] = static_cast<double>(p.done.size());
}
BENCHMARK(BM_ReadPlanFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_SplitAmong200(benchmark::State& state) {
  plan::Plan p = wholeTalmud(true);
  std::vector<std::string> names(200, "שם");
  for (auto _ : state) {
    auto shares = plan::split(p, names);
    benchmark::DoNotOptimize(shares);
  }
}
BENCHMARK(BM_SplitAmong200)->Unit(benchmark::kMicrosecond);

// The console report, and at its end build's time over the walk's.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(OO_None) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type == Run::RT_Iteration || median) {
        cpu_[run.run_name.function_name] = run.GetAdjustedCPUTime();
      }
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const auto build = cpu_.find("BM_BuildWholeTalmudByDate");
    const auto walk = cpu_.find("BM_CalendarWalkSameDays");
    if (build != cpu_.end() && walk != cpu_.end() && walk->second > 0) {
      std::cout << "build / calendar walk over the same days (CPU time): "
                << build->second / walk->second << "x\n";
    }
  }

 private:
  std::map<std::string, double> cpu_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
