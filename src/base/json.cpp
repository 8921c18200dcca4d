/*
 * Turns values into JSON text and takes JSON text apart. For writing, JsonWriter appends to one
 * string; beforeValue places the separators from a stack of counts, and the appendJson functions
 * format strings and numbers. For reading, readFirstJsonValue repairs invalid bytes and then lone
 * surrogate escapes before nlohmann parses the result. The cutting functions walk strings and
 * brackets and return views into the caller's text, so that text has to outlive the pieces. Member
 * keys are the exception: they go through the reader and are kept as strings of their own.
 */
#include "base/json.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <sstream>

#include <nlohmann/json.hpp>

#include "base/utf8.h"

namespace kolvane {

namespace {

constexpr char kHex[] = "0123456789abcdef";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

void appendEscape(std::string& out, unsigned char c) {
  out.append("\\u00");
  out.push_back(kHex[c >> 4]);
  out.push_back(kHex[c & 15]);
}

// The value of the four hex digits at s[i], or -1.
int hex4(std::string_view s, std::size_t i) {
  if (i + 4 > s.size()) return -1;
  int v = 0;
  for (std::size_t k = i; k < i + 4; ++k) {
    const char c = s[k];
    int d = c >= '0' && c <= '9'   ? c - '0'
            : c >= 'a' && c <= 'f' ? c - 'a' + 10
            : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                   : -1;
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

// JSON text with every \u escape of a lone surrogate written \ufffd. Only
// escapes inside strings are looked at; an escaped backslash is skipped
// whole, so "\\ud800" stays as it is.
std::string withoutLoneSurrogates(std::string text) {
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!inString) {
      inString = c == '"';
      continue;
    }
    if (c == '"') {
      inString = false;
    } else if (c == '\\' && i + 1 < text.size()) {
      if (text[i + 1] != 'u') {
        ++i;
        continue;
      }
      const int unit = hex4(text, i + 2);
      if (unit >= 0xD800 && unit <= 0xDBFF) {
        const bool paired = i + 7 < text.size() && text[i + 6] == '\\' && text[i + 7] == 'u' &&
                            hex4(text, i + 8) >= 0xDC00 && hex4(text, i + 8) <= 0xDFFF;
        if (paired) {
          // The pair is 12 characters long; 11 here and the loop's own ++i step past it.
          i += 11;
          continue;
        }
        text.replace(i + 2, 4, "fffd");
      } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
        text.replace(i + 2, 4, "fffd");
      }
      i += 5;
    }
  }
  return text;
}

// ---- Cutting text into pieces ----

constexpr std::size_t kEnd = std::string_view::npos;

std::size_t skipSpace(std::string_view t, std::size_t i) {
  while (i < t.size() && (t[i] == ' ' || t[i] == '\t' || t[i] == '\n' || t[i] == '\r')) ++i;
  return i;
}

// One past the end of the string that starts at t[i] ('"'), or kEnd.
std::size_t stringEnd(std::string_view t, std::size_t i) {
  for (++i; i < t.size(); ++i) {
    // A backslash takes the next character with it, so an escaped quote does not end the string.
    // When it is the last character, i moves past the end and the result is kEnd.
    if (t[i] == '\\')
      ++i;
    else if (t[i] == '"')
      return i + 1;
  }
  return kEnd;
}

// One past the end of the value that starts at t[i], or kEnd when the text
// ends first. Objects and lists end at their bracket; what is inside them
// is not checked here.
std::size_t valueEnd(std::string_view t, std::size_t i) {
  if (i >= t.size()) return kEnd;
  if (t[i] == '"') return stringEnd(t, i);
  if (t[i] == '{' || t[i] == '[') {
    // Counts braces and brackets together, without matching their kinds. Strings are jumped over
    // whole, so a bracket inside one does not change the depth.
    std::size_t depth = 0;
    while (i < t.size()) {
      const char c = t[i];
      if (c == '"') {
        i = stringEnd(t, i);
        if (i == kEnd) return kEnd;
        continue;
      }
      if (c == '{' || c == '[') ++depth;
      if ((c == '}' || c == ']') && --depth == 0) return i + 1;
      ++i;
    }
    return kEnd;
  }
  const std::size_t start = i;
  while (i < t.size() && std::string_view(",:{}[]\" \t\r\n").find(t[i]) == kEnd) ++i;
  // A number or word runs up to the next delimiter. An empty run is no value, which is how the ]
  // after the comma in [1,] gets turned down.
  return i > start ? i : kEnd;
}

}  // namespace

