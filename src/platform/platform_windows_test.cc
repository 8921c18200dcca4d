// Tests of the Windows platform layer, run under Wine by the cross-build:
// folders, Edge, processes and file operations with Hebrew names.
#define NOMINMAX 1
#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <algorithm>
#include <map>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "platform/wide_windows.h"

namespace kolvane::platform {
namespace {

using namespace std::chrono_literals;

// "סיומים" spelled as UTF-16, to check what really reaches the file system.
const std::wstring kSiyumimW = L"\u05E1\u05D9\u05D5\u05DE\u05D9\u05DD";

// Returns nullopt for an unset variable and an empty string for one set to nothing. The first call
// gives the size with the terminating null, the second the length without it, so the resize drops
// the null: for "abc", n is 4 and the final size 3.
std::optional<std::wstring> getEnv(const std::wstring& name) {
  DWORD n = GetEnvironmentVariableW(name.c_str(), nullptr, 0);
  if (n == 0) return std::nullopt;
  std::wstring v(n, L'\0');
  v.resize(GetEnvironmentVariableW(name.c_str(), v.data(), n));
  return v;
}

void setEnv(const std::wstring& name, const std::string& value) {
  SetEnvironmentVariableW(name.c_str(), widen(value).c_str());
}

// The stand-in browser's path as Windows sees it (the build passes the
// Linux path of the cross-built file; Wine shows / as drive Z:).
std::string fakeEdge() {
  std::string p = KOLVANE_FAKE_EDGE;
  // A Linux path such as /b/edge.exe becomes Z:\b\edge.exe once the slashes are turned below; a
  // path without a leading slash gets no drive.
  if (!p.empty() && p[0] == '/') p = "Z:" + p;
  std::replace(p.begin(), p.end(), '/', '\\');
  return p;
}

// The calls a stand-in browser in folder dir has recorded.
std::vector<std::vector<std::string>> calls(const std::string& dir) {
  std::vector<std::vector<std::string>> out;
  auto text = readFile(joinPath(dir, "calls.txt"));
  if (!text) return out;
  std::vector<std::string> call;
  std::size_t pos = 0;
  while (pos < text->size()) {
    std::size_t end = text->find('\n', pos);
    std::string line = text->substr(pos, end - pos);
    pos = end + 1;
    // The record holds one argument per line and a lone "." after each call. A call is added only
    // at its ".", so one still without it is left out.
    if (line == ".") {
      out.push_back(call);
      call.clear();
    } else {
      call.push_back(line);
    }
  }
  return out;
}

// Waits until the stand-in in dir has recorded n calls.
std::vector<std::vector<std::string>> waitCalls(const std::string& dir, std::size_t n) {
  // Polls for about 15 seconds (300 times 50 ms), then returns whatever is there, so that a
  // missing call fails the caller's size check instead of hanging the test.
  for (int i = 0; i < 300; ++i) {
    auto c = calls(dir);
    if (c.size() >= n) return c;
    std::this_thread::sleep_for(50ms);
  }
  return calls(dir);
}

// Deletes depth first, because RemoveDirectoryW takes only an empty folder. Results are ignored: a
// path that does not exist simply leaves nothing to do, which SetUp relies on.
void removeTree(const std::wstring& path) {
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((path + L"\\*").c_str(), &fd);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      std::wstring name = fd.cFileName;
      // In a do-while loop, continue goes to the condition, so FindNextFileW still moves on.
      // Without this skip the recursion would enter the folder itself and its parent.
      if (name == L"." || name == L"..") continue;
      std::wstring child = path + L"\\" + name;
      if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        removeTree(child);
      else
        DeleteFileW(child.c_str());
    } while (FindNextFileW(h, &fd));
    // An open search holds the folder, so it is closed before the folder is removed.
    FindClose(h);
  }
  RemoveDirectoryW(path.c_str());
}

