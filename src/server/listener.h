// The HTTP server's settings and the claim of the port.
#pragma once

#include <httplib.h>

namespace kolvane::server {

// Worker threads, time-outs, body size and socket options for the run.
//
// Workers: a kept-alive connection holds its worker while it waits for the
// next request, and a PDF export holds its request's worker for up to 60 s
// while the headless browser fetches /print from this same server. The
// pool therefore grows with the number of open connections (up to a high
// cap) instead of being a small fixed set, and idle keep-alive ends after
// 5 s.
void configure(httplib::Server& server);

// The library's server with access to its listening socket.
class HttpServer : public httplib::Server {
 public:
  socket_t listenSocket() const { return svr_sock_; }
};

// Claims 127.0.0.1:47828 without serving yet; false when the port is taken
// (normally by a running instance). SO_REUSEADDR on POSIX (never
// SO_REUSEPORT, which would let a second process share the port),
// SO_EXCLUSIVEADDRUSE on Windows.
// The library listens with a backlog of 5; the queue is made longer so a
// burst of connections (the window opens several) is not dropped.
bool claimPort(HttpServer& server);

}  // namespace kolvane::server
