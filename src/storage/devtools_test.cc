// Tests of the DevTools client against a scripted pipe: messages cut at
// NUL bytes however the reads fall, answers matched by id, events kept for
// a later wait, and every way a session ends in an error.
#include "storage/devtools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kolvane::storage {
namespace {

// Gives the scripted replies in reads of at most `piece` bytes; then the
// end of the stream, or a timeout when `hang`.
class ScriptedPipe : public platform::Pipe {
 public:
  ScriptedPipe(std::string replies, std::size_t piece, bool hang = false)
      : replies_(std::move(replies)), piece_(piece), hang_(hang) {}
  Status write(std::string_view data, Deadline) override {
    written += data;
    return {};
  }
  Result<std::size_t> read(char* buffer, std::size_t size, Deadline) override {
    if (at_ == replies_.size()) {
      if (hang_) return fail("pipe: timeout");
      return 0;
    }
    std::size_t n = std::min({size, piece_, replies_.size() - at_});
    std::copy_n(replies_.data() + at_, n, buffer);
    at_ += n;
    return n;
  }
  std::string written;

 private:
  std::string replies_;
  std::size_t piece_;
  bool hang_;
  std::size_t at_ = 0;
};

std::string messages(const std::vector<std::string>& texts) {
  std::string out;
  for (const std::string& t : texts) out += t + '\0';
  return out;
}

const auto kSoon = platform::Pipe::Deadline::max();

TEST(DevTools, AnswersByIdAndEventsForLater) {
  const std::string replies = messages({
      R"({"method":"Page.loadEventFired","sessionId":"S","params":{}})",
      R"({"id":7,"result":{"stale":true}})",
      R"({"id":1,"result":{"frameId":"F"},"sessionId":"S"})",
      R"({"id":2,"error":{"code":-32000,"message":"Invalid stream handle"}})",
  });
  for (std::size_t piece : {1u, 3u, 64u, 4096u}) {
    ScriptedPipe pipe(replies, piece);
    DevTools dt(pipe);
    auto r = dt.call("Page.navigate", {{"url", "http://x/"}}, "S", kSoon);
    ASSERT_TRUE(r.has_value()) << piece << ": " << r.error().message;
    EXPECT_EQ((*r)["frameId"], "F");
    EXPECT_EQ(pipe.written, std::string(R"({"id":1,"method":"Page.navigate",)"
                                        R"("params":{"url":"http://x/"},"sessionId":"S"})") +
                                '\0');
    // The event came before the answer; it is not waited for again.
    EXPECT_TRUE(dt.await("Page.loadEventFired", "S", kSoon).has_value());
    auto e = dt.call("IO.read", {{"handle", "1"}}, "S", kSoon);
    ASSERT_FALSE(e.has_value());
    EXPECT_EQ(e.error().message, "devtools: IO.read failed: Invalid stream handle");
    // Nothing more comes: the pipe has closed.
    dt.forgetEvents();
    EXPECT_FALSE(dt.await("Page.loadEventFired", "S", kSoon).has_value());
  }
}

TEST(DevTools, BrokenSessions) {
  struct Case {
    const char* what;
    std::string replies;
    bool hang;
    std::string error;
  };
  const Case cases[] = {
      {"closed before the answer", messages({R"({"method":"X.y"})"}), false,
       "devtools: the browser closed the pipe"},
      {"no answer in time", "", true, "pipe: timeout"},
      {"not JSON", messages({"{\"id\":1,"}), false,
       "devtools: a message that is not a JSON object"},
      {"too long", std::string(DevTools::kLongestMessage + 70000, ' '), true,
       "devtools: a message too long"},
  };
  for (const Case& c : cases) {
    ScriptedPipe pipe(c.replies, 65536, c.hang);
    DevTools dt(pipe);
    auto r = dt.call("Target.createTarget", nlohmann::json::object(), "", kSoon);
    ASSERT_FALSE(r.has_value()) << c.what;
    EXPECT_EQ(r.error().message, c.error) << c.what;
  }
}

TEST(DevTools, Base64) {
  struct Case {
    std::string text;
    std::string bytes;
    bool ok;
  };
  const Case cases[] = {
      {"", "", true},
      {"JVBERi0=", "%PDF-", true},
      {"JVBERi0", "%PDF-", true},
      {"JVBERi0xLjQK", "%PDF-1.4\n", true},
      {"AP8=", std::string("\0\xff", 2), true},
      {"JVB", "%P", true},
      {"JVBER", "", false},
      {"JV*E", "", false},
  };
  for (const Case& c : cases) {
    auto r = fromBase64(c.text);
    EXPECT_EQ(r.has_value(), c.ok) << c.text;
    if (r) {
      EXPECT_EQ(*r, c.bytes) << c.text;
    }
  }
}

}  // namespace
}  // namespace kolvane::storage
