// The export browser kept warm: a headless browser started once on a
// DevTools pipe (no port is opened) that prints each sheet asked for
// until it has had nothing to print for a while. Whatever goes wrong
// with it closes it; the caller then prints the one-shot way.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/result.h"
#include "platform/platform.h"

namespace kolvane::storage {

class DevTools;

class ExportBrowser {
 public:
  struct Options {
    std::string browser;     // the program
    std::string profile;     // its own profile folder
    bool noSandbox = false;  // add --no-sandbox (needed when running as root)
    // Closed after this long without a start or a print.
    std::chrono::milliseconds idle{120000};
    // The longest a start, and a print, may take.
    std::chrono::milliseconds startLimit{30000};
    std::chrono::milliseconds printLimit{60000};
  };
  // The most bytes of one PDF; a longer one is a failed print.
  static constexpr std::size_t kLongestPdf = 512u << 20;

  explicit ExportBrowser(Options options);
  // Closes the browser.
  ~ExportBrowser();
  ExportBrowser(const ExportBrowser&) = delete;
  ExportBrowser& operator=(const ExportBrowser&) = delete;

  // The browser's arguments, in order.
  std::vector<std::string> args() const;

  // Starts the browser and opens its tab, unless it runs already; either
  // way the idle time starts again. The error when it cannot be started
  // or does not answer in time (nothing is left running then).
  Status start();
  // Whether the browser runs. Waits while a start or a print is under way.
  bool running();
  // Loads url in the browser's tab and prints it, with accessibility tags
  // when tagged, on the paper and margins the page's own @page rule gives:
  // the PDF's bytes. The error when no browser runs, or when the load or
  // the print fails or takes too long; the browser is closed then.
  Result<std::string> print(const std::string& url, bool tagged);
  // Ends the browser now, if it runs.
  void close();

 private:
  void closeLocked();
  Result<std::string> printLocked(const std::string& url, bool tagged);
  void closeWhenIdle();

  const Options options_;
  std::mutex mu_;  // held for a whole start, print or close
  std::condition_variable wake_;
  bool stopping_ = false;
  platform::PipedProcess browser_;  // empty when none runs
  std::unique_ptr<DevTools> devtools_;
  std::string session_;  // the tab's session
  std::chrono::steady_clock::time_point lastUse_;
  std::thread closer_;
};

}  // namespace kolvane::storage
