// The route table: registration, the guard on a request's head, and the
// run of an admitted route.
#include "server/router.h"

#include <mutex>
#include <utility>

#include "server/address.h"
#include "server/reply.h"

namespace kolvane::server {

bool sameToken(std::string_view given, std::string_view token) {
  if (given.size() != token.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < given.size(); ++i) {
    diff |= static_cast<unsigned char>(given[i] ^ token[i]);
  }
  return diff == 0;
}

std::string_view userMessage(std::string_view message) {
  // Hebrew letters take two bytes in UTF-8, the first 0xD7; a path has a
  // separator; the system's own text is English.
  const bool hebrew = message.find('\xD7') != std::string_view::npos;
  const bool path = message.find_first_of("/\\") != std::string_view::npos;
  return hebrew && !path ? message : kFailedText;
}

void Router::api(const std::string& path, Endpoint endpoint, std::size_t bodyLimit) {
  Route route;
  route.guarded = true;
  route.bodyLimit = bodyLimit;
  route.handler = [endpoint = std::move(endpoint)](App& app, const Request& req, Response& res) {
    Status done = endpoint(app, req, res);
    if (!done) errorReply(res, 400, userMessage(done.error().message));
  };
  routes_[path] = std::move(route);
}

void Router::quickApi(const std::string& path, Endpoint endpoint) {
  api(path, std::move(endpoint));
  routes_[path].quick = true;
}

void Router::open(const std::string& path, Handler handler, bool quick) {
  Route route;
  route.handler = std::move(handler);
  route.quick = quick;
  routes_[path] = std::move(route);
}

const Route* Router::admit(const Request& head, Response& refusal) const {
  if (!hostAllowed(head.host)) {
    errorReply(refusal, 403, "forbidden");
    return nullptr;
  }
  auto found = routes_.find(head.path);
  if (found == routes_.end()) {
    notFound(refusal);
    return nullptr;
  }
  const Route& route = found->second;
  if (route.guarded) {
    if (!sameToken(head.token, app_.token)) {
      errorReply(refusal, 403, "forbidden");
      return nullptr;
    }
    if (head.method != "POST") {
      errorReply(refusal, 405, "method");
      return nullptr;
    }
    std::lock_guard lock(app_.mu);
    app_.ping = Clock::now();
  }
  return &route;
}

void Router::run(const Route& route, const Request& req, Response& res) const {
  try {
    route.handler(app_, req, res);
  } catch (...) {
    // Whatever the handler had written goes; what it threw is no text for
    // the user.
    res = Response{};
    errorReply(res, 400, kFailedText);
  }
}

Response Router::handle(const Request& req) const {
  Response res;
  const Route* route = admit(req, res);
  if (!route) return res;
  if (req.body.size() > route->bodyLimit) {
    Request refused = req;
    refused.body.clear();
    refused.bodyRefused = true;
    run(*route, refused, res);
  } else {
    run(*route, req, res);
  }
  return res;
}

}  // namespace kolvane::server
