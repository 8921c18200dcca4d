// Work on many plans at once: reading and scheduling thousands of stored
// plans one after another takes seconds, and each plan is independent.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace kolvane::storage {

// Calls work(i) for every i below n, on up to eight of the processor's
// cores (the calling thread among them), and returns when all are done.
// Small counts stay on the calling thread.
template <typename Work>
void onAllCores(std::size_t n, Work work) {
  std::atomic<std::size_t> next = 0;
  auto run = [&] {
    for (std::size_t i; (i = next++) < n;) work(i);
  };
  const std::size_t helpers =
      std::min<std::size_t>(std::max(1u, std::thread::hardware_concurrency()), 8) - 1;
  std::vector<std::thread> threads;
  for (std::size_t k = 0; k < std::min(helpers, n / 16); ++k) threads.emplace_back(run);
  run();
  for (std::thread& t : threads) t.join();
}

}  // namespace kolvane::storage
