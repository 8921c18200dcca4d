// The reply writers: status, content type, header fields and body, set
// whole so that nothing of an earlier reply is left behind.
#include "server/reply.h"

#include <utility>

namespace kolvane::server {

namespace {

constexpr std::string_view kNotFoundText = "404 page not found";

}  // namespace

void page(Response& res, const std::string& text) {
  res.status = 200;
  res.contentType = "text/html; charset=utf-8";
  res.headers = {{"Cache-Control", "no-store"}, {"X-Frame-Options", "SAMEORIGIN"}};
  res.body = text;
}

void script(Response& res, std::string_view text) {
  res.status = 200;
  res.contentType = "text/javascript; charset=utf-8";
  res.headers = {{"Cache-Control", "no-store"}, {"X-Frame-Options", "SAMEORIGIN"}};
  res.body = text;
}

void reply(Response& res, std::string json) {
  json += '\n';
  res.status = 200;
  res.contentType = "application/json";
  res.headers.clear();
  res.body = std::move(json);
}

void replyTrue(Response& res) { reply(res, "true"); }

void errorReply(Response& res, int status, std::string_view message) {
  std::string body(message);
  body += '\n';
  res.status = status;
  res.contentType = "text/plain; charset=utf-8";
  res.headers = {{"X-Content-Type-Options", "nosniff"}};
  res.body = std::move(body);
}

void notFound(Response& res) { errorReply(res, 404, kNotFoundText); }

}  // namespace kolvane::server
