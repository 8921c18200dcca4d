// Small text helpers shared by the plan operations.
#pragma once

#include <string_view>

namespace kolvane::plan {

// `s` without Unicode white space at either end.
std::string_view trimSpace(std::string_view s);

}  // namespace kolvane::plan
