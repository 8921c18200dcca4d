// Tests of PDF export with shell-script stand-ins for the browser, and one
// with the real browser when there is one: where the file may be written,
// the names it gets, and what is left behind.
#include "storage/pdf.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <latch>
#include <memory>
#include <string>
#include <thread>

#include "base/test_support.h"
#include "platform/platform.h"
#include "storage/export_browser.h"

namespace kolvane::storage {
namespace {

namespace fs = std::filesystem;

// The stand-in browser: it takes the file to print to, the profile folder
// and the page from its arguments, waits $PAUSE seconds and writes $SIZE
// bytes of the page's address, line after line. A second one running on
// the same profile at once leaves a note in the profile folder, as the
// real browser would fail there.
constexpr const char* kStandIn = R"(
for a; do case "$a" in
  --print-to-pdf=*) f="${a#--print-to-pdf=}";;
  --user-data-dir=*) p="${a#--user-data-dir=}";;
esac; url="$a"; done
mkdir "$p/running" 2>/dev/null || echo "$url" >> "$p/overlap"
sleep "$PAUSE"
yes "$url" | head -c "$SIZE" > "$f"
rmdir "$p/running")";

class MakePdf : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* d : {"out", "scratch", "profile", "outside"}) {
      fs::create_directories(dir_ / d);
    }
    job_.profile = (dir_ / "profile").string();
    job_.scratch = (dir_ / "scratch").string();
    job_.noSandbox = platform::browserNeedsNoSandbox();
  }
  // An executable shell script standing in for the browser.
  std::string script(const std::string& name, const std::string& body) {
    fs::path p = dir_ / name;
    std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(p, fs::perms::owner_all);
    return p.string();
  }
  std::string standIn(int size, const char* pause = "0") {
    return script("browser-" + std::to_string(size),
                  "SIZE=" + std::to_string(size) + "\nPAUSE=" + pause + kStandIn);
  }
  // What the stand-in writes for url.
  static std::string printed(const std::string& url, std::size_t size) {
    std::string s;
    while (s.size() < size) s += url + "\n";
    return s.substr(0, size);
  }

  std::string out() const { return (dir_ / "out").string(); }
  std::string out(const std::string& name) const { return (dir_ / "out" / name).string(); }
  std::vector<std::string> names(const std::string& folder) const {
    std::vector<std::string> v =
        platform::listDir((dir_ / folder).string()).value_or(std::vector<std::string>{});
    std::sort(v.begin(), v.end());
    return v;
  }
  static std::string readText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }

  testing::ScopedTempDir temp_{"pdf"};
  const fs::path dir_ = temp_.path();
  PdfJob job_;
};

using Names = std::vector<std::string>;

TEST_F(MakePdf, ArgumentsInOrder) {
  job_.profile = "/p";
  job_.noSandbox = false;
  job_.tagged = true;
  std::vector<std::string> want = {
      "--headless=new",
      "--disable-gpu",
      "--no-first-run",
      "--no-pdf-header-footer",
      "--disable-features=WebUIOmniboxPopup,WebUIOmniboxFullPopup,WebUIOmniboxAimPopup",
      "--user-data-dir=/p",
      "--print-to-pdf=/w/sheet.pdf",
      "http://x/"};
  EXPECT_EQ(pdfArgs(job_, "http://x/", "/w/sheet.pdf"), want);
  job_.noSandbox = true;
  want.insert(want.end() - 1, "--no-sandbox");
  EXPECT_EQ(pdfArgs(job_, "http://x/", "/w/sheet.pdf"), want);
  job_.tagged = false;
  want.insert(want.begin() + 5, "--disable-pdf-tagging");
  EXPECT_EQ(pdfArgs(job_, "http://x/", "/w/sheet.pdf"), want);
}

