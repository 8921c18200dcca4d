/*
 * Pins down the built-in catalogs of books: their sizes and summed lengths, the place of chosen
 * rows, lookup by name, and the JSON written from them. Sums over a whole catalog notice a changed
 * range in some row, while the named rows notice changes that a sum could hide, such as two rows
 * swapped. Each test reads the catalogs directly and builds its own plans and writers, so the
 * tests can run in any order.
 */
#include "plan/books.h"

#include <gtest/gtest.h>

#include "plan/plan.h"
#include "plan/test_plans.h"

namespace kolvane::plan {
namespace {

using namespace testing;

TEST(Books, WholeCatalogTotals) {
  Plan talmud;
  // Every row becomes a plan item over its full range, so the total goes through the same unit
  // counting as a real plan.
  for (const BavliTractate& row : bavliCatalog()) {
    talmud.items.push_back(bavli(std::string(row.name), row.first, row.end));
  }
  Plan mishnayot;
  for (const MishnahTractate& row : mishnahCatalog()) {
    mishnayot.items.push_back(mishnah(std::string(row.name), 1, row.chapters));
  }
  EXPECT_EQ(bavliCatalog().size(), 40u);
  EXPECT_EQ(mishnahCatalog().size(), 63u);
  EXPECT_EQ(total(talmud), 5406);
  EXPECT_EQ(total(mishnayot), 525);
  // Both ends of the range count: 128 - 4 + 1 = 125.
  EXPECT_EQ(length(bavli("ברכות", 4, 128)), 125);
}

TEST(Books, CatalogOrderAndOddStarts) {
  EXPECT_EQ(bavliCatalog().front().name, "ברכות");
  EXPECT_EQ(bavliCatalog().back().name, "נידה");
  EXPECT_EQ(mishnahCatalog().back().name, "עוקצין");
  // Kodashim ends differently in the two catalogs.
  EXPECT_EQ(bavliCatalog()[36].name, "קינים");
  EXPECT_EQ(mishnahCatalog()[48].name, "תמיד");
  EXPECT_EQ(mishnahCatalog()[50].name, "קינים");
  int notAtFour = 0;
  // The comparison adds 1 for each row that starts elsewhere than at 4, and 0 otherwise.
  for (const BavliTractate& row : bavliCatalog()) notAtFour += row.first != 4;
  EXPECT_EQ(notAtFour, 3);
  const BavliTractate* tamid = findMasechet("תמיד");
  ASSERT_NE(tamid, nullptr);
  EXPECT_EQ(tamid->first, 51);
  EXPECT_EQ(tamid->end, 67);
}

TEST(Books, LookupIsExact) {
  // Comparing addresses shows that the lookup returns the catalog's own row, not a copy.
  EXPECT_EQ(findMasechet("בבא קמא"), &bavliCatalog()[20]);
  // Spaces are neither collapsed nor trimmed: a doubled inner space or a leading one finds
  // nothing.
  EXPECT_EQ(findMasechet("בבא  קמא"), nullptr);
  EXPECT_EQ(findMasechet(" בבא קמא"), nullptr);
  EXPECT_EQ(findMishnah("עדיות"), &mishnahCatalog()[36]);
  // Each lookup searches its own catalog, so a name found among the Mishnah's rows can still be
  // missing here.
  EXPECT_EQ(findMasechet("עדיות"), nullptr);
  EXPECT_NE(findMasechet("נידה"), nullptr);
  // A variant spelling is not matched either; only the stored one is.
  EXPECT_EQ(findMasechet("נדה"), nullptr);
  EXPECT_EQ(findMishnah("ברכות")->chapters, 9);
}

TEST(Books, CatalogJson) {
  JsonWriter bavliJson;
  writeBavliList(bavliJson);
  // The 64 are bytes, not letters: the two five-letter Hebrew words take 20 in UTF-8 and the ASCII
  // around them 44.
  EXPECT_EQ(bavliJson.text().substr(0, 64),
            R"([{"name":"ברכות","seder":"זרעים","first":4,"end":128},)");
  JsonWriter mishnahJson;
  writeMishnahList(mishnahJson);
  const std::string& m = mishnahJson.text();
  EXPECT_TRUE(
      m.ends_with(R"(,{"name":"עוקצין","seder":"טהרות","chapters":3,"mishnayot":[6,10,12]}])"));
}

TEST(Books, ChapterCatalogTotals) {
  const auto chapters = [](std::span<const ChapterBook> rows) {
    std::int64_t sum = 0;
    for (const ChapterBook& row : rows) sum += row.chapters;
    return sum;
  };
  EXPECT_EQ(tanakhCatalog().size(), 39u);
  EXPECT_EQ(chapters(tanakhCatalog()), 929);
  // The cycles learn 1,018 chapters: 1,000 of the 83 sets of hilchot, the
  // introductory parts, the five of the order of prayers and the Haggadah.
  EXPECT_EQ(chapters(rambamCatalog()), 1018);
  EXPECT_EQ(rambamHilchot().front().name, "הלכות יסודי התורה");
  EXPECT_EQ(rambamHilchot().back().name, "הלכות מלכים ומלחמות");
  std::int64_t sets = 0, hilchot = 0;
  for (const ChapterBook& row : rambamHilchot()) {
    // The trailing space is part of the prefix, so only names that open with the whole word are
    // counted.
    if (!row.name.starts_with("הלכות ")) continue;
    ++sets;
    hilchot += row.chapters;
  }
  EXPECT_EQ(sets, 83);
  EXPECT_EQ(hilchot, 1000);
  std::int64_t dafim = 0;
  // The last daf is included, hence the + 1: a row from 1 to 33 adds 33.
  for (const YerushalmiTractate& row : yerushalmiCatalog()) dafim += row.end - row.first + 1;
  EXPECT_EQ(yerushalmiCatalog().size(), 39u);
  EXPECT_EQ(dafim, 1554);
}

TEST(Books, KnownRowsOfTheNewCatalogs) {
  struct Case {
    const ChapterBook* row;
    std::string_view group;
    std::int64_t chapters;
  };
  for (const Case& c : {
           Case{findTanakh("בראשית"), "תורה", 50},
           Case{findTanakh("עובדיה"), "נביאים", 1},
           Case{findTanakh("תהלים"), "כתובים", 150},
           Case{findTanakh("דברי הימים ב'"), "כתובים", 36},
           Case{findRambam("הלכות תשובה"), "ספר המדע", 10},
           Case{findRambam("הלכות שבת"), "ספר זמנים", 30},
           Case{findRambam("הלכות מלווה ולווה"), "ספר משפטים", 27},
           Case{findRambam("מצוות עשה"), "הקדמה", 3},
       }) {
    // A failed lookup ends the whole test here, before the row is dereferenced; the expectations
    // below let the other cases go on.
    ASSERT_NE(c.row, nullptr);
    EXPECT_EQ(c.row->group, c.group) << c.row->name;
    EXPECT_EQ(c.row->chapters, c.chapters) << c.row->name;
  }
  EXPECT_EQ(findTanakh("שמואל"), nullptr);
  // Part of a name is not enough: the same title with its first word is found above.
  EXPECT_EQ(findRambam("תשובה"), nullptr);
  const YerushalmiTractate* shekalim = findYerushalmi("שקלים");
  ASSERT_NE(shekalim, nullptr);
  EXPECT_EQ(shekalim->first, 1);
  EXPECT_EQ(shekalim->end, 33);
  EXPECT_EQ(findYerushalmi("זבחים"), nullptr);
}

TEST(Books, MishnayotOfEveryChapter) {
  std::int64_t all = 0;
  for (const MishnahTractate& row : mishnahCatalog()) {
    // The per-chapter list must have one entry for each chapter, or numbering through the tractate
    // would drift.
    EXPECT_EQ(static_cast<std::int64_t>(chapterMishnayot(row).size()), row.chapters) << row.name;
    all += mishnayotCount(row);
  }
  EXPECT_EQ(all, 4192);
  const MishnahTractate& berakhot = *findMishnah("ברכות");
  EXPECT_EQ(mishnayotCount(berakhot), 57);
  EXPECT_EQ(mishnayotCount(*findMishnah("עוקצין")), 28);
  struct Case {
    std::int64_t number, chapter, mishnah;
  };
  // The first chapter has 5 mishnayot, so number 5 is still 1:5 and 6 opens chapter 2. The nine
  // chapters hold 57, which makes 57 the last, 9:5. Numbers outside 1 to 57 give 0 for both
  // chapter and mishnah.
  for (const Case& c : {Case{1, 1, 1}, Case{5, 1, 5}, Case{6, 2, 1}, Case{57, 9, 5}, Case{0, 0, 0},
                        Case{58, 0, 0}, Case{-3, 0, 0}}) {
    const MishnahPlace at = placeOfMishnah(berakhot, c.number);
    EXPECT_EQ(at.chapter, c.chapter) << c.number;
    EXPECT_EQ(at.mishnah, c.mishnah) << c.number;
  }
}

TEST(Books, NewCatalogsJson) {
  JsonWriter mishnahJson;
  writeMishnahList(mishnahJson);
  // The nine counts add up to the 57 expected of this tractate above.
  EXPECT_TRUE(mishnahJson.text().starts_with(
      R"([{"name":"ברכות","seder":"זרעים","chapters":9,"mishnayot":[5,8,6,7,5,8,5,8,5]},)"));
  JsonWriter tanakhJson;
  writeTanakhList(tanakhJson);
  EXPECT_TRUE(tanakhJson.text().starts_with(R"([{"name":"בראשית","group":"תורה","chapters":50},)"));
  JsonWriter rambamJson;
  writeRambamList(rambamJson);
  EXPECT_TRUE(rambamJson.text().ends_with(
      R"(,{"name":"הלכות מלכים ומלחמות","group":"ספר שופטים","chapters":12}])"));
  JsonWriter yerushalmiJson;
  writeYerushalmiList(yerushalmiJson);
  // The closing bracket in the expected text also checks that the list ends after this row.
  EXPECT_TRUE(yerushalmiJson.text().ends_with(R"(,{"name":"נידה","first":1,"end":13}])"));
}

}  // namespace
}  // namespace kolvane::plan
