/*
 * Takes a request from its head to its reply. Registration fills the route table with a handler
 * for each path; admit checks a request's head and returns its route or a ready refusal, and run
 * hands the whole request to that route's handler. Guarded handlers wrap an endpoint and turn a
 * returned error into a 400 reply, while the reply writers set every field of a Response. The body
 * readers apply size limits of their own, and fill puts the run's token into a page template.
 * Routes must be registered before requests are served, because the table has no lock.
 */
#include "server/frame.h"

#include <nlohmann/json.hpp>

#include "base/json.h"
#include "base/version.h"
#include "plan/plan_json.h"
#include "web/assets.h"

namespace kolvane::server {

namespace {

constexpr std::string_view kNotFoundText = "404 page not found";
constexpr std::string_view kBadPlanBody = "נתונים לא תקינים";

// Three bytes become four characters of six bits each; one or two bytes left over are padded with
// "=" to a full group. The single byte "M" (77) gives "TQ==": 77 >> 2 is 19, "T", and its low two
// bits moved up by four make 16, "Q".
std::string base64(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    // The casts keep a byte above 127 from turning negative where char is signed, which would set
    // bits belonging to its neighbours.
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

// Builds the result in one pass over the original text, so an inserted value is not searched again
// within the same call. from must not be empty, or pos would never move on.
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
  // A match leaves pos at from.size() or more, so 0 means nothing was found and s can stay as it
  // is.
  if (pos == 0) return;
  out.append(s, pos, std::string::npos);
  s = std::move(out);
}

// The credit line as a JSON string literal: in double quotes, its inner
// double quotes escaped by a backslash.
std::string creditJson() {
  std::string credit = "התוכנית נבנתה בחינם בתוכנה של \"Orvanta\" · https://orvanta.example";
  std::string out = "\"";
  for (char c : credit) {
    // Only double quotes are escaped, so the credit text must hold no backslash or control
    // character if the literal is to stay valid JSON.
    if (c == '"') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

}  // namespace

// Splits the raw query first and decodes only the matching value, so a "%26" inside a value does
// not cut it short.
std::string Request::param(std::string_view name) const {
  auto hexValue = [](char c) {
    return c >= '0' && c <= '9'   ? c - '0'
           : c >= 'a' && c <= 'f' ? c - 'a' + 10
           : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                  : -1;
  };
  std::string_view rest = query;
  while (!rest.empty()) {
    std::size_t amp = rest.find('&');
    std::string_view pair = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    std::size_t eq = pair.find('=');
    if (pair.substr(0, eq) != name) continue;
    if (eq == std::string_view::npos) return "";
    std::string value;
    for (std::size_t i = eq + 1; i < pair.size(); ++i) {
      if (pair[i] == '+') {
        value += ' ';
      } else if (pair[i] == '%' && i + 2 < pair.size() && hexValue(pair[i + 1]) >= 0 &&
                 hexValue(pair[i + 2]) >= 0) {
        value += static_cast<char>(hexValue(pair[i + 1]) * 16 + hexValue(pair[i + 2]));
        i += 2;
      } else {
        value += pair[i];
      }
    }
    return value;
  }
  return "";
}

std::string serverAddress(std::string_view path) {
  std::string out = "http://";
  out += kListenHost;
  out += ':';
  out += std::to_string(kPort);
  out += path;
  return out;
}

// The port is what follows the last colon and must be present: "localhost:47828" passes,
// "localhost" alone does not. Names are compared exactly, so a request that reaches this port
// under another host name is refused.
bool hostAllowed(std::string_view host) {
  static const std::string port = std::to_string(kPort);
  const std::size_t colon = host.rfind(':');
  if (colon == std::string_view::npos || host.substr(colon + 1) != port) return false;
  const std::string_view name = host.substr(0, colon);
  return name == kListenHost || name == "localhost";
}

bool sameToken(std::string_view given, std::string_view token) {
  if (given.size() != token.size()) return false;
  // Gathers the differing bits of every position before deciding, so the time taken does not tell
  // how many leading characters match.
  unsigned char diff = 0;
  for (std::size_t i = 0; i < given.size(); ++i) {
    diff |= static_cast<unsigned char>(given[i] ^ token[i]);
  }
  return diff == 0;
}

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

std::string scriptPath(std::string_view name) {
  std::string path = "/js/";
  path += name;
  return path;
}

void reply(Response& res, std::string json) {
  json += '\n';
  res.status = 200;
  res.contentType = "application/json";
  // Drops headers that an earlier writer may have left in res.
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

// An error returned by the endpoint overwrites whatever it had put in res. Registering a path
// again replaces its earlier route whole.
void Router::api(const std::string& path, Endpoint endpoint, std::size_t bodyLimit) {
  Route route;
  route.guarded = true;
  route.bodyLimit = bodyLimit;
  route.handler = [endpoint = std::move(endpoint)](App& app, const Request& req, Response& res) {
    Status done = endpoint(app, req, res);
    if (!done) errorReply(res, 400, done.error().message);
  };
  routes_[path] = std::move(route);
}

void Router::quickApi(const std::string& path, Endpoint endpoint) {
  api(path, std::move(endpoint));
  // Set after api, which stores a fresh Route with quick false; set earlier, it would be lost.
  routes_[path].quick = true;
}

void Router::open(const std::string& path, Handler handler, bool quick) {
  Route route;
  // guarded stays false, so admit checks neither token nor method and leaves the ping alone; the
  // default body limit still applies.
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
    // The watchdog thread reads ping under this lock and ends the process once it is too old.
    // Recorded before the endpoint runs, it counts a request as activity even if the endpoint then
    // fails.
    std::lock_guard lock(app_.mu);
    app_.ping = Clock::now();
  }
  return &route;
}

void Router::run(const Route& route, const Request& req, Response& res) const {
  route.handler(app_, req, res);
}

Response Router::handle(const Request& req) const {
  Response res;
  const Route* route = admit(req, res);
  if (!route) return res;
  // A body over the limit still reaches the handler, emptied and marked, so that the endpoint
  // words the answer itself. At the default limit 4096 bytes pass and 4097 do not.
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

Result<plan::Plan> readPlan(const Request& req) {
  // Checks the size again because a route's own limit may be larger than kPlanBodyLimit.
  if (req.bodyRefused || req.body.size() > kPlanBodyLimit) {
    return fail(std::string(kBadPlanBody));
  }
  auto p = plan::planFromJson(req.body);
  if (!p) return fail(std::string(kBadPlanBody));
  return p;
}

SmallBody::SmallBody(const Request& req) {
  if (req.bodyRefused || req.body.size() > kSmallBodyLimit) return;
  nlohmann::json value;
  if (!readFirstJsonValue(req.body, value) || !value.is_object()) return;
  // Values are sorted by JSON type into three maps, so a getter finds a key only under the type it
  // asks for: {"n": 5} gives 5 from integer("n") but empty text from text("n"). Nulls, fractions,
  // arrays and nested objects are dropped.
  for (auto it = value.begin(); it != value.end(); ++it) {
    if (it->is_string())
      texts_[it.key()] = it->get<std::string>();
    else if (it->is_boolean())
      flags_[it.key()] = it->get<bool>();
    else if (it->is_number_integer())
      integers_[it.key()] = it->get<std::int64_t>();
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

std::int64_t SmallBody::integer(const std::string& key) const {
  auto it = integers_.find(key);
  return it == integers_.end() ? 0 : it->second;
}

std::string fill(const App& app, std::string_view tpl) {
  std::string s(tpl);
  std::string modules;
  for (const web::Script& module : web::scripts()) {
    modules += "<link rel=\"modulepreload\" href=\"" + scriptPath(module.name) + "\">\n";
  }
  // Line feeds separate the links, so the last one goes; the check matters because pop_back needs
  // a non-empty string.
  if (!modules.empty()) modules.pop_back();
  // Each replacement searches the text the previous ones left, so a placeholder inside an inserted
  // value is filled too if its turn comes later.
  replaceAll(s, "__MODULES__", modules);
  replaceAll(s, "__TOKEN__", app.token);
  replaceAll(s, "__EMBLEM__", "data:image/png;base64," + base64(web::emblemPng()));
  replaceAll(s, "__LOGO__", "data:image/webp;base64," + base64(web::logoWebp()));
  replaceAll(s, "__CREDITJSON__", creditJson());
  replaceAll(s, "__TITLE__", "Kolvane");
  replaceAll(s, "__VERSION__", KOLVANE_VERSION);
  return s;
}

}  // namespace kolvane::server