TEST_F(MakePdf, NoBrowserAndFailedStart) {
  job_.browser = "";
  EXPECT_EQ(makePDF(job_, "http://x/", out(), "s").error().message, "no edge");
  job_.browser = (dir_ / "missing-browser").string();
  auto r = makePDF(job_, "http://x/", out(), "s");
  ASSERT_FALSE(r.has_value());
  EXPECT_NE(r.error().message, "no pdf");
  EXPECT_EQ(names("out"), Names{});
  EXPECT_EQ(names("scratch"), Names{});
}

// The browser prints into a private folder that is gone afterwards,
// whatever it wrote; only a file of 1000 bytes or more is kept.
TEST_F(MakePdf, SmallOrMissingFileIsRejectedAndNothingIsLeft) {
  struct Case {
    std::string browser;
    std::string error;
  };
  const Case cases[] = {
      {standIn(999), "no pdf"},
      {script("none", "exit 3"), "no pdf"},
      {script("elsewhere", R"(for a; do case "$a" in --print-to-pdf=*)
  f="${a#--print-to-pdf=}";; esac; done
head -c 5000 /dev/zero > "$f.other"; mkdir "$f.d"; exit 0)"),
       "no pdf"},
  };
  for (const Case& c : cases) {
    job_.browser = c.browser;
    auto r = makePDF(job_, "http://x/", out(), "s");
    ASSERT_FALSE(r.has_value()) << c.browser;
    EXPECT_EQ(r.error().message, c.error) << c.browser;
    EXPECT_EQ(names("out"), Names{}) << c.browser;
    EXPECT_EQ(names("scratch"), Names{}) << c.browser;
  }

  // Where the browser printed: a folder of mode 0700 in the scratch folder.
  job_.browser = script("enough", std::string("SIZE=1000\nPAUSE=0") + kStandIn + R"(
d="${f%/*}"; echo "$d" > "$p/../where"; stat -c %a "$d" >> "$p/../where")");
  auto r = makePDF(job_, "http://x/", out(), "s");
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_EQ(*r, out("s.pdf"));
  EXPECT_EQ(readText(*r), printed("http://x/", 1000));
  EXPECT_EQ(names("out"), Names{"s.pdf"});
  EXPECT_EQ(names("scratch"), Names{});
  std::ifstream where(dir_ / "where");
  std::string folder, mode;
  std::getline(where, folder);
  std::getline(where, mode);
  EXPECT_EQ(fs::path(folder).parent_path(), dir_ / "scratch");
  EXPECT_EQ(mode, "700");
}

TEST_F(MakePdf, TimeoutKillsTheBrowser) {
  const std::string pidFile = (dir_ / "pid").string();
  job_.browser = script("slow", "echo $$ > " + pidFile +
                                    "\nfor a; do case \"$a\" in --print-to-pdf=*) "
                                    "head -c 5000 /dev/zero > \"${a#--print-to-pdf=}\";; "
                                    "esac; done\nexec sleep 30");
  job_.limit = std::chrono::milliseconds(700);
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(makePDF(job_, "http://x/", out(), "s").error().message, "timeout");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  EXPECT_EQ(names("out"), Names{});
  EXPECT_EQ(names("scratch"), Names{});
  std::ifstream in(pidFile);
  int pid = 0;
  in >> pid;
  ASSERT_GT(pid, 0);
  EXPECT_NE(::kill(pid, 0), 0) << "the browser still runs";
}

