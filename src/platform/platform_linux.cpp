// The platform layer on Linux: XDG folders, a Chromium-family browser found
// on PATH, xdg-open, processes started with posix_spawn and reaped by a
// detached thread each, POSIX file operations and the local date.
#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>  // renameat2, RENAME_NOREPLACE (g++ defines _GNU_SOURCE)
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <mutex>
#include <thread>

#include "platform/platform.h"
#include "platform/system.h"

extern char** environ;

namespace kolvane::platform {

const PathRules kSystemPaths = kPosixPaths;

namespace {

// The value of an XDG-style variable when it names an absolute path;
// unset, empty and relative values count as absent.
std::string absoluteEnv(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr || v[0] != '/') return "";
  return v;
}

std::string home() {
  const char* v = std::getenv("HOME");
  if (v != nullptr && v[0] != '\0') return v;
  return tempDir();
}

std::string configHome() {
  std::string c = absoluteEnv("XDG_CONFIG_HOME");
  return c.empty() ? joinPath(home(), ".config") : c;
}

std::string errnoText(const std::string& op, const std::string& path, int err) {
  return op + " " + path + ": " + std::strerror(err);
}

// A path as user-dirs.dirs writes it: "$HOME/..." or an absolute path,
// in double quotes with backslash escapes. Empty when it is neither.
std::string userDirValue(std::string_view raw) {
  std::string v;
  if (raw.size() >= 2 && raw.front() == '"' && raw.back() == '"') {
    raw = raw.substr(1, raw.size() - 2);
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == '\\' && i + 1 < raw.size()) ++i;
      v += raw[i];
    }
  } else {
    v = std::string(raw);
  }
  if (v.starts_with("$HOME/") || v == "$HOME") return home() + v.substr(5);
  if (!v.empty() && v[0] == '/') return v;
  return "";
}

std::string documentsDir() {
  if (const char* env = std::getenv("XDG_DOCUMENTS_DIR")) {
    std::string v = userDirValue(env);
    if (!v.empty()) return v;
  }
  std::ifstream in(joinPath(configHome(), "user-dirs.dirs"));
  std::string line;
  std::string found;
  while (std::getline(in, line)) {
    std::size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line[i] == '#') continue;
    std::string_view rest = std::string_view(line).substr(i);
    if (!rest.starts_with("XDG_DOCUMENTS_DIR=")) continue;
    rest.remove_prefix(std::strlen("XDG_DOCUMENTS_DIR="));
    while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t' || rest.back() == '\r')) {
      rest.remove_suffix(1);
    }
    found = userDirValue(rest);  // the last line wins, as in a shell
  }
  if (!found.empty()) return found;
  return joinPath(home(), "Documents");
}

bool isExecutableFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// What the reaper thread and the handle share. The reaper first waits
// without reaping (WNOWAIT), then marks the process ended and reaps it
// under the lock, so kill() can never signal a reused process id.
struct Child {
  std::mutex mu;
  std::condition_variable cv;
  pid_t pid = 0;
  bool ended = false;
};

