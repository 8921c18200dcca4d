// Runs the real program for a test: a throwaway home folder with its XDG
// folders, a fixed date, and a PATH that holds only the test's own bin
// folder (stand-in browser and xdg-open scripts), so no real window opens.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/test_support.h"
#include "api/test_client.h"

extern char** environ;

namespace kolvane::testing {

namespace fs = std::filesystem;

// A /bin/sh script; it may use shell built-ins only (PATH is the bin folder).
inline void writeScript(const fs::path& p, const std::string& body) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
  fs::permissions(p, fs::perms::owner_all);
}

// Puts the tests' shared stand-in browser (tests/stand-in-browser.sh) into
// bin under name. It records each start in bin/<name>.log: the arguments one
// per line, then "--end".
inline void installStandIn(const fs::path& bin, const std::string& name) {
  fs::create_directories(bin);
  fs::copy_file(KOLVANE_STAND_IN, bin / name, fs::copy_options::overwrite_existing);
  fs::permissions(bin / name, fs::perms::owner_all);
}

// The log of the stand-in installed in bin under name.
inline fs::path standInLog(const fs::path& bin, const std::string& name) {
  return bin / (name + ".log");
}

// The first 48 lowercase hexadecimal digits in single quotes.
inline std::string quotedToken(const std::string& page) {
  for (std::size_t at = page.find('\''); at != std::string::npos; at = page.find('\'', at + 1)) {
    if (at + 49 < page.size() && page[at + 49] == '\'' &&
        page.find_first_not_of("0123456789abcdef", at + 1) == at + 49) {
      return page.substr(at + 1, 48);
    }
  }
  return "";
}

// A raw connection to the program's port, or -1.
inline int connectToServer() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(47828);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(s);
    return -1;
  }
  return s;
}

// Sends all of data; false when the connection fails.
inline bool sendAll(int s, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = send(s, data.data(), data.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

class Program {
 public:
  explicit Program(fs::path home) : home_(std::move(home)) {}
  ~Program() { stop(); }

  const fs::path& home() const { return home_; }
  fs::path dataDir() const { return home_ / "data" / "Kolvane"; }
  fs::path plansDir() const { return dataDir() / "plans"; }
  fs::path settingsFile() const { return home_ / "config" / "Kolvane" / "settings.json"; }

  // Environment of the next start; extra entries override.
  std::vector<std::string> env(const std::string& today = "2025-01-08") const {
    std::vector<std::string> e = {
        "HOME=" + home_.string(),
        "XDG_DATA_HOME=" + (home_ / "data").string(),
        "XDG_CONFIG_HOME=" + (home_ / "config").string(),
        "XDG_DOCUMENTS_DIR=" + (home_ / "docs").string(),
        "TMPDIR=" + home_.string(),
        "PATH=" + (home_ / "bin").string(),
        "KOLVANE_TODAY=" + today,
    };
    for (const char* k : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LANG"}) {
      if (const char* v = std::getenv(k)) e.push_back(std::string(k) + "=" + v);
    }
    e.insert(e.end(), extraEnv_.begin(), extraEnv_.end());
    return e;
  }
  // An entry ("NAME=value") for the environment of every later start.
  void addEnv(std::string entry) { extraEnv_.push_back(std::move(entry)); }

  // Starts the program without waiting for it.
  static pid_t spawn(const std::vector<std::string>& env) {
    std::vector<std::string> copy = env;
    std::vector<char*> envp;
    for (std::string& s : copy) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string bin = KOLVANE_BIN;
    char* argv[] = {bin.data(), nullptr};
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int err = posix_spawn(&pid, bin.c_str(), &files, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&files);
    return err == 0 ? pid : -1;
  }

  // Waits up to limit for pid to end; its exit status, or nothing.
  static std::optional<int> waitExit(pid_t pid, std::chrono::milliseconds limit) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (true) {
      int status = 0;
      pid_t r = waitpid(pid, &status, WNOHANG);
      if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      if (std::chrono::steady_clock::now() > until) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  // Starts the program and waits until it serves its page; reads the token.
  void start(const std::string& today = "2025-01-08") {
    stop();
    fs::create_directories(home_ / "bin");
    ASSERT_TRUE(waitPortFree(std::chrono::seconds(90))) << "another program holds port 47828";
    pid_ = spawn(env(today));
    ASSERT_GT(pid_, 0);
    Client c;
    c.timeout(std::chrono::seconds(2));
    std::string page;
    for (int i = 0; i < 300 && page.empty(); ++i) {
      if (auto r = c.get("/"); r && r->status == 200)
        page = r->body;
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_FALSE(page.empty()) << "the program does not serve";
    int status = 0;
    ASSERT_EQ(waitpid(pid_, &status, WNOHANG), 0)
        << "the program ended: another program took port 47828";
    token_ = quotedToken(page);
    ASSERT_EQ(token_.size(), 48u) << "no token in the page";
    page_ = page;
  }

  // Whether nothing accepts connections on the port (waits up to limit).
  static bool waitPortFree(std::chrono::milliseconds limit) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (true) {
      Client c;
      c.timeout(std::chrono::milliseconds(500));
      if (!c.get("/")) return true;
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  }

  void stop() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }

  pid_t pid() const { return pid_; }
  const std::string& token() const { return token_; }
  const std::string& page() const { return page_; }

  std::optional<Reply> post(const std::string& path, const std::string& body,
                            std::optional<std::string> token = std::nullopt) const {
    Client c;
    return c.post(path, {{"X-Token", token.value_or(token_)}, {"Content-Type", "application/json"}},
                  body);
  }

 private:
  fs::path home_;
  pid_t pid_ = -1;
  std::string token_;
  std::string page_;
  std::vector<std::string> extraEnv_;
};

}  // namespace kolvane::testing
