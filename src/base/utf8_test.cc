// The one UTF-8 rule: counting, trimming, decoding and cleaning agree on
// what a character is.
#include "base/utf8.h"

#include <gtest/gtest.h>

namespace kolvane {
namespace {

TEST(Utf8, CharactersAndReplacements) {
  struct Case {
    std::string text;
    std::size_t count;
    std::string valid;  // the text with each bad byte as U+FFFD
  };
  const std::string bad = "\xEF\xBF\xBD";
  const Case cases[] = {
      {"", 0, ""},
      {"abc", 3, "abc"},
      {"שלום", 4, "שלום"},
      {"😀", 1, "😀"},
      {"\xff\xfe", 2, bad + bad},
      {"\xe2\x82", 2, bad + bad},                      // cut short: one per byte
      {"\xed\xa0\x80", 3, bad + bad + bad},            // surrogate
      {"\xc0\xaf", 2, bad + bad},                      // overlong
      {"\xf4\x90\x80\x80", 4, bad + bad + bad + bad},  // past U+10FFFF
      {"\xd7x", 2, bad + "x"},
      {"ש\x80x", 3, "ש" + bad + "x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(characterCount(c.text), c.count) << c.valid;
    EXPECT_EQ(validUtf8(c.text), c.valid);
  }
  EXPECT_EQ(decodeAt("ש", 0).code, U'ש');
  EXPECT_EQ(decodeAt("\xed\xa0\x80", 0).code, U'\uFFFD');
}

TEST(Utf8, TrimWhiteSpaceOfEveryKind) {
  struct Case {
    std::string text;
    std::string trimmed;
  };
  const Case cases[] = {
      {"", ""},
      {" \t\n", ""},
      {"  דף  ", "דף"},
      {"\u00a0\u2003דף\u3000\u205f", "דף"},  // no-break, em, ideographic spaces
      {"\u1680x\u2028\u2029\u202f", "x"},
      {"x\u200b", "x\u200b"},     // zero width space is not white space
      {" \xe2\x80", "\xe2\x80"},  // a cut sequence stays
      {"a b", "a b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(trimWhiteSpace(c.text), c.trimmed) << c.text;
  }
}

}  // namespace
}  // namespace kolvane