void reap(std::shared_ptr<Child> child) {
  siginfo_t info;
  while (waitid(P_PID, child->pid, &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
  }
  std::lock_guard lock(child->mu);
  int status;
  while (waitpid(child->pid, &status, 0) < 0 && errno == EINTR) {
  }
  child->ended = true;
  child->cv.notify_all();
}

class LinuxProcess : public Process {
 public:
  explicit LinuxProcess(std::shared_ptr<Child> child) : child_(std::move(child)) {}

  bool waitFor(std::chrono::milliseconds limit) override {
    std::unique_lock lock(child_->mu);
    return child_->cv.wait_for(lock, limit, [&] { return child_->ended; });
  }

  void kill() override {
    std::unique_lock lock(child_->mu);
    if (!child_->ended) {
      // The child leads its own process group; end its helpers too.
      ::kill(-child_->pid, SIGKILL);
      ::kill(child_->pid, SIGKILL);
    }
    child_->cv.wait(lock, [&] { return child_->ended; });
  }

 private:
  std::shared_ptr<Child> child_;
};

// Starts program; with pipes, childIn becomes the child's descriptor 3 and
// childOut its descriptor 4.
Result<std::shared_ptr<Child>> spawn(const std::string& program,
                                     const std::vector<std::string>& args, int childIn = -1,
                                     int childOut = -1) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  // No console output from children either: all three streams on /dev/null.
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
  // The pipes, when asked for (both are numbered 5 and above, so neither
  // is in the way of the other's place).
  int firstClosed = 3;
  if (childIn >= 0) {
    posix_spawn_file_actions_adddup2(&files, childIn, 3);
    posix_spawn_file_actions_adddup2(&files, childOut, 4);
    firstClosed = 5;
  }
  // And nothing else: a descriptor opened without O_CLOEXEC (by a library,
  // say) must not reach a browser that outlives the program, least of all
  // the server's sockets.
  posix_spawn_file_actions_addclosefrom_np(&files, firstClosed);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigemptyset(&none);
  sigset_t all;
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);

  pid_t pid = 0;
  int err = posix_spawnp(&pid, program.c_str(), &files, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attr);
  if (err != 0) return fail(errnoText("start", program, err));

  auto child = std::make_shared<Child>();
  child->pid = pid;
  std::thread(reap, child).detach();
  return child;
}

// A descriptor moved to number 5 or above, close-on-exec and, for this
// process's ends, non-blocking; -1 on failure (fd is closed either way).
int placed(int fd, bool nonBlocking) {
  int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 5);
  ::close(fd);
  if (moved >= 0 && nonBlocking && ::fcntl(moved, F_SETFL, O_NONBLOCK) != 0) {
    ::close(moved);
    return -1;
  }
  return moved;
}

// This process's ends of the pipe pair, each waited on with poll.
class LinuxPipe : public Pipe {
 public:
  LinuxPipe(int toChild, int fromChild) : to_(toChild), from_(fromChild) {}
  ~LinuxPipe() override {
    ::close(to_);
    ::close(from_);
  }
  LinuxPipe(const LinuxPipe&) = delete;
  LinuxPipe& operator=(const LinuxPipe&) = delete;

  Status write(std::string_view data, Deadline deadline) override {
    while (!data.empty()) {
      ssize_t w = ::send(to_, data.data(), data.size(), MSG_NOSIGNAL);
      if (w > 0) {
        data.remove_prefix(static_cast<std::size_t>(w));
        continue;
      }
      if (w < 0 && errno == EINTR) continue;
      if (w < 0 && errno != EAGAIN) return fail(errnoText("write", "pipe", errno));
      if (!ready(to_, POLLOUT, deadline)) return fail("pipe: timeout");
    }
    return {};
  }

  Result<std::size_t> read(char* buffer, std::size_t size, Deadline deadline) override {
    while (true) {
      ssize_t r = ::read(from_, buffer, size);
      if (r >= 0) return static_cast<std::size_t>(r);
      if (errno == EINTR) continue;
      if (errno != EAGAIN) return fail(errnoText("read", "pipe", errno));
      if (!ready(from_, POLLIN, deadline)) return fail("pipe: timeout");
    }
  }

 private:
  // Waits for fd to be ready (or closed at the other end) until deadline.
  static bool ready(int fd, short events, Deadline deadline) {
    while (true) {
      auto left =
          std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{fd, events, 0};
      int n = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 60000)));
      if (n > 0) return true;
      if (n < 0 && errno != EINTR) return true;  // the read or write then tells
    }
  }

  int to_;
  int from_;
};

}  // namespace

std::string dataDir() {
  std::string d = absoluteEnv("XDG_DATA_HOME");
  if (d.empty()) d = joinPath(joinPath(home(), ".local"), "share");
  return joinPath(d, "Kolvane");
}

