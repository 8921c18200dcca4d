#include "storage/pdf.h"

#include "platform/platform.h"

namespace kolvane::storage {

namespace {

constexpr std::int64_t kSmallestPdf = 1000;

}  // namespace

std::vector<std::string> pdfArgs(const PdfJob& job, const std::string& url,
                                 const std::string& part) {
  std::vector<std::string> args = {
      "--headless=new",
      "--disable-gpu",
      "--no-first-run",
      "--no-pdf-header-footer",
      "--user-data-dir=" + job.profile,
      "--virtual-time-budget=4000",
      "--print-to-pdf=" + part,
  };
  if (job.noSandbox) args.push_back("--no-sandbox");
  args.push_back(url);
  return args;
}

Status makePDF(const PdfJob& job, const std::string& url,
               const std::string& target) {
  if (job.browser.empty()) return fail("no edge");
  const std::string part = target + ".part";

  auto browser = platform::start(job.browser, pdfArgs(job, url, part), true);
  if (!browser) return std::unexpected(browser.error());

  // The platform reaps the process on a thread of its own and wakes this
  // wait when it ends, so waiting here never leaves anything blocked.
  if (!(*browser)->waitFor(job.limit)) {
    (*browser)->kill();
    (void)platform::removeFile(part);  // a half-written file is of no use
    return fail("timeout");
  }

  if (platform::fileSize(part) < kSmallestPdf) {
    (void)platform::removeFile(part);
    return fail("no pdf");
  }
  return platform::replaceFile(part, target);
}

Status makePDF(const std::string& url, const std::string& target) {
  PdfJob job;
  job.browser = platform::edgePath();
  job.profile = platform::joinPath(platform::dataDir(), "pdf");
  job.noSandbox = platform::browserNeedsNoSandbox();
  if (!job.browser.empty()) (void)platform::makeDirs(job.profile);  // best effort
  return makePDF(job, url, target);
}

}  // namespace kolvane::storage
