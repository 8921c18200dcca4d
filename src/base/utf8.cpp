// The one UTF-8 reader of the program: everything that counts, trims or
// cleans text goes through sequenceLength.
#include "base/utf8.h"

namespace kolvane {

namespace {
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
}  // namespace

// Gives the length in bytes, 1 to 4, of the valid sequence at s[i], or 0 when there is none. The
// caller must keep i below s.size(), since that byte is read at once; later bytes are read only
// after left shows that they exist.
std::size_t sequenceLength(std::string_view s, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b0 = byte(i);
  const std::size_t left = s.size() - i;
  const auto cont = [&](std::size_t k) { return (byte(k) & 0xC0) == 0x80; };
  if (b0 < 0x80) return 1;
  // Starts at C2 because C0 and C1 could only begin overlong forms of ASCII.
  if (b0 >= 0xC2 && b0 <= 0xDF) return left >= 2 && cont(i + 1) ? 2 : 0;
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    if (left < 3) return 0;
    const unsigned char b1 = byte(i + 1);
    if (b0 == 0xE0 && b1 < 0xA0) return 0;  // overlong
    if (b0 == 0xED && b1 > 0x9F) return 0;  // surrogate
    return cont(i + 1) && cont(i + 2) ? 3 : 0;
  }
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    if (left < 4) return 0;
    const unsigned char b1 = byte(i + 1);
    if (b0 == 0xF0 && b1 < 0x90) return 0;  // overlong
    if (b0 == 0xF4 && b1 > 0x8F) return 0;  // past U+10FFFF
    return cont(i + 1) && cont(i + 2) && cont(i + 3) ? 4 : 0;
  }
  return 0;
}

Utf8Char decodeAt(std::string_view s, std::size_t i) {
  const std::size_t n = sequenceLength(s, i);
  const auto b0 = static_cast<unsigned char>(s[i]);
  // Size 1 keeps loops moving past an invalid byte, which characterCount thus counts as one
  // character.
  if (n == 0) return {0xFFFD, 1};
  if (n == 1) return {b0, 1};
  // Strips the length bits from the first byte; each further byte then adds six bits. E2 82 AC
  // goes from 2 to 0x82 to 0x20AC, the euro sign.
  char32_t code = b0 & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
  for (std::size_t k = 1; k < n; ++k) {
    code = (code << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  }
  return {code, n};
}

bool isWhiteSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::size_t characterCount(std::string_view s) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < s.size(); ++count) i += decodeAt(s, i).size;
  return count;
}

std::string_view trimWhiteSpace(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    const Utf8Char c = decodeAt(s, begin);
    if (!isWhiteSpace(c.code)) break;
    begin += c.size;
  }
  // From the end: a white-space character is at most 3 bytes long; look
  // for one of each length that ends just there.
  std::size_t end = s.size();
  while (end > begin) {
    std::size_t size = 0;
    // For C2 A0 at the end, n = 1 sees a stray A0 and n = 2 finds U+00A0. Comparing c.size with n
    // makes sure that the character ends exactly at end.
    for (std::size_t n = 1; n <= 3 && n <= end - begin && size == 0; ++n) {
      const Utf8Char c = decodeAt(s, end - n);
      if (c.size == n && isWhiteSpace(c.code)) size = n;
    }
    if (size == 0) break;
    end -= size;
  }
  return s.substr(begin, end - begin);
}

std::string validUtf8(std::string_view s) {
  std::string out;
  // Only a first estimate: a replaced byte grows to three.
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = sequenceLength(s, i);
    if (n == 0) {
      out.append(kReplacement);
      ++i;
    } else {
      out.append(s.substr(i, n));
      i += n;
    }
  }
  return out;
}

}  // namespace kolvane
