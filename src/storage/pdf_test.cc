#include "storage/pdf.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/platform.h"

namespace kolvane::storage {
namespace {

namespace fs = std::filesystem;

class MakePdf : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("kolvane-pdf-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    job_.profile = (dir_ / "profile").string();
    job_.noSandbox = platform::browserNeedsNoSandbox();
  }
  void TearDown() override { fs::remove_all(dir_); }

  // An executable shell script standing in for the browser.
  std::string script(const std::string& name, const std::string& body) {
    fs::path p = dir_ / name;
    std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(p, fs::perms::owner_all);
    return p.string();
  }
  std::string target() const { return (dir_ / "out.pdf").string(); }

  fs::path dir_;
  PdfJob job_;
};

TEST_F(MakePdf, ArgumentsInOrder) {
  job_.profile = "/p";
  job_.noSandbox = false;
  std::vector<std::string> want = {
      "--headless=new", "--disable-gpu", "--no-first-run",
      "--no-pdf-header-footer", "--user-data-dir=/p",
      "--virtual-time-budget=4000", "--print-to-pdf=/o.pdf.part", "http://x/"};
  EXPECT_EQ(pdfArgs(job_, "http://x/", "/o.pdf.part"), want);
  job_.noSandbox = true;
  want.insert(want.end() - 1, "--no-sandbox");
  EXPECT_EQ(pdfArgs(job_, "http://x/", "/o.pdf.part"), want);
}

TEST_F(MakePdf, NoBrowserAndFailedStart) {
  job_.browser = "";
  EXPECT_EQ(makePDF(job_, "http://x/", target()).error().message, "no edge");
  job_.browser = (dir_ / "missing-browser").string();
  auto r = makePDF(job_, "http://x/", target());
  ASSERT_FALSE(r.has_value());
  EXPECT_NE(r.error().message, "no pdf");
  EXPECT_FALSE(fs::exists(target()));
}

TEST_F(MakePdf, SmallOrMissingFileIsRejectedAndRemoved) {
  // The part file's path is the argument that follows --print-to-pdf=.
  const std::string write = R"(for a; do case "$a" in --print-to-pdf=*) f="${a#--print-to-pdf=}";; esac; done
head -c $SIZE /dev/zero > "$f")";
  job_.browser = script("small", "SIZE=999\n" + write);
  EXPECT_EQ(makePDF(job_, "http://x/", target()).error().message, "no pdf");
  EXPECT_FALSE(fs::exists(target() + ".part"));
  EXPECT_FALSE(fs::exists(target()));

  job_.browser = script("none", "exit 3");
  EXPECT_EQ(makePDF(job_, "http://x/", target()).error().message, "no pdf");

  job_.browser = script("enough", "SIZE=1000\n" + write);
  ASSERT_TRUE(makePDF(job_, "http://x/", target()).has_value());
  EXPECT_EQ(fs::file_size(target()), 1000u);
  EXPECT_FALSE(fs::exists(target() + ".part"));
}

TEST_F(MakePdf, TimeoutKillsTheBrowser) {
  const std::string pidFile = (dir_ / "pid").string();
  job_.browser = script("slow", "echo $$ > " + pidFile +
                                    "\nfor a; do case \"$a\" in --print-to-pdf=*) "
                                    "head -c 5000 /dev/zero > \"${a#--print-to-pdf=}\";; "
                                    "esac; done\nexec sleep 30");
  job_.limit = std::chrono::milliseconds(700);
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(makePDF(job_, "http://x/", target()).error().message, "timeout");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  EXPECT_FALSE(fs::exists(target()));
  EXPECT_FALSE(fs::exists(target() + ".part"));
  std::ifstream in(pidFile);
  int pid = 0;
  in >> pid;
  ASSERT_GT(pid, 0);
  EXPECT_NE(::kill(pid, 0), 0) << "the browser still runs";
}

// The real headless browser prints a local Hebrew page.
TEST_F(MakePdf, RealBrowserWritesHebrewText) {
  job_.browser = platform::edgePath();
  if (job_.browser.empty()) GTEST_SKIP() << "no browser on PATH";
  fs::path page = dir_ / "page.html";
  std::ofstream(page) << "<!doctype html><html lang=he dir=rtl><meta charset=utf-8>"
                         "<body><h1>ברכות דף ב'</h1><p>שלום עולם</p></body></html>";
  ASSERT_TRUE(makePDF(job_, "file://" + page.string(), target()).has_value());
  EXPECT_GE(fs::file_size(target()), 1000u);
  EXPECT_FALSE(fs::exists(target() + ".part"));

  std::string cmd = "pdftotext -q '" + target() + "' -";
  std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), pclose);
  ASSERT_NE(p, nullptr);
  std::string text;
  char buf[4096];
  while (std::size_t n = fread(buf, 1, sizeof buf, p.get())) text.append(buf, n);
  if (text.empty()) GTEST_SKIP() << "pdftotext gave nothing (not installed?)";
  EXPECT_NE(text.find("שלום"), std::string::npos) << text;
}

}  // namespace
}  // namespace kolvane::storage
