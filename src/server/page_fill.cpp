// The filling of the page templates: the images go in as base64 data
// addresses, the credit line as a JSON string literal.
#include "server/page_fill.h"

#include <utility>

#include "base/version.h"
#include "web/assets.h"

namespace kolvane::server {

namespace {

std::string base64(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Four characters for each started group of three bytes: 4 bytes give (4 + 2) / 3 * 4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // Written as i + 2 < size because size - 2 would wrap around for inputs shorter than two bytes.
  for (; i + 2 < bytes.size(); i += 3) {
    // The casts keep a byte of 0x80 or more from sign-extending over its neighbours' bits.
    unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                 (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                 static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  // One or two bytes may remain, padded with '=' to a full group: the single byte 0x4D becomes
  // "TQ==".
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

// One pass from left to right into a separate string, so inserted text is not searched again in
// the same call. from must not be empty, or pos would never advance.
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
  // A match moves pos past from, so zero means nothing was found and s stays as it is.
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
    // Going byte by byte is sound in UTF-8: no byte of a multi-byte character equals a quote.
    if (c == '"') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

}  // namespace

std::string scriptPath(std::string_view name) {
  std::string path = "/js/";
  path += name;
  return path;
}

std::string fill(const App& app, std::string_view tpl) {
  std::string s(tpl);
  std::string modules;
  for (const web::Script& module : web::scripts()) {
    modules += "<link rel=\"modulepreload\" href=\"" + scriptPath(module.name) + "\">\n";
  }
  if (!modules.empty()) modules.pop_back();
  // Each call also searches the values put in before it, so a value containing a later placeholder
  // would have that replaced too.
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
