// Date conversion and the three date texts over the longest schedule span
// (4,393 consecutive days), per day: from scratch and with the day cursor.
#include <benchmark/benchmark.h>

#include "calendar/datetext.h"
#include "calendar_walk.h"

namespace {

using namespace kolvane::calendar;

constexpr Day kSpan = 4393;
const Day kFirst = rataDie(2025, 9, 23);

void BM_ConvertEachDay(benchmark::State& state) {
  for (auto _ : state) {
    for (Day n = kFirst; n < kFirst + kSpan; ++n) {
      std::string hebrew = toHebrew(n).text();
      std::string display = gregorian(n);
      std::string date = dayString(n);
      benchmark::DoNotOptimize(hebrew);
      benchmark::DoNotOptimize(display);
      benchmark::DoNotOptimize(date);
    }
  }
  state.SetItemsProcessed(state.iterations() * kSpan);
}
BENCHMARK(BM_ConvertEachDay);

void BM_WalkDays(benchmark::State& state) {
  for (auto _ : state) kolvane::bench::walkDays(kFirst, kSpan);
  state.SetItemsProcessed(state.iterations() * kSpan);
}
BENCHMARK(BM_WalkDays);

}  // namespace

BENCHMARK_MAIN();
