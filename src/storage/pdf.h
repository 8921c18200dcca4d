// PDF export: a headless browser loads a page of the local server and
// prints it to a file.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "base/result.h"

namespace kolvane::storage {

// Prints the page at url to the PDF file target with the browser the
// platform finds. No error means target now holds the browser's file, at
// least 1000 bytes long. Errors: "no edge" (no browser), "no pdf" (no file
// or a too small one), "timeout" (the browser ran for 60 s and was killed),
// or the failed start's or rename's own text.
Status makePDF(const std::string& url, const std::string& target);

// How one export runs; makePDF fills it from the platform.
struct PdfJob {
  std::string browser;      // empty: no browser
  std::string profile;      // the browser's own profile folder
  bool noSandbox = false;   // add --no-sandbox (needed when running as root)
  std::chrono::milliseconds limit{60000};
};

// The browser's arguments for one export, in order.
std::vector<std::string> pdfArgs(const PdfJob& job, const std::string& url,
                                 const std::string& part);

// makePDF with everything given.
Status makePDF(const PdfJob& job, const std::string& url,
               const std::string& target);

}  // namespace kolvane::storage
