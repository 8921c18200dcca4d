// Tests of the Linux platform layer: folders, the browser lookup,
// processes and file operations, in a temporary home folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "base/test_support.h"
#include "platform/platform.h"

namespace kolvane::platform {
namespace {

namespace fs = std::filesystem;

// Points HOME and the XDG variables at a fresh temporary folder and puts
// everything back afterwards.
class Env : public ::testing::Test {
 protected:
  // Clears the variables first and sets HOME last, because the loop clears HOME as well. Values
  // from the session running the tests would otherwise decide which folders and browsers are
  // found.
  void SetUp() override {
    fs::create_directories(root_ / "home");
    for (const char* name :
         {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR", "PATH", "TMPDIR"}) {
      env_.unset(name);
    }
    set("HOME", home());
  }
  void set(const char* name, const std::string& v) { env_.set(name, v); }
  std::string home() const { return (root_ / "home").string(); }
  std::string path(const std::string& rel) const { return (root_ / rel).string(); }
  // Parent folders are made first, since an ofstream does not create them and would fail without a
  // word. The temporary stream closes at the end of the statement, so the text is in the file when
  // write returns. An existing file is emptied and rewritten.
  void write(const std::string& rel, const std::string& text) {
    fs::create_directories((root_ / rel).parent_path());
    std::ofstream(root_ / rel) << text;
  }
  // The body is just the shebang line, enough for the browser lookup, which needs a file that may
  // be executed. Called on an existing file, it rewrites it and adds the permission.
  void executable(const std::string& rel) {
    write(rel, "#!/bin/sh\n");
    fs::permissions(root_ / rel, fs::perms::owner_all);
  }

  // The order of these members matters: root_ is initialised from dir_, and destruction runs
  // backwards, so env_ goes before the folder does.
  testing::ScopedTempDir dir_{"platform"};
  const fs::path root_ = dir_.path();
  testing::ScopedEnv env_;
};

TEST_F(Env, XdgBaseFolders) {
  struct Case {
    // nullopt means the variable is unset, while "" means it is set but empty; both must give the
    // default.
    std::optional<std::string> data, config;
    std::string wantData, wantSettings;
  };
  const std::string h = home();
  // Only an absolute value counts: "/x/data" gives "/x/data/Kolvane", while unset, empty and
  // "rel/data" all fall back to the folders under HOME.
  const Case cases[] = {
      {std::nullopt, std::nullopt, h + "/.local/share/Kolvane",
       h + "/.config/Kolvane/settings.json"},
      {"", "", h + "/.local/share/Kolvane", h + "/.config/Kolvane/settings.json"},
      {"rel/data", "rel/conf", h + "/.local/share/Kolvane", h + "/.config/Kolvane/settings.json"},
      {"/x/data", "/x/conf", "/x/data/Kolvane", "/x/conf/Kolvane/settings.json"},
  };
  for (const Case& c : cases) {
    // Both variables are set or cleared on each round, so nothing is left over from the case
    // before.
    if (c.data)
      set("XDG_DATA_HOME", *c.data);
    else
      ::unsetenv("XDG_DATA_HOME");
    if (c.config)
      set("XDG_CONFIG_HOME", *c.config);
    else
      ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(dataDir(), c.wantData) << c.data.value_or("(unset)");
    EXPECT_EQ(settingsPath(), c.wantSettings) << c.config.value_or("(unset)");
  }
}

TEST_F(Env, OutputFolderFollowsTheDocumentsFolder) {
  const std::string h = home();
  const std::string tail = "/סיומים";
  // No user-dirs.dirs exists yet, so this is the plain default under HOME.
  EXPECT_EQ(outputDir(), h + "/Documents" + tail);

  struct Case {
    std::string line;
    std::string want;
  };
  // Covers a variable expanded from $HOME, comments and other keys skipped, leading spaces, and
  // escaped quotes undone. A relative folder gives the default again, and of two lines for the
  // same key the last wins: "a" then "b" gives h + "/b".
  const Case cases[] = {
      {"XDG_DOCUMENTS_DIR=\"$HOME/מסמכים\"\n", h + "/מסמכים"},
      {"# comment\nXDG_DESKTOP_DIR=\"$HOME/D\"\n  XDG_DOCUMENTS_DIR=\"/srv/my \\\"docs\\\"\"\n",
       "/srv/my \"docs\""},
      {"XDG_DOCUMENTS_DIR=\"relative/docs\"\n", h + "/Documents"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/a\"\nXDG_DOCUMENTS_DIR=\"$HOME/b\"\n", h + "/b"},
  };
  for (const Case& c : cases) {
    write("home/.config/user-dirs.dirs", c.line);
    EXPECT_EQ(outputDir(), c.want + tail) << c.line;
  }

  // XDG_CONFIG_HOME moves the file; the variable itself wins over both.
  set("XDG_CONFIG_HOME", path("conf"));
  // The file under home/.config still names $HOME/b from the last case, so "/elsewhere" can only
  // come from the moved one.
  write("conf/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"/elsewhere\"\n");
  EXPECT_EQ(outputDir(), "/elsewhere" + tail);
  set("XDG_DOCUMENTS_DIR", "$HOME/env");
  // $HOME reaches the variable unexpanded here, as in the file, and outputDir has to replace it
  // itself.
  EXPECT_EQ(outputDir(), h + "/env" + tail);
}

TEST_F(Env, BrowserLookupTakesTheFirstNameInOrder) {
  set("PATH", path("a") + "::" + path("b"));
  // Neither folder exists yet and PATH has an empty entry between its two colons; the lookup must
  // get past both and answer with an empty string.
  EXPECT_EQ(edgePath(), "");

  // The name matches but the file has no execute permission, so it must not be taken.
  write("b/google-chrome", "not executable");
  EXPECT_EQ(edgePath(), "");
  executable("b/google-chrome");
  EXPECT_EQ(edgePath(), path("b/google-chrome"));
  // A name earlier in the list wins over a folder earlier on PATH.
  executable("b/chromium");
  executable("a/google-chrome-stable");
  // Folder a comes first on PATH and holds google-chrome-stable, yet b/chromium wins: names are
  // compared first, folders second.
  EXPECT_EQ(edgePath(), path("b/chromium"));
  executable("a/microsoft-edge");
  EXPECT_EQ(edgePath(), path("a/microsoft-edge"));
}

TEST_F(Env, ProcessesAreWaitedForAndKilled) {
  auto quick = start("/bin/sh", {"-c", "exit 3"}, true);
  ASSERT_TRUE(quick.has_value());
  // waitFor tells whether the process ended, not how: exit status 3 still gives true. The ten
  // seconds are an upper limit, not a pause.
  EXPECT_TRUE((*quick)->waitFor(std::chrono::seconds(10)));

  auto slow = start("/bin/sleep", {"30"}, true);
  ASSERT_TRUE(slow.has_value());
  // False means still running when the limit passed; the process itself is left alone until
  // kill().
  EXPECT_FALSE((*slow)->waitFor(std::chrono::milliseconds(50)));
  (*slow)->kill();
  // A limit of zero leaves no time to wait, so this holds only if kill() returns after the process
  // has really ended.
  EXPECT_TRUE((*slow)->waitFor(std::chrono::milliseconds(0)));

  // A program that cannot be run must be reported by start itself, not by a child that starts and
  // then exits.
  EXPECT_FALSE(start(path("missing-program"), {}, true).has_value());
  EXPECT_FALSE(launch(path("missing-program"), {}, true));
}

TEST_F(Env, LaunchedProgramsGetTheirArgumentsWithoutAShell) {
  // The script writes each argument on a line of its own to the file named by OUT, which it gets
  // from the inherited environment.
  write("rec", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$OUT\"\n");
  fs::permissions(root_ / "rec", fs::perms::owner_all);
  set("OUT", path("out.txt"));
  // A shell would split the first argument, expand the second and end a command at the semicolon
  // in the third. Unchanged output shows that none took part.
  auto p = start(path("rec"), {"a b", "$HOME", "x;y"}, false);
  ASSERT_TRUE(p.has_value());
  // The output is complete only once the child has ended, so the file is read after this.
  ASSERT_TRUE((*p)->waitFor(std::chrono::seconds(10)));
  std::ifstream in(path("out.txt"));
  std::string all((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(all, "a b\n$HOME\nx;y\n");
  ::unsetenv("OUT");
}

// A child gets the three standard streams and nothing else the program
// holds open, even descriptors opened without close-on-exec.
TEST_F(Env, ChildrenInheritOnlyTheStandardStreams) {
  // Opened without O_CLOEXEC, and F_DUPFD clears that flag on the copy too, so a plain fork and
  // exec would hand it to the child.
  int plain = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(plain, 0);
  // Far above the numbers the listing itself may take.
  int held = ::fcntl(plain, F_DUPFD, 100);
  ::close(plain);
  ASSERT_GE(held, 100);

  write("list", "#!/bin/sh\nls /proc/self/fd > \"$OUT\"\n");
  fs::permissions(root_ / "list", fs::perms::owner_all);
  set("OUT", path("fds.txt"));
  auto p = start(path("list"), {}, true);
  ::unsetenv("OUT");
  ::close(held);
  // OUT and held are given up before these checks, since a failing ASSERT leaves the test at once.
  // held has to stay open until start has returned, or there would be nothing to inherit.
  ASSERT_TRUE(p.has_value());
  ASSERT_TRUE((*p)->waitFor(std::chrono::seconds(10)));

  std::ifstream in(path("fds.txt"));
  std::set<int> fds;
  for (int fd; in >> fd;) fds.insert(fd);
  EXPECT_TRUE(fds.contains(0) && fds.contains(1) && fds.contains(2));
  EXPECT_FALSE(fds.contains(held));
  // Besides 0, 1 and 2 only the folder that ls itself reads.
  EXPECT_LE(fds.size(), 4u) << ::testing::PrintToString(fds);
}

// A piped child reads what is written from its descriptor 3 and answers on
// 4, with nothing else of the program's; a read waits no longer than its
// deadline, and the end of the child is the end of the stream.
TEST_F(Env, PipedChildTalksOnDescriptorsThreeAndFour) {
  int plain = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(plain, 0);
  int held = ::fcntl(plain, F_DUPFD, 100);
  ::close(plain);
  ASSERT_GE(held, 100);
  // The script reads a line from 3, then lists the shell's own descriptors: $$ stays the shell's
  // process id even inside $(...). tr turns line ends into spaces, so the answer ends in a space.
  // The second read keeps the child alive and silent for the timeout check below.
  write("echo",
        "#!/bin/sh\nread line <&3\nfds=$(ls /proc/$$/fd | tr '\\n' ' ')\n"
        "printf 'got %s; fds %s' \"$line\" \"$fds\" >&4\nread more <&3\n");
  fs::permissions(root_ / "echo", fs::perms::owner_all);
  auto child = startPiped(path("echo"), {}, true);
  ::close(held);
  ASSERT_TRUE(child.has_value()) << child.error().message;
  // Deadlines are points in time, not durations, so each call works out a fresh one.
  auto soon = [](int ms) {
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  };

  // The line break matters: the shell's read waits until it sees one.
  ASSERT_TRUE(child->pipe->write("שלום\n", soon(5000)).has_value());
  std::string got;
  char buf[256];
  // A pipe carries bytes, not messages, so the answer may come in pieces. Reading goes on until
  // the text holds "fds" and ends in a space; back() is reached only once "fds" was found, so
  // never on an empty string.
  while (got.find("fds") == std::string::npos || got.back() != ' ') {
    auto n = child->pipe->read(buf, sizeof buf, soon(5000));
    ASSERT_TRUE(n.has_value()) << n.error().message;
    // Zero bytes means the child closed its end; without this check the loop would go on forever.
    ASSERT_GT(*n, 0u) << got;
    got.append(buf, *n);
  }
  EXPECT_TRUE(got.starts_with("got שלום; fds ")) << got;
  std::set<int> fds;
  // The 4 skips "fds " itself, leaving just the numbers to parse.
  std::istringstream list(got.substr(got.find("fds ") + 4));
  for (int fd; list >> fd;) fds.insert(fd);
  // Besides 0 to 4, the shell's own two (its script, the pipe of $(...)),
  // never the program's.
  EXPECT_TRUE(fds.contains(3) && fds.contains(4)) << got;
  EXPECT_FALSE(fds.contains(held)) << got;
  EXPECT_LE(fds.size(), 7u) << got;

  // Nothing more comes while the child waits for a line.
  auto before = std::chrono::steady_clock::now();
  auto late = child->pipe->read(buf, sizeof buf, soon(200));
  ASSERT_FALSE(late.has_value());
  EXPECT_EQ(late.error().message, "pipe: timeout");
  // The deadline was 200 ms; the wider bound leaves room for a slow machine while still showing
  // that the read did not hang.
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(3));

  child->process->kill();
  auto end = child->pipe->read(buf, sizeof buf, soon(5000));
  ASSERT_TRUE(end.has_value()) << end.error().message;
  EXPECT_EQ(*end, 0u);
  // With the reader gone, the write must come back as an error. By default Linux raises SIGPIPE
  // here, which would end the whole test program.
  EXPECT_FALSE(child->pipe->write("x\n", soon(5000)).has_value());
}

TEST_F(Env, Files) {
  ::umask(022);
  std::string dir = path("d/e/f");
  ASSERT_TRUE(makeDirs(dir).has_value());
  // A folder that is already there counts as success.
  ASSERT_TRUE(makeDirs(dir).has_value());
  struct stat st;
  ASSERT_EQ(::stat(dir.c_str(), &st), 0);
  // The umask fixed above makes this predictable: 0777 without 022 is 0755.
  EXPECT_EQ(st.st_mode & 0777, 0755u);

  std::string file = joinPath(dir, "x.json");
  // The usual safe-save order: the new text goes to a side file, which then replaces the old one
  // in a single step.
  ASSERT_TRUE(writeFileSynced(file + ".tmp", "new text").has_value());
  ASSERT_TRUE(writeFile(file, "old").has_value());
  ASSERT_TRUE(replaceFile(file + ".tmp", file).has_value());
  EXPECT_EQ(readFile(file).value(), "new text");
  EXPECT_FALSE(exists(file + ".tmp"));
  EXPECT_EQ(fileSize(file).value_or(-1), 8);
  EXPECT_FALSE(fileSize(dir));
  EXPECT_FALSE(fileSize(path("none")));
  // Exactly one name: "." and ".." are left out, and the side file is gone through the rename.
  EXPECT_EQ(listDir(dir).value_or(std::vector<std::string>{}), std::vector<std::string>{"x.json"});
  auto listed = listDir(path("none"));
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error().message, "list " + path("none") + ": No such file or directory");
  EXPECT_FALSE(listDir(file));

  EXPECT_FALSE(readFile(dir).has_value());
  EXPECT_FALSE(readFile(path("none")).has_value());
  EXPECT_FALSE(replaceFile(path("none"), file).has_value());
  // A file stands where a parent folder would have to be.
  EXPECT_FALSE(makeDirs(joinPath(file, "sub")).has_value());

  EXPECT_EQ(randomBytes(24).size(), 24u);
  EXPECT_NE(randomBytes(16), randomBytes(16));
}

// writeNewFile makes a new file or fails: an entry of any kind in the way
// is neither followed nor changed.
TEST_F(Env, WriteNewFileNeverWritesThroughAnEntry) {
  write("outside/victim", "precious");
  write("file", "old");
  fs::create_directories(root_ / "folder");
  fs::create_symlink(path("outside/victim"), root_ / "link");
  // Opening this link to create a file would make outside/none, which is checked below.
  fs::create_symlink(path("outside/none"), root_ / "dangling");
  for (const char* name : {"file", "folder", "link", "dangling"}) {
    EXPECT_FALSE(writeNewFile(path(name), "new").has_value()) << name;
    EXPECT_FALSE(writeNewFile(path(name), "new", /*synced=*/false).has_value()) << name;
  }
  EXPECT_EQ(readFile(path("outside/victim")).value_or(""), "precious");
  EXPECT_EQ(readFile(path("file")).value_or(""), "old");
  EXPECT_FALSE(exists(path("outside/none")));
  ASSERT_TRUE(writeNewFile(path("fresh"), "new").has_value());
  EXPECT_EQ(readFile(path("fresh")).value_or(""), "new");
}

// removeFile tells "nothing there (any more)" from "still there".
TEST_F(Env, RemoveFile) {
  ASSERT_TRUE(makeDirs(path("full/sub")).has_value());
  write("file", "x");

  struct Case {
    std::string path;
    bool ok;
  };
  const Case cases[] = {
      {path("file"), true},
      {path("file"), true},  // already gone
      {path("none/file"), true},
      {path("full"), false},  // a folder is never removed as a file
  };
  for (const Case& c : cases) {
    Status r = removeFile(c.path);
    EXPECT_EQ(r.has_value(), c.ok) << c.path;
    if (c.ok) {
      EXPECT_FALSE(exists(c.path)) << c.path;
    } else {
      // The message has to name the path that could not be removed.
      EXPECT_NE(r.error().message.find(c.path), std::string::npos) << r.error().message;
    }
  }
  EXPECT_TRUE(exists(path("full/sub")));
}

// Only a lookup that says plainly there is nothing counts as absent; one
// that fails otherwise (here a loop of links) counts as present.
TEST_F(Env, ExistsIsFalseOnlyWhenNothingIsThere) {
  write("file", "x");
  fs::create_symlink(path("gone"), root_ / "dangling");
  fs::create_symlink(path("loop"), root_ / "loop");
  struct Case {
    std::string path;
    bool exists;
  };
  // A dangling link is itself an entry, so it counts as present. "none/x" lacks its folder and
  // "file/x" has a file in place of one; both plainly say nothing is there.
  const Case cases[] = {
      {path("file"), true},    {root_.string(), true}, {path("dangling"), true},
      {path("loop/x"), true},  {path("none"), false},  {path("none/x"), false},
      {path("file/x"), false},
  };
  for (const Case& c : cases) EXPECT_EQ(exists(c.path), c.exists) << c.path;
}

TEST_F(Env, RemoveFileInAFolderWithoutWritePermission) {
  if (::geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions";
  write("locked/file", "x");
  // Reading and entering stay allowed. Removing an entry needs write permission on its folder, not
  // on the file.
  fs::permissions(root_ / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  Status r = removeFile(path("locked/file"));
  // Given back before the checks, so that the temporary folder can be cleaned up even when one
  // fails.
  fs::permissions(root_ / "locked", fs::perms::owner_all);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message, "remove " + path("locked/file") + ": Permission denied");
  EXPECT_TRUE(exists(path("locked/file")));
}

// moveNew from a file in folder src to names in the test folder where
// entries of every kind are in the way: nothing there is replaced or
// followed, whether the rename refuses by itself or the copy does, and
// whether each move is made durable or not.
void checkMoveNew(const fs::path& root, const std::string& src, bool durable) {
  auto at = [&](const std::string& rel) { return (root / rel).string(); };
  ASSERT_TRUE(makeDirs(at("outside")).has_value());
  ASSERT_TRUE(writeFile(at("outside/victim"), "precious").has_value());
  enum Kind { kNothing, kFile, kLink, kDanglingLink, kFolder };
  struct Case {
    const char* name;
    Kind kind;
    bool moved;
  };
  const Case cases[] = {
      {"free", kNothing, true},           {"file", kFile, false},     {"link", kLink, false},
      {"dangling", kDanglingLink, false}, {"folder", kFolder, false},
  };
  for (const Case& c : cases) {
    const std::string from = joinPath(src, "sheet.pdf");
    // The suffix keeps the two runs apart: "out-free" when durable, "out-free-later" when not, so
    // the second run finds its own names unused.
    const std::string to = at(std::string("out-") + c.name + (durable ? "" : "-later"));
    ASSERT_TRUE(writeFile(from, "new text").has_value());
    switch (c.kind) {
      case kNothing:
        break;
      case kFile:
        ASSERT_TRUE(writeFile(to, "old").has_value());
        break;
      case kLink:
        fs::create_symlink(at("outside/victim"), to);
        break;
      case kDanglingLink:
        fs::create_symlink(at("outside/new"), to);
        break;
      case kFolder:
        ASSERT_TRUE(makeDirs(to).has_value());
        break;
    }

    auto r = moveNew(from, to, durable);
    ASSERT_TRUE(r.has_value()) << c.name << ": " << r.error().message;
    // A name already taken is an answer, false, and not an error; errors are for moves that failed
    // otherwise, like the missing source below.
    EXPECT_EQ(*r, c.moved) << c.name;
    if (c.moved) {
      EXPECT_EQ(readFile(to).value_or("?"), "new text") << c.name;
      EXPECT_FALSE(exists(from)) << c.name;
    } else {
      EXPECT_EQ(readFile(from).value_or("?"), "new text") << c.name;
    }
    if (c.kind == kFile) {
      EXPECT_EQ(readFile(to).value_or("?"), "old");
    }
    if (c.kind == kLink || c.kind == kDanglingLink) {
      EXPECT_TRUE(fs::is_symlink(to)) << c.name;
    }
    EXPECT_EQ(readFile(at("outside/victim")).value_or("?"), "precious");
    EXPECT_FALSE(exists(at("outside/new"))) << c.name;
    // Clears the source for the next round. After a successful move it is already gone, which
    // removeFile accepts.
    ASSERT_TRUE(removeFile(from).has_value());
  }
  auto missing = moveNew(joinPath(src, "none"), at("out-none"));
  EXPECT_FALSE(missing.has_value());
  EXPECT_FALSE(exists(at("out-none")));
}

TEST_F(Env, MoveNewNeverReplacesAnEntry) {
  ASSERT_TRUE(makeDirs(path("src")).has_value());
  checkMoveNew(root_, path("src"), true);
  checkMoveNew(root_, path("src"), false);
  flushFolder(root_.string());
}

// Across file systems the rename cannot work and the copy takes over.
TEST_F(Env, MoveNewAcrossFileSystems) {
  // The process id keeps test runs going on at the same time out of each other's folder.
  const std::string shm = "/dev/shm/kolvane-move-" + std::to_string(::getpid());
  struct stat a, b;
  if (::mkdir(shm.c_str(), 0700) != 0 || ::stat(shm.c_str(), &a) != 0 ||
      ::stat(root_.c_str(), &b) != 0 || a.st_dev == b.st_dev) {
    ::rmdir(shm.c_str());
    GTEST_SKIP() << "/dev/shm is not a file system of its own here";
  }
  checkMoveNew(root_, shm, true);
  checkMoveNew(root_, shm, false);
  // Files of two file systems are flushed together.
  ASSERT_TRUE(writeFile(shm + "/a", "a").has_value());
  ASSERT_TRUE(writeFile(path("b"), "b").has_value());
  EXPECT_TRUE(flushFiles({shm + "/a", path("b")}).has_value());
  // This folder lies outside the fixture's temporary one, so it is removed by hand.
  fs::remove_all(shm);
}

TEST_F(Env, FlushFiles) {
  std::vector<std::string> files;
  for (const char* name : {"f0", "f1", "f2"}) {
    files.push_back(path(name));
    ASSERT_TRUE(writeFile(files.back(), "text").has_value());
  }
  EXPECT_TRUE(flushFiles(files).has_value());
  // An empty list is a success with nothing to do.
  EXPECT_TRUE(flushFiles({}).has_value());
  files.push_back(path("none"));
  // One missing file fails the whole call, though the other three are there.
  EXPECT_FALSE(flushFiles(files).has_value());
}

TEST_F(Env, PrivateFolderAndItsRemoval) {
  ::umask(022);
  auto a = makePrivateDir(root_.string());
  auto b = makePrivateDir(root_.string());
  ASSERT_TRUE(a.has_value()) << a.error().message;
  ASSERT_TRUE(b.has_value()) << b.error().message;
  EXPECT_NE(*a, *b);
  EXPECT_EQ(fs::path(*a).parent_path(), root_);
  struct stat st;
  ASSERT_EQ(::stat(a->c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // The umask of 022 alone would leave 0755, so 0700 shows that the function asks for the narrower
  // mode itself.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // The parent must exist already; it is not created on the way.
  EXPECT_FALSE(makePrivateDir(path("none")).has_value());

  // Everything in it goes; what its links point at stays.
  write("outside/keep", "x");
  const fs::path p = *a;
  fs::create_directories(p / "sub" / "deeper");
  std::ofstream(p / "sheet.pdf") << "pdf";
  std::ofstream(p / "sub" / "deeper" / "f") << "f";
  fs::create_symlink(path("outside/keep"), p / "file-link");
  // Going through this link would delete outside/keep, so the removal must take the link and not
  // enter it.
  fs::create_symlink(path("outside"), p / "sub" / "folder-link");
  fs::create_symlink(path("gone"), p / "dangling");
  // Opening a fifo can block until the other side opens it, so the removal has to unlink it
  // unopened.
  ASSERT_EQ(::mkfifo((p / "fifo").c_str(), 0600), 0);
  ASSERT_TRUE(removeTree(*a).has_value());
  EXPECT_FALSE(exists(*a));
  EXPECT_TRUE(exists(*b));
  EXPECT_EQ(readFile(path("outside/keep")).value_or("?"), "x");
  EXPECT_TRUE(removeTree(*a).has_value());  // nothing there is done too
}

}  // namespace
}  // namespace kolvane::platform
