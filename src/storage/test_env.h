// A test fixture that points HOME and the XDG folders at a fresh temporary
// folder, so tests never touch the user's own files.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "base/test_support.h"

namespace kolvane::storage {

using testing::readText;
using testing::writeText;

class TempHome : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::make_unique<testing::ScopedTempDir>("storage");
    root_ = dir_->path();
    env_ = std::make_unique<testing::ScopedEnv>();
    env_->set("HOME", root_.string());
    env_->set("XDG_DATA_HOME", (root_ / "data").string());
    env_->set("XDG_CONFIG_HOME", (root_ / "config").string());
  }
  void TearDown() override {
    env_.reset();
    dir_.reset();
  }
  // The plans folder, and every file in it with its text.
  std::filesystem::path plans() const { return root_ / "data" / "Kolvane" / "plans"; }
  std::map<std::string, std::string> files() const {
    std::map<std::string, std::string> out;
    if (!std::filesystem::exists(plans())) return out;
    for (const auto& e : std::filesystem::directory_iterator(plans())) {
      out[e.path().filename().string()] = readText(e.path());
    }
    return out;
  }

  std::filesystem::path root_;

 private:
  std::unique_ptr<testing::ScopedTempDir> dir_;
  std::unique_ptr<testing::ScopedEnv> env_;
};

}  // namespace kolvane::storage
