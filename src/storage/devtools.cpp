// The DevTools protocol client: messages are cut at NUL bytes out of what
// the pipe gives, each read as JSON without exceptions; answers are told
// apart from events by their id.
#include "storage/devtools.h"

#include <algorithm>
#include <array>

namespace kolvane::storage {

namespace {

// Both remember and seen build their keys here, so the two agree. An event of the browser itself
// has an empty session, and its key starts with the space.
std::string eventKey(std::string_view method, std::string_view session) {
  std::string key(session);
  key += ' ';
  key += method;
  return key;
}

// The view points into message, so it must not outlive it. A field that is missing or not a string
// gives an empty view.
std::string_view textOf(const nlohmann::json& message, const char* field) {
  auto it = message.find(field);
  if (it == message.end() || !it->is_string()) return {};
  return it->get_ref<const std::string&>();
}

}  // namespace

// Returns one message and leaves any bytes after its NUL in buffer_ for the following call.
Result<nlohmann::json> DevTools::next(Deadline deadline) {
  // Bytes before this offset are known to hold no NUL, so a long message is not searched from its
  // start after every read.
  std::size_t searched = 0;
  while (true) {
    auto end = buffer_.find('\0', searched);
    if (end != std::string::npos) {
      auto message = nlohmann::json::parse(std::string_view(buffer_).substr(0, end), nullptr,
                                           /*allow_exceptions=*/false);
      // Must come after the parse, which reads from buffer_. It also runs for a message that is
      // then refused, so the next call starts at the one behind it.
      buffer_.erase(0, end + 1);
      if (!message.is_object()) return fail("devtools: a message that is not a JSON object");
      return message;
    }
    searched = buffer_.size();
    // Tested before each read, so the buffer grows past the bound by no more than one chunk.
    if (buffer_.size() > kLongestMessage) return fail("devtools: a message too long");
    std::array<char, 65536> chunk;
    auto got = pipe_.read(chunk.data(), chunk.size(), deadline);
    if (!got) return std::unexpected(got.error());
    if (*got == 0) return fail("devtools: the browser closed the pipe");
    buffer_.append(chunk.data(), *got);
  }
}

void DevTools::remember(const nlohmann::json& message) {
  std::string_view method = textOf(message, "method");
  if (method.empty()) return;
  if (events_.size() == kEventsKept) events_.pop_front();
  events_.push_back(eventKey(method, textOf(message, "sessionId")));
}

// Does not take the event out, so it goes on matching until forgetEvents or until newer events
// push it out.
bool DevTools::seen(std::string_view method, std::string_view session) const {
  return std::find(events_.begin(), events_.end(), eventKey(method, session)) != events_.end();
}

Result<nlohmann::json> DevTools::call(std::string_view method, const nlohmann::json& params,
                                      std::string_view session, Deadline deadline) {
  // Ids count up from 1 and are not used again, which is what lets a late answer be told apart.
  const std::int64_t id = ++lastId_;
  nlohmann::json command = {{"id", id}, {"method", method}, {"params", params}};
  if (!session.empty()) command["sessionId"] = session;
  // Bytes that are not valid UTF-8 are replaced; by default dump would throw on them.
  std::string text = command.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  // A NUL inside a string is escaped by dump, so this one is the only one in the text.
  text += '\0';
  if (auto sent = pipe_.write(text, deadline); !sent) return std::unexpected(sent.error());

  while (true) {
    auto message = next(deadline);
    if (!message) return message;
    auto idField = message->find("id");
    if (idField == message->end()) {
      remember(*message);
      continue;
    }
    // An answer to an earlier command that timed out is no answer to this one.
    if (!idField->is_number_integer() || idField->get<std::int64_t>() != id) continue;
    if (auto error = message->find("error"); error != message->end()) {
      std::string text = "devtools: " + std::string(method) + " failed";
      if (error->is_object()) text += ": " + std::string(textOf(*error, "message"));
      return fail(text);
    }
    auto result = message->find("result");
    // An answer without a result object still counts as success, and callers get an object they
    // can search.
    if (result == message->end() || !result->is_object()) return nlohmann::json::object();
    return std::move(*result);
  }
}

// Looks at the remembered events before reading, as the event may have come during a call. Other
// events read meanwhile are remembered too, and answers are dropped.
Status DevTools::await(std::string_view method, std::string_view session, Deadline deadline) {
  while (!seen(method, session)) {
    auto message = next(deadline);
    if (!message) return std::unexpected(message.error());
    if (message->find("id") == message->end()) remember(*message);
  }
  return {};
}

Result<std::string> fromBase64(std::string_view text) {
  // Each character's six bits; 64 for a character outside the alphabet.
  static const std::array<std::uint8_t, 256> kValues = [] {
    constexpr std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::array<std::uint8_t, 256> values;
    values.fill(64);
    for (std::size_t i = 0; i < alphabet.size(); ++i) {
      values[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
    }
    return values;
  }();
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  // One character left over carries 6 bits, too few for a byte.
  if (text.size() % 4 == 1) return fail("base64: a length no text has");
  std::string out;
  out.reserve(text.size() / 4 * 3 + 2);
  std::uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    // A plain char may be negative, which would index outside the table.
    std::uint8_t value = kValues[static_cast<unsigned char>(c)];
    if (value == 64) return fail("base64: a character outside the alphabet");
    bits = (bits << 6) | value;
    if (++count == 4) {
      out += static_cast<char>(bits >> 16);
      out += static_cast<char>(bits >> 8 & 0xff);
      out += static_cast<char>(bits & 0xff);
      bits = 0;
      count = 0;
    }
  }
  // Two characters hold 12 bits, one byte and 4 spare: "TQ" is 19 and 16, so 1232, and 1232 >> 4
  // is 77, "M".
  if (count == 2) out += static_cast<char>(bits >> 4);
  // Three characters hold 18 bits, two bytes and 2 spare: "TWE" gives "Ma".
  if (count == 3) {
    out += static_cast<char>(bits >> 10);
    out += static_cast<char>(bits >> 2 & 0xff);
  }
  return out;
}

}  // namespace kolvane::storage
