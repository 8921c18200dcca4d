// The query parameters of a request, percent-decoded on demand.
#include "server/http.h"

namespace kolvane::server {

// Walks the pairs between "&" signs and stops at the first whose key equals name; keys are
// compared as sent, without decoding.
std::string Request::param(std::string_view name) const {
  auto hexValue = [](char c) {
    return c >= '0' && c <= '9'   ? c - '0'
           : c >= 'a' && c <= 'f' ? c - 'a' + 10
           : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                  : -1;
  };
  std::string_view rest = query;
  while (!rest.empty()) {
    std::size_t amp = rest.find('&');
    std::string_view pair = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    std::size_t eq = pair.find('=');
    if (pair.substr(0, eq) != name) continue;
    // A key without "=" ends the search with an empty value, even if the key comes again later.
    if (eq == std::string_view::npos) return "";
    std::string value;
    for (std::size_t i = eq + 1; i < pair.size(); ++i) {
      if (pair[i] == '+') {
        value += ' ';
      } else if (pair[i] == '%' && i + 2 < pair.size() && hexValue(pair[i + 1]) >= 0 &&
                 hexValue(pair[i + 2]) >= 0) {
        // "%2F" becomes 2 * 16 + 15 = 47, "/"; a "%" without two hexadecimal digits after it is
        // kept as it stands.
        value += static_cast<char>(hexValue(pair[i + 1]) * 16 + hexValue(pair[i + 2]));
        i += 2;
      } else {
        value += pair[i];
      }
    }
    return value;
  }
  return "";
}

}  // namespace kolvane::server