bool readFirstJsonValue(std::string_view text, nlohmann::json& value) {
  try {
    // The stream reader stops after the first value.
    std::istringstream in(withoutLoneSurrogates(validUtf8(text)));
    in >> value;
    return true;
  } catch (const nlohmann::json::exception&) {
    // A failed read leaves null in value, whatever it held before the call.
    value = nullptr;
    return false;
  }
}

void appendJsonString(std::string& out, std::string_view s) {
  out.push_back('"');
  std::size_t i = 0;
  while (i < s.size()) {
    // Copy the longest run that needs no care in one go.
    std::size_t j = i;
    // The run passes over whole valid UTF-8 sequences and stops at a byte that needs an escape or
    // starts no valid sequence.
    while (j < s.size()) {
      const unsigned char c = static_cast<unsigned char>(s[j]);
      if (c < 0x20 || c == '"' || c == '\\' || c == '<' || c == '>' || c == '&') break;
      if (c >= 0x80) {
        const std::size_t n = sequenceLength(s, j);
        if (n == 0) break;
        j += n;
        continue;
      }
      ++j;
    }
    out.append(s.data() + i, j - i);
    // With the run at the end of the text there is no s[j] left to look at.
    if (j == s.size()) break;
    const unsigned char c = static_cast<unsigned char>(s[j]);
    switch (c) {
      case '"':
        out.append("\\\"");
        break;
      case '\\':
        out.append("\\\\");
        break;
      case '\b':
        out.append("\\b");
        break;
      case '\f':
        out.append("\\f");
        break;
      case '\n':
        out.append("\\n");
        break;
      case '\r':
        out.append("\\r");
        break;
      case '\t':
        out.append("\\t");
        break;
      default:
        // Only this one byte is replaced and the scan goes on right after it, so three invalid
        // bytes in a row give three U+FFFD.
        if (c >= 0x80) {
          out.append(kReplacement);
        } else {
          appendEscape(out, c);
        }
    }
    i = j + 1;
  }
  out.push_back('"');
}

