#include "plan/books.h"

#include <gtest/gtest.h>

#include "plan/plan.h"
#include "plan/test_plans.h"

namespace kolvane::plan {
namespace {

using namespace testing;

TEST(Books, WholeCatalogTotals) {
  Plan talmud;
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
  for (const BavliTractate& row : bavliCatalog()) notAtFour += row.first != 4;
  EXPECT_EQ(notAtFour, 3);
  const BavliTractate* tamid = findMasechet("תמיד");
  ASSERT_NE(tamid, nullptr);
  EXPECT_EQ(tamid->first, 51);
  EXPECT_EQ(tamid->end, 67);
}

TEST(Books, LookupIsExact) {
  EXPECT_EQ(findMasechet("בבא קמא"), &bavliCatalog()[20]);
  EXPECT_EQ(findMasechet("בבא  קמא"), nullptr);
  EXPECT_EQ(findMasechet(" בבא קמא"), nullptr);
  EXPECT_EQ(findMishnah("עדיות"), &mishnahCatalog()[36]);
  EXPECT_EQ(findMasechet("עדיות"), nullptr);
  EXPECT_NE(findMasechet("נידה"), nullptr);
  EXPECT_EQ(findMasechet("נדה"), nullptr);
  EXPECT_EQ(findMishnah("ברכות")->chapters, 9);
}

TEST(Books, CatalogJson) {
  JsonWriter bavliJson;
  writeBavliList(bavliJson);
  EXPECT_EQ(bavliJson.text().substr(0, 64),
            R"([{"name":"ברכות","seder":"זרעים","first":4,"end":128},)");
  JsonWriter mishnahJson;
  writeMishnahList(mishnahJson);
  const std::string& m = mishnahJson.text();
  EXPECT_EQ(m.substr(m.size() - 59), R"(,{"name":"עוקצין","seder":"טהרות","chapters":3}])");
}

}  // namespace
}  // namespace kolvane::plan
