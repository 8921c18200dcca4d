// The print and PDF endpoints through HTTP against the real program, in a
// throwaway home folder with a fixed date.
//
// The program finds its browser on PATH, which holds only the test's bin
// folder: the tests' stand-in as microsoft-edge, which records window
// launches and hands headless runs to the real Chromium (or, with a file
// "pdf-bytes" beside it, writes a file of that size instead), and as
// xdg-open, which records what it is asked to open.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "api/test_program.h"
#include "calendar/datetext.h"
#include "calendar/hebdate.h"
#include "plan/plan.h"
#include "plan/plan_json.h"

namespace kolvane {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kToday = "2025-01-05";
const std::string kNoPdf =
    "לא הצלחנו ליצור PDF. אפשר להשתמש בכפתור ההדפסה ולבחור \"שמירה כ-PDF\".\n";

using testing::readText;

std::string hebrewOf(const char* date) {
  return calendar::toHebrew(calendar::parseDay(date).value()).text();
}

plan::Plan berakhot() {
  plan::Plan p;
  p.items.push_back({"bavli", "ברכות", 4, 128, ""});
  p.start = "2025-01-05";
  p.mode = "date";
  p.target = "2025-03-02";
  p.pace = 2;
  p.showDaf = true;
  p.off.shabbat = true;
  p.israel = true;
  return p;
}

// One program run for the whole suite.
class PrintApi : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    program_ = std::make_unique<testing::Program>(
        fs::temp_directory_path() / ("kolvane-print-api-" + std::to_string(getpid())));
    home_ = program_->home();
    fs::remove_all(home_);
    fs::create_directories(home_ / "bin");
    installBrowser();
    writePlans();
    program_->start(kToday);
    token_ = program_->token();
  }

  static void TearDownTestSuite() {
    program_->stop();
    testing::Program::waitPortFree(std::chrono::seconds(5));
    fs::remove_all(home_);
    program_.reset();
  }

  static void installBrowser() {
    testing::installStandIn(home_ / "bin", "microsoft-edge");
    testing::installStandIn(home_ / "bin", "xdg-open");
  }

  static void savePlan(plan::Plan p, const std::string& id) {
    p.id = id;
    fs::path dir = program_->plansDir();
    fs::create_directories(dir);
    std::ofstream(dir / (id + ".json")) << plan::planFileText(p);
  }

  static void writePlans() {
    plan::Plan a = berakhot();
    a.group = {"ראובן", "שמעון", "לוי"};
    savePlan(a, kPlain);

    plan::Plan b = berakhot();
    b.name = "</script><b>סיום</b> & \"שס\"";
    b.learner = "<i>משה</i>";
    b.finished = "2025-02-10";
    b.group = {"אחד"};
    savePlan(b, kMarked);

    // Every day ticked off, no completion date recorded.
    plan::Plan c;
    c.items.push_back({"mishnah", "ברכות", 1, 9, ""});
    c.start = "2024-12-25";
    c.mode = "date";
    c.target = "2025-01-02";
    c.israel = true;
    for (int d = 25; d <= 31; ++d) c.done["2024-12-" + std::to_string(d)] = true;
    c.done["2025-01-01"] = true;
    c.done["2025-01-02"] = true;
    savePlan(c, kDone);

    plan::Plan bad = berakhot();
    bad.items[0].to = 500;
    savePlan(bad, kInvalid);
  }

  static std::optional<testing::Reply> post(const std::string& path, const std::string& body,
                                            const std::string& token = token_) {
    testing::Client c;
    c.timeout(std::chrono::seconds(120));
    return c.post(path, {{"X-Token", token}, {"Content-Type", "application/json"}}, body);
  }

  static std::optional<testing::Reply> get(const std::string& path) {
    testing::Client c;
    return c.get(path);
  }

  // The print data that /print serves right now.
  static json servedData() {
    auto r = get("/print?k=" + token_);
    EXPECT_EQ(r->status, 200);
    const std::string& page = r->body;
    std::size_t a = page.find("const DATA = ");
    std::size_t b = page.find(";\nconst CREDIT");
    if (a == std::string::npos || b == std::string::npos) return json();
    a += std::string("const DATA = ").size();
    return json::parse(page.substr(a, b - a));
  }

  static std::vector<std::string> keys(const json& o) {
    std::vector<std::string> k;
    for (auto it = o.begin(); it != o.end(); ++it) k.push_back(it.key());
    return k;
  }

  static fs::path outDir() { return home_ / "docs" / "סיומים"; }

  static constexpr const char* kPlain = "00000000000000a1";
  static constexpr const char* kMarked = "00000000000000b2";
  static constexpr const char* kDone = "00000000000000c3";
  static constexpr const char* kInvalid = "00000000000000d4";

  static inline std::unique_ptr<testing::Program> program_;
  static inline fs::path home_;
  static inline std::string token_;
};