// ECMAScript's Number::toString: the shortest digits that read back to the
// same double, placed in fixed notation for decimal exponents -7 < e < 21
// and in exponent notation ("1e+21", "1.5e-7") outside.
void appendJsonNumber(std::string& out, double v) {
  if (!std::isfinite(v)) {
    out.append("null");
    return;
  }
  // Also true for -0.0, which therefore gets no minus sign.
  if (v == 0) {
    out.push_back('0');
    return;
  }
  char buf[64];
  // Without a precision to_chars gives the shortest digits that read back to v: 125 comes out as
  // 1.25e+02.
  const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  if (sci.front() == '-') {
    out.push_back('-');
    sci.remove_prefix(1);
  }
  const std::size_t e = sci.find('e');
  char digits[32];
  int k = 0;
  // Gathers the significant digits without the point: 1.25e+02 leaves 125 and k = 3. The shortest
  // form of a double has at most 17 digits, so they fit.
  for (std::size_t i = 0; i < e; ++i) {
    if (sci[i] != '.') digits[k++] = sci[i];
  }
  int exponent = 0;
  // from_chars does not accept a leading plus, so that is stepped over; a minus is left for it to
  // read.
  std::from_chars(sci.data() + e + (sci[e + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exponent);
  const int n = exponent + 1;  // value = 0.digits × 10^n
  // No digits after the point: zeros fill up to it. 1e20 has k = 1 and n = 21, so 20 zeros follow
  // the 1.
  if (k <= n && n <= 21) {
    out.append(digits, static_cast<std::size_t>(k));
    out.append(static_cast<std::size_t>(n - k), '0');
  } else if (0 < n && n <= 21) {
    // The point falls among the digits: 123456.789 has k = 9 and n = 6, so six digits go before it
    // and three after.
    out.append(digits, static_cast<std::size_t>(n));
    out.push_back('.');
    out.append(digits + n, static_cast<std::size_t>(k - n));
  } else if (-6 < n && n <= 0) {
    // 1e-6 has n = -5, so five zeros stand between the point and the 1.
    out.append("0.");
    out.append(static_cast<std::size_t>(-n), '0');
    out.append(digits, static_cast<std::size_t>(k));
  } else {
    out.push_back(digits[0]);
    if (k > 1) {
      out.push_back('.');
      out.append(digits + 1, static_cast<std::size_t>(k - 1));
    }
    out.push_back('e');
    out.push_back(n - 1 < 0 ? '-' : '+');
    char ebuf[8];
    // The exponent is formatted anew because the scientific form pads it to two digits: 1.5e-07
    // there, 1.5e-7 here.
    const auto er = std::to_chars(ebuf, ebuf + sizeof ebuf, n - 1 < 0 ? 1 - n : n - 1);
    out.append(ebuf, er.ptr);
  }
}

JsonWriter JsonWriter::indented(int indent) {
  JsonWriter w;
  w.indent_ = indent;
  return w;
}

void JsonWriter::beforeValue() {
  // key() has already placed the comma and counted the member, so the value after it only clears
  // the flag.
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  // A value outside all brackets needs no comma or line break.
  if (counts_.empty()) return;
  if (counts_.back()++ > 0) out_.push_back(',');
  if (indent_ > 0) {
    out_.push_back('\n');
    out_.append(counts_.size() * static_cast<std::size_t>(indent_), ' ');
  }
}

void JsonWriter::open(char bracket) {
  // Has to come before the push, so that the new object or list counts as an element of the level
  // around it.
  beforeValue();
  out_.push_back(bracket);
  counts_.push_back(0);
}

void JsonWriter::close(char bracket) {
  // Needs an open level, so begin and end calls must pair up. The pop comes before the indent,
  // which puts the bracket at the depth of the level around it; with a count of 0 it stays on the
  // same line.
  const int count = counts_.back();
  counts_.pop_back();
  if (indent_ > 0 && count > 0) {
    out_.push_back('\n');
    out_.append(counts_.size() * static_cast<std::size_t>(indent_), ' ');
  }
  out_.push_back(bracket);
}

void JsonWriter::beginObject() { open('{'); }
void JsonWriter::endObject() { close('}'); }
void JsonWriter::beginArray() { open('['); }
void JsonWriter::endArray() { close(']'); }

void JsonWriter::key(std::string_view name) {
  beforeValue();
  appendJsonString(out_, name);
  out_.append(indent_ > 0 ? ": " : ":");
  afterKey_ = true;
}

void JsonWriter::string(std::string_view s) {
  beforeValue();
  appendJsonString(out_, s);
}

void JsonWriter::integer(std::int64_t v) {
  beforeValue();
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, v);
  out_.append(buf, res.ptr);
}

void JsonWriter::number(double v) {
  beforeValue();
  appendJsonNumber(out_, v);
}

void JsonWriter::boolean(bool v) {
  beforeValue();
  out_.append(v ? "true" : "false");
}

void JsonWriter::null() {
  beforeValue();
  out_.append("null");
}

void JsonWriter::raw(std::string_view json) {
  beforeValue();
  out_.append(json);
}

template <typename J>
void JsonWriter::document(const J& v) {
  // json and ordered_json share the value_t enum, so one switch serves both. Nested values come
  // back here by recursion.
  switch (v.type()) {
    case nlohmann::json::value_t::object:
      beginObject();
      for (auto it = v.begin(); it != v.end(); ++it) {
        key(it.key());
        document(it.value());
      }
      endObject();
      break;
    case nlohmann::json::value_t::array:
      beginArray();
      for (const auto& e : v) document(e);
      endArray();
      break;
    case nlohmann::json::value_t::string:
      string(v.template get_ref<const std::string&>());
      break;
    case nlohmann::json::value_t::boolean:
      boolean(v.template get<bool>());
      break;
    case nlohmann::json::value_t::number_integer:
      integer(v.template get<std::int64_t>());
      break;
    case nlohmann::json::value_t::number_unsigned: {
      // integer() takes a signed value, which 18446744073709551615 does not fit, so unsigned
      // numbers are formatted here and need their own beforeValue call.
      beforeValue();
      char buf[24];
      const auto res = std::to_chars(buf, buf + sizeof buf, v.template get<std::uint64_t>());
      out_.append(buf, res.ptr);
      break;
    }
    case nlohmann::json::value_t::number_float:
      number(v.template get<double>());
      break;
    default:  // null, discarded, binary
      null();
  }
}

void JsonWriter::value(const nlohmann::json& v) { document(v); }
void JsonWriter::value(const nlohmann::ordered_json& v) { document(v); }

std::string jsonText(const nlohmann::json& v) {
  JsonWriter w;
  w.value(v);
  return w.take();
}

std::string jsonText(const nlohmann::ordered_json& v) {
  JsonWriter w;
  w.value(v);
  return w.take();
}

std::optional<std::string_view> firstJsonValueText(std::string_view t) {
  const std::size_t start = skipSpace(t, 0);
  const std::size_t end = valueEnd(t, start);
  if (end == kEnd) return std::nullopt;
  return t.substr(start, end - start);
}

const JsonMember* JsonMembers::find(std::string_view key) const {
  // Searched from the back so that the last of several equal keys wins. The pointer refers into
  // list and is good only while list is unchanged.
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    if (it->key == key) return &*it;
  }
  return nullptr;
}