// A fresh folder with a Hebrew name under the temporary folder, and the
// environment variables the platform layer reads, restored afterwards.
class WinEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running at the same time out of each other's folders.
    root_ = joinPath(tempDir(), "kolvane test " + std::to_string(GetCurrentProcessId()) + " שלום");
    // Clears what an earlier run with the same process id may have left behind.
    removeTree(widen(root_));
    ASSERT_TRUE(makeDirs(root_));
    for (const wchar_t* name : {L"LocalAppData", L"AppData", L"ProgramFiles(x86)", L"ProgramFiles",
                                L"KOLVANE_FAKE_PDF_BYTES", L"KOLVANE_FAKE_SLEEP_MS"}) {
      saved_[name] = getEnv(name);
    }
  }
  void TearDown() override {
    for (auto& [name, v] : saved_) {
      // A null value deletes the variable, so one that was unset before the test is unset again
      // rather than left empty.
      SetEnvironmentVariableW(name.c_str(), v ? v->c_str() : nullptr);
    }
    removeTree(widen(root_));
  }
  std::string path(const std::string& rel) const { return joinPath(root_, rel); }

  // Copies the stand-in browser to <base>\Microsoft\Edge\Application.
  std::string installEdge(const std::string& base) {
    std::string dir = joinPath(base, "Microsoft\\Edge\\Application");
    EXPECT_TRUE(makeDirs(dir));
    std::string exe = joinPath(dir, "msedge.exe");
    // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns
    // a value. FALSE lets the copy overwrite an existing file.
    EXPECT_TRUE(CopyFileW(widen(fakeEdge()).c_str(), widen(exe).c_str(), FALSE)) << fakeEdge();
    return exe;
  }

  std::string root_;
  // Values from before the test; nullopt marks a variable that was not set.
  std::map<std::wstring, std::optional<std::wstring>> saved_;
};

TEST_F(WinEnv, FoldersFollowTheEnvironment) {
  setEnv(L"LocalAppData", path("local"));
  setEnv(L"AppData", path("roaming"));
  EXPECT_EQ(dataDir(), path("local") + "\\Kolvane");
  EXPECT_EQ(settingsPath(), path("roaming") + "\\Kolvane\\settings.json");

  // Unset and empty are tried one each, and both must fall back to the temporary folder.
  SetEnvironmentVariableW(L"LocalAppData", nullptr);
  SetEnvironmentVariableW(L"AppData", L"");
  EXPECT_EQ(dataDir(), tempDir() + "\\Kolvane");
  EXPECT_EQ(settingsPath(), tempDir() + "\\Kolvane\\settings.json");
  EXPECT_FALSE(tempDir().ends_with("\\"));
}

TEST_F(WinEnv, OutputDirIsSiyumimUnderTheKnownDocumentsFolder) {
  PWSTR docs = nullptr;
  ASSERT_TRUE(SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, &docs)));
  // The shell allocates docs, so the expected path is built from it before the memory is freed.
  std::string expected = narrow(docs) + "\\" + narrow(kSiyumimW);
  CoTaskMemFree(docs);
  EXPECT_EQ(outputDir(), expected);
  EXPECT_EQ(outputDir(), expected);  // the known folder is released each time
}

TEST_F(WinEnv, EdgeLookupOrder) {
  const std::string x86 = path("pf86"), pf = path("pf"), local = path("local");
  setEnv(L"ProgramFiles(x86)", x86);
  setEnv(L"ProgramFiles", pf);
  setEnv(L"LocalAppData", local);
  // All three variables point into the fresh test folder, where nothing is installed yet, so the
  // lookup must come back empty.
  EXPECT_EQ(edgePath(), "");

  // Copies are added from the lowest rank to the highest, so each new one must take over from the
  // last: LocalAppData, then ProgramFiles, then ProgramFiles(x86).
  std::string inLocal = installEdge(local);
  EXPECT_EQ(edgePath(), inLocal);
  std::string inPf = installEdge(pf);
  EXPECT_EQ(edgePath(), inPf);
  std::string inX86 = installEdge(x86);
  EXPECT_EQ(edgePath(), inX86);

  // An empty variable is skipped, not taken as the current folder.
  SetEnvironmentVariableW(L"ProgramFiles(x86)", L"");
  EXPECT_EQ(edgePath(), inPf);
  SetEnvironmentVariableW(L"ProgramFiles", nullptr);
  EXPECT_EQ(edgePath(), inLocal);
}

