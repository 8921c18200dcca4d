/*
 * Pins down which message a plan gets from valid, and that a name built by nameWith passes it. The
 * first test is a table: each row changes a fresh valid plan and gives the message expected, and
 * many rows come in pairs, one on a limit and one just past it. Rows with several faults show
 * which check comes first. The second test feeds a shortened name back into valid, tying the cut
 * in nameWith to the same length limit.
 */
#include "plan/validate.h"

#include <functional>

#include <gtest/gtest.h>

#include "base/utf8.h"
#include "plan/test_plans.h"

namespace kolvane::plan {
namespace {

using namespace testing;

// n counts copies, not bytes: 120 copies of "א" make 240 bytes, which is how the rows tell a limit
// in characters from one in bytes.
std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out.append(s);
  return out;
}

// Success becomes the empty string, so one comparison serves valid and refused plans alike.
std::string message(const Plan& p) {
  const Status s = valid(p);
  return s ? std::string() : s.error().message;
}

TEST(Valid, MessagesInCheckOrder) {
  struct Case {
    std::string_view what;
    // Edits the plan in place; whatever it leaves alone keeps the valid starting values.
    std::function<void(Plan&)> change;
    std::string_view message;  // empty: valid
  };
  // The rows rely on the starting plan: date mode, pace 1 and a start of 2025-01-05, so that
  // 2037-01-14 is start + 4392. A malformed byte counts as one character, hence 121 bad bytes fail
  // and 120 pass.
  const Case cases[] = {
      {"valid", [](Plan&) {}, ""},
      {"no items, everything else wrong too",
       [](Plan& p) {
         // Three faults at once: the item count is checked first, so neither the long name nor the
         // bad start is reported.
         p.items.clear();
         p.name = repeat("א", 500);
         p.start = "x";
       },
       "בחרו מה ללמוד"},
      {"120 items", [](Plan& p) { p.items.assign(120, mishnah("ברכות", 1, 9)); }, ""},
      {"121 items", [](Plan& p) { p.items.assign(121, mishnah("ברכות", 1, 9)); }, "בחרו מה ללמוד"},
      {"name of 120 letters", [](Plan& p) { p.name = repeat("א", 120); }, ""},
      {"name of 121 letters", [](Plan& p) { p.name = repeat("א", 121); }, "טקסט ארוך מדי"},
      {"learner of 121 bad bytes", [](Plan& p) { p.learner = repeat("\xff", 121); },
       "טקסט ארוך מדי"},
      {"learner of 120 bad bytes", [](Plan& p) { p.learner = repeat("\xff", 120); }, ""},
      {"group of 200", [](Plan& p) { p.group.assign(200, repeat("א", 80)); }, ""},
      {"group member of 81 letters",
       [](Plan& p) {
         // The first member is fine, so the check must go on to the second.
         p.group = {"ראובן", repeat("א", 81)};
       },
       "טקסט ארוך מדי"},
      {"group of 201", [](Plan& p) { p.group.assign(201, ""); }, "טקסט ארוך מדי"},
      {"id of 32 bytes", [](Plan& p) { p.id = repeat("a", 32); }, ""},
      {"id of 33 bytes", [](Plan& p) { p.id = repeat("a", 33); }, "טקסט ארוך מדי"},
      {"long mode", [](Plan& p) { p.mode = repeat("a", 33); }, "טקסט ארוך מדי"},
      {"long start", [](Plan& p) { p.start = repeat("2", 33); }, "טקסט ארוך מדי"},
      {"long target", [](Plan& p) { p.target = repeat("2", 33); }, "טקסט ארוך מדי"},
      {"long finished", [](Plan& p) { p.finished = repeat("2", 33); }, "טקסט ארוך מדי"},
      {"long day off",
       [](Plan& p) {
         p.off.dates = {"2025-01-06", repeat("2", 33)};
       },
       "טקסט ארוך מדי"},
      {"long tick", [](Plan& p) { p.done.mark(repeat("2", 33), true); }, "טקסט ארוך מדי"},
      {"long re-plan date",
       [](Plan& p) {
         // kept stays empty here, and all_of accepts an empty list, so the date alone causes the
         // failure.
         p.rebases = {{repeat("2", 33), 1}};
       },
       "טקסט ארוך מדי"},
      {"long kept tick of a re-plan",
       [](Plan& p) {
         p.rebases = {{"2025-01-06", 1}};
         // The date passes and so does the first kept tick; only a check of the whole list can
         // find the second.
         p.rebases[0].kept = {"2025-01-05", repeat("2", 33)};
       },
       "טקסט ארוך מדי"},
      {"tamid from 4", [](Plan& p) { p.items = {bavli("תמיד", 4, 67)}; },
       "הדפים של מסכת תמיד לא נכונים"},
      {"tamid 51-67", [](Plan& p) { p.items = {bavli("תמיד", 51, 67)}; }, ""},
      {"tamid reversed", [](Plan& p) { p.items = {bavli("תמיד", 60, 59)}; },
       "הדפים של מסכת תמיד לא נכונים"},
      {"eduyot in the Talmud", [](Plan& p) { p.items = {bavli("עדיות", 4, 5)}; },
       "מסכת לא מוכרת: עדיות"},
      {"mishnah berakhot 1-9", [](Plan& p) { p.items = {mishnah("ברכות", 1, 9)}; }, ""},
      {"mishnah from 0", [](Plan& p) { p.items = {mishnah("ברכות", 0, 9)}; },
       "הפרקים של מסכת ברכות לא נכונים"},
      {"mishnah to 10", [](Plan& p) { p.items = {mishnah("ברכות", 1, 10)}; },
       "הפרקים של מסכת ברכות לא נכונים"},
      {"mishnah unknown", [](Plan& p) { p.items = {mishnah("ברכה", 1, 1)}; },
       "מסכת לא מוכרת: ברכה"},
      {"mishnayot of berakhot 1-57", [](Plan& p) { p.items = {mishnayot("ברכות", 1, 57)}; }, ""},
      {"mishnayot to 58", [](Plan& p) { p.items = {mishnayot("ברכות", 1, 58)}; },
       "המשניות של מסכת ברכות לא נכונות"},
      {"mishnayot from 0", [](Plan& p) { p.items = {mishnayot("ברכות", 0, 3)}; },
       "המשניות של מסכת ברכות לא נכונות"},
      {"mishnayot unknown", [](Plan& p) { p.items = {mishnayot("ברכה", 1, 1)}; },
       "מסכת לא מוכרת: ברכה"},
      {"yerushalmi shekalim 1-33", [](Plan& p) { p.items = {yerushalmi("שקלים", 1, 33)}; }, ""},
      {"yerushalmi to 34", [](Plan& p) { p.items = {yerushalmi("שקלים", 1, 34)}; },
       "הדפים של מסכת שקלים בירושלמי לא נכונים"},
      {"yerushalmi from 0", [](Plan& p) { p.items = {yerushalmi("שקלים", 0, 2)}; },
       "הדפים של מסכת שקלים בירושלמי לא נכונים"},
      {"zevachim in the Jerusalem Talmud", [](Plan& p) { p.items = {yerushalmi("זבחים", 1, 2)}; },
       "מסכת לא מוכרת בתלמוד הירושלמי: זבחים"},
      {"tanakh obadiah 1", [](Plan& p) { p.items = {tanakh("עובדיה", 1, 1)}; }, ""},
      {"tanakh obadiah 2", [](Plan& p) { p.items = {tanakh("עובדיה", 1, 2)}; },
       "הפרקים של עובדיה לא נכונים"},
      {"tanakh reversed", [](Plan& p) { p.items = {tanakh("בראשית", 3, 2)}; },
       "הפרקים של בראשית לא נכונים"},
      {"tanakh unknown", [](Plan& p) { p.items = {tanakh("שמואל", 1, 1)}; },
       "ספר לא מוכר בתנ\"ך: שמואל"},
      {"rambam teshuvah 1-10", [](Plan& p) { p.items = {rambam("הלכות תשובה", 1, 10)}; }, ""},
      {"rambam teshuvah 11", [](Plan& p) { p.items = {rambam("הלכות תשובה", 11, 11)}; },
       "הפרקים של הלכות תשובה לא נכונים"},
      {"rambam without its word", [](Plan& p) { p.items = {rambam("תשובה", 1, 1)}; },
       "לא מוכר במשנה תורה: תשובה"},
      {"rambam a Tanakh book", [](Plan& p) { p.items = {rambam("בראשית", 1, 1)}; },
       "לא מוכר במשנה תורה: בראשית"},
      {"custom to 100000", [](Plan& p) { p.items = {custom("ספר", 1, 100000)}; }, ""},
      {"custom to 100001", [](Plan& p) { p.items = {custom("ספר", 1, 100001)}; },
       "כתבו את שם הספר וכמה חלקים יש בו"},
      {"custom name of 80 letters", [](Plan& p) { p.items = {custom(repeat("א", 80), 1, 2)}; }, ""},
      {"custom name of 81 letters", [](Plan& p) { p.items = {custom(repeat("א", 81), 1, 2)}; },
       "שם הספר ארוך מדי (עד 80 תווים)"},
      {"a million letters", [](Plan& p) { p.items = {custom(repeat("a", 1000000), 1, 2)}; },
       "שם הספר ארוך מדי (עד 80 תווים)"},
      {"unit of 20 letters",
       [](Plan& p) {
         p.items = {custom("ספר", 1, 2)};
         // 20 letters are 40 bytes: the limit must count characters.
         p.items[0].unitName = repeat("ס", 20);
       },
       ""},
      {"unit of 21 letters",
       [](Plan& p) {
         p.items = {custom("ספר", 1, 2)};
         p.items[0].unitName = repeat("ס", 21);
       },
       "שם החלקים ארוך מדי (עד 20 תווים)"},
      {"tractate of 81 letters", [](Plan& p) { p.items = {bavli(repeat("א", 81), 2, 3)}; },
       "שם הספר ארוך מדי (עד 80 תווים)"},
      {"unit name on a tractate", [](Plan& p) { p.items[0].unitName = repeat("ס", 21); },
       "שם החלקים ארוך מדי (עד 20 תווים)"},
      {"custom blank name", [](Plan& p) { p.items = {custom(" \t\u00a0", 1, 2)}; },
       "כתבו את שם הספר וכמה חלקים יש בו"},
      {"custom from 0", [](Plan& p) { p.items = {custom("ספר", 0, 2)}; },
       "כתבו את שם הספר וכמה חלקים יש בו"},
      {"custom reversed", [](Plan& p) { p.items = {custom("ספר", 3, 2)}; },
       "כתבו את שם הספר וכמה חלקים יש בו"},
      {"capital kind",
       [](Plan& p) {
         // Kinds match by exact case, so a known tractate with a legal range does not help.
         p.items = {{"Bavli", "ברכות", 4, 5, ""}};
       },
       "סוג לא מוכר"},
      {"empty kind",
       [](Plan& p) {
         p.items = {{"", "ברכות", 4, 5, ""}};
       },
       "סוג לא מוכר"},
      {"second item bad",
       [](Plan& p) {
         // The starting tractate stays first and passes, so the message has to come from the
         // second item. Its empty name and zero range go unmentioned, since those are checked only
         // within a known kind.
         p.items.push_back({"x", "", 0, 0, ""});
       },
       "סוג לא מוכר"},
      {"bad item before bad start",
       [](Plan& p) {
         // Both the item and the start are wrong; items are checked first. The empty start gets
         // past the length check, which only sets an upper bound.
         p.items = {bavli("תמיד", 4, 67)};
         p.start = "";
       },
       "הדפים של מסכת תמיד לא נכונים"},
      {"start 2025-1-5", [](Plan& p) { p.start = "2025-1-5"; }, "תאריך ההתחלה לא תקין"},
      {"start 2025-02-29", [](Plan& p) { p.start = "2025-02-29"; }, "תאריך ההתחלה לא תקין"},
      {"no target", [](Plan& p) { p.target = ""; }, "בחרו תאריך יעד"},
      {"target before start", [](Plan& p) { p.target = "2025-01-04"; },
       "תאריך היעד לפני תאריך ההתחלה"},
      {"target = start", [](Plan& p) { p.target = "2025-01-05"; }, ""},
      {"target = start + 4392", [](Plan& p) { p.target = "2037-01-14"; }, ""},
      {"target = start + 4393", [](Plan& p) { p.target = "2037-01-15"; },
       "היעד רחוק מדי (עד 12 שנים)"},
      {"date mode ignores pace", [](Plan& p) { p.pace = 0; }, ""},
      {"pace mode ignores target",
       [](Plan& p) {
         // An empty target would fail in date mode; here it is never parsed.
         p.mode = "pace";
         p.target = "";
       },
       ""},
      {"any other mode is pace",
       [](Plan& p) {
         // "Date" is not "date", so the plan falls to the pace rules, where pace 0 is refused;
         // date mode would have ignored it.
         p.mode = "Date";
         p.pace = 0;
       },
       "כתבו כמה ללמוד בכל יום"},
      {"pace 10001",
       [](Plan& p) {
         p.mode = "pace";
         // One past the largest pace, which is checked before the total is divided.
         p.pace = 10001;
       },
       "כתבו כמה ללמוד בכל יום"},
      {"pace 1, total 4392",
       [](Plan& p) {
         p.mode = "pace";
         // 4392 / 1 = 4392, exactly the longest span.
         p.items = {custom("ספר", 1, 4392)};
       },
       ""},
      {"pace 1, total 4393",
       [](Plan& p) {
         p.mode = "pace";
         p.items = {custom("ספר", 1, 4393)};
       },
       "בקצב הזה זה ייקח יותר מ-12 שנים"},
      {"pace 2, total 2 × 4392 + 1",
       [](Plan& p) {
         p.mode = "pace";
         p.pace = 2;
         // 8785 / 2 = 4392 with the remainder dropped, so the odd unit does not count as another
         // day.
         p.items = {custom("ספר", 1, 8785)};
       },
       ""},
      {"pace 2, total 2 × 4392 + 2",
       [](Plan& p) {
         p.mode = "pace";
         p.pace = 2;
         // 8786 / 2 = 4393, the first total past the limit at this pace.
         p.items = {custom("ספר", 1, 8786)};
       },
       "בקצב הזה זה ייקח יותר מ-12 שנים"},
  };
  for (const Case& c : cases) {
    // A new plan for each row, so no change leaks into the next.
    Plan p = planOf({bavli("ברכות", 4, 128)});
    c.change(p);
    EXPECT_EQ(message(p), c.message) << c.what;
  }
}

TEST(Valid, NameWithSuffixStaysValid) {
  // With no name set, nameWith falls back to the item names joined by commas.
  Plan p = planOf({mishnah("ברכות", 1, 9), mishnah("פאה", 1, 8)});
  EXPECT_EQ(nameWith(p, " (עותק)"), "ברכות, פאה (עותק)");
  p.name = "סיום לשבועות";
  EXPECT_EQ(nameWith(p, " (משוחזר)"), "סיום לשבועות (משוחזר)");
  // A name of 120 letters is cut to leave room for the suffix, and the
  // result passes the length check.
  p.name.clear();
  // 119 letters, a space and one more letter make 121 characters, one over the limit. The suffix
  // takes 7 and leaves room for 113, so the cut falls among the repeated letters and 113 + 7 =
  // 120.
  for (int i = 0; i < 119; ++i) p.name += "א";
  p.name += " ב";
  const std::string copy = nameWith(p, " (עותק)");
  EXPECT_EQ(characterCount(copy), 120u);
  // The letter right before the suffix shows that the cut took whole letters and left the suffix
  // intact.
  EXPECT_TRUE(copy.ends_with("א (עותק)")) << copy;
  p.name = copy;
  EXPECT_TRUE(valid(p));
}

}  // namespace
}  // namespace kolvane::plan
