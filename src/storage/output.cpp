// The output folder and the names of exported files: titles made safe for
// any file system, and numbered names that never overwrite a file.
#include "storage/output.h"

#include <cstdint>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/platform.h"

namespace kolvane::storage {

namespace {

// One character of UTF-8 text: its code point and its bytes. A byte that
// does not start a well-formed sequence is a character of its own.
struct Char {
  char32_t code;
  std::string_view bytes;
};

std::vector<Char> decode(std::string_view s) {
  std::vector<Char> out;
  std::size_t i = 0;
  while (i < s.size()) {
    auto b = static_cast<unsigned char>(s[i]);
    std::size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3
                  : (b >> 3) == 0x1E ? 4 : 0;
    char32_t c = n == 1 ? b : n == 2 ? b & 0x1F : n == 3 ? b & 0x0F : b & 0x07;
    bool ok = n != 0 && i + n <= s.size();
    for (std::size_t k = 1; ok && k < n; ++k) {
      auto t = static_cast<unsigned char>(s[i + k]);
      if ((t & 0xC0) != 0x80) ok = false;
      c = (c << 6) | (t & 0x3F);
    }
    if (!ok) {
      n = 1;
      c = 0xFFFD;
    }
    out.push_back({c, s.substr(i, n)});
    i += n;
  }
  return out;
}

// The characters of Unicode's White_Space property.
bool isSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 ||
         c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
         c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool forbidden(char32_t c) {
  return c < 32 || c == '<' || c == '>' || c == ':' || c == '"' || c == '/' ||
         c == '\\' || c == '|' || c == '?' || c == '*';
}

template <typename Pred>
void trim(std::vector<Char>& cs, Pred drop) {
  std::size_t a = 0;
  std::size_t b = cs.size();
  while (a < b && drop(cs[a].code)) ++a;
  while (b > a && drop(cs[b - 1].code)) --b;
  cs = std::vector<Char>(cs.begin() + a, cs.begin() + b);
}

std::filesystem::path fsPath(const std::string& utf8) {
  return std::filesystem::path(std::u8string(
      reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

// Whether the file system may hold an entry at path: true unless a lookup
// says plainly that there is none.
bool taken(const std::string& path) {
  std::error_code ec;
  auto st = std::filesystem::symlink_status(fsPath(path), ec);
  return st.type() != std::filesystem::file_type::not_found;
}

}  // namespace

std::string outputDir() { return platform::outputDir(); }

std::string fileName(std::string_view title) {
  std::vector<Char> cs = decode(title);
  trim(cs, isSpace);
  std::erase_if(cs, [](const Char& c) { return forbidden(c.code); });
  trim(cs, [](char32_t c) { return c == '.' || c == ' '; });
  if (cs.empty()) return "תוכנית לימוד";
  if (cs.size() > 60) cs.resize(60);
  std::string out;
  for (const Char& c : cs) out += c.bytes;
  return out;
}

std::string numberedName(const std::string& stem, const std::string& ext,
                         int n) {
  if (n == 1) return stem + ext;
  return stem + " (" + std::to_string(n) + ")" + ext;
}

Result<std::string> uniquePath(const std::string& dir, const std::string& stem,
                               const std::string& ext) {
  for (int n = 1; n <= kNumberedNames; ++n) {
    std::string path = platform::joinPath(dir, numberedName(stem, ext, n));
    if (!taken(path)) return path;
  }
  return fail("no free file name for " + stem + ext);
}

}  // namespace kolvane::storage
