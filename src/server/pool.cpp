/*
 * Detached workers share one queue; mu_ guards it, the counts and the stop flag, and is released
 * while a job runs.
 */
#include "server/pool.h"

#include <chrono>
#include <thread>

namespace kolvane::server {

namespace {
constexpr std::chrono::seconds kIdleEnd{30};
}

void Pool::enqueue(std::function<void()> fn) {
  std::lock_guard lock(mu_);
  jobs_.push_back(std::move(fn));
  // A notified worker counts as idle until it retakes the lock: with one idle and two jobs queued,
  // 1 < 2 starts another.
  if (idle_ < jobs_.size() && threads_ < cap_) {
    ++threads_;
    std::thread([this] { work(); }).detach();
  } else {
    wake_.notify_one();
  }
}

void Pool::shutdown() {
  std::unique_lock lock(mu_);
  stop_ = true;
  wake_.notify_all();
  // Detached threads can't be joined, so the count stands in.
  ended_.wait(lock, [&] { return threads_ == 0; });
}

std::size_t Pool::threads() {
  std::lock_guard lock(mu_);
  return threads_;
}

void Pool::work() {
  std::unique_lock lock(mu_);
  while (true) {
    if (jobs_.empty()) {
      ++idle_;
      bool woken = wake_.wait_for(lock, kIdleEnd, [&] { return !jobs_.empty() || stop_; });
      --idle_;
      if (jobs_.empty() && (stop_ || (!woken && threads_ > keep_))) break;
      if (jobs_.empty()) continue;
    }
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    job();
    // Frees the job's captures before relocking, outside the mutex.
    job = nullptr;
    lock.lock();
  }
  --threads_;
  if (threads_ == 0) ended_.notify_all();
}

}  // namespace kolvane::server
