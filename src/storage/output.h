// The folder that receives exported files (PDF sheets, calendar files,
// backups) and its making, the names given to them, and how a finished file moves in
// there: under a name that was free, never replacing an entry.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "base/result.h"

namespace kolvane::storage {

// The output folder path. It is not created here.
std::string outputDir();

// A file name stem made from title: white space trimmed at both ends,
// characters that file names cannot hold and invisible direction and line
// controls (which can make a name read other than it is) removed, dots and
// spaces trimmed at
// both ends, "תוכנית לימוד" when nothing is left, and at most 60 characters.
std::string fileName(std::string_view title);

// How many names there are for one stem and extension.
constexpr int kNumberedNames = 999;
// The n-th name for stem + ext, n from 1 to kNumberedNames: the plain name,
// then "stem (2)ext" ... "stem (999)ext".
std::string numberedName(const std::string& stem, const std::string& ext, int n);

// A path in dir for stem + ext that names no existing entry: the first of
// the numbered names that is free. Fails when all of them are taken, so an
// existing file is never overwritten. A lookup that fails for a reason
// other than "not found" counts as taken.
Result<std::string> uniquePath(const std::string& dir, const std::string& stem,
                               const std::string& ext);

// Moves the finished file `from` into dir as stem + ext, or under the first
// of the numbered names that names no entry; each name is claimed by the
// move itself (platform::moveNew), so an entry that is there, or appears
// meanwhile, is never replaced or written through. Returns the new path.
// Errors: the move's own, or "no free file name for ..." when all the
// names are taken (from then stays where it was).
Result<std::string> moveIntoFolder(const std::string& from, const std::string& dir,
                                   const std::string& stem, const std::string& ext);

// Saves text as a new file in dir, named as moveIntoFolder names it: the
// text is written whole and flushed to the disk in a private folder of its
// own under the data folder, and then moved in, so the file never shows
// half-written. dir must exist. Returns the new path.
Result<std::string> saveNew(const std::string& dir, const std::string& stem, const std::string& ext,
                            std::string_view text);

// The output folder, created with its missing parents; "לא הצלחנו ליצור
// את התיקייה " and the folder's path when it cannot be.
Result<std::string> madeOutputDir();

// A folder that is removed with all it holds when the object goes, however
// the work in it ends.
class RemovedAtEnd {
 public:
  explicit RemovedAtEnd(std::string path) : path_(std::move(path)) {}
  ~RemovedAtEnd();
  RemovedAtEnd(const RemovedAtEnd&) = delete;
  RemovedAtEnd& operator=(const RemovedAtEnd&) = delete;

 private:
  std::string path_;
};

}  // namespace kolvane::storage
