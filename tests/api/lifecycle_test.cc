// The life cycle of the real program: the window it opens, and the
// hand-over to an instance that already serves the port.
#include "api/api_fixture.h"

#include <sys/inotify.h>
#include <sys/stat.h>

namespace kolvane {
namespace {

// Stand-in browsers on PATH record how they were started.
class Launch : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(home_ / "bin");
    testing::installStandIn(home_ / "bin", "xdg-open");
  }

  // Waits for a recorder's log to hold n launches; the recorded lines.
  std::vector<std::string> waitLog(const fs::path& log, int n = 1) {
    for (int i = 0; i < 250; ++i) {
      std::string text = readText(log);
      int ends = 0;
      for (std::size_t at = 0; (at = text.find("--end\n", at)) != std::string::npos; ++at) ++ends;
      if (ends >= n) {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return {};
  }

  std::vector<std::string> windowArgs() {
    std::vector<std::string> args = {
        "--app=http://127.0.0.1:47828/",
        "--user-data-dir=" + (home_ / "data" / "Kolvane" / "window").string(),
        "--no-first-run",
        "--no-default-browser-check",
        "--disable-features=Translate",
        "--window-size=1280,860",
        "--class=kolvane",
    };
    if (geteuid() == 0) args.push_back("--no-sandbox");
    args.push_back("--end");
    return args;
  }

  testing::ScopedTempDir temp_{"launch"};
  const fs::path home_ = temp_.path();
};

TEST_F(Launch, WindowOpensInTheBrowserOrWithXdgOpen) {
  {
    Program program(home_);
    program.start();
    EXPECT_EQ(waitLog(testing::standInLog(home_ / "bin", "xdg-open")),
              (std::vector<std::string>{"http://127.0.0.1:47828/", "--end"}));
  }
  testing::installStandIn(home_ / "bin", "chromium");
  testing::installStandIn(home_ / "bin", "google-chrome");
  Program program(home_);
  program.start();
  EXPECT_EQ(waitLog(testing::standInLog(home_ / "bin", "chromium")), windowArgs());
  EXPECT_FALSE(fs::exists(testing::standInLog(home_ / "bin", "google-chrome")));
}

TEST_F(Launch, SecondStartHandsOverWithoutReadingSettings) {
  Program first(home_);
  first.start();
  std::this_thread::sleep_for(std::chrono::milliseconds(400));  // its opener has run
  testing::installStandIn(home_ / "bin", "microsoft-edge");

  // A settings file watched for anyone opening it.
  fs::path settings = home_ / "second-config" / "Kolvane" / "settings.json";
  fs::create_directories(settings.parent_path());
  std::ofstream(settings) << "{\n  \"accepted\": true\n}";
  int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, settings.c_str(), IN_OPEN | IN_ACCESS), 0);
  std::vector<std::string> env = first.env();
  std::erase_if(env, [](const std::string& e) { return e.starts_with("XDG_CONFIG_HOME="); });
  env.push_back("XDG_CONFIG_HOME=" + (home_ / "second-config").string());
  pid_t second = Program::spawn(env);
  ASSERT_GT(second, 0);
  auto status = Program::waitExit(second, std::chrono::seconds(10));
  if (!status) kill(second, SIGKILL), waitpid(second, nullptr, 0);
  EXPECT_EQ(status, std::optional<int>(0));
  EXPECT_EQ(waitLog(testing::standInLog(home_ / "bin", "microsoft-edge")), windowArgs());
  char events[4096];
  EXPECT_LE(read(watch, events, sizeof events), 0) << "the settings file was opened";
  close(watch);

  // The first instance still serves, with its own token.
  EXPECT_EQ(first.post("/api/ping", "")->body, "true\n");
}

}  // namespace
}  // namespace kolvane
