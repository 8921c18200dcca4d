// The frame of the local HTTP interface: the route table, the guard every
// API endpoint passes, the reply writers, the two ways of reading a request
// body and the filling of the page templates.
//
// An endpoint either writes its own successful reply and returns no error,
// or writes nothing and returns an error; the guard turns the error into a
// 400 reply whose plain-text body is the message.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>

#include <httplib.h>

#include "base/result.h"
#include "plan/plan.h"
#include "server/app.h"

namespace kolvane::server {

inline constexpr const char* kListenHost = "127.0.0.1";
inline constexpr int kPort = 47828;
inline constexpr const char* kWindowUrl = "http://127.0.0.1:47828/";

inline constexpr std::size_t kPlanBodyLimit = 1048576;
inline constexpr std::size_t kSmallBodyLimit = 4096;

using Endpoint =
    std::function<Status(const httplib::Request&, httplib::Response&)>;
using Handler =
    std::function<void(const httplib::Request&, httplib::Response&)>;

// Exact paths to handlers. Requests whose Host header is not the server's
// own address are refused with 403 before any routing; a path without a
// route gets 404 "404 page not found". Paths are plain: letters, digits
// and slashes (they also serve as the library's route patterns).
class Router {
 public:
  explicit Router(App& app) : app_(app) {}
  App& app() const { return app_; }

  // A guarded route, answered for every method: token (403), then method
  // (405), then the ping, then the endpoint.
  void api(const std::string& path, Endpoint endpoint);
  // An open route, any method, no token (the pages).
  void open(const std::string& path, Handler handler);

  // Routes every request of server through this table. The router must
  // outlive the server.
  void install(httplib::Server& server) const;
  // Answers one request (what install registers).
  void dispatch(const httplib::Request& req, httplib::Response& res) const;

 private:
  App& app_;
  std::unordered_map<std::string, Handler> routes_;
};

// Whether the Host header names the server itself (127.0.0.1:47828 or
// localhost:47828).
bool hostAllowed(const httplib::Request& req);
// Constant-time comparison; texts of different lengths are unequal.
bool sameToken(std::string_view given, std::string_view token);

// A page reply: text/html, no-store, SAMEORIGIN.
void page(httplib::Response& res, const std::string& text);
// A JSON reply: json is the text of one value (escaped as base/json.h
// writes it); a line feed is added.
void reply(httplib::Response& res, std::string json);
// The acknowledgement `true`.
void replyTrue(httplib::Response& res);
// A plain-text error reply: the message and a line feed.
void errorReply(httplib::Response& res, int status, std::string_view message);
// 404 "404 page not found".
void notFound(httplib::Response& res);

// The plan in the body: the first JSON value within the first 1 MiB.
// "נתונים לא תקינים" for anything that is not a plan.
Result<plan::Plan> readPlan(const httplib::Request& req);

// The fields of a small body (the first 4,096 bytes). Anything that is not
// a complete JSON object leaves every field empty; a key whose value has
// another type leaves its own field empty.
class SmallBody {
 public:
  explicit SmallBody(const httplib::Request& req);
  std::string text(const std::string& key) const;
  bool flag(const std::string& key) const;

 private:
  std::map<std::string, std::string> texts_;
  std::map<std::string, bool> flags_;
};

// The template with its placeholders replaced, in this order: __APPJS__,
// __TOKEN__, __EMBLEM__, __LOGO__, __CREDITJSON__, __TITLE__, __VERSION__.
std::string fill(const App& app, std::string_view tpl);

// Builds the whole route table: the pages, /api/ping and the endpoints of
// every file.
void handler(App& app, Router& router);

}  // namespace kolvane::server
