// The platform layer on Windows: the known folders, Edge in its usual
// places, the shell's default handler through rundll32, processes through
// CreateProcessW, file operations on wide-character paths (UTF-8 in the
// program, UTF-16 at every system call) and the local date.
#define NOMINMAX 1
#include <windows.h>

#include <bcrypt.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>

#include "base/hex.h"
#include "platform/cmdline.h"
#include "platform/platform.h"
#include "platform/system.h"
#include "platform/wide_windows.h"

namespace kolvane::platform {

const PathRules kSystemPaths = kWindowsPaths;

namespace {

// The value of an environment variable, or empty when it is unset.
std::string env(const wchar_t* name) {
  DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
  if (n == 0) return "";
  std::wstring v(n, L'\0');
  n = GetEnvironmentVariableW(name, v.data(), n);
  v.resize(n);
  return narrow(v);
}

// The system's message for an error code, without the trailing line break.
std::string systemText(DWORD code) {
  wchar_t* buf = nullptr;
  DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::string text;
  if (n != 0 && buf != nullptr) {
    std::wstring_view w(buf, n);
    while (!w.empty() &&
           (w.back() == L'\n' || w.back() == L'\r' || w.back() == L' ' || w.back() == L'.')) {
      w.remove_suffix(1);
    }
    text = narrow(w);
  }
  if (buf != nullptr) LocalFree(buf);
  if (text.empty()) text = "error " + std::to_string(code);
  return text;
}

std::string errorText(const std::string& op, const std::string& path, DWORD code) {
  return op + " " + path + ": " + systemText(code);
}

std::string systemDir() {
  wchar_t buf[MAX_PATH];
  UINT n = GetSystemDirectoryW(buf, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return "C:\\Windows\\System32";
  return narrow(std::wstring_view(buf, n));
}

// The user's Documents folder as the shell knows it, or empty.
std::string knownDocuments() {
  PWSTR path = nullptr;
  HRESULT hr = SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, &path);
  std::string out;
  if (SUCCEEDED(hr) && path != nullptr) out = narrow(path);
  CoTaskMemFree(path);  // also after a failure; null is allowed
  return out;
}

// A started process, with the job that holds it and everything it starts,
// so that kill() also ends the helper processes a browser starts.
class WindowsProcess : public Process {
 public:
  WindowsProcess(HANDLE process, HANDLE job) : process_(process), job_(job) {}
  ~WindowsProcess() override {
    CloseHandle(process_);
    if (job_ != nullptr) CloseHandle(job_);
  }
  WindowsProcess(const WindowsProcess&) = delete;
  WindowsProcess& operator=(const WindowsProcess&) = delete;

  bool waitFor(std::chrono::milliseconds limit) override {
    auto ms = limit.count() < 0 ? 0 : limit.count();
    if (ms >= static_cast<long long>(INFINITE)) ms = INFINITE - 1;
    return WaitForSingleObject(process_, static_cast<DWORD>(ms)) == WAIT_OBJECT_0;
  }

  void kill() override {
    if (job_ != nullptr) TerminateJobObject(job_, 1);
    TerminateProcess(process_, 1);
    WaitForSingleObject(process_, INFINITE);
  }