std::string settingsPath() { return joinPath(joinPath(configHome(), "Kolvane"), "settings.json"); }

std::string outputDir() { return joinPath(documentsDir(), "סיומים"); }

std::string tempDir() {
  std::string t = absoluteEnv("TMPDIR");
  return t.empty() ? "/tmp" : t;
}

std::string edgePath() {
  static const char* const kNames[] = {"microsoft-edge", "microsoft-edge-stable",
                                       "chromium",       "chromium-browser",
                                       "google-chrome",  "google-chrome-stable"};
  const char* path = std::getenv("PATH");
  if (path == nullptr) return "";
  std::vector<std::string> dirs;
  std::string_view rest(path);
  while (true) {
    std::size_t colon = rest.find(':');
    std::string_view dir = rest.substr(0, colon);
    if (!dir.empty()) dirs.emplace_back(dir);  // empty: current folder, skipped
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  for (const char* name : kNames) {
    for (const std::string& dir : dirs) {
      std::string candidate = joinPath(dir, name);
      if (isExecutableFile(candidate)) return candidate;
    }
  }
  return "";
}

bool browserNeedsNoSandbox() { return geteuid() == 0; }

std::vector<std::string> systemWindowArgs() {
  // The window's X class (WM_CLASS) is otherwise the browser's own
  // ("Chromium", "Google-chrome"...); the desktop entry's StartupWMClass
  // names this one, so the dock shows Kolvane's icon.
  return {"--class=kolvane"};
}

Status openPath(const std::string& target) { return launch("xdg-open", {target}, true); }

Result<std::unique_ptr<Process>> start(const std::string& program,
                                       const std::vector<std::string>& args, bool /*hidden*/) {
  auto child = spawn(program, args);
  if (!child) return std::unexpected(child.error());
  return std::unique_ptr<Process>(new LinuxProcess(std::move(*child)));
}

Result<PipedProcess> startPiped(const std::string& program, const std::vector<std::string>& args,
                                bool /*hidden*/) {
  // Stream socket pairs rather than pipes, as Node's child_process makes
  // them: the browser reads and writes them as pipes, and a write here to
  // a browser that has gone fails (MSG_NOSIGNAL) instead of raising SIGPIPE.
  int in[2];   // the child reads in[0]
  int out[2];  // the child writes out[1]
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in) != 0) {
    return fail(errnoText("pipe", program, errno));
  }
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, out) != 0) {
    int err = errno;
    ::close(in[0]);
    ::close(in[1]);
    return fail(errnoText("pipe", program, err));
  }
  const int childIn = placed(in[0], false);
  const int toChild = placed(in[1], true);
  const int fromChild = placed(out[0], true);
  const int childOut = placed(out[1], false);
  auto closeAll = [&] {
    for (int fd : {childIn, toChild, fromChild, childOut}) {
      if (fd >= 0) ::close(fd);
    }
  };
  if (childIn < 0 || toChild < 0 || fromChild < 0 || childOut < 0) {
    int err = errno;
    closeAll();
    return fail(errnoText("pipe", program, err));
  }
  auto child = spawn(program, args, childIn, childOut);
  ::close(childIn);
  ::close(childOut);
  if (!child) {
    ::close(toChild);
    ::close(fromChild);
    return std::unexpected(child.error());
  }
  PipedProcess started;
  started.process = std::make_unique<LinuxProcess>(std::move(*child));
  started.pipe = std::make_unique<LinuxPipe>(toChild, fromChild);
  return started;
}

Status launch(const std::string& program, const std::vector<std::string>& args, bool /*hidden*/) {
  auto child = spawn(program, args);
  if (!child) return std::unexpected(child.error());
  return {};
}

std::string randomBytes(std::size_t n) {
  std::string out(n, '\0');
  std::size_t got = 0;
  while (got < n) {
    ssize_t r = getrandom(out.data() + got, n - got, 0);
    if (r < 0) {
      if (errno == EINTR) continue;
      std::abort();  // no secure randomness: nothing safe to do instead
    }
    got += static_cast<std::size_t>(r);
  }
  return out;
}

