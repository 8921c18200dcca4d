// Command lines for CreateProcessW. Windows hands a child one string; the
// child's C runtime splits it into arguments by the MSVCRT rules (spaces
// and tabs separate, double quotes group, backslashes escape only before a
// double quote). commandLine quotes each argument so that the child reads
// back exactly the strings given.
#pragma once

#include <string>
#include <vector>

namespace kolvane::platform {

// One argument, quoted only when it needs to be.
std::string quoteArg(const std::string& arg);

// The program (always quoted: it is read by simpler rules, and a path
// cannot hold a double quote) followed by the quoted arguments.
std::string commandLine(const std::string& program, const std::vector<std::string>& args);

}  // namespace kolvane::platform