std::string body(const char* id, const char* kind) {
  return json{{"id", id}, {"kind", kind}}.dump();
}

// Declared first: nothing has been prepared yet in this run.
TEST_F(PrintApi, PrintPageKeyAndNothingPrepared) {
  auto r = get("/print?k=" + token_);
  EXPECT_EQ(r->status, 404);
  EXPECT_EQ(r->body, "404 page not found\n");
  const std::vector<std::string> bad = {"/print", "/print?k=", "/print?k=" + token_.substr(1),
                                        "/print?k=" + token_ + "0"};
  for (const std::string& path : bad) {
    r = get(path);
    EXPECT_EQ(r->status, 403) << path;
    EXPECT_EQ(r->body, "forbidden\n");
  }
  r = post("/api/print", body(kPlain, "calendar"), "wrong");
  EXPECT_EQ(r->status, 403);
}

TEST_F(PrintApi, PrintDataPerKind) {
  auto r = post("/api/print", body(kPlain, "calendar"));
  ASSERT_EQ(r->status, 200) << r->body;
  EXPECT_EQ(r->body, "{\"url\":\"/print?k=" + token_ + "\\u0026auto=1\"}\n");
  json d = servedData();
  EXPECT_EQ(keys(d), (std::vector<std::string>{"kind", "perDay", "plan", "sched", "todayHebrew"}));
  EXPECT_EQ(d["kind"], "calendar");
  EXPECT_EQ(d["todayHebrew"], hebrewOf(kToday));
  EXPECT_EQ(d["perDay"], "כ-1.3 דפים ביום");
  EXPECT_EQ(d["plan"]["id"], kPlain);
  EXPECT_EQ(d["sched"]["days"].size(), 57u);
  EXPECT_EQ(d["sched"]["days"][0]["text"], "ברכות דף ב'");

  r = post("/api/print", body(kPlain, "group"));
  ASSERT_EQ(r->status, 200) << r->body;
  d = servedData();
  EXPECT_EQ(keys(d),
            (std::vector<std::string>{"kind", "parts", "perDay", "plan", "sched", "todayHebrew"}));
  ASSERT_EQ(d["parts"].size(), 3u);
  // The group sheet and the certificate carry the schedule without its
  // days, which only the calendar lists.
  EXPECT_TRUE(d["sched"]["days"].is_null());
  EXPECT_EQ(d["sched"]["endHebrew"], hebrewOf("2025-03-02"));
  EXPECT_EQ(
      d["parts"][2],
      (json{{"amount", "21.5 דפים"}, {"name", "לוי"}, {"text", "ברכות מ\"ג ע\"א – ס\"ד ע\"א"}}));

  r = post("/api/print", body(kPlain, "certificate"));
  ASSERT_EQ(r->status, 200) << r->body;
  d = servedData();
  EXPECT_EQ(keys(d), (std::vector<std::string>{"finishedHebrew", "kind", "perDay", "plan", "sched",
                                               "todayHebrew", "what"}));
  EXPECT_EQ(d["what"], "ברכות");
  EXPECT_TRUE(d["sched"]["days"].is_null());
  EXPECT_EQ(d["sched"]["learning"], 49);
  // Not done and no completion date: the planned end.
  EXPECT_EQ(d["finishedHebrew"], hebrewOf("2025-03-02"));
  EXPECT_EQ(d["finishedHebrew"], d["sched"]["endHebrew"]);

  // Done without a recorded date: today. A recorded date wins.
  ASSERT_EQ(post("/api/print", body(kDone, "certificate"))->status, 200);
  d = servedData();
  EXPECT_EQ(d["sched"]["status"], "done");
  EXPECT_EQ(d["finishedHebrew"], hebrewOf(kToday));
  ASSERT_EQ(post("/api/print", body(kMarked, "certificate"))->status, 200);
  d = servedData();
  EXPECT_EQ(d["finishedHebrew"], hebrewOf("2025-02-10"));
  EXPECT_EQ(d["what"], "</script><b>סיום</b> & \"שס\"");

  // The same data can be fetched again.
  EXPECT_EQ(servedData()["plan"]["id"], kMarked);
}