Status writeAll(const std::string& path, std::string_view data, bool sync, bool fresh) {
  const int how = fresh ? O_CREAT | O_EXCL | O_NOFOLLOW : O_CREAT | O_TRUNC;
  int fd = ::open(path.c_str(), O_WRONLY | how | O_CLOEXEC, 0644);
  if (fd < 0) return fail(errnoText("open", path, errno));
  while (!data.empty()) {
    ssize_t w = ::write(fd, data.data(), data.size());
    if (w < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return fail(errnoText("write", path, err));
    }
    data.remove_prefix(static_cast<std::size_t>(w));
  }
  if (sync && ::fsync(fd) != 0) {
    int err = errno;
    ::close(fd);
    return fail(errnoText("sync", path, err));
  }
  if (::close(fd) != 0) return fail(errnoText("close", path, errno));
  return {};
}

namespace {

// Makes a rename or a new entry in path's folder durable; a failure here
// changes nothing visible.
void syncParent(const std::string& path) {
  int dir = ::open(parentDir(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

// moveNew where rename cannot be told not to replace: a copy into a file
// that O_EXCL creates, which fails on any entry there, a link included.
Result<bool> copyNew(const std::string& from, const std::string& to) {
  int in = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (in < 0) return fail(errnoText("open", from, errno));
  int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (out < 0) {
    int err = errno;
    ::close(in);
    if (err == EEXIST) return false;
    return fail(errnoText("open", to, err));
  }
  std::string failed;
  char buf[65536];
  while (failed.empty()) {
    ssize_t r = ::read(in, buf, sizeof buf);
    if (r < 0) {
      if (errno != EINTR) failed = errnoText("read", from, errno);
      continue;
    }
    if (r == 0) break;
    for (std::string_view rest(buf, static_cast<std::size_t>(r));
         !rest.empty() && failed.empty();) {
      ssize_t w = ::write(out, rest.data(), rest.size());
      if (w < 0) {
        if (errno != EINTR) failed = errnoText("write", to, errno);
        continue;
      }
      rest.remove_prefix(static_cast<std::size_t>(w));
    }
  }
  if (failed.empty() && ::fsync(out) != 0) failed = errnoText("sync", to, errno);
  if (::close(out) != 0 && failed.empty()) {
    failed = errnoText("close", to, errno);
  }
  ::close(in);
  if (!failed.empty()) {
    ::unlink(to.c_str());  // the file this call created, incomplete
    return fail(failed);
  }
  syncParent(to);
  ::unlink(from.c_str());
  return true;
}

}  // namespace

Result<std::string> readFile(const std::string& path) {
  // Without O_NONBLOCK, opening a FIFO would wait for a writer; the mode
  // changes nothing for the regular files read below.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return fail(errnoText("open", path, errno));
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    int err = errno;
    ::close(fd);
    return fail(errnoText("stat", path, err));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return fail("read " + path + ": not a regular file");
  }
  std::string out;
  if (st.st_size > 0) out.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  while (true) {
    ssize_t r = ::read(fd, buf, sizeof buf);
    if (r < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return fail(errnoText("read", path, err));
    }
    if (r == 0) break;
    out.append(buf, static_cast<std::size_t>(r));
  }
  ::close(fd);
  return out;
}

Status replaceFile(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) {
    return fail("rename " + from + " " + to + ": " + std::strerror(errno));
  }
  syncParent(to);
  return {};
}

Result<bool> moveNew(const std::string& from, const std::string& to, bool durable) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    if (durable) syncParent(to);
    return true;
  }
  int err = errno;
  if (err == EEXIST) return false;
  // EINVAL: the file system knows no RENAME_NOREPLACE; EXDEV: another file
  // system; ENOSYS: a kernel older than the call.
  if (err == EINVAL || err == EXDEV || err == ENOSYS) return copyNew(from, to);
  return fail("rename " + from + " " + to + ": " + std::strerror(err));
}

