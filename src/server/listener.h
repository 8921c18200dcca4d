// The HTTP server: the claim of the port and the serving of the route table.
//
// One I/O thread accepts and reads and writes every connection without
// blocking; the routes run on a worker pool, so a slow endpoint (a PDF
// export waits up to 60 s for the browser) never holds up another
// connection. What a client can make the server hold is bounded:
// - the request head is at most 64 KiB and must be whole within 5 s of its
//   first byte; a connection with no request is closed after 5 s;
// - Host, route, token and method are checked on the head, before any body
//   byte is read, and a body is read only up to its route's limit, in
//   either framing; a body with a Content-Encoding is not read;
// - at most 128 connections are open; past that, the connection that has
//   waited longest for its request is closed first.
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

#include <memory>

#include "server/router.h"

namespace kolvane::server {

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
