// The output folder and the names of exported files: titles made safe for
// any file system, numbered names that never overwrite a file, and the
// move of a finished file into the folder.
#include "storage/output.h"

#include <cstdint>
#include <vector>

#include "base/utf8.h"
#include "platform/platform.h"

namespace kolvane::storage {

namespace {

// One character of UTF-8 text: its code point and its bytes.
struct Char {
  char32_t code;
  std::string_view bytes;
};

std::vector<Char> decode(std::string_view s) {
  std::vector<Char> out;
  for (std::size_t i = 0; i < s.size();) {
    const Utf8Char c = decodeAt(s, i);
    out.push_back({c.code, s.substr(i, c.size)});
    i += c.size;
  }
  return out;
}

// Controls, the characters Windows refuses in a name, and the invisible
// ones that would make a name show other than it is: direction marks,
// embeddings, overrides and isolates, and line and paragraph separators.
bool forbidden(char32_t c) {
  return c < 32 || (c >= 0x7F && c <= 0x9F) || c == '<' || c == '>' || c == ':' || c == '"' ||
         c == '/' || c == '\\' || c == '|' || c == '?' || c == '*' || c == 0x061C || c == 0x200E ||
         c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) ||
         c == 0x2028 || c == 0x2029;
}

template <typename Pred>
void trim(std::vector<Char>& cs, Pred drop) {
  std::size_t a = 0;
  std::size_t b = cs.size();
  while (a < b && drop(cs[a].code)) ++a;
  while (b > a && drop(cs[b - 1].code)) --b;
  cs = std::vector<Char>(cs.begin() + a, cs.begin() + b);
}

}  // namespace

std::string outputDir() { return platform::outputDir(); }

std::string fileName(std::string_view title) {
  std::vector<Char> cs = decode(title);
  trim(cs, isWhiteSpace);
  std::erase_if(cs, [](const Char& c) { return forbidden(c.code); });
  trim(cs, [](char32_t c) { return c == '.' || c == ' '; });
  if (cs.empty()) return "תוכנית לימוד";
  if (cs.size() > 60) cs.resize(60);
  std::string out;
  for (const Char& c : cs) out += c.bytes;
  return out;
}

std::string numberedName(const std::string& stem, const std::string& ext, int n) {
  if (n == 1) return stem + ext;
  return stem + " (" + std::to_string(n) + ")" + ext;
}

Result<std::string> uniquePath(const std::string& dir, const std::string& stem,
                               const std::string& ext) {
  for (int n = 1; n <= kNumberedNames; ++n) {
    std::string path = platform::joinPath(dir, numberedName(stem, ext, n));
    if (!platform::exists(path)) return path;
  }
  return fail("no free file name for " + stem + ext);
}

Result<std::string> moveIntoFolder(const std::string& from, const std::string& dir,
                                   const std::string& stem, const std::string& ext) {
  for (int n = 1; n <= kNumberedNames; ++n) {
    std::string to = platform::joinPath(dir, numberedName(stem, ext, n));
    auto moved = platform::moveNew(from, to);
    if (!moved) return std::unexpected(moved.error());
    if (*moved) return to;
  }
  return fail("no free file name for " + stem + ext);
}

Result<std::string> madeOutputDir() {
  const std::string folder = outputDir();
  if (!platform::makeDirs(folder)) {
    return fail("לא הצלחנו ליצור את התיקייה " + folder);
  }
  return folder;
}

Result<std::string> saveNew(const std::string& dir, const std::string& stem, const std::string& ext,
                            std::string_view text) {
  // The private folder lies in the data folder for the reasons the PDF
  // export gives (pdf.cpp): the user's own, and on the same disk as the
  // documents folder as a rule, so the move is a rename.
  const std::string data = platform::dataDir();
  (void)platform::makeDirs(data);
  auto scratch = platform::makePrivateDir(data);
  if (!scratch) return std::unexpected(scratch.error());
  RemovedAtEnd removed(*scratch);
  const std::string file = platform::joinPath(*scratch, "file" + ext);
  if (Status written = platform::writeNewFile(file, text); !written) {
    return std::unexpected(written.error());
  }
  return moveIntoFolder(file, dir, stem, ext);
}

RemovedAtEnd::~RemovedAtEnd() { (void)platform::removeTree(path_); }

}  // namespace kolvane::storage