 private:
  HANDLE process_;
  HANDLE job_;
};

struct Started {
  PROCESS_INFORMATION info;
  HANDLE job;
};

// The C runtime's block of inherited descriptors (STARTUPINFO's
// lpReserved2), as the runtime reads it at start: the count, a flag byte
// for each descriptor, then each one's handle, packed without padding.
// Descriptors 0 to 2 are left to the standard handles; 3 and 4 are the
// pipes.
std::vector<BYTE> crtDescriptors(HANDLE childIn, HANDLE childOut) {
  constexpr BYTE kOpenPipe = 0x01 | 0x08;  // FOPEN | FPIPE
  const int count = 5;
  const HANDLE handles[5] = {INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE,
                             childIn, childOut};
  std::vector<BYTE> block(sizeof(int) + count + count * sizeof(HANDLE), 0);
  std::memcpy(block.data(), &count, sizeof(int));
  block[sizeof(int) + 3] = kOpenPipe;
  block[sizeof(int) + 4] = kOpenPipe;
  std::memcpy(block.data() + sizeof(int) + count, handles, sizeof handles);
  return block;
}

// Starts program with args. hidden asks the child's first window to stay
// hidden (GUI programs) and gives console programs no console window. With
// inJob the child runs in a job of its own (started suspended until it is
// in the job, so nothing it starts escapes). With childIn and childOut the
// child inherits those two handles, and no other, as its C runtime's
// descriptors 3 and 4.
Result<Started> create(const std::string& program, const std::vector<std::string>& args,
                       bool hidden, bool inJob, HANDLE childIn = nullptr,
                       HANDLE childOut = nullptr) {
  std::wstring app = widen(program);
  std::wstring line = widen(commandLine(program, args));
  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof si.StartupInfo;
  DWORD flags = CREATE_UNICODE_ENVIRONMENT;
  if (hidden) {
    si.StartupInfo.dwFlags = STARTF_USESHOWWINDOW;
    si.StartupInfo.wShowWindow = SW_HIDE;
    flags |= CREATE_NO_WINDOW;
  }
  if (inJob) flags |= CREATE_SUSPENDED;

  const bool piped = childIn != nullptr;
  std::vector<BYTE> descriptors;
  std::vector<BYTE> attributes;
  HANDLE inherited[2] = {childIn, childOut};
  if (piped) {
    descriptors = crtDescriptors(childIn, childOut);
    si.StartupInfo.cbReserved2 = static_cast<WORD>(descriptors.size());
    si.StartupInfo.lpReserved2 = descriptors.data();
    // Only the two pipe handles are inherited, whatever else this process
    // holds that could be.
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    attributes.resize(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
    if (!InitializeProcThreadAttributeList(list, 1, 0, &size) ||
        !UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                   sizeof inherited, nullptr, nullptr)) {
      return fail(errorText("start", program, GetLastError()));
    }
    si.lpAttributeList = list;
    si.StartupInfo.cb = sizeof si;
    flags |= EXTENDED_STARTUPINFO_PRESENT;
  }
  PROCESS_INFORMATION pi{};
  const BOOL ok = CreateProcessW(app.c_str(), line.data(), nullptr, nullptr, piped ? TRUE : FALSE,
                                 flags, nullptr, nullptr, &si.StartupInfo, &pi);
  const DWORD err = GetLastError();
  if (piped) DeleteProcThreadAttributeList(si.lpAttributeList);
  if (!ok) return fail(errorText("start", program, err));
  HANDLE job = nullptr;
  if (inJob) {
    job = CreateJobObjectW(nullptr, nullptr);
    if (job != nullptr && !AssignProcessToJobObject(job, pi.hProcess)) {
      CloseHandle(job);  // kill() then ends the process alone
      job = nullptr;
    }
    ResumeThread(pi.hThread);
  }
  return Started{pi, job};
}

// One pipe of a pair: this process's end, a named pipe opened for
// overlapped I/O so that every wait has a deadline, and the child's end,
// an inheritable plain handle. childReads: the child reads from it.
struct PipeEnds {
  HANDLE mine = INVALID_HANDLE_VALUE;
  HANDLE child = INVALID_HANDLE_VALUE;
};

Result<PipeEnds> makePipe(bool childReads) {
  const std::wstring name = L"\\\\.\\pipe\\kolvane-" + widen(lowerHex(randomBytes(16)));
  PipeEnds ends;
  ends.mine =
      CreateNamedPipeW(name.c_str(),
                       (childReads ? PIPE_ACCESS_OUTBOUND : PIPE_ACCESS_INBOUND) |
                           FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                       PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                       1, 65536, 65536, 0, nullptr);
  if (ends.mine == INVALID_HANDLE_VALUE) return fail(errorText("pipe", "", GetLastError()));
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  ends.child = CreateFileW(name.c_str(), childReads ? GENERIC_READ : GENERIC_WRITE, 0, &inheritable,
                           OPEN_EXISTING, 0, nullptr);
  if (ends.child == INVALID_HANDLE_VALUE) {
    DWORD err = GetLastError();
    CloseHandle(ends.mine);
    return fail(errorText("pipe", "", err));
  }
  return ends;
}

// This process's ends of the pipe pair.
class WindowsPipe : public Pipe {
 public:
  WindowsPipe(HANDLE toChild, HANDLE fromChild)
      : to_(toChild), from_(fromChild), event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  ~WindowsPipe() override {
    CloseHandle(to_);
    CloseHandle(from_);
    if (event_ != nullptr) CloseHandle(event_);
  }
  WindowsPipe(const WindowsPipe&) = delete;
  WindowsPipe& operator=(const WindowsPipe&) = delete;

