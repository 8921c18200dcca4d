/*
 * Pins down the Hebrew wording of portions, daily amounts and unit counts, along with locate and
 * daf mode. Most tests build small plans and run a table of inputs and expected texts through one
 * function, streaming the input into the failure message so that the failing row can be found.
 * Plan offsets in the tables start at 0 and their ranges exclude the end, unlike the unit numbers
 * in the texts, so each expected text depends on the lengths of the items before it.
 */
#include "plan/units.h"

#include <gtest/gtest.h>

#include "plan/test_plans.h"

namespace kolvane::plan {
namespace {

using namespace testing;

// a and b are plan offsets, b excluded: {0, 1} is the plan's first unit.
struct PortionCase {
  std::int64_t a;
  std::int64_t b;
  std::string_view text;
};

TEST(Portion, TalmudAmudim) {
  const Plan p = planOf({bavli("ברכות", 4, 128)});
  // Offset n is amud n + 4, so even offsets lie on side א. The rows cover both sides alone, one
  // whole daf, ranges that cut a daf at either end and whole dafim; offset 124 is the half daf at
  // the end. Empty and reversed ranges give no text.
  const PortionCase cases[] = {
      {0, 1, "ברכות ב' ע\"א"},
      {1, 2, "ברכות ב' ע\"ב"},
      {0, 2, "ברכות דף ב'"},
      {0, 3, "ברכות ב' ע\"א – ג' ע\"א"},
      {1, 3, "ברכות ב' ע\"ב – ג' ע\"א"},
      {1, 4, "ברכות ב' ע\"ב – ג' ע\"ב"},
      {0, 4, "ברכות ב'–ג'"},
      {2, 6, "ברכות ג'–ד'"},
      {122, 125, "ברכות ס\"ג ע\"א – ס\"ד ע\"א"},
      {124, 125, "ברכות ס\"ד ע\"א"},
      {0, 0, ""},
      {5, 3, ""},
  };
  for (const PortionCase& c : cases) {
    EXPECT_EQ(portion(p, c.a, c.b), c.text) << c.a << "," << c.b;
  }
}

TEST(Portion, MishnahChapters) {
  const Plan p = planOf({mishnah("ברכות", 1, 9)});
  const PortionCase cases[] = {
      {0, 1, "ברכות פרק א'"},
      {0, 3, "ברכות פרקים א'–ג'"},
      {8, 9, "ברכות פרק ט'"},
  };
  for (const PortionCase& c : cases) {
    EXPECT_EQ(portion(p, c.a, c.b), c.text) << c.a << "," << c.b;
  }
}

TEST(Portion, TanakhRambamAndYerushalmi) {
  const Plan p =
      planOf({tanakh("בראשית", 1, 50), tanakh("תהלים", 114, 120), rambam("הלכות תשובה", 1, 10),
              rambam("מצוות עשה", 1, 3), rambam("נוסח ההגדה", 1, 1), yerushalmi("שקלים", 1, 33)});
  // The items start at offsets 0, 50, 57, 67, 70 and 71. Thus {49, 52} takes the last chapter of
  // the first book and chapters 114 and 115 of the second, and {69, 71} ends with the book of one
  // chapter, which is named without a number.
  const PortionCase cases[] = {
      {0, 1, "בראשית פרק א'"},
      {0, 3, "בראשית פרקים א'–ג'"},
      {49, 52, "בראשית פרק נ'; תהלים פרקים קי\"ד–קט\"ו"},
      {52, 53, "תהלים פרק קט\"ז"},
      {59, 60, "הלכות תשובה פרק ג'"},
      {57, 67, "הלכות תשובה פרקים א'–י'"},
      {67, 69, "מצוות עשה חלקים א'–ב'"},
      {69, 71, "מצוות עשה חלק ג'; נוסח ההגדה"},
      {71, 72, "שקלים דף א'"},
      {71, 74, "שקלים א'–ג'"},
      {103, 104, "שקלים דף ל\"ג"},
  };
  for (const PortionCase& c : cases) {
    EXPECT_EQ(portion(p, c.a, c.b), c.text) << c.a << "," << c.b;
  }
}

// Berakhot's chapters hold 5, 8, 6, ... mishnayot: mishnah 6 is 2:1.
TEST(Portion, MishnayotByChapterAndMishnah) {
  const Plan p = planOf({mishnayot("ברכות", 1, 57), mishnayot("פאה", 1, 69)});
  // The first tractate fills offsets 0 to 56. {0, 13} covers 5 + 8 mishnayot, two whole chapters.
  // {5, 14} starts a chapter but ends inside one, and {3, 19} ends with a chapter (5 + 8 + 6 = 19)
  // but starts inside one, so both keep their mishnah numbers.
  const PortionCase cases[] = {
      {0, 1, "ברכות א', א'"},
      {2, 4, "ברכות א', ג'–ד'"},
      {4, 6, "ברכות א', ה' – ב', א'"},
      {0, 5, "ברכות פרק א'"},
      {0, 13, "ברכות פרקים א'–ב'"},
      {5, 14, "ברכות ב', א' – ג', א'"},
      {56, 58, "ברכות ט', ה'; פאה א', א'"},
      {3, 19, "ברכות א', ד' – ג', ו'"},
  };
  for (const PortionCase& c : cases) {
    EXPECT_EQ(portion(p, c.a, c.b), c.text) << c.a << "," << c.b;
  }
  // Past the tractate (an unchecked record): the bare numbers.
  EXPECT_EQ(itemRange(mishnayot("ברכות", 1, 60), 58, 60), "ברכות 58–60");
  // A name that is not found as a tractate has no chapters to count by.
  EXPECT_EQ(itemRange(mishnayot("ברכה", 1, 60), 3, 3), "ברכה 3");
}

TEST(Portion, CustomBooksAcrossItems) {
  const Plan p = planOf({custom("משנה ברורה", 1, 697, " סימנים "),
                         custom("ספר החינוך", 1, 613, "מצוות"), custom("ספר", 1, 10)});
  const UnitWords words = unitWords(p);
  // The first book's unit, trimmed, stands for the whole plan, although the second book counts
  // another unit and the third names none.
  EXPECT_EQ(words.one, "סימנים");
  EXPECT_EQ(words.many, "סימנים");
  EXPECT_EQ(amount(p, 1), "1 סימנים");
  EXPECT_EQ(amount(p, 3), "3 סימנים");
  // The books start at offsets 0, 697 and 1310. Offset 716 is unit 20 of the second book, shown
  // without a word because "מצוות" has no listed singular; a range of the same book does show the
  // word.
  const PortionCase cases[] = {
      {0, 1, "משנה ברורה סימן 1"},
      {0, 3, "משנה ברורה סימנים 1–3"},
      {696, 700, "משנה ברורה סימן 697; ספר החינוך מצוות 1–3"},
      {716, 717, "ספר החינוך 20"},
      {1310, 1313, "ספר 1–3"},
      {1314, 1315, "ספר 5"},
      {696, 1311, "משנה ברורה סימן 697; ספר החינוך מצוות 1–613; ספר 1"},
  };
  for (const PortionCase& c : cases) {
    EXPECT_EQ(portion(p, c.a, c.b), c.text) << c.a << "," << c.b;
  }
}

TEST(Locate, OffsetsAcrossItems) {
  const Plan p = planOf({bavli("תמיד", 51, 67), mishnah("ברכות", 1, 9)});
  struct Case {
    std::int64_t offset;
    std::size_t item;
    std::int64_t unit;
  };
  // The first item has 17 amudim and the second 9 chapters, so 16 and 17 are the two sides of the
  // border and 25 is the last unit. 26 and 1000 lie past the end and stay on it.
  const Case cases[] = {{0, 0, 51}, {16, 0, 67}, {17, 1, 1}, {25, 1, 9}, {26, 1, 9}, {1000, 1, 9}};
  for (const Case& c : cases) {
    const Location at = locate(p, c.offset);
    EXPECT_EQ(at.item, c.item) << c.offset;
    EXPECT_EQ(at.unit, c.unit) << c.offset;
  }
  // 51 / 2 is 25 with an odd remainder, hence side ב; 128 / 2 is 64.
  EXPECT_EQ(dafName(51), "כ\"ה ע\"ב");
  EXPECT_EQ(dafPlain(128), "ס\"ד");
}

// "כ" (about) only when the days differ; under one unit a day, all of it
// over all the days.
TEST(DailyText, ExactAboutAndUnderOne) {
  Plan talmudDaf = planOf({bavli("ברכות", 4, 128)});
  talmudDaf.showDaf = true;
  const Plan talmud = planOf({bavli("ברכות", 4, 128)});
  const Plan mishnayot = planOf({mishnah("ברכות", 1, 9)});
  struct Case {
    // A reference, so the plans above must live as long as the table.
    const Plan& plan;
    std::int64_t units, days;
    std::string_view text;
  };
  // In daf mode 61 units over 30 days are about 1.02 dafim, which rounds to one daf but still
  // reads "about". 9 chapters over 4 days are 2.25, a tie that goes to the even digit, 2.2. The
  // single amud on one day is below a daf and takes the phrase for one study day.
  const Case cases[] = {
      {talmud, 30, 30, "עמוד אחד ביום"},  // the Amud Yomi
      {talmudDaf, 60, 30, "דף אחד ביום"},
      {talmudDaf, 30, 10, "כדף וחצי ביום"},  // whole dafim: 1 and 2 by turns
      {talmudDaf, 61, 30, "כדף אחד ביום"},
      {talmudDaf, 18, 10, "9 דפים ב-10 ימי לימוד"},  // a cycle's last days
      {talmudDaf, 1, 1, "חצי דף ביום לימוד אחד"},
      {mishnayot, 9, 4, "כ-2.2 פרקים ביום"},
      {mishnayot, 8, 4, "2 פרקים ביום"},
      {mishnayot, 3, 4, "3 פרקים ב-4 ימי לימוד"},
      {mishnayot, 2500, 1000, "כ-2.5 פרקים ביום"},
      {mishnayot, 5, 1500, "5 פרקים ב-1,500 ימי לימוד"},
      {mishnayot, 0, 4, ""},
      {mishnayot, 4, 0, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dailyText(c.plan, c.units, c.days), c.text) << c.units << "/" << c.days;
  }
}

TEST(Amount, WordsAndRounding) {
  Plan talmudDaf = planOf({bavli("ברכות", 4, 128)});
  talmudDaf.showDaf = true;
  Plan talmud = planOf({bavli("ברכות", 4, 128)});
  const Plan mishnayot = planOf({mishnah("ברכות", 1, 9)});
  Plan mixed = planOf({bavli("ברכות", 4, 128), mishnah("ברכות", 1, 9)});
  // Should change nothing: amudim beside chapters count "חלקים", so the rows for this plan expect
  // no dafim.
  mixed.showDaf = true;
  Plan amudDaf = planOf({custom("ספר", 1, 10, "עמוד")});
  amudDaf.showDaf = true;
  // The same book as amudDaf but without showDaf. Its one word serves for both numbers, hence "2
  // עמוד" in the table.
  const Plan amud = planOf({custom("ספר", 1, 10, "עמוד")});
  const Plan perek = planOf({custom("ספר", 1, 10, "פרק")});
  const Plan custom1 = planOf({custom("משנה ברורה", 1, 697, " סימנים ")});
  struct Case {
    const Plan& plan;
    double x;
    std::string_view text;
  };
  // In daf mode x is halved before it is rounded: 2.5 units are 1.25 dafim and read 1.2, and 125.0
  // / 49 is about 2.55 units, or 1.28 dafim, and reads 1.3. Exact ties go to the even digit, so
  // 0.25 gives 0.2 and 0.75 gives 0.8, while 10.05 is stored just above the tie and goes up.
  const Case cases[] = {
      {talmudDaf, 0, "0 דפים"},
      {talmudDaf, 1, "חצי דף"},
      {talmudDaf, 2, "דף אחד"},
      {talmudDaf, 3, "דף וחצי"},
      {talmudDaf, 4, "2 דפים"},
      {talmudDaf, 5, "2.5 דפים"},
      {talmudDaf, 4.08, "2 דפים"},
      {talmudDaf, 2.5, "1.2 דפים"},
      {talmudDaf, 125.0 / 49, "1.3 דפים"},
      {talmud, 1, "עמוד אחד"},
      {talmud, 2, "2 עמודים"},
      {talmud, 2.5, "2.5 עמודים"},
      {mishnayot, 1, "פרק אחד"},
      {mishnayot, 0.75, "0.8 פרקים"},
      {mishnayot, 2.04, "2 פרקים"},
      {mishnayot, 9.96, "10 פרקים"},
      {mishnayot, 10.05, "10.1 פרקים"},
      {mishnayot, 0.25, "0.2 פרקים"},
      {mishnayot, 0.35, "0.3 פרקים"},  // 0.35 is stored just below 0.35
      {mishnayot, -1.5, "-1.5 פרקים"},
      {mixed, 1, "1 חלקים"},
      {mixed, 1.5, "1.5 חלקים"},
      {amudDaf, 2, "דף אחד"},
      {amud, 1, "עמוד אחד"},
      {amud, 2, "2 עמוד"},
      {perek, 1, "פרק אחד"},
      // One unit as written, not only exactly one: the singular words.
      {talmudDaf, 2.08, "דף אחד"},
      {talmudDaf, 1.96, "דף אחד"},
      {talmudDaf, 1.04, "חצי דף"},
      {talmudDaf, 2.96, "דף וחצי"},
      {talmud, 1.04, "עמוד אחד"},
      {mishnayot, 0.96, "פרק אחד"},
      {mishnayot, 1.04, "פרק אחד"},
      {perek, 1.02, "פרק אחד"},
      {amud, 1.04, "עמוד אחד"},
      {custom1, 1.04, "1 סימנים"},
      {mishnayot, 1.06, "1.1 פרקים"},
      // Thousands are parted by commas.
      {talmud, 4393, "4,393 עמודים"},
      {talmudDaf, 2703 * 2 + 1, "2,703.5 דפים"},
      {mishnayot, 1234567, "1,234,567 פרקים"},
      {mishnayot, -1500, "-1,500 פרקים"},
      {mishnayot, 999.5, "999.5 פרקים"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(amount(c.plan, c.x), c.text) << c.x;
  }
  // Both conditions count: mixed has showDaf but another unit word, talmud has the word but not
  // showDaf.
  EXPECT_TRUE(dafMode(talmudDaf));
  EXPECT_TRUE(dafMode(amudDaf));
  EXPECT_FALSE(dafMode(mixed));
  EXPECT_FALSE(dafMode(talmud));
}

TEST(UnitWords, Kinds) {
  // Both books are custom, so the first decides; it names no unit, and the second book's "דפים" is
  // not used.
  EXPECT_EQ(unitWords(planOf({custom("א", 1, 2), custom("ב", 1, 2, "דפים")})).one, "חלקים");
  EXPECT_EQ(unitWords(planOf({mishnah("ברכות", 1, 9), mishnah("פאה", 1, 8)})).many, "פרקים");
  EXPECT_EQ(unitWords(planOf({custom("א", 1, 2), mishnah("פאה", 1, 8)})).many, "חלקים");
  // Catalogs that count the same units keep their word.
  struct Case {
    std::vector<Item> items;
    std::string_view one, many, amountOfOne;
  };
  // The last three rows are mixes that lose their word: mishnayot with chapters, dafim with
  // amudim, and a catalog's chapters with a custom book. The custom book's own "פרקים" does not
  // help, as just catalog words are compared.
  const Case cases[] = {
      {{tanakh("יונה", 1, 4)}, "פרק", "פרקים", "פרק אחד"},
      {{rambam("הלכות דעות", 1, 7), tanakh("יונה", 1, 4), mishnah("פאה", 1, 8)},
       "פרק",
       "פרקים",
       "פרק אחד"},
      {{mishnayot("פאה", 1, 8)}, "משנה", "משניות", "משנה אחת"},
      {{yerushalmi("פאה", 1, 8)}, "דף", "דפים", "דף אחד"},
      {{mishnayot("פאה", 1, 8), mishnah("פאה", 1, 8)}, "חלק", "חלקים", "1 חלקים"},
      {{yerushalmi("פאה", 1, 8), bavli("ברכות", 4, 5)}, "חלק", "חלקים", "1 חלקים"},
      {{tanakh("יונה", 1, 4), custom("ספר", 1, 2, "פרקים")}, "חלק", "חלקים", "1 חלקים"},
  };
  for (const Case& c : cases) {
    const Plan p = planOf(c.items);
    EXPECT_EQ(unitWords(p).one, c.one) << c.items.front().kind;
    EXPECT_EQ(unitWords(p).many, c.many) << c.items.front().kind;
    EXPECT_EQ(amount(p, 1), c.amountOfOne) << c.items.front().kind;
    EXPECT_EQ(amount(p, 2), "2 " + std::string(c.many)) << c.items.front().kind;
  }
}

TEST(PortionAll, NameOrItemNames) {
  Plan p = planOf({bavli("ברכות", 4, 128), mishnah("ברכות", 1, 9)});
  // Items with equal names are listed one by one, not merged.
  EXPECT_EQ(portionAll(p), "ברכות, ברכות");
  p.name = std::string(1, ' ');  // (a plain " " trips a false -Wrestrict in g++ 12)
  // The name is returned as it stands, without trimming, and replaces the item names.
  EXPECT_EQ(portionAll(p), " ");
}

}  // namespace
}  // namespace kolvane::plan
