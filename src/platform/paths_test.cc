// Paths as text by both systems' rules, tested on every system.
#include "platform/paths.h"

#include <span>

#include <gtest/gtest.h>

namespace kolvane::platform {
namespace {

// Tells the rules apart by address, so it needs a reference to kWindowsPaths itself; a copy would
// be labelled posix. The tables below hold references for that reason to work.
const char* nameOf(const PathRules& rules) {
  return &rules == &kWindowsPaths ? "windows" : "posix";
}

TEST(Paths, JoinTakeApartAndFindTheParent) {
  struct Case {
    const PathRules& rules;
    std::string folder, name, joined;
  };
  // joinPath does not clean: C:/x/ keeps its slashes. Under POSIX rules a backslash is part of the
  // name, so a folder ending in one still gets a separator.
  const Case joins[] = {
      {kPosixPaths, "/x", "a", "/x/a"},
      {kPosixPaths, "/x/", "a", "/x/a"},
      {kPosixPaths, "/", "a", "/a"},
      {kPosixPaths, "", "a", "a"},
      {kPosixPaths, "/x\\", "a", "/x\\/a"},
      {kWindowsPaths, "C:\\x", "a", "C:\\x\\a"},
      {kWindowsPaths, "C:\\x\\", "a", "C:\\x\\a"},
      {kWindowsPaths, "C:/x/", "a", "C:/x/a"},
      {kWindowsPaths, "", "a", "a"},
  };
  for (const Case& c : joins) {
    EXPECT_EQ(joinPath(c.folder, c.name, c.rules), c.joined) << nameOf(c.rules) << " " << c.folder;
  }

  struct Parts {
    const PathRules& rules;
    std::string path, base, parent;
  };
  // A trailing separator leaves an empty base name, and the parent is then the folder itself, /a
  // for /a/. A lone leading separator is kept as the parent rather than cut to nothing.
  const Parts parts[] = {
      {kPosixPaths, "/a/b.pdf", "b.pdf", "/a"},
      {kPosixPaths, "/b.pdf", "b.pdf", "/"},
      {kPosixPaths, "b.pdf", "b.pdf", "."},
      {kPosixPaths, "/a/b\\c.pdf", "b\\c.pdf", "/a"},
      {kPosixPaths, "/a/", "", "/a"},
      {kWindowsPaths, "C:\\a\\b.pdf", "b.pdf", "C:\\a"},
      {kWindowsPaths, "C:/a/b.pdf", "b.pdf", "C:/a"},
      {kWindowsPaths, "C:\\a/b\\c.pdf", "c.pdf", "C:\\a/b"},
      {kWindowsPaths, "\\b.pdf", "b.pdf", "\\"},
      {kWindowsPaths, "b.pdf", "b.pdf", "."},
  };
  for (const Parts& c : parts) {
    EXPECT_EQ(baseName(c.path, c.rules), c.base) << nameOf(c.rules) << " " << c.path;
    EXPECT_EQ(parentDir(c.path, c.rules), c.parent) << nameOf(c.rules) << " " << c.path;
  }
}

TEST(Paths, CleanForm) {
  struct Case {
    const PathRules& rules;
    std::string path, clean;
  };
  // In the rooted Windows row the first ".." removes a and the second is dropped at the root,
  // leaving only b below it. The last row has no root, so its second ".." stays.
  const Case cases[] = {
      {kPosixPaths, "", "."},
      {kPosixPaths, ".", "."},
      {kPosixPaths, "/", "/"},
      {kPosixPaths, "/..", "/"},
      {kPosixPaths, "//a//./b/", "/a/b"},
      {kPosixPaths, "a/../../b", "../b"},
      {kPosixPaths, "a\\..\\b", "a\\..\\b"},
      {kWindowsPaths, "C:/a\\./b\\", "C:\\a\\b"},
      {kWindowsPaths, "\\\\a\\..\\..\\b", "\\b"},
      {kWindowsPaths, "a/..\\../b", "..\\b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cleanPath(c.path, c.rules), c.clean) << nameOf(c.rules) << " " << c.path;
  }
}

// The output folder and the entries directly in it may be opened; nothing
// else, however the path is spelled.
TEST(Paths, FolderOrEntry) {
  struct Case {
    std::string path;
    std::string clean;  // what the path is in clean form; empty: refused
  };
  const std::string out = "/home/u/Documents/סיומים";
  // Climbing is resolved before comparing: x/../b.pdf under out is a direct entry, while three
  // ".." from out followed by etc/passwd give /home/etc/passwd. The row with out + "x/g.pdf" is a
  // sibling folder that shares only the prefix.
  const Case posix[] = {
      {out, out},
      {out + "/", out},
      {out + "/a.pdf", out + "/a.pdf"},
      {out + "//./a.pdf", out + "/a.pdf"},
      {out + "/x/../b.pdf", out + "/b.pdf"},
      {out + "/../סיומים/c.pdf", out + "/c.pdf"},
      // A backslash is an ordinary character of a file name here.
      {out + "/..\\..\\d.pdf", out + "/..\\..\\d.pdf"},
      {out + "/sub/e.pdf", ""},
      {out + "/..", ""},
      {out + "/../f.pdf", ""},
      {out + "/../../../etc/passwd", ""},
      {out + "x/g.pdf", ""},
      {"/etc/passwd", ""},
      {"/", ""},
      {"a.pdf", ""},
  };
  const std::string win = "C:\\Users\\u\\Documents\\סיומים";
  const Case windows[] = {
      {win, win},
      {win + "\\", win},
      {win + "\\a.pdf", win + "\\a.pdf"},
      {"C:/Users/u/Documents/סיומים/a.pdf", win + "\\a.pdf"},
      {win + "\\\\.\\a.pdf", win + "\\a.pdf"},
      {win + "\\x\\..\\b.pdf", win + "\\b.pdf"},
      {win + "/../סיומים/c.pdf", win + "\\c.pdf"},
      // Here a backslash separates, so this climbs out.
      {win + "\\..\\..\\d.pdf", ""},
      {win + "\\sub\\e.pdf", ""},
      {win + "\\..", ""},
      {win + "x\\g.pdf", ""},
      {"C:\\Windows\\win.ini", ""},
      {"\\", ""},
      {"a.pdf", ""},
  };
  // The folder as given, and spelled otherwise (the same in clean form).
  struct Group {
    const PathRules& rules;
    std::string folder, folderOtherwise;
    // A view, since the two tables differ in length; posix and windows must outlive it.
    std::span<const Case> cases;
  };
  const Group groups[] = {
      {kPosixPaths, out, out + "/.", posix},
      {kWindowsPaths, win, "C:/Users/u/Documents/סיומים/", windows},
  };
  for (const Group& g : groups) {
    for (const Case& c : g.cases) {
      const bool allowed = !c.clean.empty();
      EXPECT_EQ(folderOrEntry(g.folder, c.path, g.rules), allowed)
          << nameOf(g.rules) << " " << c.path;
      // The folder is cleaned as well, so its other spelling must give the same answer.
      EXPECT_EQ(folderOrEntry(g.folderOtherwise, c.path, g.rules), allowed)
          << nameOf(g.rules) << " " << c.path;
      // Refused rows carry no expected clean form, so there is nothing to compare.
      if (allowed) {
        EXPECT_EQ(cleanPath(c.path, g.rules), c.clean) << nameOf(g.rules) << " " << c.path;
      }
    }
  }
}

// Only the branch for the system being built is compiled, so each system checks its own values.
TEST(Paths, TheSystemsOwnRules) {
#ifdef _WIN32
  EXPECT_EQ(kSystemPaths.separator, '\\');
  EXPECT_EQ(kSystemPaths.separators, "/\\");
#else
  EXPECT_EQ(kSystemPaths.separator, '/');
  EXPECT_EQ(kSystemPaths.separators, "/");
#endif
}

}  // namespace
}  // namespace kolvane::platform
