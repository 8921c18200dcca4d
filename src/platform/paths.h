// Paths as text: joining, taking apart and cleaning, by the rules of one
// system and without asking the file system. Both systems' rules are here,
// so that each is tested on either; a call without rules takes those of
// the system the program runs on. None of these calls can fail.
#pragma once

#include <string>
#include <string_view>

namespace kolvane::platform {

// How a system writes paths: the separator it writes, and every character
// it reads as one.
struct PathRules {
  char separator;
  std::string_view separators;
};

inline constexpr PathRules kPosixPaths{'/', "/"};
inline constexpr PathRules kWindowsPaths{'\\', "/\\"};

// The rules of the system the program runs on.
extern const PathRules kSystemPaths;

// Joins folder and name with the separator, unless folder is empty or
// already ends in a separator.
std::string joinPath(const std::string& folder, const std::string& name,
                     const PathRules& rules = kSystemPaths);

// What follows the last separator of path; path itself when it has none.
std::string_view baseName(std::string_view path, const PathRules& rules = kSystemPaths);

// What precedes the last separator of path: the separator itself when it
// is the first character, "." when path has none.
std::string parentDir(std::string_view path, const PathRules& rules = kSystemPaths);

// A path in clean form: the rules' separator is the only one, repeated
// separators become one, "." elements go, ".." removes the element before
// it (and is dropped at the root), no trailing separator stays, and
// nothing at all is ".".
std::string cleanPath(std::string_view path, const PathRules& rules = kSystemPaths);

// Whether path is folder itself or an entry directly inside it (not
// deeper), both compared byte for byte in clean form.
bool folderOrEntry(std::string_view folder, std::string_view path,
                   const PathRules& rules = kSystemPaths);

}  // namespace kolvane::platform
