// The folder that receives exported PDF files and the names given to them.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace kolvane::storage {

// The output folder path. It is not created here.
std::string outputDir();

// A file name stem made from title: white space trimmed at both ends,
// characters that file names cannot hold removed, dots and spaces trimmed at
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

}  // namespace kolvane::storage
