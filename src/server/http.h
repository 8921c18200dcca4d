// A request and a reply as the route table and the endpoints see them. The
// HTTP server (listener.h) fills a Request from what arrived and writes a
// Response back; nothing here knows the HTTP library.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kolvane::server {

struct Request {
  std::string method;  // as sent, in any spelling ("POST", "post", "TRACE")
  std::string path;    // the target up to "?"
  std::string query;   // the target after "?", still percent-encoded
  std::string host;    // the Host header
  std::string token;   // the X-Token header
  std::string body;
  // The body was not read: it was larger than the route's limit or sent
  // with a Content-Encoding. The body is then empty.
  bool bodyRefused = false;

  // The value of the query parameter name, percent-decoded ("+" is a
  // space); empty when absent.
  std::string param(std::string_view name) const;
};

struct Response {
  int status = 200;
  std::string contentType;
  // Further header fields, in the order they are written.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

}  // namespace kolvane::server
