// PDF export: the browser prints into a private folder of its own, and the
// finished file moves into the output folder without ever replacing an
// entry there.
#include "storage/pdf.h"

#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/platform.h"
#include "storage/export_browser.h"
#include "storage/output.h"

namespace kolvane::storage {

namespace {

constexpr std::int64_t kSmallestPdf = 1000;

// Held for a whole export, and for the export browser's start: two
// browsers on one profile folder would fail.
std::mutex exporting;

std::string profileFolder() { return platform::joinPath(platform::dataDir(), "pdf"); }

// The export browser of this process, made on first use and never ended
// by a destructor (the process ends without one).
ExportBrowser* exportBrowser() {
  static ExportBrowser* const browser = []() -> ExportBrowser* {
    ExportBrowser::Options options;
    options.browser = platform::edgePath();
    if (options.browser.empty()) return nullptr;
    options.profile = profileFolder();
    options.noSandbox = platform::browserNeedsNoSandbox();
    if (const char* idle = std::getenv("KOLVANE_PDF_IDLE_MS")) {
      char* end = nullptr;
      long long ms = std::strtoll(idle, &end, 10);
      if (end != idle && *end == '\0' && ms > 0) options.idle = std::chrono::milliseconds(ms);
    }
    return new ExportBrowser(options);
  }();
  return browser;
}

// Prints with the export browser into file when it runs; false when it
// does not run or the print failed (it is closed then).
bool printWarm(const PdfJob& job, const std::string& url, const std::string& file) {
  if (job.warm == nullptr || !job.warm->running()) return false;
  auto pdf = job.warm->print(url, job.tagged);
  if (!pdf || pdf->size() < static_cast<std::size_t>(kSmallestPdf)) {
    job.warm->close();
    return false;
  }
  return platform::writeNewFile(file, *pdf, false).has_value();
}

}  // namespace

std::vector<std::string> pdfArgs(const PdfJob& job, const std::string& url,
                                 const std::string& file) {
  // No virtual-time budget: the print page draws its sheet while it loads,
  // before the browser prints, and a budget only adds a wait. The omnibox
  // popup's web pages, which the browser otherwise loads at start even
  // headless, would take a fifth of a short export's time for nothing.
  // Without tags the browser builds no accessibility tree of the whole
  // sheet first.
  std::vector<std::string> args = {
      "--headless=new",
      "--disable-gpu",
      "--no-first-run",
      "--no-pdf-header-footer",
      "--disable-features=WebUIOmniboxPopup,WebUIOmniboxFullPopup,WebUIOmniboxAimPopup",
  };
  if (!job.tagged) args.push_back("--disable-pdf-tagging");
  args.push_back("--user-data-dir=" + job.profile);
  args.push_back("--print-to-pdf=" + file);
  if (job.noSandbox) args.push_back("--no-sandbox");
  args.push_back(url);
  return args;
}

Result<std::string> makePDF(const PdfJob& job, const std::string& url, const std::string& dir,
                            const std::string& stem) {
  if (job.browser.empty()) return fail("no edge");
  std::lock_guard lock(exporting);

  // The browser writes only where nobody else can put anything: nothing in
  // the output folder is opened by it, so a link planted there is no way
  // out, and a half-written file is never seen under a final name.
  auto scratch = platform::makePrivateDir(job.scratch.empty() ? platform::tempDir() : job.scratch);
  if (!scratch) return std::unexpected(scratch.error());
  RemovedAtEnd removed(*scratch);
  const std::string file = platform::joinPath(*scratch, "sheet.pdf");

  if (printWarm(job, url, file)) return moveIntoFolder(file, dir, stem, ".pdf");
  (void)platform::removeFile(file);  // whatever a failed print left

  auto browser = platform::start(job.browser, pdfArgs(job, url, file), true);
  if (!browser) return std::unexpected(browser.error());

  // The platform reaps the process on a thread of its own and wakes this
  // wait when it ends, so waiting here never leaves anything blocked.
  if (!(*browser)->waitFor(job.limit)) {
    (*browser)->kill();
    return fail("timeout");
  }
  if (auto size = platform::fileSize(file); !size || *size < kSmallestPdf) return fail("no pdf");

  // Each name is claimed by the move itself, so an export running at the
  // same time in another program, or a file that appears meanwhile, only
  // moves this one on to the next name.
  return moveIntoFolder(file, dir, stem, ".pdf");
}

Result<std::string> makePDF(const std::string& url, const std::string& dir, const std::string& stem,
                            bool tagged) {
  PdfJob job;
  job.tagged = tagged;
  job.browser = platform::edgePath();
  job.profile = profileFolder();
  job.warm = exportBrowser();
  // The private folders go in the data folder rather than the system's
  // temporary one: the browser keeps its profile there already, so a
  // browser that can export at all can write there (a sandboxed browser
  // may see a /tmp of its own); it is the user's own folder, not one
  // shared with every user; and it is usually on the same disk as the
  // documents folder, so the final move is a rename, not a copy.
  job.scratch = platform::dataDir();
  job.noSandbox = platform::browserNeedsNoSandbox();
  if (!job.browser.empty()) (void)platform::makeDirs(job.profile);  // best effort
  return makePDF(job, url, dir, stem);
}

void warmExportBrowser() {
  ExportBrowser* browser = exportBrowser();
  if (browser == nullptr) return;
  std::thread([browser] {
    std::lock_guard lock(exporting);
    (void)platform::makeDirs(profileFolder());  // best effort, as for the one-shot print
    (void)browser->start();
  }).detach();
}

void closeExportBrowser() {
  if (ExportBrowser* browser = exportBrowser()) browser->close();
}

}  // namespace kolvane::storage
