// The fixture of the API tests: the real program in a throwaway home, and
// the requests and plans the tests make.
#pragma once

#include <sys/socket.h>

#include <atomic>
#include <nlohmann/json.hpp>

#include "api/test_program.h"
#include "calendar/datetext.h"
#include "calendar/hebdate.h"
#include "plan/plan.h"
#include "plan/plan_json.h"
#include "platform/platform.h"

namespace kolvane {
namespace {

using nlohmann::json;
using testing::Program;
using testing::readText;
namespace fs = std::filesystem;

[[maybe_unused]] const std::string kNotFound = "התוכנית לא נמצאה\n";
[[maybe_unused]] const std::string kBadBody = "נתונים לא תקינים\n";
[[maybe_unused]] const std::string kBadDate = "תאריך לא תקין\n";

// Mishnah Berakhot, one chapter a day over 2025-01-05 ... 2025-01-13.
[[maybe_unused]] plan::Plan berakhot() {
  plan::Plan p;
  p.name = "ברכות";
  p.items.push_back({"mishnah", "ברכות", 1, 9, ""});
  p.start = "2025-01-05";
  p.mode = "date";
  p.target = "2025-01-13";
  return p;
}

[[maybe_unused]] std::string dateOf(int day) {
  return "2025-01-" + std::string(day < 10 ? "0" : "") + std::to_string(day);
}

class Api : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(home_ / "bin");
    testing::installStandIn(home_ / "bin", "xdg-open");
    program_ = std::make_unique<Program>(home_);
    program_->start();
  }
  void TearDown() override { program_.reset(); }

  std::optional<testing::Reply> post(const std::string& path, const std::string& body = "") {
    return program_->post(path, body);
  }
  json postJson(const std::string& path, const std::string& body = "") {
    auto r = post(path, body);
    EXPECT_TRUE(r);
    if (!r) return json();
    EXPECT_EQ(r->status, 200) << path << " " << r->body;
    return json::parse(r->body, nullptr, false);
  }
  // Saves p (new when its id is empty) and answers the plan reply.
  json savePlan(const plan::Plan& p) { return postJson("/api/plan/save", plan::planJson(p)); }
  json check(const std::string& id, const std::string& date, bool done) {
    return postJson("/api/plan/check", json{{"id", id}, {"date", date}, {"done", done}}.dump());
  }
  std::string planFile(const std::string& id) {
    return readText(program_->plansDir() / (id + ".json"));
  }
  // Status and body of a failing request.
  std::pair<int, std::string> failure(const std::string& path, const std::string& body) {
    auto r = post(path, body);
    if (!r) return {0, ""};
    return {r->status, r->body};
  }

  testing::ScopedTempDir temp_{"api"};
  const fs::path home_ = temp_.path();
  std::unique_ptr<Program> program_;
};

}  // namespace
}  // namespace kolvane
