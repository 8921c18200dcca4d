// The export browser: one headless browser on a DevTools pipe with one tab
// that each print navigates and prints; a thread of its own closes it once
// it has been idle long enough.
#include "storage/export_browser.h"

#include "storage/devtools.h"

namespace kolvane::storage {

namespace {

using Clock = std::chrono::steady_clock;

// The PDF stream is read in pieces of this many bytes (a third more on the
// pipe, as base64), well under the longest message.
constexpr int kPieceBytes = 1 << 20;

}  // namespace

ExportBrowser::ExportBrowser(Options options)
    : options_(std::move(options)), closer_([this] { closeWhenIdle(); }) {}

ExportBrowser::~ExportBrowser() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
    closeLocked();
  }
  wake_.notify_all();
  closer_.join();
}

std::vector<std::string> ExportBrowser::args() const {
  // As the one-shot print's (pdf.cpp), less what only a print from the
  // command line reads; the page is opened through the pipe.
  std::vector<std::string> args = {
      "--headless=new",
      "--disable-gpu",
      "--no-first-run",
      "--disable-features=WebUIOmniboxPopup,WebUIOmniboxFullPopup,WebUIOmniboxAimPopup",
      "--remote-debugging-pipe",
      "--user-data-dir=" + options_.profile,
  };
  if (options_.noSandbox) args.push_back("--no-sandbox");
  args.push_back("about:blank");
  return args;
}

Status ExportBrowser::start() {
  std::unique_lock lock(mu_);
  lastUse_ = Clock::now();
  wake_.notify_all();
  if (browser_.process) return {};

  auto started = platform::startPiped(options_.browser, args(), true);
  if (!started) return std::unexpected(started.error());
  browser_ = std::move(*started);
  devtools_ = std::make_unique<DevTools>(*browser_.pipe);

  // The tab the browser opened with, else a new one: a tab costs a
  // renderer process, which the first print would otherwise wait for.
  const auto deadline = Clock::now() + options_.startLimit;
  nlohmann::json targetId;
  if (auto targets = devtools_->call("Target.getTargets", nlohmann::json::object(), "", deadline);
      targets && (*targets)["targetInfos"].is_array()) {
    for (const auto& info : (*targets)["targetInfos"]) {
      if (info.is_object() && info.value("type", "") == "page" && info["targetId"].is_string()) {
        targetId = info["targetId"];
        break;
      }
    }
  }
  if (!targetId.is_string()) {
    auto made = devtools_->call("Target.createTarget", {{"url", "about:blank"}}, "", deadline);
    if (made && (*made)["targetId"].is_string()) targetId = (*made)["targetId"];
  }
  Result<nlohmann::json> attached = fail("devtools: no target");
  if (targetId.is_string()) {
    attached = devtools_->call("Target.attachToTarget", {{"targetId", targetId}, {"flatten", true}},
                               "", deadline);
  }
  if (!attached || !(*attached)["sessionId"].is_string()) {
    closeLocked();
    return attached ? fail("devtools: no session") : std::unexpected(attached.error());
  }
  session_ = (*attached)["sessionId"].get<std::string>();
  if (auto enabled = devtools_->call("Page.enable", nlohmann::json::object(), session_, deadline);
      !enabled) {
    closeLocked();
    return std::unexpected(enabled.error());
  }
  lastUse_ = Clock::now();
  return {};
}

bool ExportBrowser::running() {
  std::lock_guard lock(mu_);
  return browser_.process != nullptr;
}

Result<std::string> ExportBrowser::print(const std::string& url, bool tagged) {
  std::lock_guard lock(mu_);
  if (!browser_.process) return fail("no export browser");
  auto pdf = printLocked(url, tagged);
  if (!pdf) closeLocked();
  lastUse_ = Clock::now();
  wake_.notify_all();
  return pdf;
}

Result<std::string> ExportBrowser::printLocked(const std::string& url, bool tagged) {
  const auto deadline = Clock::now() + options_.printLimit;
  DevTools& dt = *devtools_;
  dt.forgetEvents();
  auto navigated = dt.call("Page.navigate", {{"url", url}}, session_, deadline);
  if (!navigated) return std::unexpected(navigated.error());
  if (auto e = navigated->find("errorText"); e != navigated->end() && e->is_string()) {
    return fail("devtools: " + e->get<std::string>());
  }
  if (auto loaded = dt.await("Page.loadEventFired", session_, deadline); !loaded) {
    return std::unexpected(loaded.error());
  }

  // What the one-shot print asks for: the page's own paper and margins,
  // backgrounds, no header or footer; tags as asked.
  nlohmann::json params = {
      {"printBackground", true},          {"preferCSSPageSize", true},
      {"displayHeaderFooter", false},     {"generateTaggedPDF", tagged},
      {"transferMode", "ReturnAsStream"},
  };
  auto printed = dt.call("Page.printToPDF", params, session_, deadline);
  if (!printed) return std::unexpected(printed.error());
  if (!(*printed)["stream"].is_string()) return fail("devtools: no stream");
  const std::string stream = (*printed)["stream"].get<std::string>();

  std::string pdf;
  while (true) {
    auto piece =
        dt.call("IO.read", {{"handle", stream}, {"size", kPieceBytes}}, session_, deadline);
    if (!piece) return std::unexpected(piece.error());
    const auto& data = (*piece)["data"];
    if (data.is_string()) {
      const std::string& text = data.get_ref<const std::string&>();
      if ((*piece)["base64Encoded"] == true) {
        auto bytes = fromBase64(text);
        if (!bytes) return std::unexpected(bytes.error());
        pdf += *bytes;
      } else {
        pdf += text;
      }
    }
    if (pdf.size() > kLongestPdf) return fail("devtools: the PDF is too long");
    if ((*piece)["eof"] == true) break;
    if (!data.is_string() || data.get_ref<const std::string&>().empty()) {
      return fail("devtools: the PDF stream stopped");
    }
  }
  (void)dt.call("IO.close", {{"handle", stream}}, session_, deadline);
  return pdf;
}

void ExportBrowser::close() {
  std::lock_guard lock(mu_);
  closeLocked();
}

void ExportBrowser::closeLocked() {
  if (!browser_.process) return;
  // Closing the pipe alone would end the browser too, but not at once.
  browser_.process->kill();
  devtools_.reset();
  browser_ = {};
  session_.clear();
}

void ExportBrowser::closeWhenIdle() {
  std::unique_lock lock(mu_);
  while (!stopping_) {
    if (!browser_.process) {
      wake_.wait(lock);
      continue;
    }
    const auto until = lastUse_ + options_.idle;
    if (Clock::now() >= until) {
      closeLocked();
      continue;
    }
    wake_.wait_until(lock, until);
  }
}

}  // namespace kolvane::storage
