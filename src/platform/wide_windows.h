// UTF-8 <-> UTF-16 for the Windows system boundary. Paths and arguments
// travel through the program as UTF-8 and become wide strings only for the
// W functions; narrow system calls would read them in the ANSI code page.
#pragma once

#include <string>
#include <string_view>

namespace kolvane::platform {

// Invalid UTF-8 sequences become U+FFFD.
std::wstring widen(std::string_view utf8);
// Unpaired surrogates become U+FFFD.
std::string narrow(std::wstring_view utf16);

}  // namespace kolvane::platform