  Status write(std::string_view data, Deadline deadline) override {
    while (!data.empty()) {
      DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1 << 20));
      auto done = transfer(to_, const_cast<char*>(data.data()), chunk, deadline, true);
      if (!done) return std::unexpected(done.error());
      if (*done == 0) return fail("pipe: closed");
      data.remove_prefix(*done);
    }
    return {};
  }

  Result<std::size_t> read(char* buffer, std::size_t size, Deadline deadline) override {
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1 << 20));
    return transfer(from_, buffer, chunk, deadline, false);
  }

 private:
  // One overlapped read or write, waited for until the deadline and
  // cancelled when it passes; 0 bytes when the other end is closed.
  Result<std::size_t> transfer(HANDLE h, char* buffer, DWORD size, Deadline deadline,
                               bool writing) {
    if (event_ == nullptr) return fail("pipe: no event");
    OVERLAPPED ov{};
    ov.hEvent = event_;
    ResetEvent(event_);
    DWORD done = 0;
    BOOL ok = writing ? WriteFile(h, buffer, size, nullptr, &ov)
                      : ReadFile(h, buffer, size, nullptr, &ov);
    DWORD err = ok ? ERROR_SUCCESS : GetLastError();
    if (!ok && err != ERROR_IO_PENDING) {
      if (err == ERROR_BROKEN_PIPE || err == ERROR_NO_DATA) return 0;
      return fail(errorText(writing ? "write" : "read", "pipe", err));
    }
    auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    DWORD wait =
        left.count() <= 0 ? 0 : static_cast<DWORD>(std::min<long long>(left.count(), 1 << 30));
    if (WaitForSingleObject(event_, wait) != WAIT_OBJECT_0) {
      CancelIoEx(h, &ov);
      GetOverlappedResult(h, &ov, &done, TRUE);
      return fail("pipe: timeout");
    }
    if (!GetOverlappedResult(h, &ov, &done, FALSE)) {
      err = GetLastError();
      if (err == ERROR_BROKEN_PIPE || err == ERROR_NO_DATA) return 0;
      return fail(errorText(writing ? "write" : "read", "pipe", err));
    }
    return static_cast<std::size_t>(done);
  }

  HANDLE to_;
  HANDLE from_;
  HANDLE event_;
};

}  // namespace

std::string dataDir() {
  std::string base = env(L"LocalAppData");
  if (base.empty()) base = tempDir();
  return joinPath(base, "Kolvane");
}

std::string settingsPath() {
  std::string base = env(L"AppData");
  if (base.empty()) base = tempDir();
  return joinPath(joinPath(base, "Kolvane"), "settings.json");
}

std::string outputDir() {
  std::string docs = knownDocuments();
  if (docs.empty()) docs = joinPath(env(L"USERPROFILE"), "Documents");
  return joinPath(docs, "סיומים");
}

std::string tempDir() {
  wchar_t buf[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH + 1, buf);
  if (n == 0 || n > MAX_PATH) return "C:\\Windows\\Temp";
  std::wstring_view t(buf, n);
  if (t.size() > 3 && (t.back() == L'\\' || t.back() == L'/')) {
    t.remove_suffix(1);
  }
  return narrow(t);
}