// Whatever is at the plain name stays as it was and the export takes the
// next one; links in the output folder are never written through.
TEST_F(MakePdf, NeverReplacesOrFollowsAnEntry) {
  const fs::path victim = dir_ / "outside" / "victim";
  const fs::path absent = dir_ / "outside" / "new";
  std::ofstream(victim) << "precious";
  job_.browser = standIn(5000);

  enum Kind { kFile, kLink, kDanglingLink, kFolder, kLinksAtOtherNames };
  struct Case {
    const char* what;
    Kind kind;
    std::string want;
  };
  const Case cases[] = {
      {"a file", kFile, "s (2).pdf"},
      {"a link to a file outside", kLink, "s (2).pdf"},
      {"a link to nothing", kDanglingLink, "s (2).pdf"},
      {"a folder", kFolder, "s (2).pdf"},
      // The names the old export wrote through: nothing looks at them now.
      {"links at s.pdf.part and sheet.pdf", kLinksAtOtherNames, "s.pdf"},
  };
  for (const Case& c : cases) {
    fs::remove_all(dir_ / "out");
    fs::create_directories(dir_ / "out");
    switch (c.kind) {
      case kFile:
        std::ofstream(out("s.pdf")) << "old";
        break;
      case kLink:
        fs::create_symlink(victim, out("s.pdf"));
        break;
      case kDanglingLink:
        fs::create_symlink(absent, out("s.pdf"));
        break;
      case kFolder:
        fs::create_directory(out("s.pdf"));
        break;
      case kLinksAtOtherNames:
        fs::create_symlink(victim, out("s.pdf.part"));
        fs::create_symlink(victim, out("sheet.pdf"));
        break;
    }
    auto r = makePDF(job_, "http://x/", out(), "s");
    ASSERT_TRUE(r.has_value()) << c.what << ": " << r.error().message;
    EXPECT_EQ(*r, out(c.want)) << c.what;
    EXPECT_FALSE(fs::is_symlink(*r)) << c.what;
    EXPECT_EQ(readText(*r), printed("http://x/", 5000)) << c.what;
    EXPECT_EQ(readText(victim), "precious") << c.what;
    EXPECT_FALSE(fs::exists(fs::symlink_status(absent))) << c.what;
    if (c.kind == kFile) {
      EXPECT_EQ(readText(out("s.pdf")), "old");
    }
    if (c.kind == kLink || c.kind == kDanglingLink) {
      EXPECT_TRUE(fs::is_symlink(out("s.pdf"))) << c.what;
    }
    EXPECT_EQ(names("scratch"), Names{}) << c.what;
  }
}

TEST_F(MakePdf, EveryNameTaken) {
  std::ofstream(out("s.pdf")) << "x";
  for (int n = 2; n <= 999; ++n) {
    std::ofstream(out("s (" + std::to_string(n) + ").pdf")) << "x";
  }
  job_.browser = standIn(5000);
  auto r = makePDF(job_, "http://x/", out(), "s");
  ASSERT_FALSE(r.has_value());
  EXPECT_NE(r.error().message, "no pdf");
  EXPECT_EQ(names("out").size(), 999u);
  EXPECT_EQ(readText(out("s.pdf")), "x");
  EXPECT_EQ(readText(out("s (999).pdf")), "x");
  EXPECT_EQ(names("scratch"), Names{});
}

// Two exports of one sheet at once: they take turns with the browser's
// profile, and each keeps its own whole file under a name of its own.
TEST_F(MakePdf, TwoExportsOfOneSheetAtOnce) {
  job_.browser = standIn(5000, "0.3");
  std::latch go(2);
  Result<std::string> results[2];
  const std::string urls[2] = {"http://x/a", "http://x/b"};
  std::thread threads[2];
  for (int i = 0; i < 2; ++i) {
    threads[i] = std::thread([&, i] {
      go.arrive_and_wait();
      results[i] = makePDF(job_, urls[i], out(), "s");
    });
  }
  for (auto& t : threads) t.join();

  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(results[i].has_value()) << results[i].error().message;
    EXPECT_EQ(readText(*results[i]), printed(urls[i], 5000)) << *results[i];
  }
  EXPECT_NE(*results[0], *results[1]);
  EXPECT_EQ(names("out"), (Names{"s (2).pdf", "s.pdf"}));
  EXPECT_FALSE(fs::exists(dir_ / "profile" / "overlap")) << "two browsers ran on one profile";
  EXPECT_EQ(names("scratch"), Names{});
}

