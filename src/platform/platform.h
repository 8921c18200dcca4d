// What differs between operating systems, behind one small interface:
// the program's folders, the browser, starting and stopping processes, and
// the few file operations whose Windows form needs wide-character paths.
// Paths cross this interface as UTF-8 strings.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace kolvane::platform {

// The program's data folder (plans, browser profiles). Not created here.
std::string dataDir();
// The settings file's full path.
std::string settingsPath();
// The folder where exported PDF files go ("סיומים" under the documents folder).
std::string outputDir();
// The system's folder for temporary files.
std::string tempDir();

// Full path of the browser used for the app window and PDF export, or empty.
std::string edgePath();
// Whether the browser must be started with --no-sandbox (running as root).
bool browserNeedsNoSandbox();

// Opens url in an app-mode browser window; falls back to openPath.
void openApp(const std::string& url);
// Hands a URL, file or folder to the desktop's default handler. Failures
// are ignored.
void openPath(const std::string& target);

// A started child process. Destroying the handle neither waits for nor
// kills the process; a process nobody waits for is reaped in the background.
class Process {
 public:
  virtual ~Process() = default;
  // Waits up to `limit` for the process to end; true when it has ended.
  virtual bool waitFor(std::chrono::milliseconds limit) = 0;
  // Ends the process at once and reaps it.
  virtual void kill() = 0;
};

// Starts program with args (no shell is involved). hidden asks for no
// visible window where the system has such a notion.
Result<std::unique_ptr<Process>> start(const std::string& program,
                                       const std::vector<std::string>& args, bool hidden);
// Starts a process that nobody will wait for; it is reaped when it ends.
bool launch(const std::string& program, const std::vector<std::string>& args, bool hidden);

// n bytes from the system's cryptographic random source.
std::string randomBytes(std::size_t n);

// Writes data to path (UTF-8), flushed to the disk before returning.
Status writeFileSynced(const std::string& path, std::string_view data);
// Writes data to path in place (no flush to disk).
Status writeFile(const std::string& path, std::string_view data);
// Reads a whole regular file; anything else (a folder, a FIFO, a device)
// is refused at once rather than read.
Result<std::string> readFile(const std::string& path);
// Moves from over to in one step, replacing to.
Status replaceFile(const std::string& from, const std::string& to);
// Moves the file from to the name to, which must be free: an entry of any
// kind already there, a link or a dangling link included, is never replaced
// or followed. true: moved; false: to exists (from stays where it was);
// otherwise the error. Across file systems the file is copied, flushed to
// the disk and then removed from its old place. durable: the move itself
// is on the disk when the call returns; without it, many moves into one
// folder are made durable together by one flushFolder afterwards.
Result<bool> moveNew(const std::string& from, const std::string& to, bool durable = true);
// Flushes files already written (writeFile) to the disk: many files at the
// cost of one flush where the system can (Linux: the whole file system that
// holds them, at once), else each in turn.
Status flushFiles(const std::vector<std::string>& paths);
// Makes the entries added to a folder (moveNew without durable) durable,
// where the system needs that done by hand. Failures change nothing
// visible and are ignored.
void flushFolder(const std::string& path);
// Removes a file: succeeds if it is gone or was never there, else the error.
Status removeFile(const std::string& path);
// Removes a folder with everything in it, never following a link out of it;
// a file is simply removed. Succeeds when nothing is left at path.
Status removeTree(const std::string& path);
// Creates a folder with its missing parents.
Status makeDirs(const std::string& path);
// Creates a new folder with a unique name in parent (which must exist) that
// only the user may enter, and returns its path.
Result<std::string> makePrivateDir(const std::string& parent);
// The names of the entries of a folder (empty when it cannot be read).
std::vector<std::string> listDir(const std::string& path);
// Whether an entry of any kind exists at path.
bool exists(const std::string& path);
// Size of a regular file, or -1.
std::int64_t fileSize(const std::string& path);
// Joins folder and name with the system's separator.
std::string joinPath(const std::string& folder, const std::string& name);

// Milliseconds since 1970-01-01 00:00 UTC.
std::int64_t nowMillis();

// Sets the memory allocator up for a server whose workers build large
// replies: few arenas, large blocks reused rather than mapped anew for
// each reply. Call once, at start, before other threads run. Cannot fail.
void tuneAllocator();
// Hands memory that is free inside the allocator back to the system, so a
// burst of large replies does not leave the process large. Cannot fail.
void releaseFreedMemory();

}  // namespace kolvane::platform