std::string edgePath() {
  for (const wchar_t* var : {L"ProgramFiles(x86)", L"ProgramFiles", L"LocalAppData"}) {
    std::string base = env(var);
    if (base.empty()) continue;
    std::string candidate = base + "\\Microsoft\\Edge\\Application\\msedge.exe";
    if (exists(candidate)) return candidate;
  }
  return "";
}

bool browserNeedsNoSandbox() { return false; }

std::vector<std::string> systemWindowArgs() { return {}; }

Status openPath(const std::string& target) {
  // The full path: a bare name would be looked up in the program's own
  // folder first.
  return launch(joinPath(systemDir(), "rundll32.exe"), {"url.dll,FileProtocolHandler", target},
                true);
}

Result<std::unique_ptr<Process>> start(const std::string& program,
                                       const std::vector<std::string>& args, bool hidden) {
  auto s = create(program, args, hidden, true);
  if (!s) return std::unexpected(s.error());
  CloseHandle(s->info.hThread);
  return std::unique_ptr<Process>(new WindowsProcess(s->info.hProcess, s->job));
}

Result<PipedProcess> startPiped(const std::string& program, const std::vector<std::string>& args,
                                bool hidden) {
  auto in = makePipe(true);
  if (!in) return std::unexpected(in.error());
  auto out = makePipe(false);
  if (!out) {
    CloseHandle(in->mine);
    CloseHandle(in->child);
    return std::unexpected(out.error());
  }
  auto s = create(program, args, hidden, true, in->child, out->child);
  // The child holds its own copies now, or there is no child.
  CloseHandle(in->child);
  CloseHandle(out->child);
  if (!s) {
    CloseHandle(in->mine);
    CloseHandle(out->mine);
    return std::unexpected(s.error());
  }
  CloseHandle(s->info.hThread);
  PipedProcess started;
  started.process = std::make_unique<WindowsProcess>(s->info.hProcess, s->job);
  started.pipe = std::make_unique<WindowsPipe>(in->mine, out->mine);
  return started;
}

Status launch(const std::string& program, const std::vector<std::string>& args, bool hidden) {
  auto s = create(program, args, hidden, false);
  if (!s) return std::unexpected(s.error());
  CloseHandle(s->info.hThread);
  CloseHandle(s->info.hProcess);
  return {};
}

std::string randomBytes(std::size_t n) {
  std::string out(n, '\0');
  std::size_t done = 0;
  while (done < n) {
    ULONG chunk = static_cast<ULONG>(std::min<std::size_t>(n - done, 1 << 20));
    if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(out.data() + done), chunk,
                                        BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
      std::abort();  // no secure randomness: nothing safe to do instead
    }
    done += chunk;
  }
  return out;
}

namespace {

// Readers and writers let others read, write, rename and delete meanwhile,
// so that a rename over a file being read does not fail.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool isDir(const std::wstring& path) {
  DWORD a = GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

Status writeAll(const std::string& path, std::string_view data, bool sync, bool fresh) {
  // CREATE_NEW fails on any entry that is there, a link included, without
  // following it.
  HANDLE h = CreateFileW(widen(path).c_str(), GENERIC_WRITE, kShareAll, nullptr,
                         fresh ? CREATE_NEW : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    return fail(errorText("open", path, GetLastError()));
  }
  while (!data.empty()) {
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1 << 24));
    DWORD written = 0;
    if (!WriteFile(h, data.data(), chunk, &written, nullptr)) {
      DWORD err = GetLastError();
      CloseHandle(h);
      return fail(errorText("write", path, err));
    }
    data.remove_prefix(written);
  }
  if (sync && !FlushFileBuffers(h)) {
    DWORD err = GetLastError();
    CloseHandle(h);
    return fail(errorText("sync", path, err));
  }
  if (!CloseHandle(h)) return fail(errorText("close", path, GetLastError()));
  return {};
}

