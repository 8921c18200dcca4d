// What differs between operating systems, behind one small interface:
// the program's folders, the browser, starting and stopping processes, the
// file operations (whose Windows form needs wide-character paths) and the
// local calendar date. Paths cross this interface as UTF-8 strings; paths
// as text (joining, cleaning) are in paths.h. The calls may be made from
// several threads at once, except where one says otherwise; none changes
// the environment.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/paths.h"

namespace kolvane::platform {

// The program's data folder (plans, browser profiles). Not created here.
// Cannot fail: without its usual base it falls back to the temporary folder.
std::string dataDir();
// The settings file's full path. Cannot fail, as dataDir.
std::string settingsPath();
// The folder where exported PDF files go ("סיומים" under the documents
// folder). Cannot fail: without a known documents folder, "Documents" in
// the home folder.
std::string outputDir();
// The system's folder for temporary files. Cannot fail: a fixed default
// when the system names none.
std::string tempDir();

// Full path of the browser used for the app window and PDF export; empty
// when there is none.
std::string edgePath();
// Whether the browser must be started with --no-sandbox (running as root).
// Cannot fail.
bool browserNeedsNoSandbox();

// Opens url in an app-mode browser window, or, when there is no browser or
// it cannot be started, through openPath; openPath's error on failure.
Status openApp(const std::string& url);
// Hands a URL, file or folder to the desktop's default handler; the error
// when the handler cannot be started (what the handler does is not known).
Status openPath(const std::string& target);

// A started child process. Destroying the handle neither waits for nor
// kills the process; a process nobody waits for is reaped in the background.
class Process {
 public:
  virtual ~Process() = default;
  // Waits up to `limit` for the process to end; true when it has ended.
  virtual bool waitFor(std::chrono::milliseconds limit) = 0;
  // Ends the process at once and reaps it. Cannot fail.
  virtual void kill() = 0;
};

// Starts program with args (no shell is involved). hidden asks for no
// visible window where the system has such a notion. The error when the
// program cannot be started.
Result<std::unique_ptr<Process>> start(const std::string& program,
                                       const std::vector<std::string>& args, bool hidden);
// One side of a pair of pipes to a child process: what is written here the
// child reads, and what the child writes is read here. Every call takes a
// deadline and returns by it; one thread at a time uses a pipe.
class Pipe {
 public:
  using Deadline = std::chrono::steady_clock::time_point;
  virtual ~Pipe() = default;
  // Writes all of data. The error when the child has closed its end or the
  // deadline passes first (part of data may then have been written).
  virtual Status write(std::string_view data, Deadline deadline) = 0;
  // Reads what the child has written, at most size bytes, waiting until
  // the deadline for the first of them: the count read, 0 when the child
  // has closed its end; the error when the deadline passes first.
  virtual Result<std::size_t> read(char* buffer, std::size_t size, Deadline deadline) = 0;
};

// A child process started with a pipe pair.
struct PipedProcess {
  std::unique_ptr<Process> process;
  std::unique_ptr<Pipe> pipe;
};

// Starts program as start() does, with a pipe pair in the form the browser's
// DevTools pipe mode (--remote-debugging-pipe) takes it: the child reads
// from its descriptor 3 and writes to its descriptor 4 (on Windows the C
// runtime's descriptors 3 and 4, handed to the child in STARTUPINFO's
// lpReserved2 block). The child gets no other descriptor or handle of this
// process. The error when the pipes or the program cannot be started.
Result<PipedProcess> startPiped(const std::string& program, const std::vector<std::string>& args,
                                bool hidden);
// Starts a process that nobody will wait for; it is reaped when it ends.
// The error when the program cannot be started.
Status launch(const std::string& program, const std::vector<std::string>& args, bool hidden);

// n bytes from the system's cryptographic random source. Ends the process
// when the source fails: there is nothing safe to do instead.
std::string randomBytes(std::size_t n);

// Writes data to path (UTF-8), flushed to the disk before returning. The
// error, with whatever of the file was written left in place, on failure.
Status writeFileSynced(const std::string& path, std::string_view data);
// Writes data to path in place (no flush to disk); the error as
// writeFileSynced.
Status writeFile(const std::string& path, std::string_view data);
// Makes a new file at path and writes data to it, flushed to the disk
// before returning when synced. An entry of any kind already at path, a
// link or a dangling link included, is an error and is never followed or
// changed; temporary files are written this way, under a unique name. The
// error, with whatever of the new file was written left in place, on
// failure.
Status writeNewFile(const std::string& path, std::string_view data, bool synced = true);
// Reads a whole regular file; anything else (a folder, a FIFO, a device)
// is refused at once rather than read. The error when it is missing,
// refused or unreadable.
Result<std::string> readFile(const std::string& path);
// Moves from over to in one step, replacing to. The error, with both left
// as they were, on failure.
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
// Removes a file: succeeds if it is gone or was never there, else the error
// (a folder is never removed as a file).
Status removeFile(const std::string& path);
// Removes a folder with everything in it, never following a link out of it;
// a file is simply removed. Succeeds when nothing is left at path, else the
// first error.
Status removeTree(const std::string& path);
// Creates a folder with its missing parents. The error when path is not a
// folder afterwards.
Status makeDirs(const std::string& path);
// Creates a new folder with a unique name in parent (which must exist) that
// only the user may enter, and returns its path; the error when it cannot.
Result<std::string> makePrivateDir(const std::string& parent);
// The names of the entries of a folder, in no particular order; the error
// when it is missing or cannot be read.
Result<std::vector<std::string>> listDir(const std::string& path);
// Whether an entry of any kind, a dangling link included, may exist at
// path: false only when the system says plainly that there is none, so
// that a lookup that fails otherwise (no access, say) never lets anything
// be written over an entry that could not be seen.
bool exists(const std::string& path);
// Size in bytes of a regular file; the error for anything else or when it
// cannot be looked up.
Result<std::int64_t> fileSize(const std::string& path);

// Milliseconds since 1970-01-01 00:00 UTC. Cannot fail.
std::int64_t nowMillis();

// A calendar date: year, month 1-12, day 1-31.
struct LocalDate {
  std::int64_t year;
  int month;
  int day;
};
// The date a Unix time (seconds since 1970-01-01 00:00 UTC) has in the
// system's local time zone. The error for a time the system cannot place.
Result<LocalDate> localDate(std::int64_t unixSeconds);

// Sets the memory allocator up for a server whose workers build large
// replies: few arenas, large blocks reused rather than mapped anew for
// each reply. Call once, at start, before other threads run. Cannot fail.
void tuneAllocator();
// Hands memory that is free inside the allocator back to the system, so a
// burst of large replies does not leave the process large. Cannot fail.
void releaseFreedMemory();

}  // namespace kolvane::platform
