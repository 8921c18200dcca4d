// The DevTools protocol over a browser's pipe (--remote-debugging-pipe):
// commands and their answers as JSON texts, each ended by a NUL byte,
// with the browser's events in between. One thread at a time uses a
// session; every wait has a deadline and every message a bound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "platform/platform.h"

namespace kolvane::storage {

class DevTools {
 public:
  using Deadline = platform::Pipe::Deadline;
  // The longest message taken from the browser; a longer one is an error.
  static constexpr std::size_t kLongestMessage = 8 << 20;
  // How many events are remembered for await(); older ones are dropped.
  static constexpr std::size_t kEventsKept = 256;

  explicit DevTools(platform::Pipe& pipe) : pipe_(pipe) {}

  // Sends method with params to a target's session (empty: the browser
  // itself) and waits for its answer: the answer's result object. The
  // error when the browser answers with one, closes the pipe, sends a
  // message that is too long or not JSON, or the deadline passes first.
  Result<nlohmann::json> call(std::string_view method, const nlohmann::json& params,
                              std::string_view session, Deadline deadline);

  // Waits for the event method from session, which may already have come
  // while an answer was awaited since the last forgetEvents(); the errors
  // as call's.
  Status await(std::string_view method, std::string_view session, Deadline deadline);

  // Forgets the events that have come so far.
  void forgetEvents() { events_.clear(); }

 private:
  // The next whole message from the browser.
  Result<nlohmann::json> next(Deadline deadline);
  // Keeps an event's method and session for await().
  void remember(const nlohmann::json& message);
  bool seen(std::string_view method, std::string_view session) const;

  platform::Pipe& pipe_;
  std::string buffer_;  // read from the pipe, not yet a whole message
  std::int64_t lastId_ = 0;
  std::deque<std::string> events_;  // "<session> <method>"
};

// Bytes from base64 text (standard alphabet, padding optional); nothing
// for text that is not base64.
Result<std::string> fromBase64(std::string_view text);

}  // namespace kolvane::storage