TEST_F(PrintApi, MarkupInTheDataCannotEndTheScript) {
  ASSERT_EQ(post("/api/print", body(kMarked, "calendar"))->status, 200);
  auto r = get("/print?k=" + token_);
  ASSERT_EQ(r->status, 200);
  EXPECT_EQ(r->header("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(r->header("Cache-Control"), "no-store");
  const std::string& page = r->body;
  EXPECT_EQ(page.find("<b>"), std::string::npos);
  EXPECT_EQ(page.find("<i>"), std::string::npos);
  std::size_t closes = 0;
  for (std::size_t at = page.find("</script"); at != std::string::npos;
       at = page.find("</script", at + 1)) {
    ++closes;
  }
  EXPECT_EQ(closes, 1u);  // only the page's own
  for (const char* placeholder : {"__DATA__", "__CREDITJSON__", "__TITLE__", "__EMBLEM__"}) {
    EXPECT_EQ(page.find(placeholder), std::string::npos) << placeholder;
  }
  EXPECT_EQ(servedData()["plan"]["name"], "</script><b>סיום</b> & \"שס\"");
  // The window's icon is the emblem, so the browser asks for no /favicon.ico.
  EXPECT_NE(page.find("<link rel=\"icon\" type=\"image/png\" href=\"data:image/png;base64,"),
            std::string::npos);
}

TEST_F(PrintApi, RefusalsLeaveTheEarlierDataInPlace) {
  ASSERT_EQ(post("/api/print", body(kPlain, "group"))->status, 200);
  struct Case {
    std::string path, body, message;
  };
  const Case cases[] = {
      {"/api/print", body(kPlain, "poster"), "סוג דף לא מוכר"},
      {"/api/pdf", body(kPlain, ""), "סוג דף לא מוכר"},
      {"/api/print", "{\"id\":\"" + std::string(kPlain) + "\"}", "סוג דף לא מוכר"},
      {"/api/print", "not json", "סוג דף לא מוכר"},
      {"/api/print", body("00000000000000ff", "calendar"), "התוכנית לא נמצאה"},
      {"/api/pdf", body("../../etc/passwd", "calendar"), "התוכנית לא נמצאה"},
      {"/api/print", body(kMarked, "group"), "כדי לחלק צריך לפחות שני משתתפים"},
      {"/api/pdf", body(kMarked, "group"), "כדי לחלק צריך לפחות שני משתתפים"},
  };
  for (const Case& c : cases) {
    auto r = post(c.path, c.body);
    EXPECT_EQ(r->status, 400) << c.body;
    EXPECT_EQ(r->body, c.message + "\n") << c.body;
  }
  auto r = post("/api/print", body(kInvalid, "calendar"));
  EXPECT_EQ(r->status, 400);
  EXPECT_FALSE(r->body.empty());
  json d = servedData();
  EXPECT_EQ(d["kind"], "group");
  EXPECT_EQ(d["plan"]["id"], kPlain);

  r = post("/api/open", "{}", "wrong");
  EXPECT_EQ(r->status, 403);
}

TEST_F(PrintApi, OpenOnlyTheOutputFolderAndItsEntries) {
  const std::string out = outDir().string();
  const fs::path log = testing::standInLog(home_ / "bin", "xdg-open");
  struct Case {
    std::string path;   // the body's path; empty: no path at all
    std::string opens;  // what xdg-open gets; empty: refused
  };
  // Which paths are the folder or an entry in it, and their clean forms,
  // are a table of the platform's path tests; here, that the endpoint opens
  // the clean form and refuses the rest.
  const Case cases[] = {
      {"", out},
      {out + "/", out},
      {out + "//./a.pdf", out + "/a.pdf"},
      {out + "/../סיומים/c.pdf", out + "/c.pdf"},
      {out + "/sub/e.pdf", ""},
      {out + "/../f.pdf", ""},
      {"/etc/passwd", ""},
  };
  for (const Case& c : cases) {
    fs::remove(log);
    std::string b = c.path.empty() ? "{}" : json{{"path", c.path}}.dump();
    auto r = post("/api/open", b);
    if (c.opens.empty()) {
      EXPECT_EQ(r->status, 400) << c.path;
      EXPECT_EQ(r->body, "forbidden\n") << c.path;
      continue;
    }
    EXPECT_EQ(r->status, 200) << c.path;
    EXPECT_EQ(r->body, "true\n");
    std::string opened;
    for (int i = 0; i < 100 && opened.empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      opened = readText(log);
    }
    EXPECT_EQ(opened, c.opens + "\n--end\n") << c.path;
  }
  EXPECT_TRUE(fs::is_directory(out));
  // Nothing is opened after a refusal.
  fs::remove(log);
  post("/api/open", json{{"path", "/etc/passwd"}}.dump());
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(fs::exists(log));
}

// What a shell command prints.
std::string commandOutput(const std::string& cmd) {
  std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), pclose);
  std::string text;
  char buf[4096];
  while (std::size_t n = fread(buf, 1, sizeof buf, p.get())) text.append(buf, n);
  return text;
}

