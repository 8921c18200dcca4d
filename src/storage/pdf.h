// PDF export: a headless browser loads a page of the local server and
// prints it into a private folder; the file then moves into the output
// folder under a name that was free. The browser is the export browser
// kept warm on its DevTools pipe when one runs, else one started for the
// one print.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "base/result.h"

namespace kolvane::storage {

// Prints the page at url with the browser the platform finds and saves the
// file in dir (which must exist) as stem + ".pdf", or under the first of
// "stem (2).pdf" ... "stem (999).pdf" that names no entry; an entry that is
// there, a link included, is never replaced or written through. Returns the
// saved file's full path. The browser prints into a new private folder,
// removed afterwards however the export ends. Errors: "no edge" (no
// browser), "no pdf" (no file or one under 1000 bytes), "timeout" (the
// browser ran for 60 s and was killed), or the failed operation's own text
// (the start, the private folder, the move, every name taken).
//
// The PDF carries accessibility tags when tagged is true.
//
// One export runs at a time: a call waits while another is under way,
// since both would use the same browser profile folder. When the export
// browser runs (warmExportBrowser), it prints; when that fails, it is
// closed and the one-shot browser prints instead.
Result<std::string> makePDF(const std::string& url, const std::string& dir, const std::string& stem,
                            bool tagged);

// Starts the export browser in the background unless it runs, so that the
// exports that follow print at once; it closes itself after two minutes
// without an export (KOLVANE_PDF_IDLE_MS, in milliseconds, sets another
// time for tests). Returns at once; a browser that cannot be started
// leaves the exports to the one-shot browser.
void warmExportBrowser();
// Ends the export browser, if it runs (at exit).
void closeExportBrowser();

class ExportBrowser;

// How one export runs; makePDF fills it from the platform.
struct PdfJob {
  std::string browser;     // empty: no browser
  std::string profile;     // the browser's own profile folder
  std::string scratch;     // where each export makes its private folder;
                           // empty: the system's temporary folder
  bool noSandbox = false;  // add --no-sandbox (needed when running as root)
  bool tagged = true;      // the PDF carries accessibility tags
  // The export browser to print with when it runs; null: the one-shot
  // browser alone.
  ExportBrowser* warm = nullptr;
  std::chrono::milliseconds limit{60000};
};

// The browser's arguments for one export, in order; file is the path the
// browser prints to.
std::vector<std::string> pdfArgs(const PdfJob& job, const std::string& url,
                                 const std::string& file);

// makePDF with everything given; it waits for other exports all the same.
Result<std::string> makePDF(const PdfJob& job, const std::string& url, const std::string& dir,
                            const std::string& stem);

}  // namespace kolvane::storage
