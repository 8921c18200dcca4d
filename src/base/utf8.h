// UTF-8 text read one character at a time, by one rule everywhere: a byte
// that does not start a well-formed sequence (a stray continuation byte, a
// sequence cut short, an overlong form, a surrogate, a value past U+10FFFF)
// is a character of its own and reads as U+FFFD.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kolvane {

// Length of the well-formed sequence that starts at s[i], or 0 when the
// byte there starts none.
std::size_t sequenceLength(std::string_view s, std::size_t i);

// The character that starts at s[i] (i < s.size()): its code point, and
// how many bytes it takes (at least 1).
struct Utf8Char {
  char32_t code;
  std::size_t size;
};
Utf8Char decodeAt(std::string_view s, std::size_t i);

// Unicode's White_Space property.
bool isWhiteSpace(char32_t c);

// How many characters s holds.
std::size_t characterCount(std::string_view s);

// s without white space at either end.
std::string_view trimWhiteSpace(std::string_view s);

// s with every byte that is not part of a well-formed sequence replaced by
// U+FFFD.
std::string validUtf8(std::string_view s);

}  // namespace kolvane
