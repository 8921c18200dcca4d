#include "storage/settings.h"

#include "platform/platform.h"
#include "storage/test_env.h"

namespace kolvane::storage {
namespace {

TEST(SettingsText, ExactForm) {
  struct Case {
    bool accepted;
    std::string last;
    std::string want;
  };
  const Case cases[] = {
      {false, "", "{\n  \"accepted\": false\n}"},
      {true, "", "{\n  \"accepted\": true\n}"},
      {true, "0123456789abcdef",
       "{\n  \"accepted\": true,\n  \"last\": \"0123456789abcdef\"\n}"},
      {false, "<a&\"b\">", "{\n  \"accepted\": false,\n  \"last\": "
                           "\"\\u003ca\\u0026\\\"b\\\"\\u003e\"\n}"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(settingsText(c.accepted, c.last), c.want);
    Settings back = parseSettings(c.want);
    EXPECT_EQ(back.accepted, c.accepted);
    EXPECT_EQ(back.last, c.last);
  }
}

TEST(ParseSettings, ToleratesAnything) {
  struct Case {
    std::string text;
    bool accepted;
    std::string last;
  };
  const Case cases[] = {
      {"", false, ""},
      {"not json", false, ""},
      {"[true]", false, ""},
      {"{\"accepted\": true", false, ""},
      {"{\"accepted\": true} trailing", false, ""},
      {"{\"accepted\": \"yes\", \"last\": \"abc\"}", false, "abc"},
      {"{\"accepted\": true, \"last\": 5}", true, ""},
      {"{\"accepted\": null, \"last\": null, \"other\": 1}", false, ""},
  };
  for (const Case& c : cases) {
    Settings s = parseSettings(c.text);
    EXPECT_EQ(s.accepted, c.accepted) << c.text;
    EXPECT_EQ(s.last, c.last) << c.text;
  }
}

using SettingsFile = TempHome;

TEST_F(SettingsFile, SavedInPlaceAndReadBack) {
  Settings none = loadSettings();
  EXPECT_FALSE(none.accepted);
  EXPECT_EQ(none.last, "");

  ASSERT_TRUE(saveSettings(true, "0123456789abcdef").has_value());
  auto path = root_ / "config" / "Kolvane" / "settings.json";
  EXPECT_EQ(platform::settingsPath(), path.string());
  EXPECT_EQ(readText(path), settingsText(true, "0123456789abcdef"));
  Settings s = loadSettings();
  EXPECT_TRUE(s.accepted);
  EXPECT_EQ(s.last, "0123456789abcdef");

  ASSERT_TRUE(saveSettings(true, "").has_value());
  EXPECT_EQ(readText(path), "{\n  \"accepted\": true\n}");

  // A folder where the file should be: the write fails with a message.
  std::filesystem::remove(path);
  std::filesystem::create_directories(path);
  auto failed = saveSettings(true, "");
  ASSERT_FALSE(failed.has_value());
  EXPECT_FALSE(failed.error().message.empty());
  EXPECT_FALSE(loadSettings().accepted);
}

}  // namespace
}  // namespace kolvane::storage
