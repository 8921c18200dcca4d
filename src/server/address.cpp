// The server's own address and the Host check made from it.
#include "server/address.h"

namespace kolvane::server {

std::string serverAddress(std::string_view path) {
  std::string out = "http://";
  out += kListenHost;
  out += ':';
  out += std::to_string(kPort);
  out += path;
  return out;
}

bool hostAllowed(std::string_view host) {
  static const std::string port = std::to_string(kPort);
  const std::size_t colon = host.rfind(':');
  if (colon == std::string_view::npos || host.substr(colon + 1) != port) return false;
  const std::string_view name = host.substr(0, colon);
  return name == kListenHost || name == "localhost";
}

}  // namespace kolvane::server