TEST_F(WinEnv, OpenAppStartsEdgeWithTheWindowArguments) {
  const std::string local = path("local");
  // With both program folders unset, the copy under LocalAppData is the one openApp finds, not an
  // Edge installed on the machine.
  SetEnvironmentVariableW(L"ProgramFiles(x86)", nullptr);
  SetEnvironmentVariableW(L"ProgramFiles", nullptr);
  setEnv(L"LocalAppData", local);
  std::string exe = installEdge(local);
  std::string dir = exe.substr(0, exe.rfind('\\'));

  openApp("http://127.0.0.1:47828/");
  auto c = waitCalls(dir, 1);
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0], (std::vector<std::string>{
                      "--app=http://127.0.0.1:47828/",
                      "--user-data-dir=" + local + "\\Kolvane\\window",
                      "--no-first-run",
                      "--no-default-browser-check",
                      "--disable-features=Translate",
                      "--window-size=1280,860",
                  }));
}

TEST_F(WinEnv, StartPassesArgumentsExactly) {
  std::string exe = installEdge(path("edge"));
  std::string dir = exe.substr(0, exe.rfind('\\'));
  std::string pdf = path(narrow(kSiyumimW) + "\\תוכנית לימוד (2).pdf.part");
  ASSERT_TRUE(makeDirs(path(narrow(kSiyumimW))));
  // Windows hands a process one command line, which the child splits again, so quoting must
  // survive the round trip. Backslashes count as escapes only before a quote: q\" has to be
  // written as q\\\". No entry may contain a newline or be a lone ".", as calls() would split it
  // there.
  std::vector<std::string> args = {
      "plain",
      "two words",
      "",
      "say \"hi\"",
      "tail\\",
      "tail space\\ ",
      "a\\\\b",
      "q\\\"",
      "tab\there",
      "עברית עם רווח",
      "--print-to-pdf=" + pdf,
  };
  auto p = start(exe, args, true);
  ASSERT_TRUE(p) << p.error().message;
  EXPECT_TRUE((*p)->waitFor(30s));
  auto c = waitCalls(dir, 1);
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0], args);
  EXPECT_EQ(fileSize(pdf).value_or(-1), 2000);
  // The name on disk is the real Hebrew one, not a code-page rendering.
  auto names = listDir(root_).value_or(std::vector<std::string>{});
  EXPECT_NE(std::find(names.begin(), names.end(), narrow(kSiyumimW)), names.end());
  // Asks the system directly with the UTF-16 name, so that an error made the same way in both
  // directions by the layer's conversions cannot hide.
  EXPECT_NE(GetFileAttributesW((widen(root_) + L"\\" + kSiyumimW).c_str()),
            INVALID_FILE_ATTRIBUTES);
}

TEST_F(WinEnv, WaitForTimesOutAndKillEndsTheProcess) {
  std::string exe = installEdge(path("edge"));
  // The child sleeps for a minute, far longer than the 300 ms wait below, so that wait has to time
  // out.
  SetEnvironmentVariableW(L"KOLVANE_FAKE_SLEEP_MS", L"60000");
  auto p = start(exe, {"--headless=new"}, true);
  ASSERT_TRUE(p) << p.error().message;
  EXPECT_FALSE((*p)->waitFor(300ms));
  (*p)->kill();
  // A wait of zero gives the process no time to finish, so it must already have ended when kill
  // returns.
  EXPECT_TRUE((*p)->waitFor(0ms));
  // No call was recorded, so the child was ended during its sleep and did not run to completion.
  EXPECT_TRUE(calls(exe.substr(0, exe.rfind('\\'))).empty());
}

