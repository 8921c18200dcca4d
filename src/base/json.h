// JSON text as every reply and file of the program writes it.
//
// Inside strings `<`, `>` and `&` are written \u003c, \u003e and \u0026,
// other non-ASCII text as UTF-8, and each byte that is not valid UTF-8 as
// U+FFFD. Numbers with a fraction are written as a browser's JSON.stringify
// writes them: the shortest text that reads back to the same double, so 1.0
// is "1" and 0.1 is "0.1".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace kolvane {

// Writes one JSON value as text, element by element, without building a
// document first. Commas, colons and (in indented form) line breaks are
// placed by the writer; the caller only says what comes next, a field a
// line, so that a writer reads as its key order:
//
//   JsonWriter w;
//   w.beginObject();
//   w.key("days"); w.beginArray(); ... w.endArray();
//   w.member("total", 125);
//   w.endObject();
//   std::string text = w.take();
class JsonWriter {
 public:
  // Compact form: no white space at all.
  JsonWriter() = default;
  // Indented form: one member per line, `indent` spaces per nesting level,
  // ": " after keys, no line feed at the end. Empty lists and objects stay
  // "[]" and "{}".
  static JsonWriter indented(int indent);

  void beginObject();
  void endObject();
  void beginArray();
  void endArray();
  void key(std::string_view name);
  // One member of an object: its key, then the value written as a string,
  // an integer, a number or a bool according to its C++ type.
  template <typename T>
  void member(std::string_view name, const T& v) {
    key(name);
    if constexpr (std::is_same_v<T, bool>) {
      boolean(v);
    } else if constexpr (std::is_integral_v<T>) {
      integer(static_cast<std::int64_t>(v));
    } else if constexpr (std::is_floating_point_v<T>) {
      number(v);
    } else {
      static_assert(std::is_convertible_v<const T&, std::string_view>,
                    "member() writes strings, integers, numbers and bools");
      string(std::string_view(v));
    }
  }

  void string(std::string_view s);
  void integer(std::int64_t v);
  void number(double v);  // NaN and infinities are written as null
  void boolean(bool v);
  void null();
  // An already written JSON value, embedded as it is.
  void raw(std::string_view json);
  // A document value: objects keep the value's key order (ascending for
  // nlohmann::json, insertion order for ordered_json).
  void value(const nlohmann::json& v);
  void value(const nlohmann::ordered_json& v);

  const std::string& text() const { return out_; }
  std::string take() { return std::move(out_); }
  // Reserves room for a text of about `bytes` bytes.
  void reserve(std::size_t bytes) { out_.reserve(bytes); }

 private:
  void beforeValue();
  void open(char bracket);
  void close(char bracket);
  template <typename J>
  void document(const J& v);

  std::string out_;
  int indent_ = 0;
  std::vector<int> counts_;  // members written so far, per open level
  bool afterKey_ = false;
};

// Appends `s` as a JSON string literal, quotes included.
void appendJsonString(std::string& out, std::string_view s);
// Appends `v` as JSON.stringify writes a number.
void appendJsonNumber(std::string& out, double v);

// Compact JSON text of a document value by the rules above.
std::string jsonText(const nlohmann::json& v);
std::string jsonText(const nlohmann::ordered_json& v);

// The first JSON value of a text, read as every request body and file is
// read: bytes that are not valid UTF-8, and \u escapes of lone surrogates
// (valid JSON text that the reader would refuse), become U+FFFD; whatever
// follows the first value is not looked at. False when the text does not
// start with a whole JSON value.
bool readFirstJsonValue(std::string_view text, nlohmann::json& value);

// Cutting JSON text into pieces without reading their values: a large text
// can then be read a piece at a time. Strings and brackets are walked, but
// what lies inside a piece is not checked; the reader above checks it.

// The text of the first JSON value, without the white space around it, or
// nothing when the text ends before the value does.
std::optional<std::string_view> firstJsonValueText(std::string_view text);

// The members of the object that a text starts with, each key read and
// each value left as its text.
struct JsonMember {
  std::string key;
  std::string_view value;
};
struct JsonMembers {
  // As far as they are whole.
  std::vector<JsonMember> list;
  // Whether the object ends properly after them.
  bool whole = false;
  // The member with this key; a key given twice counts with its last value,
  // as the reader has it. Null when there is none.
  const JsonMember* find(std::string_view key) const;
};
// At most `most` of them are cut: with more, the list stops after one
// more and the object does not count as whole.
JsonMembers jsonMembersOf(std::string_view text, std::size_t most = SIZE_MAX);

// The elements of the list that a text starts with, each as its text;
// nothing when the text is not a list of whole values. With more than
// `most` of them, the cutting stops after one more than `most` (which the
// caller can tell by the count) and what follows is not looked at.
std::optional<std::vector<std::string_view>> jsonElementsOf(std::string_view text,
                                                            std::size_t most = SIZE_MAX);

}  // namespace kolvane