// The real headless browser prints a local Hebrew page.
TEST_F(MakePdf, RealBrowserWritesHebrewText) {
  job_.browser = platform::edgePath();
  if (job_.browser.empty()) GTEST_SKIP() << "no browser on PATH";
  fs::path page = dir_ / "page.html";
  std::ofstream(page) << "<!doctype html><html lang=he dir=rtl><meta charset=utf-8>"
                         "<body><h1>ברכות דף ב'</h1><p>שלום עולם</p></body></html>";
  auto r = makePDF(job_, "file://" + page.string(), out(), "ברכות");
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_EQ(*r, out("ברכות.pdf"));
  EXPECT_GE(fs::file_size(*r), 1000u);
  EXPECT_EQ(names("out"), Names{"ברכות.pdf"});
  EXPECT_EQ(names("scratch"), Names{});

  std::string cmd = "pdftotext -q '" + *r + "' -";
  std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), pclose);
  ASSERT_NE(p, nullptr);
  std::string text;
  char buf[4096];
  while (std::size_t n = fread(buf, 1, sizeof buf, p.get())) text.append(buf, n);
  if (text.empty()) GTEST_SKIP() << "pdftotext gave nothing (not installed?)";
  EXPECT_NE(text.find("שלום"), std::string::npos) << text;
}

// The export browser kept warm prints page after page through its pipe,
// each the same pages the one-shot browser prints, and a print that
// cannot be made (a stand-in that never answers) ends in the one-shot
// print.
TEST_F(MakePdf, WarmBrowserPrintsAgainAndFallsBack) {
  job_.browser = platform::edgePath();
  if (job_.browser.empty()) GTEST_SKIP() << "no browser on PATH";
  ExportBrowser warm(
      {.browser = job_.browser, .profile = job_.profile, .noSandbox = job_.noSandbox});
  ASSERT_TRUE(warm.start().has_value());
  job_.warm = &warm;
  fs::path page = dir_ / "page.html";
  std::ofstream(page) << "<!doctype html><html lang=he dir=rtl><meta charset=utf-8>"
                         "<style>@page { size: A5 landscape; margin: 0 }</style>"
                         "<body><h1>ברכות דף ב'</h1><p>שלום עולם</p></body></html>";
  const std::string url = "file://" + page.string();
  for (const char* stem : {"a", "b"}) {
    auto r = makePDF(job_, url, out(), stem);
    ASSERT_TRUE(r.has_value()) << r.error().message;
    EXPECT_TRUE(warm.running()) << stem;
    EXPECT_EQ(readText(*r).substr(0, 5), "%PDF-") << stem;
    // The page's @page rule gives the paper: A5 landscape.
    std::string info = "pdfinfo '" + *r + "' 2>/dev/null | grep 'Page size'";
    std::unique_ptr<FILE, int (*)(FILE*)> p(popen(info.c_str(), "r"), pclose);
    char line[256] = {};
    if (p && fgets(line, sizeof line, p.get())) {
      EXPECT_NE(std::string(line).find("594.96 x 420 pts"), std::string::npos) << line;
    }
  }
  EXPECT_EQ(names("out"), (Names{"a.pdf", "b.pdf"}));
  EXPECT_EQ(names("scratch"), Names{});

  // A browser that says nothing on its pipe: the print waits its limit,
  // the warm browser is closed, and the one-shot stand-in prints.
  ExportBrowser silent({.browser = script("silent", "exec sleep 30"),
                        .profile = job_.profile,
                        .startLimit = std::chrono::milliseconds(300)});
  EXPECT_FALSE(silent.start().has_value());
  EXPECT_FALSE(silent.running());
  job_.warm = &silent;
  job_.browser = standIn(5000);
  auto r = makePDF(job_, "http://x/", out(), "c");
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_EQ(readText(*r), printed("http://x/", 5000));
}

}  // namespace
}  // namespace kolvane::storage