// The stand-in Edge finds the pipe pair as its C runtime's descriptors 3
// and 4 and answers a DevTools command on it; a read has a deadline, and
// the end of the process is the end of the stream.
TEST_F(WinEnv, PipedChildTalksOnDescriptorsThreeAndFour) {
  std::string exe = installEdge(path("edge"));
  auto child = startPiped(exe, {"--headless=new", "--remote-debugging-pipe"}, true);
  ASSERT_TRUE(child) << child.error().message;
  // Pipe calls take a point in time, not a duration, so each call computes a new deadline.
  auto soon = [](auto d) { return std::chrono::steady_clock::now() + d; };
  const std::string command = R"({"id":7,"method":"Target.createTarget","params":{}})";
  // A null byte ends each message on the pipe, in both directions.
  ASSERT_TRUE(child->pipe->write(command + '\0', soon(30s)));
  std::string got;
  char buf[256];
  // One read may bring only part of the answer, so pieces are gathered until the null byte
  // arrives.
  while (got.find('\0') == std::string::npos) {
    auto n = child->pipe->read(buf, sizeof buf, soon(30s));
    ASSERT_TRUE(n) << n.error().message;
    // Zero bytes means the end of the stream; without this check the loop would never finish if
    // the child exited early.
    ASSERT_GT(*n, 0u) << got;
    got.append(buf, *n);
  }
  // The null is appended as a char, since a "\0" literal would add nothing. The id 7 comes back
  // from the command.
  EXPECT_EQ(got, std::string(R"({"id":7,"result":{"targetId":"T1"}})") + '\0');

  // The child is alive but silent, so the read must fail at its deadline; a timeout is an error,
  // unlike the zero bytes of a closed stream.
  auto late = child->pipe->read(buf, sizeof buf, soon(300ms));
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().message, "pipe: timeout");

  child->process->kill();
  // The end shows only when no write handle to the pipe is left open, so one kept in this process
  // would turn this into a timeout.
  auto end = child->pipe->read(buf, sizeof buf, soon(30s));
  ASSERT_TRUE(end) << end.error().message;
  EXPECT_EQ(*end, 0u);
}

TEST_F(WinEnv, StartReportsAMissingProgram) {
  auto p = start(path("nothing.exe"), {}, true);
  ASSERT_FALSE(p);
  EXPECT_NE(p.error().message.find("nothing.exe"), std::string::npos);
  // launch must report the failure too, although it gives no process to wait for.
  EXPECT_FALSE(launch(path("nothing.exe"), {}, true));
}

TEST_F(WinEnv, FilesWithHebrewNames) {
  // Three nested levels, none of which exists yet, made by one call.
  std::string dir = path("א\\ב ג\\" + narrow(kSiyumimW));
  ASSERT_TRUE(makeDirs(dir));
  EXPECT_TRUE(makeDirs(dir));  // already there
  std::string file = joinPath(dir, "תוכנית.json");
  ASSERT_TRUE(writeFileSynced(file, "{\"a\":1}"));
  EXPECT_EQ(readFile(file).value_or("?"), "{\"a\":1}");
  EXPECT_EQ(fileSize(file).value_or(-1), 7);
  EXPECT_TRUE(exists(file));

  std::string tmp = file + ".tmp";
  ASSERT_TRUE(writeFile(tmp, "new"));
  // The target already exists here, so this checks replacing; the temporary name must be gone
  // afterwards.
  ASSERT_TRUE(replaceFile(tmp, file));
  EXPECT_EQ(readFile(file).value_or("?"), "new");
  EXPECT_FALSE(exists(tmp));
  EXPECT_EQ(listDir(dir).value_or(std::vector<std::string>{}),
            std::vector<std::string>{"תוכנית.json"});
  // A folder has no file size, so the result is an error and not zero.
  EXPECT_FALSE(fileSize(dir));

  // The same file through the wide API with the name spelled in UTF-16.
  std::wstring wide = widen(root_) + L"\\\u05D0\\\u05D1 \u05D2\\" + kSiyumimW +
                      L"\\\u05EA\u05D5\u05DB\u05E0\u05D9\u05EA.json";
  EXPECT_NE(GetFileAttributesW(wide.c_str()), INVALID_FILE_ATTRIBUTES);

  EXPECT_TRUE(removeFile(file));
  EXPECT_TRUE(removeFile(file));  // nothing there is no failure
  EXPECT_FALSE(exists(file));
  EXPECT_FALSE(fileSize(file));
}

