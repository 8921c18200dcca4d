// Tests of the settings file: its exact text, the tolerant reader, and
// saves that always leave a whole file behind.
#include "storage/settings.h"

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "storage/test_env.h"

namespace kolvane::storage {
namespace {

// Settings of the terms and the last plan, with no choice of cycles.
Settings plain(bool accepted, std::string last) {
  Settings s;
  s.accepted = accepted;
  s.last = std::move(last);
  return s;
}

TEST(SettingsText, ExactForm) {
  struct Case {
    bool accepted;
    std::string last;
    std::string want;
  };
  const Case cases[] = {
      {false, "", "{\n  \"accepted\": false\n}"},
      {true, "", "{\n  \"accepted\": true\n}"},
      {true, "0123456789abcdef", "{\n  \"accepted\": true,\n  \"last\": \"0123456789abcdef\"\n}"},
      {false, "<a&\"b\">",
       "{\n  \"accepted\": false,\n  \"last\": "
       "\"\\u003ca\\u0026\\\"b\\\"\\u003e\"\n}"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(settingsText(plain(c.accepted, c.last)), c.want);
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

// The cycles chosen for the home view: written only once chosen (an empty
// choice too), read back only as a short list of short texts.
TEST(SettingsText, ChosenCycles) {
  Settings chosen = plain(true, "");
  chosen.cycles = {"dafYomi", "rambam3"};
  chosen.chosen = true;
  const std::string text = settingsText(chosen);
  EXPECT_EQ(text, "{\n  \"accepted\": true,\n  \"cycles\": [\"dafYomi\", \"rambam3\"]\n}");
  const Settings back = parseSettings(text);
  EXPECT_TRUE(back.chosen);
  EXPECT_EQ(back.cycles, chosen.cycles);
  Settings none = plain(false, "");
  none.chosen = true;
  EXPECT_EQ(settingsText(none), "{\n  \"accepted\": false,\n  \"cycles\": []\n}");
  EXPECT_TRUE(parseSettings("{\"cycles\": []}").chosen);
  for (const char* bad : {"{\"cycles\": \"dafYomi\"}", "{\"cycles\": [1]}",
                          "{\"cycles\": [\"0123456789012345678901234567890123\"]}",
                          "{\"cycles\": [\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\","
                          "\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\"]}"}) {
    const Settings s = parseSettings(bad);
    EXPECT_FALSE(s.chosen) << bad;
    EXPECT_TRUE(s.cycles.empty()) << bad;
  }
}

using SettingsFile = TempHome;

TEST_F(SettingsFile, SavedAndReadBack) {
  Settings none = loadSettings();
  EXPECT_FALSE(none.accepted);
  EXPECT_EQ(none.last, "");

  ASSERT_TRUE(saveSettings(plain(true, "0123456789abcdef")).has_value());
  auto path = root_ / "config" / "Kolvane" / "settings.json";
  EXPECT_EQ(platform::settingsPath(), path.string());
  EXPECT_EQ(readText(path), settingsText(plain(true, "0123456789abcdef")));
  Settings s = loadSettings();
  EXPECT_TRUE(s.accepted);
  EXPECT_EQ(s.last, "0123456789abcdef");

  ASSERT_TRUE(saveSettings(plain(true, "")).has_value());
  EXPECT_EQ(readText(path), "{\n  \"accepted\": true\n}");

  // A folder where the file should be: the write fails with a message.
  std::filesystem::remove(path);
  std::filesystem::create_directories(path);
  auto failed = saveSettings(plain(true, ""));
  ASSERT_FALSE(failed.has_value());
  EXPECT_FALSE(failed.error().message.empty());
  EXPECT_FALSE(loadSettings().accepted);
  EXPECT_EQ(platform::listDir(path.parent_path().string()).value_or(std::vector<std::string>{}),
            std::vector<std::string>{"settings.json"})
      << "the temporary file is removed after a failed rename";
}

// A link planted as the settings file is replaced, never written through.
TEST_F(SettingsFile, APlantedLinkIsReplacedNotFollowed) {
  const auto path = root_ / "config" / "Kolvane" / "settings.json";
  const auto victim = root_ / "victim";
  writeText(victim, "precious");
  std::filesystem::create_directories(path.parent_path());
  std::filesystem::create_symlink(victim, path);
  ASSERT_TRUE(saveSettings(plain(true, "")).has_value());
  EXPECT_EQ(readText(victim), "precious");
  EXPECT_FALSE(std::filesystem::is_symlink(path));
  EXPECT_TRUE(loadSettings().accepted);
}

// Writers racing each other, and a reader beside them: the reader only ever
// sees a whole text, and after each round the file holds one writer's text
// and no temporary file is left.
TEST_F(SettingsFile, ConcurrentSavesLeaveOneWholeFile) {
  constexpr int kWriters = 16;
  constexpr int kRounds = 25;
  // Texts of different lengths, so that a torn write shows.
  auto last = [](int round, int writer) {
    return std::to_string(round) + ":" + std::string(writer * 5, 'x');
  };
  auto text = [&](int round, int writer) {
    return settingsText(plain((round + writer) % 2 == 0, last(round, writer)));
  };
  std::set<std::string> every;
  for (int r = 0; r < kRounds; ++r) {
    for (int w = 0; w < kWriters; ++w) every.insert(text(r, w));
  }
  every.insert(settingsText(plain(false, "")));
  ASSERT_TRUE(saveSettings(plain(false, "")).has_value());

  const std::string path = platform::settingsPath();
  const std::string dir = (root_ / "config" / "Kolvane").string();
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::string tornText;
  std::thread reader([&] {
    while (!done) {
      auto t = platform::readFile(path);
      if (t && !every.contains(*t) && torn++ == 0) tornText = *t;
    }
  });

  for (int r = 0; r < kRounds; ++r) {
    std::vector<std::thread> writers;
    std::atomic<int> failures{0};
    for (int w = 0; w < kWriters; ++w) {
      writers.emplace_back([&, w] {
        bool accepted = (r + w) % 2 == 0;
        if (!saveSettings(plain(accepted, last(r, w)))) ++failures;
      });
    }
    for (auto& t : writers) t.join();
    EXPECT_EQ(failures, 0) << "round " << r;

    std::string now = readText(path);
    bool fromThisRound = false;
    for (int w = 0; w < kWriters; ++w) fromThisRound |= now == text(r, w);
    EXPECT_TRUE(fromThisRound) << "round " << r << ": " << now;
    Settings s = loadSettings();
    EXPECT_EQ(settingsText(s), now) << "round " << r;
    EXPECT_EQ(platform::listDir(dir).value_or(std::vector<std::string>{}),
              std::vector<std::string>{"settings.json"})
        << "round " << r;
  }
  done = true;
  reader.join();
  EXPECT_EQ(torn, 0) << "the reader saw: \"" << tornText << "\"";
}

}  // namespace
}  // namespace kolvane::storage
