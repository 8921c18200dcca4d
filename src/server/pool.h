// A worker pool for the HTTP server that starts a thread whenever a task
// finds no idle worker, up to a cap, and lets threads beyond a kept few end
// after a while without work.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

#include <httplib.h>

namespace kolvane::server {

class Pool : public httplib::TaskQueue {
 public:
  Pool(std::size_t keep, std::size_t cap) : keep_(keep), cap_(cap) {}
  ~Pool() override = default;

  void enqueue(std::function<void()> fn) override;
  // Lets queued tasks finish and waits for every thread to end.
  void shutdown() override;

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
