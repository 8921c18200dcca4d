// Command lines for CreateProcessW, checked on every system: the quoting
// is text only.
#include "platform/cmdline.h"

#include <gtest/gtest.h>

namespace kolvane::platform {
namespace {

TEST(CommandLine, QuotesByTheRuntimeRules) {
  struct Case {
    std::string arg, quoted;
  } cases[] = {
      {"plain", "plain"},
      {"", "\"\""},
      {"two words", "\"two words\""},
      {"C:\\dir\\", "C:\\dir\\"},
      {"C:\\my dir\\", "\"C:\\my dir\\\\\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"a\\\"b", "\"a\\\\\\\"b\""},
  };
  for (const Case& c : cases) EXPECT_EQ(quoteArg(c.arg), c.quoted) << c.arg;
  EXPECT_EQ(commandLine("C:\\p q\\x.exe", {"a b", "c"}), "\"C:\\p q\\x.exe\" \"a b\" c");
}

}  // namespace
}  // namespace kolvane::platform
