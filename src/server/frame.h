// The frame of the local HTTP interface: the route table, the guard every
// API endpoint passes, the reply writers, the two ways of reading a request
// body and the filling of the page templates.
//
// An endpoint either writes its own successful reply and returns no error,
// or writes nothing and returns an error; the guard turns the error into a
// 400 reply whose plain-text body is the message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/result.h"
#include "plan/plan.h"
#include "server/app.h"
#include "server/http.h"

namespace kolvane::server {

// Where the server listens. Every address of the server is made from
// this pair.
inline constexpr const char* kListenHost = "127.0.0.1";
inline constexpr int kPort = 47828;

// "http://127.0.0.1:47828" followed by path.
std::string serverAddress(std::string_view path);

inline constexpr std::size_t kPlanBodyLimit = 1048576;
inline constexpr std::size_t kSmallBodyLimit = 4096;

// What a route runs; the router hands it the application.
using Endpoint = std::function<Status(App&, const Request&, Response&)>;
using Handler = std::function<void(App&, const Request&, Response&)>;

// One path of the route table.
struct Route {
  Handler handler;
  bool guarded = false;
  // The most body bytes the route reads; a longer body is not read at all
  // (Request::bodyRefused).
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
  App& app() const { return app_; }

  // A guarded route, answered for every method: token (403), then method
  // (405), then the ping, then the endpoint. bodyLimit is kPlanBodyLimit
  // for routes that read a plan.
  void api(const std::string& path, Endpoint endpoint, std::size_t bodyLimit = kSmallBodyLimit);
  // A guarded route whose endpoint touches no file and does little work
  // (a ping, a date), answered without a worker's hand-over.
  void quickApi(const std::string& path, Endpoint endpoint);
  // An open route, any method, no token (the pages). A quick one is
  // answered on the I/O thread, as quickApi.
  void open(const std::string& path, Handler handler, bool quick = false);

  // The route that takes a request with this head, or nothing, with
  // `refusal` set: 403 "forbidden" for a Host that is not the server's own,
  // 404 "404 page not found" for a path without a route, and for guarded
  // routes 403 for a wrong token and 405 "method" for any method other than
  // POST. An admitted guarded request records the ping.
  const Route* admit(const Request& head, Response& refusal) const;
  // Runs an admitted route on the whole request.
  void run(const Route& route, const Request& req, Response& res) const;
  // Both steps, for a request that is already whole.
  Response handle(const Request& req) const;

 private:
  App& app_;
  std::unordered_map<std::string, Route> routes_;
};

// Whether the Host header names the server itself: its address or
// "localhost", with its port.
bool hostAllowed(std::string_view host);
// Constant-time comparison; texts of different lengths are unequal.
bool sameToken(std::string_view given, std::string_view token);

// A page reply: text/html, no-store, SAMEORIGIN.
void page(Response& res, const std::string& text);
// A script module of the page: text/javascript with the page's own headers.
void script(Response& res, std::string_view text);
// Where the page's script module of this file name is served: "/js/" and
// the name.
std::string scriptPath(std::string_view name);
// A JSON reply: json is the text of one value (escaped as base/json.h
// writes it); a line feed is added.
void reply(Response& res, std::string json);
// The acknowledgement `true`.
void replyTrue(Response& res);
// A plain-text error reply: the message and a line feed.
void errorReply(Response& res, int status, std::string_view message);
// 404 "404 page not found".
void notFound(Response& res);

// The plan in the body: its first JSON value. "נתונים לא תקינים" for a
// body that was refused (over 1 MiB, or encoded) and for anything that is
// not a plan.
Result<plan::Plan> readPlan(const Request& req);

// The fields of a small body (at most 4,096 bytes; a longer one is not
// read). Anything that is not a complete JSON object leaves every field
// empty; a key whose value has another type leaves its own field empty.
// Bytes that are not UTF-8, and escapes of lone surrogates, read as U+FFFD.
class SmallBody {
 public:
  explicit SmallBody(const Request& req);
  std::string text(const std::string& key) const;
  bool flag(const std::string& key) const;
  // A whole number; 0 when absent or not a whole JSON number.
  std::int64_t integer(const std::string& key) const;

 private:
  std::map<std::string, std::string> texts_;
  std::map<std::string, bool> flags_;
  std::map<std::string, std::int64_t> integers_;
};

// The template with its placeholders replaced, in this order: __MODULES__
// (a modulepreload link to each of the page's script modules, a line each),
// __TOKEN__, __EMBLEM__, __LOGO__, __CREDITJSON__, __TITLE__, __VERSION__.
std::string fill(const App& app, std::string_view tpl);

// Builds the whole route table: the pages and their script modules, /api/ping and the endpoints of
// every file.
void handler(App& app, Router& router);

}  // namespace kolvane::server
