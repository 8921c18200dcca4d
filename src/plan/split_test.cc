/*
 * Checks split and writeShares against Hebrew texts written out by hand. The cases build plans
 * with the helpers of test_plans.h, split them among names and compare the shares' texts and
 * amounts; the last case also reads the JSON. The expected cuts fall at total × i / names, rounded
 * down, and in daf mode down again to an even offset from the plan's start.
 */
#include "plan/split.h"

#include <gtest/gtest.h>

#include "plan/test_plans.h"

namespace kolvane::plan {
namespace {

using namespace testing;

struct Row {
  std::string_view name;
  std::string_view text;
  std::string_view amount;
};

// A differing count makes ASSERT_EQ leave this helper before shares[i] can run out of bounds; the
// calling test itself runs on. ASSERT_EQ also needs the void return type.
void expectShares(const std::vector<Share>& shares, std::initializer_list<Row> rows) {
  ASSERT_EQ(shares.size(), rows.size());
  std::size_t i = 0;
  for (const Row& row : rows) {
    EXPECT_EQ(shares[i].name, row.name) << i;
    EXPECT_EQ(shares[i].text, row.text) << i;
    EXPECT_EQ(shares[i].amount, row.amount) << i;
    ++i;
  }
}

TEST(Split, WholeDafimAndAmudim) {
  Plan p = planOf({bavli("ברכות", 4, 128)});
  p.showDaf = true;
  // 125 amudim among three: the cuts at 41 and 83 move down to 40 and 82, so the shares hold 40,
  // 42 and 43 amudim and the last one ends on half a daf.
  expectShares(split(p, {"א", "ב", "ג"}), {
                                              {"א", "ברכות ב'–כ\"א", "20 דפים"},
                                              {"ב", "ברכות כ\"ב–מ\"ב", "21 דפים"},
                                              {"ג", "ברכות מ\"ג ע\"א – ס\"ד ע\"א", "21.5 דפים"},
                                          });
  p.showDaf = false;
  // Now the cuts stay at 41 and 83, and a share may end in the middle of a daf.
  expectShares(split(p, {"א", "ב", "ג"}), {
                                              {"א", "ברכות ב' ע\"א – כ\"ב ע\"א", "41 עמודים"},
                                              {"ב", "ברכות כ\"ב ע\"ב – מ\"ג ע\"א", "42 עמודים"},
                                              {"ג", "ברכות מ\"ג ע\"ב – ס\"ד ע\"א", "42 עמודים"},
                                          });
}

TEST(Split, MixedPlanCrossesItems) {
  Plan p = planOf({bavli("תמיד", 51, 67), custom("ספר החינוך", 1, 20, "מצוות"),
                   custom("משנה ברורה", 1, 3, "סימנים")});
  // Has no effect here: items of mixed kinds count "חלקים", which keeps daf mode off. The 17 + 20
  // + 3 = 40 units are cut at 13 and 26.
  p.showDaf = true;
  expectShares(split(p, {"ראובן", "שמעון", "לוי"}),
               {
                   {"ראובן", "תמיד כ\"ה ע\"ב – ל\"א ע\"ב", "13 חלקים"},
                   {"שמעון", "תמיד ל\"ב–ל\"ג; ספר החינוך מצוות 1–9", "13 חלקים"},
                   {"לוי", "ספר החינוך מצוות 10–20; משנה ברורה סימנים 1–3", "14 חלקים"},
               });
}

TEST(Split, NewCatalogsInTheirOwnWords) {
  expectShares(split(planOf({rambam("הלכות חמץ ומצה", 7, 8), rambam("נוסח ההגדה", 1, 1),
                             rambam("הלכות שופר וסוכה ולולב", 1, 3)}),
                     {"ראובן", "שמעון"}),
               {
                   {"ראובן", "הלכות חמץ ומצה פרקים ז'–ח'; נוסח ההגדה", "3 פרקים"},
                   {"שמעון", "הלכות שופר וסוכה ולולב פרקים א'–ג'", "3 פרקים"},
               });
  expectShares(split(planOf({yerushalmi("מכות", 1, 9)}), {"ראובן", "שמעון"}),
               {
                   {"ראובן", "מכות א'–ד'", "4 דפים"},
                   {"שמעון", "מכות ה'–ט'", "5 דפים"},
               });
  expectShares(split(planOf({tanakh("יונה", 1, 4), tanakh("מיכה", 1, 7)}), {"ראובן", "שמעון"}),
               {
                   {"ראובן", "יונה פרקים א'–ד'; מיכה פרק א'", "5 פרקים"},
                   {"שמעון", "מיכה פרקים ב'–ז'", "6 פרקים"},
               });
}

TEST(Split, MoreNamesThanUnits) {
  const Plan p = planOf({mishnah("ברכות", 1, 9)});
  // Nine chapters for twelve names: three shares stay empty but are still returned, so that the
  // result has one row per name. Equal names are not merged.
  const std::vector<std::string> names(12, "x");
  const std::vector<Share> shares = split(p, names);
  ASSERT_EQ(shares.size(), 12u);
  int empty = 0;
  for (const Share& s : shares) {
    if (s.text.empty()) {
      ++empty;
      EXPECT_EQ(s.amount, "0 פרקים");
    } else {
      EXPECT_EQ(s.amount, "פרק אחד");
    }
  }
  EXPECT_EQ(empty, 3);

  Plan tamid = planOf({bavli("תמיד", 51, 67)});
  tamid.showDaf = true;
  const std::vector<Share> dafShares = split(tamid, names);
  // With 17 amudim the first cut, at 1, moves down to 0 and leaves this share empty. The next one
  // takes amudim 51 and 52, which lie on two dafim because Tamid starts on side ב. The last takes
  // offsets 14 to 16, three amudim.
  EXPECT_EQ(dafShares.front().text, "");
  EXPECT_EQ(dafShares.front().amount, "0 דפים");
  EXPECT_EQ(dafShares[1].text, "תמיד כ\"ה ע\"ב – כ\"ו ע\"א");
  EXPECT_EQ(dafShares.back().text, "תמיד ל\"ב ע\"ב – ל\"ג ע\"ב");
}

TEST(Split, NoNamesIsNull) {
  const Plan p = planOf({mishnah("ברכות", 1, 9)});
  EXPECT_TRUE(split(p, {}).empty());
  JsonWriter w;
  writeShares(w, {});
  EXPECT_EQ(w.text(), "null");
  JsonWriter one;
  writeShares(one, split(p, {"<a>"}));
  EXPECT_EQ(one.text(),
            R"([{"amount":"9 פרקים","name":"\u003ca\u003e","text":"ברכות פרקים א'–ט'"}])");
}

}  // namespace
}  // namespace kolvane::plan
