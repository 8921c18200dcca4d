// Where the server listens, and the one check of the Host header that
// every request passes, pages included: a page of another site that
// points its own name at this address must not read anything from it.
#pragma once

#include <string>
#include <string_view>

namespace kolvane::server {

// Every address of the server is made from this pair.
inline constexpr const char* kListenHost = "127.0.0.1";
inline constexpr int kPort = 47828;

// "http://127.0.0.1:47828" followed by path.
std::string serverAddress(std::string_view path);

// Whether the Host header names the server itself: its address or
// "localhost", with its port.
bool hostAllowed(std::string_view host);

}  // namespace kolvane::server
