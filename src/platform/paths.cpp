/*
 * Works on paths purely as text, with the separators taken from the rules passed in. cleanPath
 * splits a path and resolves its dot elements; folderOrEntry builds on it and on parentDir,
 * comparing clean forms so that different spellings of one path agree. joinPath, baseName and
 * parentDir do not clean what they are given.
 */
#include "platform/paths.h"

#include <vector>

namespace kolvane::platform {

namespace {

bool isSeparator(char c, const PathRules& rules) {
  return rules.separators.find(c) != std::string_view::npos;
}

}  // namespace

std::string joinPath(const std::string& folder, const std::string& name, const PathRules& rules) {
  // Must come first: back() on an empty string is undefined.
  if (folder.empty()) return name;
  if (isSeparator(folder.back(), rules)) return folder + name;
  return folder + rules.separator + name;
}

std::string_view baseName(std::string_view path, const PathRules& rules) {
  return path.substr(path.find_last_of(rules.separators) + 1);  // npos + 1 is 0
}

std::string parentDir(std::string_view path, const PathRules& rules) {
  std::size_t last = path.find_last_of(rules.separators);
  if (last == std::string_view::npos) return ".";
  return std::string(path.substr(0, last == 0 ? 1 : last));
}

std::string cleanPath(std::string_view path, const PathRules& rules) {
  const bool rooted = !path.empty() && isSeparator(path.front(), rules);
  std::vector<std::string_view> parts;
  std::size_t i = 0;
  while (i <= path.size()) {
    std::size_t end = i;
    while (end < path.size() && !isSeparator(path[end], rules)) ++end;
    std::string_view part = path.substr(i, end - i);
    i = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // In a/../../b the first ".." removes a and the second, with nothing left to remove, is
      // kept: ../b. A rooted path drops it instead.
      if (!parts.empty() && parts.back() != "..")
        parts.pop_back();
      else if (!rooted)
        parts.push_back(part);
      continue;
    }
    parts.push_back(part);
  }
  std::string out = rooted ? std::string(1, rules.separator) : std::string();
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) out += rules.separator;
    out += parts[k];
  }
  return out.empty() ? "." : out;
}

bool folderOrEntry(std::string_view folder, std::string_view path, const PathRules& rules) {
  const std::string clean = cleanPath(path, rules);
  const std::string cleanFolder = cleanPath(folder, rules);
  if (clean == cleanFolder) return true;
  // A clean path has a separator unless it is a single relative element.
  if (clean.find(rules.separator) == std::string::npos) return false;
  // Comparing the whole parent, not a prefix, refuses both deeper entries and a sibling folder
  // whose name starts the same.
  return parentDir(clean, rules) == cleanFolder;
}

}  // namespace kolvane::platform
