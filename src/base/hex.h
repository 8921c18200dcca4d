// Bytes written as lowercase hexadecimal digits, two per byte, high nibble
// first: the form of plan ids and of the run's token.
#pragma once

#include <string>
#include <string_view>

namespace kolvane {

inline std::string lowerHex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

}  // namespace kolvane
