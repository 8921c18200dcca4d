// The process entry: claims the port (or hands over to the running
// instance), finishes what an earlier run left in the data folder, makes
// the token, loads the settings, opens the window and serves until the
// watchdog ends the process.
#ifndef _WIN32
#include <pthread.h>

#include <csignal>
#include <thread>
#endif

#include "platform/platform.h"
#include "server/address.h"
#include "server/app.h"
#include "server/lifecycle.h"
#include "server/listener.h"
#include "server/router.h"
#include "server/routes.h"
#include "storage/backup.h"
#include "storage/pdf.h"
#include "storage/settings.h"

#ifndef _WIN32
namespace {

// SIGTERM and SIGINT end the process as before, but the export browser
// first: left to notice its pipe close, it would go on writing into its
// profile for a moment after the process is gone. The signals are blocked
// here, before any other thread starts, and taken by a thread of their own.
void endExportBrowserOnSignals() {
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, SIGTERM);
  sigaddset(&ending, SIGINT);
  pthread_sigmask(SIG_BLOCK, &ending, nullptr);
  std::thread([ending] {
    int signal = 0;
    while (sigwait(&ending, &signal) != 0) {
    }
    kolvane::storage::closeExportBrowser();
    std::signal(signal, SIG_DFL);
    pthread_sigmask(SIG_UNBLOCK, &ending, nullptr);
    raise(signal);
  }).detach();
}

}  // namespace
#endif

int main() {
  using namespace kolvane;
#ifndef _WIN32
  // A client that goes away mid-reply must not end the process, nor a file
  // that grows past the size limit the process was given: that write fails
  // and is answered as a failed save.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  endExportBrowserOnSignals();
#endif

  platform::tuneAllocator();
  server::HttpServer http;
  const std::string window = server::serverAddress("/");
  if (!http.claim(server::kListenHost, server::kPort)) {
    // Another instance serves the port: show its window and leave.
    (void)platform::openApp(window);
    return 0;
  }

  // The serving instance alone: finish or undo what an earlier run left.
  storage::finishInterruptedWork();

  server::App app;
  app.token = server::newToken();
  app.settings = storage::loadSettings();
  app.ping = server::Clock::now();

  server::startOpener(window);
  server::startWatchdog(app);

  server::Router router(app);
  server::addRoutes(app, router);
  http.serve(router);
  return 0;
}