Result<std::string> readFile(const std::string& path) {
  HANDLE h = CreateFileW(widen(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    return fail(errorText("open", path, GetLastError()));
  }
  // Only files on a disk: a pipe or a device could keep a read waiting.
  if (GetFileType(h) != FILE_TYPE_DISK) {
    CloseHandle(h);
    return fail("read " + path + ": not a regular file");
  }
  std::string out;
  LARGE_INTEGER size;
  if (GetFileSizeEx(h, &size) && size.QuadPart > 0) {
    out.reserve(static_cast<std::size_t>(size.QuadPart));
  }
  char buf[65536];
  while (true) {
    DWORD got = 0;
    if (!ReadFile(h, buf, sizeof buf, &got, nullptr)) {
      DWORD err = GetLastError();
      CloseHandle(h);
      return fail(errorText("read", path, err));
    }
    if (got == 0) break;
    out.append(buf, got);
  }
  CloseHandle(h);
  return out;
}

Status replaceFile(const std::string& from, const std::string& to) {
  std::wstring f = widen(from);
  std::wstring t = widen(to);
  // A virus scanner or indexer may hold the target open for a moment.
  for (int attempt = 0;; ++attempt) {
    if (MoveFileExW(f.c_str(), t.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return {};
    }
    DWORD err = GetLastError();
    bool busy = err == ERROR_ACCESS_DENIED || err == ERROR_SHARING_VIOLATION;
    if (!busy || attempt == 4) {
      return fail("rename " + from + " " + to + ": " + systemText(err));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20 << attempt));
  }
}

Result<bool> moveNew(const std::string& from, const std::string& to, bool durable) {
  std::wstring f = widen(from);
  std::wstring t = widen(to);
  // Without MOVEFILE_REPLACE_EXISTING the move fails on any entry at to,
  // a link included; across volumes it copies and then deletes from.
  const DWORD flags = MOVEFILE_COPY_ALLOWED | (durable ? MOVEFILE_WRITE_THROUGH : 0);
  for (int attempt = 0;; ++attempt) {
    if (MoveFileExW(f.c_str(), t.c_str(), flags)) {
      return true;
    }
    DWORD err = GetLastError();
    if (err == ERROR_ALREADY_EXISTS || err == ERROR_FILE_EXISTS) return false;
    // A virus scanner may hold the new file open for a moment.
    bool busy = err == ERROR_ACCESS_DENIED || err == ERROR_SHARING_VIOLATION;
    if (!busy || attempt == 4) {
      return fail("rename " + from + " " + to + ": " + systemText(err));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20 << attempt));
  }
}

Status flushFiles(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    HANDLE h = CreateFileW(widen(path).c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return fail(errorText("open", path, GetLastError()));
    if (!FlushFileBuffers(h)) {
      DWORD err = GetLastError();
      CloseHandle(h);
      return fail(errorText("sync", path, err));
    }
    CloseHandle(h);
  }
  return {};
}

// NTFS keeps its folder entries in its journal: nothing to do by hand.
void flushFolder(const std::string&) {}

Status removeFile(const std::string& path) {
  if (DeleteFileW(widen(path).c_str())) return {};
  DWORD err = GetLastError();
  if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) return {};
  return fail(errorText("remove", path, err));
}

Status removeTree(const std::string& path) {
  std::wstring w = widen(path);
  DWORD a = GetFileAttributesW(w.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) {
    DWORD err = GetLastError();
    if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) return {};
    return fail(errorText("remove", path, err));
  }
  if (!(a & FILE_ATTRIBUTE_DIRECTORY)) return removeFile(path);
  // A junction or folder link goes itself; what it points at stays.
  if (!(a & FILE_ATTRIBUTE_REPARSE_POINT)) {
    auto names = listDir(path);
    if (!names) return std::unexpected(names.error());
    for (const std::string& name : *names) {
      Status r = removeTree(joinPath(path, name));
      if (!r) return r;
    }
  }
  if (!RemoveDirectoryW(w.c_str())) {
    DWORD err = GetLastError();
    if (err != ERROR_FILE_NOT_FOUND && err != ERROR_PATH_NOT_FOUND) {
      return fail(errorText("remove", path, err));
    }
  }
  return {};
}

