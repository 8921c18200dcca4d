// The HTTP server: the claim of the port and the serving of the route table.
//
// One I/O thread accepts and reads and writes every connection without
// blocking; the routes run on a worker pool, so a slow endpoint (a PDF
// export waits up to 60 s for the browser) never holds up another
// connection. What a client can make the server hold is bounded:
// - the request head is at most 64 KiB and must be whole within 5 s of its
//   first byte; a connection with no request is closed after 5 s;
// - the head frames its message one way only: one Host, and either a
//   Content-Length or the transfer coding "chunked" alone (in any letter
//   case); any other head is answered 400 and the connection closes;
// - Host, route, token and method are checked on the head, before any body
//   byte is read; an open route (the pages) takes no body, and a head that
//   announces one is answered 400; a body is read only up to its route's
//   limit, in either framing; a body with a Content-Encoding is not read;
// - a body must be whole within bodyTime(its route's limit): 10 s, and a
//   second more for every MiB the route may read, so a large restore on a
//   slow disk or link comes in while a trickle is cut off;
// - a body left unread (refused from the head or over its limit) is
//   answered, then the connection stops sending and discards what still
//   comes for at most 5 s and 16 MiB, so the client reads the reply
//   instead of a reset;
// - at most 128 connections are open; past that, the oldest of those that
//   wait for a request, read a head or a body, or linger after a refusal is
//   closed first, so a crowd of stalled clients cannot keep out the page;
// - a route that throws (out of memory included) is answered 400, and an
//   exception on the I/O thread ends only its connection.
// Replies are never compressed, and Range is not honoured.
//
// A connection that fails (a reset, a deadline passed, a head that cannot
// be parsed once its 400 or 431 is written, a drop for a newer connection)
// is closed without a log: the program runs behind its window with no log
// anyone reads, and such a failure concerns only the client on that
// connection, which sees it end and may try again. A listener that cannot
// take connections for a moment (out of descriptors) tries again 100 ms
// later.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>

#include "server/router.h"

namespace kolvane::server {

// A body's deadline: a base time and the time its route's limit takes at
// the least rate a client must keep.
inline constexpr std::chrono::seconds kBodyBaseTime{10};
inline constexpr std::size_t kBodyLeastRate = 1u << 20;  // bytes a second

// How long a body may take on a route that reads at most limit bytes;
// pace divides it (tests run the program with KOLVANE_BODY_PACE set).
std::chrono::milliseconds bodyTime(std::size_t limit, unsigned pace = 1);

class HttpServer {
 public:
  HttpServer();
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Claims host:port without serving yet; false when the port is taken
  // (normally by a running instance). Port 0 takes any free port. No
  // second process can share the port (socket.h).
  bool claim(const char* host, int port);
  // The claimed port.
  int port() const;

  // Serves the claimed port with router until stop(). The router must
  // outlive the server.
  void serve(const Router& router);
  // Ends serve() from any thread.
  void stop();

  struct Impl;  // the I/O context, the listener and the open connections

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace kolvane::server