TEST_F(WinEnv, FileErrorsAreReported) {
  std::string missing = path("missing\\x.json");
  auto r = readFile(missing);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().message.find(missing), std::string::npos);
  // Writing does not create the missing parent folder.
  EXPECT_FALSE(writeFile(missing, "x"));
  EXPECT_FALSE(replaceFile(path("nothing"), path("other")));
  auto listed = listDir(path("missing"));
  ASSERT_FALSE(listed);
  EXPECT_NE(listed.error().message.find(path("missing")), std::string::npos);

  ASSERT_TRUE(writeFile(path("plain"), "x"));
  // An existing folder is fine for makeDirs, but a plain file in its place, at the end of the path
  // or within it, is an error.
  EXPECT_FALSE(makeDirs(path("plain")));
  EXPECT_FALSE(makeDirs(path("plain\\below")));

  // A new file is never made over an entry that is there.
  EXPECT_FALSE(writeNewFile(path("plain"), "y"));
  EXPECT_EQ(readFile(path("plain")).value_or("?"), "x");
  ASSERT_TRUE(writeNewFile(path("fresh"), "y"));
  EXPECT_EQ(readFile(path("fresh")).value_or("?"), "y");

  // A folder is not removed as a file, and the message names it.
  ASSERT_TRUE(makeDirs(path("folder")));
  auto removed = removeFile(path("folder"));
  ASSERT_FALSE(removed);
  EXPECT_NE(removed.error().message.find(path("folder")), std::string::npos);
  EXPECT_TRUE(exists(path("folder")));
}

TEST_F(WinEnv, MoveNewNeverReplaces) {
  std::string from = path("שלום.pdf");
  std::string to = path("גיליון.pdf");
  ASSERT_TRUE(writeFile(from, "new"));
  ASSERT_TRUE(writeFile(to, "old"));
  auto r = moveNew(from, to);
  ASSERT_TRUE(r) << r.error().message;
  // The result has two layers: r says whether the attempt worked, *r whether the file was moved. A
  // taken target is no error, just false, and both files keep their contents.
  EXPECT_FALSE(*r);
  EXPECT_EQ(readFile(to).value_or("?"), "old");
  EXPECT_EQ(readFile(from).value_or("?"), "new");

  ASSERT_TRUE(makeDirs(path("folder")));
  r = moveNew(from, path("folder"));
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_FALSE(*r);

  ASSERT_TRUE(removeFile(to));
  r = moveNew(from, to);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_TRUE(*r);
  EXPECT_EQ(readFile(to).value_or("?"), "new");
  EXPECT_FALSE(exists(from));
  // The source is gone after the move, and that is an error, not a false value.
  EXPECT_FALSE(moveNew(from, path("other.pdf")));
}

TEST_F(WinEnv, PrivateFolderAndItsRemoval) {
  auto a = makePrivateDir(root_);
  auto b = makePrivateDir(root_);
  ASSERT_TRUE(a) << a.error().message;
  ASSERT_TRUE(b) << b.error().message;
  EXPECT_NE(*a, *b);
  // The parent folder must already exist.
  EXPECT_FALSE(makePrivateDir(path("none")));

  ASSERT_TRUE(makeDirs(joinPath(*a, "תת\\עמוק")));
  ASSERT_TRUE(writeFile(joinPath(*a, "sheet.pdf"), "pdf"));
  ASSERT_TRUE(writeFile(joinPath(*a, "תת\\עמוק\\f"), "f"));
  // The qualified name picks the layer's function; the plain name would find this file's own
  // helper, which takes a wide path.
  ASSERT_TRUE(platform::removeTree(*a));
  EXPECT_FALSE(exists(*a));
  EXPECT_TRUE(exists(*b));
  EXPECT_TRUE(platform::removeTree(*a));  // nothing there is done too
}

TEST(Random, BytesAreFreshEachTime) {
  std::string a = randomBytes(24), b = randomBytes(24);
  EXPECT_EQ(a.size(), 24u);
  // Two equal draws of 24 bytes have a chance of 1 in 2^192, so equality means the bytes are not
  // random.
  EXPECT_NE(a, b);
  EXPECT_TRUE(randomBytes(0).empty());
}

}  // namespace
}  // namespace kolvane::platform