JsonMembers jsonMembersOf(std::string_view t, std::size_t most) {
  JsonMembers members;
  std::size_t i = skipSpace(t, 0);
  if (i >= t.size() || t[i] != '{') return members;
  i = skipSpace(t, i + 1);
  if (i < t.size() && t[i] == '}') {
    members.whole = true;
    return members;
  }
  while (true) {
    if (i >= t.size() || t[i] != '"') return members;
    const std::size_t keyEnd = stringEnd(t, i);
    nlohmann::json key;
    if (keyEnd == kEnd || !readFirstJsonValue(t.substr(i, keyEnd - i), key)) return members;
    i = skipSpace(t, keyEnd);
    if (i >= t.size() || t[i] != ':') return members;
    i = skipSpace(t, i + 1);
    const std::size_t end = valueEnd(t, i);
    if (end == kEnd) return members;
    members.list.push_back({key.get<std::string>(), t.substr(i, end - i)});
    // Tested after the push, so the list holds most + 1 members when the cutting stops here, and
    // whole is still false.
    if (members.list.size() > most) return members;
    i = skipSpace(t, end);
    if (i < t.size() && t[i] == ',') {
      // After a comma the loop asks for a key again, so {"a":1,} keeps its member but does not
      // count as whole.
      i = skipSpace(t, i + 1);
      continue;
    }
    members.whole = i < t.size() && t[i] == '}';
    return members;
  }
}

std::optional<std::vector<std::string_view>> jsonElementsOf(std::string_view t, std::size_t most) {
  std::size_t i = skipSpace(t, 0);
  if (i >= t.size() || t[i] != '[') return std::nullopt;
  std::vector<std::string_view> elements;
  i = skipSpace(t, i + 1);
  // An empty list is a result with no elements, unlike the nullopt for text that is no list.
  if (i < t.size() && t[i] == ']') return elements;
  while (true) {
    const std::size_t end = valueEnd(t, i);
    if (end == kEnd) return std::nullopt;
    elements.push_back(t.substr(i, end - i));
    // Returns before looking at what follows: with most = 2, the text [1,2,3,4,[ gives three
    // pieces and its broken end goes unseen.
    if (elements.size() > most) return elements;
    i = skipSpace(t, end);
    if (i < t.size() && t[i] == ',') {
      i = skipSpace(t, i + 1);
      continue;
    }
    if (i < t.size() && t[i] == ']') return elements;
    return std::nullopt;
  }
}

}  // namespace kolvane