std::string pdfText(const fs::path& pdf) {
  return commandOutput("pdftotext -q '" + pdf.string() + "' -");
}

// "yes" or "no" from pdfinfo's "Tagged:" line.
std::string pdfTagged(const fs::path& pdf) {
  std::istringstream info(commandOutput("pdfinfo '" + pdf.string() + "'"));
  for (std::string line; std::getline(info, line);) {
    if (line.starts_with("Tagged:")) return line.substr(line.find_last_of(' ') + 1);
  }
  return "";
}

TEST_F(PrintApi, PdfExportsNumberedFiles) {
  for (const char* want : {"לוח לימוד - ברכות.pdf", "לוח לימוד - ברכות (2).pdf"}) {
    auto r = post("/api/pdf", body(kPlain, "calendar"));
    ASSERT_EQ(r->status, 200) << r->body;
    json reply = json::parse(r->body);
    EXPECT_EQ(keys(reply), (std::vector<std::string>{"name", "path"}));
    EXPECT_EQ(reply["name"], want);
    EXPECT_EQ(reply["path"], (outDir() / want).string());
    fs::path file = reply["path"].get<std::string>();
    ASSERT_TRUE(fs::exists(file));
    EXPECT_GE(fs::file_size(file), 1000u);
    EXPECT_FALSE(fs::exists(file.string() + ".part"));
    // Every day's portion text is in the file's text layer.
    std::string text = pdfText(file);
    EXPECT_NE(text.find("לוח לימוד"), std::string::npos) << text.substr(0, 2000);
    int portions = 0;
    const json data = servedData();
    for (const json& day : data["sched"]["days"]) {
      if (!day.contains("text")) continue;
      ++portions;
      std::string portion = day["text"];
      EXPECT_NE(text.find(portion), std::string::npos) << portion;
    }
    EXPECT_EQ(portions, 49);
    // The table's head comes again on every page.
    std::vector<std::string> pages;
    for (std::size_t at = 0, end; (end = text.find('\f', at)) != std::string::npos; at = end + 1) {
      pages.push_back(text.substr(at, end - at));
    }
    EXPECT_GE(pages.size(), 2u);
    for (std::size_t i = 0; i < pages.size(); ++i) {
      EXPECT_NE(pages[i].find("מה לומדים"), std::string::npos) << "page " << i + 1;
    }
  }
}