Status flushFiles(const std::vector<std::string>& paths) {
  if (paths.empty()) return {};
  // One syncfs writes out every file of the file system; files on
  // another file system (not the case for the callers) get their own.
  int first = ::open(paths.front().c_str(), O_RDONLY | O_CLOEXEC);
  if (first < 0) return fail(errnoText("open", paths.front(), errno));
  struct stat firstStat;
  bool ok = ::fstat(first, &firstStat) == 0 && ::syncfs(first) == 0;
  int err = errno;
  ::close(first);
  if (!ok) return fail(errnoText("sync", paths.front(), err));
  for (const std::string& path : paths) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return fail(errnoText("stat", path, errno));
    if (st.st_dev == firstStat.st_dev) continue;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(errnoText("open", path, errno));
    ok = ::fsync(fd) == 0;
    err = errno;
    ::close(fd);
    if (!ok) return fail(errnoText("sync", path, err));
  }
  return {};
}

void flushFolder(const std::string& path) {
  int dir = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

Status removeFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    return fail(errnoText("remove", path, errno));
  }
  return {};
}

Status removeTree(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return {};
    return fail(errnoText("remove", path, errno));
  }
  if (!S_ISDIR(st.st_mode)) return removeFile(path);
  auto names = listDir(path);
  if (!names) return std::unexpected(names.error());
  for (const std::string& name : *names) {
    Status r = removeTree(joinPath(path, name));
    if (!r) return r;
  }
  if (::rmdir(path.c_str()) != 0 && errno != ENOENT) {
    return fail(errnoText("remove", path, errno));
  }
  return {};
}

Result<std::string> makePrivateDir(const std::string& parent) {
  std::string path = joinPath(parent, "tmp-XXXXXX");
  if (::mkdtemp(path.data()) == nullptr) {
    return fail(errnoText("mkdir", path, errno));
  }
  return path;
}

Status makeDirs(const std::string& path) {
  if (path.empty()) return fail("mkdir: empty path");
  std::size_t pos = 0;
  while (true) {
    pos = path.find('/', pos + 1);
    std::string part = path.substr(0, pos);
    if (!part.empty() && ::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
      return fail(errnoText("mkdir", part, errno));
    }
    if (pos == std::string::npos) break;
  }
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return fail("mkdir " + path + ": not a folder");
  }
  return {};
}

Result<std::vector<std::string>> listDir(const std::string& path) {
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return fail(errnoText("list", path, errno));
  std::vector<std::string> names;
  while (true) {
    errno = 0;  // readdir tells the end from a failure only by errno
    dirent* e = ::readdir(dir);
    if (e == nullptr) break;
    std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    names.emplace_back(name);
  }
  int err = errno;
  ::closedir(dir);
  if (err != 0) return fail(errnoText("list", path, err));
  return names;
}

bool exists(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0) return true;
  return errno != ENOENT && errno != ENOTDIR;
}

Result<std::int64_t> fileSize(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return fail(errnoText("size", path, errno));
  if (!S_ISREG(st.st_mode)) return fail("size " + path + ": not a regular file");
  return st.st_size;
}

bool localTime(std::time_t t, std::tm& local) { return ::localtime_r(&t, &local) != nullptr; }

void tuneAllocator() {
  // Two arenas at most: a burst of requests on many workers would otherwise
  // keep an arena's worth of freed memory per worker. Blocks up to 32 MiB
  // (replies and schedules of the longest plans) come from the arenas and
  // are reused, instead of being mapped, faulted in and unmapped for every
  // reply; releaseFreedMemory gives the free space back now and then.
  mallopt(M_ARENA_MAX, 2);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

void releaseFreedMemory() { malloc_trim(0); }

}  // namespace kolvane::platform
