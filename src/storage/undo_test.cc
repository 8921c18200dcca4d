// Tests of the undo shelf and of putting plan files back, on plan files in
// a throwaway data folder.
#include "storage/undo.h"

#include <filesystem>
#include <map>
#include <string>

#include "storage/backup.h"
#include "storage/plan_files.h"
#include "storage/test_env.h"

namespace kolvane::storage {
namespace {

namespace fs = std::filesystem;
using Clock = UndoShelf::Clock;

const std::string kA = "00000000000000aa";
const std::string kB = "00000000000000bb";

// A plan file's text in a layout of its own: putting back keeps its bytes.
std::string textOf(const std::string& name) {
  return "{ \"id\": \"x\",\n  \"name\": \"" + name + "\", \"done\": null }\r\n";
}

Replaced replaced(const std::string& id, std::optional<std::string> before,
                  std::optional<std::string> after) {
  Replaced r{id, std::move(before), std::nullopt};
  if (after) r.after = fingerprint(*after);
  return r;
}

TEST(UndoShelf, AnEntryIsTakenOnceWithinItsLife) {
  UndoShelf shelf;
  const Clock::time_point t0{};
  const std::string key = shelf.keep({replaced(kA, "a", "b")}, t0);
  EXPECT_EQ(key.size(), 16u);
  EXPECT_FALSE(shelf.take("0123456789abcdef", t0));
  auto files = shelf.take(key, t0 + UndoShelf::kLife);
  ASSERT_TRUE(files);
  EXPECT_EQ((*files)[0].before, "a");
  EXPECT_FALSE(shelf.take(key, t0));
  // Past its life an entry is gone.
  const std::string late = shelf.keep({replaced(kA, "a", "b")}, t0);
  EXPECT_FALSE(shelf.take(late, t0 + UndoShelf::kLife + std::chrono::milliseconds(1)));
}

TEST(UndoShelf, TheOldestGoFirstPastTheBounds) {
  UndoShelf shelf;
  const Clock::time_point t0{};
  std::vector<std::string> keys;
  for (std::size_t i = 0; i <= UndoShelf::kMostEntries; ++i) {
    keys.push_back(shelf.keep({replaced(kA, "a", "b")}, t0));
  }
  EXPECT_FALSE(shelf.take(keys[0], t0));
  EXPECT_TRUE(shelf.take(keys[1], t0));
  EXPECT_TRUE(shelf.take(keys.back(), t0));
  // Entries of 6 MiB each: a third goes past the bytes, the first makes room.
  UndoShelf bytes;
  const std::string big(6u << 20, 'x');
  const std::string first = bytes.keep({replaced(kA, big, "b")}, t0);
  const std::string second = bytes.keep({replaced(kB, big, "b")}, t0);
  const std::string third = bytes.keep({replaced(kB, big, "b")}, t0);
  EXPECT_FALSE(bytes.take(first, t0));
  EXPECT_TRUE(bytes.take(second, t0));
  EXPECT_TRUE(bytes.take(third, t0));
}

class PutBack : public TempHome {
 protected:
  fs::path file(const std::string& id) const { return plans() / (id + ".json"); }
  void put(const std::string& id, const std::string& text) {
    fs::create_directories(plans());
    writeText(file(id), text);
  }
  // The entries of the data folder other than the plans folder.
  std::vector<std::string> leftOver() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(root_ / "data" / "Kolvane")) {
      if (e.path().filename() != "plans") out.push_back(e.path().filename().string());
    }
    return out;
  }
};

TEST_F(PutBack, EachKindOfChangeComesBackByteForByte) {
  struct Case {
    const char* what;
    std::optional<std::string> before;  // the file before the change
    std::optional<std::string> after;   // and after it
  };
  const Case cases[] = {
      {"a tick", textOf("ברכות"), textOf("ברכות, ticked")},
      {"a delete", textOf("ברכות"), std::nullopt},
      {"a plan made", std::nullopt, textOf("new")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(plans());
    if (c.after) put(kA, *c.after);
    ASSERT_TRUE(putBack({replaced(kA, c.before, c.after)}));
    if (c.before) {
      EXPECT_EQ(files(), (std::map<std::string, std::string>{{kA + ".json", *c.before}}));
    } else {
      EXPECT_TRUE(files().empty());
    }
    EXPECT_TRUE(leftOver().empty());
  }
}

TEST_F(PutBack, ALaterChangeIsNeverOverwritten) {
  struct Case {
    const char* what;
    std::optional<std::string> now;  // the file when the undo comes
  };
  const Case cases[] = {
      {"changed again", textOf("ticked twice")},
      {"deleted since", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(plans());
    put(kB, textOf("made"));
    if (c.now) put(kA, *c.now);
    const auto before = files();
    // Of two files, the first still as the change left it.
    auto result = putBack(
        {replaced(kB, std::nullopt, textOf("made")), replaced(kA, textOf("old"), textOf("new"))});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, kChangedSince);
    EXPECT_EQ(files(), before);
  }
}

TEST_F(PutBack, SeveralFilesTogether) {
  put(kA, textOf("restored"));
  put(kB, textOf("after"));
  ASSERT_TRUE(putBack({replaced(kA, std::nullopt, textOf("restored")),
                       replaced(kB, textOf("before"), textOf("after"))}));
  EXPECT_EQ(files(), (std::map<std::string, std::string>{{kB + ".json", textOf("before")}}));
  EXPECT_TRUE(leftOver().empty());
}

// A run killed after the journal was on the disk: the next start carries
// it out, whatever part of it was done; without its last line it counts
// for nothing.
TEST_F(PutBack, TheNextStartFinishesAJournalCutShort) {
  const fs::path folder = root_ / "data" / "Kolvane" / "tmp-undo";
  struct Case {
    const char* what;
    std::string journal;
    std::map<std::string, std::string> after;
  };
  const Case cases[] = {
      {"whole", "remove " + kA + "\nput " + kB + "\nend\n", {{kB + ".json", textOf("before")}}},
      {"cut short",
       "remove " + kA + "\nput " + kB + "\n",
       {{kA + ".json", textOf("restored")}, {kB + ".json", textOf("after")}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(plans());
    put(kA, textOf("restored"));
    put(kB, textOf("after"));
    fs::create_directories(folder);
    writeText(folder / (kB + ".json"), textOf("before"));
    writeText(folder / "undo", c.journal);
    finishInterruptedWork();
    EXPECT_EQ(files(), c.after);
    EXPECT_TRUE(leftOver().empty());
  }
  // Carried out half already: the rest is done.
  put(kA, textOf("restored"));
  put(kB, textOf("before"));
  fs::create_directories(folder);
  writeText(folder / "undo", "remove " + kA + "\nput " + kB + "\nend\n");
  finishInterruptedWork();
  EXPECT_EQ(files(), (std::map<std::string, std::string>{{kB + ".json", textOf("before")}}));
}

}  // namespace
}  // namespace kolvane::storage