Result<std::string> makePrivateDir(const std::string& parent) {
  // The folder takes its parent's permissions. The program's folders are
  // under the user's profile (LocalAppData, the user's TEMP), which only
  // the user, the system and administrators may enter.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string path = joinPath(parent, "tmp-" + lowerHex(randomBytes(6)));
    if (CreateDirectoryW(widen(path).c_str(), nullptr)) return path;
    DWORD err = GetLastError();
    if (err != ERROR_ALREADY_EXISTS) return fail(errorText("mkdir", path, err));
  }
  return fail("mkdir " + parent + ": no free name");
}

Status makeDirs(const std::string& path) {
  if (path.empty()) return fail("mkdir: empty path");
  std::wstring w = widen(path);
  for (wchar_t& c : w) {
    if (c == L'/') c = L'\\';
  }
  // Every prefix that ends before a separator, then the whole path. Drive
  // and share prefixes ("C:", "\\server") fail harmlessly; only the first
  // real failure is reported, and only when the folder is not there after.
  DWORD firstErr = 0;
  std::wstring firstPart;
  for (std::size_t pos = 1; pos <= w.size(); ++pos) {
    if (pos < w.size() && w[pos] != L'\\') continue;
    std::wstring part = w.substr(0, pos);
    if (part.back() == L'\\' || part.back() == L':') continue;
    if (!CreateDirectoryW(part.c_str(), nullptr)) {
      DWORD err = GetLastError();
      if (err != ERROR_ALREADY_EXISTS && firstErr == 0 && !isDir(part)) {
        firstErr = err;
        firstPart = part;
      }
    }
  }
  if (isDir(w)) return {};
  if (firstErr != 0) return fail(errorText("mkdir", narrow(firstPart), firstErr));
  return fail("mkdir " + path + ": not a folder");
}

Result<std::vector<std::string>> listDir(const std::string& path) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW(widen(joinPath(path, "*")).c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD err = GetLastError();
    // A folder with no entries at all (a drive's empty root).
    if (err == ERROR_FILE_NOT_FOUND) return names;
    return fail(errorText("list", path, err));
  }
  do {
    std::wstring_view name = fd.cFileName;
    if (name == L"." || name == L"..") continue;
    names.push_back(narrow(name));
  } while (FindNextFileW(h, &fd));
  DWORD err = GetLastError();
  FindClose(h);
  if (err != ERROR_NO_MORE_FILES) return fail(errorText("list", path, err));
  return names;
}

bool exists(const std::string& path) {
  if (GetFileAttributesW(widen(path).c_str()) != INVALID_FILE_ATTRIBUTES) {
    return true;
  }
  // Only a definite "not there" counts as absent; a lookup that fails for
  // another reason (no access, say) counts as present, so that nothing is
  // ever written over an entry that could not be seen.
  DWORD err = GetLastError();
  return err != ERROR_FILE_NOT_FOUND && err != ERROR_PATH_NOT_FOUND && err != ERROR_INVALID_NAME &&
         err != ERROR_BAD_NETPATH;
}

Result<std::int64_t> fileSize(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA a;
  if (!GetFileAttributesExW(widen(path).c_str(), GetFileExInfoStandard, &a)) {
    return fail(errorText("size", path, GetLastError()));
  }
  if (a.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    return fail("size " + path + ": not a regular file");
  }
  return (static_cast<std::int64_t>(a.nFileSizeHigh) << 32) | a.nFileSizeLow;
}

bool localTime(std::time_t t, std::tm& local) { return localtime_s(&local, &t) == 0; }

// The system heap needs no setting up and gives large blocks back by
// itself.
void tuneAllocator() {}
void releaseFreedMemory() {}

}  // namespace kolvane::platform
