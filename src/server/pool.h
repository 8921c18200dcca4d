// A worker pool for the endpoints: it starts a thread whenever a task finds
// no idle worker, up to a cap, and lets threads beyond a kept few end after
// a while without work. Tasks beyond the cap wait in order.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace kolvane::server {

class Pool {
 public:
  Pool(std::size_t keep, std::size_t cap) : keep_(keep), cap_(cap) {}
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  void enqueue(std::function<void()> fn);
  // Lets queued tasks finish and waits for every thread to end.
  void shutdown();

  std::size_t threads();

 private:
  void work();

  const std::size_t keep_;
  const std::size_t cap_;
  std::mutex mu_;
  std::condition_variable wake_;
  std::condition_variable ended_;
  std::deque<std::function<void()>> jobs_;
  std::size_t threads_ = 0;
  std::size_t idle_ = 0;
  bool stop_ = false;
};

}  // namespace kolvane::server