// The one-page sheets are tagged PDFs, for screen readers; a calendar,
// which can run to a hundred pages, is not.
TEST_F(PrintApi, OnePageSheetsAreTagged) {
  for (auto [kind, tagged] :
       {std::pair{"calendar", false}, {"certificate", true}, {"group", true}}) {
    auto r = post("/api/pdf", body(kPlain, kind));
    ASSERT_EQ(r->status, 200) << r->body;
    const fs::path file = json::parse(r->body)["path"].get<std::string>();
    EXPECT_EQ(pdfTagged(file), tagged ? "yes" : "no") << kind;
    fs::remove(file);
  }
}

// A sheet prepared while an export waits for its browser is not what the
// export prints.
TEST_F(PrintApi, PreparingAnotherSheetDuringAnExportLeavesItsSheet) {
  std::ofstream(home_ / "bin" / "slow") << "";
  std::optional<testing::Reply> exported;
  std::thread pdf([&] { exported = post("/api/pdf", body(kPlain, "calendar")); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(post("/api/print", body(kMarked, "certificate"))->status, 200);
  pdf.join();
  fs::remove(home_ / "bin" / "slow");
  ASSERT_TRUE(exported);
  ASSERT_EQ(exported->status, 200) << exported->body;
  std::string text = pdfText(json::parse(exported->body)["path"].get<std::string>());
  EXPECT_NE(text.find("לוח לימוד"), std::string::npos) << text.substr(0, 500);
  EXPECT_EQ(text.find("תעודת סיום"), std::string::npos) << text.substr(0, 500);
  // The paper print still shows the sheet prepared last.
  EXPECT_EQ(servedData()["kind"], "certificate");
}

// A PDF export holds its request while the browser fetches /print; idle
// kept-alive connections of the app window must not take every worker.
TEST_F(PrintApi, PdfExportWithManyOpenConnections) {
  // Each connection asks again before its keep-alive time runs out, so
  // every one of them keeps its worker for the whole export.
  std::atomic<bool> done = false;
  std::vector<std::thread> busy;
  for (int i = 0; i < 24; ++i) {
    busy.emplace_back([&done] {
      testing::Client c;
      while (!done) {
        c.get("/");
        std::this_thread::sleep_for(std::chrono::seconds(1));
      }
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  auto r = post("/api/pdf", body(kPlain, "group"));
  done = true;
  for (std::thread& t : busy) t.join();
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200) << r->body;
  EXPECT_EQ(json::parse(r->body)["name"], "חלוקה לסיום - ברכות.pdf");
}

TEST_F(PrintApi, PdfFailures) {
  const fs::path browser = home_ / "bin" / "microsoft-edge";
  fs::remove(browser);
  auto r = post("/api/pdf", body(kMarked, "certificate"));
  EXPECT_EQ(r->status, 400);
  EXPECT_EQ(r->body, kNoPdf);
  // The preparation stays.
  EXPECT_EQ(servedData()["kind"], "certificate");

  installBrowser();
  std::ofstream(home_ / "bin" / "pdf-bytes") << "500";
  r = post("/api/pdf", body(kMarked, "certificate"));
  fs::remove(home_ / "bin" / "pdf-bytes");
  EXPECT_EQ(r->status, 400);
  EXPECT_EQ(r->body, kNoPdf);
  for (const auto& e : fs::directory_iterator(outDir())) {
    EXPECT_EQ(e.path().string().find("תעודת סיום"), std::string::npos)
        << "left behind: " << e.path();
  }
}

}  // namespace
}  // namespace kolvane
