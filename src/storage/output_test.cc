#include "storage/output.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/test_support.h"
#include "platform/platform.h"

namespace kolvane::storage {
namespace {

std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(FileName, Cases) {
  struct Case {
    std::string title;
    std::string want;
  };
  const Case cases[] = {
      {"לוח לימוד - ברכות", "לוח לימוד - ברכות"},
      {" . .. . ", "תוכנית לימוד"},
      {"", "תוכנית לימוד"},
      {"a:b/c?d", "abcd"},
      {"x<>\"\\|*y", "xy"},
      {"שורה\tראשונה\nשנייה", "שורהראשונהשנייה"},
      // White space of every kind at the ends, then dots and spaces.
      {"\xC2\xA0\xE3\x80\x80 ..שם. \xE2\x80\x83", "שם"},
      // A forbidden character between dots exposes them to the trim.
      {".:.ספר?.", "ספר"},
      // Direction controls and line separators, which would make a name
      // show other than it is, are dropped; other marks stay.
      {"\u202Egpj.exe", "gpj.exe"},
      {"א\u200Eב\u200Fג\u061Cד", "אבגד"},
      {"\u202Aa\u202Bb\u202Cc\u202Dd", "abcd"},
      {"\u2066a\u2067b\u2068c\u2069d", "abcd"},
      {"שורה\u0085שנייה\u2028שלישית\u2029", "שורהשנייהשלישית"},
      {"\x7F\u0080\u009Fx", "x"},
      {"\u200Dא\u05B0", "\u200Dא\u05B0"},
      {repeat("א", 70), repeat("א", 60)},
      {repeat("ב", 60), repeat("ב", 60)},
      // Nothing is trimmed after the cut.
      {repeat("ג", 59) + " ד", repeat("ג", 59) + " "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fileName(c.title), c.want) << c.title;
  }
}

class UniquePath : public ::testing::Test {
 protected:
  std::string dir() const {
    std::u8string d = dir_.u8string();
    return std::string(d.begin(), d.end());
  }
  // Names are UTF-8; a narrow path would go through the code page on Windows.
  std::filesystem::path entry(const std::string& name) const {
    return dir_ / std::u8string(name.begin(), name.end());
  }
  void touch(const std::string& name) { std::ofstream(entry(name)) << "x"; }
  std::string in(const std::string& name) const { return platform::joinPath(dir(), name); }

  testing::ScopedTempDir temp_{"output"};
  const std::filesystem::path dir_ = temp_.path();
};

TEST_F(UniquePath, NumbersTakenNamesAndNeverOverwrites) {
  const std::string stem = "לוח לימוד - ברכות";
  EXPECT_EQ(uniquePath(dir(), stem, ".pdf").value(), in(stem + ".pdf"));
  touch(stem + ".pdf");
  EXPECT_EQ(uniquePath(dir(), stem, ".pdf").value(), in(stem + " (2).pdf"));
  touch(stem + " (2).pdf");
  EXPECT_EQ(uniquePath(dir(), stem, ".pdf").value(), in(stem + " (3).pdf"));
  // A folder by that name is taken too.
  std::filesystem::create_directory(entry(stem + " (3).pdf"));
  EXPECT_EQ(uniquePath(dir(), stem, ".pdf").value(), in(stem + " (4).pdf"));

  for (int n = 4; n <= 999; ++n) touch("s (" + std::to_string(n) + ").pdf");
  touch("s.pdf");
  touch("s (2).pdf");
  EXPECT_EQ(uniquePath(dir(), "s", ".pdf").value(), in("s (3).pdf"));
  touch("s (3).pdf");
  EXPECT_FALSE(uniquePath(dir(), "s", ".pdf").has_value());
}

// saveNew writes whole files under free names, never through an entry that
// is there, and leaves nothing behind in the data folder.
TEST_F(UniquePath, SaveNewNumbersAndKeepsWhatIsThere) {
  testing::ScopedEnv env;
  const std::filesystem::path data = dir_ / "data";
  env.set("XDG_DATA_HOME", data.string());
  env.set("LocalAppData", data.string());
  const std::filesystem::path out = dir_ / "out";
  std::filesystem::create_directories(out);
  const std::string outDir = platform::joinPath(dir(), "out");
  const std::string stem = "יומן לימוד - ברכות";

  std::ofstream(out / std::u8string(u8"יומן לימוד - ברכות.ics")) << "mine";
  std::filesystem::create_directory(out / std::u8string(u8"יומן לימוד - ברכות (2).ics"));
  const std::string big(300000, 'x');
  auto first = saveNew(outDir, stem, ".ics", big);
  ASSERT_TRUE(first) << first.error().message;
  EXPECT_EQ(*first, platform::joinPath(outDir, stem + " (3).ics"));
  EXPECT_EQ(testing::readText(out / std::u8string(u8"יומן לימוד - ברכות (3).ics")), big);
  EXPECT_EQ(testing::readText(out / std::u8string(u8"יומן לימוד - ברכות.ics")), "mine");
  auto second = saveNew(outDir, stem, ".ics", "second");
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, platform::joinPath(outDir, stem + " (4).ics"));

  // The private folders are gone: the data folder is empty.
  std::vector<std::filesystem::path> left;
  for (const auto& e : std::filesystem::recursive_directory_iterator(data / "Kolvane")) {
    left.push_back(e.path());
  }
  EXPECT_TRUE(left.empty()) << left.front();

  for (int n = 1; n <= kNumberedNames; ++n) touch(numberedName("full", ".json", n));
  auto none = saveNew(dir(), "full", ".json", "x");
  ASSERT_FALSE(none);
  EXPECT_EQ(testing::readText(entry("full.json")), "x");  // touched, not written
}

}  // namespace
}  // namespace kolvane::storage
