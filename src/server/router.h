// The route table of the local HTTP interface and the guard every API
// endpoint passes.
//
// An endpoint either writes its own successful reply and returns no error,
// or writes nothing and returns an error; the guard turns the error into a
// 400 reply whose plain-text body is the message when it is a sentence for
// the user (shown as is in the page), or "לא הצלחנו" when it carries a path
// or the system's own text. A route that throws (out of memory, a library's
// exception) is answered 400 "לא הצלחנו" too, and the program goes on.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/result.h"
#include "server/app.h"
#include "server/http.h"

namespace kolvane::server {

// The most body bytes a route reads unless it asks for more.
inline constexpr std::size_t kSmallBodyLimit = 4096;

// What the user reads when a request failed for a reason that is not
// theirs to mend.
inline constexpr std::string_view kFailedText = "לא הצלחנו";

// The message of an endpoint's error as the user may read it: itself when
// it is a Hebrew sentence without a path, otherwise kFailedText.
std::string_view userMessage(std::string_view message);

// What a route runs; the router hands it the application.
using Endpoint = std::function<Status(App&, const Request&, Response&)>;
using Handler = std::function<void(App&, const Request&, Response&)>;

// One path of the route table.
struct Route {
  Handler handler;
  bool guarded = false;
  // The most body bytes the route reads; a longer body is not read at all
  // (Request::bodyRefused). Open routes read none: a request to one that
  // carries a body is refused from its head.
  std::size_t bodyLimit = kSmallBodyLimit;
  // Answered on the server's I/O thread instead of a worker: the handler
  // touches no file and does little work.
  bool quick = false;
};

// Exact paths to handlers. A request is answered in two steps: its head is
// admitted (Host, route, token and method, before any body byte is read),
// then its route runs on the whole request.
class Router {
 public:
  explicit Router(App& app) : app_(app) {}

  // A guarded route, answered for every method: token (403), then method
  // (405), then the ping, then the endpoint. Routes that read a plan or a
  // file pass a larger bodyLimit.
  void api(const std::string& path, Endpoint endpoint, std::size_t bodyLimit = kSmallBodyLimit);
  // A guarded route whose endpoint touches no file and does little work
  // (a ping, a date), answered without a worker's hand-over.
  void quickApi(const std::string& path, Endpoint endpoint);
  // An open route, any method, no token (the pages); it takes no body. A
  // quick one is answered on the I/O thread, as quickApi.
  void open(const std::string& path, Handler handler, bool quick = false);

  // The route that takes a request with this head, or nothing, with
  // `refusal` set: 403 "forbidden" for a Host that is not the server's own,
  // 404 "404 page not found" for a path without a route, and for guarded
  // routes 403 for a wrong token and 405 "method" for any method other than
  // POST. An admitted guarded request records the ping.
  const Route* admit(const Request& head, Response& refusal) const;
  // Runs an admitted route on the whole request; never throws.
  void run(const Route& route, const Request& req, Response& res) const;
  // Both steps, for a request that is already whole.
  Response handle(const Request& req) const;

 private:
  App& app_;
  std::unordered_map<std::string, Route> routes_;
};

// Constant-time comparison; texts of different lengths are unequal.
bool sameToken(std::string_view given, std::string_view token);

}  // namespace kolvane::server
