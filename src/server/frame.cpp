#include "server/frame.h"

#include <sstream>

#include <nlohmann/json.hpp>

#include "base/json.h"
#include "plan/plan_json.h"
#include "web/assets.h"

namespace kolvane::server {

namespace {

constexpr std::string_view kNotFoundText = "404 page not found";

std::string base64(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                 (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                 static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

void replaceAll(std::string& s, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t pos = 0;
  while (true) {
    std::size_t at = s.find(from, pos);
    if (at == std::string::npos) break;
    out.append(s, pos, at - pos);
    out.append(to);
    pos = at + from.size();
  }
  if (pos == 0) return;
  out.append(s, pos, std::string::npos);
  s = std::move(out);
}

// The credit line as a JSON string literal: in double quotes, its inner
// double quotes escaped by a backslash.
std::string creditJson() {
  std::string credit =
      "התוכנית נבנתה בחינם בתוכנה של \"Orvanta\" · https://orvanta.example";
  std::string out = "\"";
  for (char c : credit) {
    if (c == '"') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

}  // namespace

bool hostAllowed(const httplib::Request& req) {
  const std::string& host = req.get_header_value("Host");
  return host == "127.0.0.1:47828" || host == "localhost:47828";
}

bool sameToken(std::string_view given, std::string_view token) {
  if (given.size() != token.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < given.size(); ++i) {
    diff |= static_cast<unsigned char>(given[i] ^ token[i]);
  }
  return diff == 0;
}

void page(httplib::Response& res, const std::string& text) {
  res.status = 200;
  res.set_header("Cache-Control", "no-store");
  res.set_header("X-Frame-Options", "SAMEORIGIN");
  res.set_content(text, "text/html; charset=utf-8");
}

void reply(httplib::Response& res, std::string json) {
  json += '\n';
  res.status = 200;
  res.body = std::move(json);
  res.set_header("Content-Type", "application/json");
}

void replyTrue(httplib::Response& res) { reply(res, "true"); }

void errorReply(httplib::Response& res, int status, std::string_view message) {
  std::string body(message);
  body += '\n';
  res.status = status;
  res.headers.erase("Content-Type");
  res.set_header("X-Content-Type-Options", "nosniff");
  res.body = std::move(body);
  res.set_header("Content-Type", "text/plain; charset=utf-8");
}

void notFound(httplib::Response& res) { errorReply(res, 404, kNotFoundText); }

void Router::api(const std::string& path, Endpoint endpoint) {
  App* app = &app_;
  routes_[path] = [app, endpoint = std::move(endpoint)](
                      const httplib::Request& req, httplib::Response& res) {
    if (!sameToken(req.get_header_value("X-Token"), app->token)) {
      errorReply(res, 403, "forbidden");
      return;
    }
    if (req.method != "POST") {
      errorReply(res, 405, "method");
      return;
    }
    {
      std::lock_guard lock(app->mu);
      app->ping = Clock::now();
    }
    Status done = endpoint(req, res);
    if (!done) errorReply(res, 400, done.error().message);
  };
}

void Router::open(const std::string& path, Handler handler) {
  routes_[path] = std::move(handler);
}

void Router::dispatch(const httplib::Request& req,
                      httplib::Response& res) const {
  if (!hostAllowed(req)) {
    errorReply(res, 403, "forbidden");
    return;
  }
  auto route = routes_.find(req.path);
  if (route == routes_.end()) {
    notFound(res);
    return;
  }
  route->second(req, res);
}

void Router::install(httplib::Server& server) const {
  // Each path of the table answers every method, so API paths check the
  // token before the method. The patterns are the plain paths (letters and
  // slashes only): no catch-all, whose regex match recurses once per
  // character and would overflow the stack on a long path.
  auto each = [this](const httplib::Request& req, httplib::Response& res) {
    dispatch(req, res);
  };
  for (const auto& [path, handler] : routes_) {
    server.Get(path, each);
    server.Post(path, each);
    server.Put(path, each);
    server.Patch(path, each);
    server.Delete(path, each);
    server.Options(path, each);
  }
  // Paths without a route, and methods the table does not serve.
  server.set_error_handler([](const httplib::Request& req,
                              httplib::Response& res) {
    if (res.status == 404 && res.body.empty()) {
      if (!hostAllowed(req)) errorReply(res, 403, "forbidden");
      else notFound(res);
    }
  });
}

Result<plan::Plan> readPlan(const httplib::Request& req) {
  std::string_view body = req.body;
  if (body.size() > kPlanBodyLimit) body = body.substr(0, kPlanBodyLimit);
  auto p = plan::planFromJson(body);
  if (!p) return fail("נתונים לא תקינים");
  return p;
}

SmallBody::SmallBody(const httplib::Request& req) {
  std::string_view body = req.body;
  if (body.size() > kSmallBodyLimit) body = body.substr(0, kSmallBodyLimit);
  // The first JSON value; text after it is not looked at.
  nlohmann::json value;
  try {
    std::istringstream in{std::string(body)};
    in >> value;
  } catch (const nlohmann::json::exception&) {
    return;
  }
  if (!value.is_object()) return;
  for (auto it = value.begin(); it != value.end(); ++it) {
    if (it->is_string()) texts_[it.key()] = it->get<std::string>();
    else if (it->is_boolean()) flags_[it.key()] = it->get<bool>();
  }
}

std::string SmallBody::text(const std::string& key) const {
  auto it = texts_.find(key);
  return it == texts_.end() ? std::string() : it->second;
}

bool SmallBody::flag(const std::string& key) const {
  auto it = flags_.find(key);
  return it != flags_.end() && it->second;
}

std::string fill(const App& app, std::string_view tpl) {
  std::string s(tpl);
  replaceAll(s, "__APPJS__", web::appScript());
  replaceAll(s, "__TOKEN__", app.token);
  replaceAll(s, "__EMBLEM__",
             "data:image/png;base64," + base64(web::emblemPng()));
  replaceAll(s, "__LOGO__", "data:image/webp;base64," + base64(web::logoWebp()));
  replaceAll(s, "__CREDITJSON__", creditJson());
  replaceAll(s, "__TITLE__", "Kolvane");
  replaceAll(s, "__VERSION__", "1.0.0");
  return s;
}

}  // namespace kolvane::server
