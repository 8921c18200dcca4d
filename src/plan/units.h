// Units in Hebrew words: the plan's unit word, amounts such as "דף וחצי",
// and the text of a stretch of study such as "ברכות ב' ע"ב – ג' ע"א",
// "הלכות תשובה פרק ג'" or "ברכות א', ג'–ד'" (chapter, then mishnayot).
//
// Ranges use the en dash: bare between whole dafim, chapters and numbers,
// with a space on each side between two amudim.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "plan/plan.h"

namespace kolvane::plan {

struct MishnahTractate;

struct UnitWords {
  std::string one;   // singular: "עמוד", "פרק", ...
  std::string many;  // plural: "עמודים", "פרקים", ...
};

// The words for one and for several units of the whole plan.
UnitWords unitWords(const Plan& plan);
// Daf mode: the singular unit word is "עמוד" and showDaf is on. Amounts are
// then spoken in dafim and portions kept to whole dafim. The second form
// takes the plan's unit words when they are at hand.
bool dafMode(const Plan& plan);
bool dafMode(const Plan& plan, const UnitWords& words);

// x units in words ("2.5 פרקים", "דף אחד"). The second form takes the plan's unit words when
// they are at hand, for wording many amounts.
std::string amount(const Plan& plan, double x);
std::string amount(const Plan& plan, const UnitWords& words, double x);
// x with one decimal (ties to even on the exact value), trailing zeros and
// point dropped, and thousands parted by commas: 1.25 -> "1.2", 9.96 ->
// "10", 4393 -> "4,393".
std::string numberText(double x);
// What a day takes when `units` are spread evenly over `days` study days,
// as a whole phrase: "2 דפים ביום" when every day takes the same, "כ-2.5
// דפים ביום" or "כדף וחצי ביום" (about) when the days differ, and, when that is less than
// one of the amount's units a day (a daf in daf mode), all of it over all
// the days: "9 פרקים ב-12 ימי לימוד". Empty when there is nothing to spread.
std::string dailyText(const Plan& plan, std::int64_t units, std::int64_t days);
// The same phrase for `units` (maybe a fraction) over `days` study days
// that the caller knows to be spread evenly or not (`even`).
std::string dailyText(const Plan& plan, double units, std::int64_t days, bool even);

struct Location {
  std::size_t item = 0;   // index into plan.items
  std::int64_t unit = 0;  // unit number within that item
};
// Where plan offset `offset` lies; past the end: the last item's `to`.
// The plan must have at least one item.
Location locate(const Plan& plan, std::int64_t offset);

// What the texts of an item take from its catalog row, looked up once.
struct ItemText {
  ItemKind kind = ItemKind::unknown;
  const MishnahTractate* tractate = nullptr;  // an item counted by mishnah
  // Chapters: the word for one and for several. The Mishneh Torah's
  // introductory parts are learnt in parts, and a part of one chapter (the
  // Haggadah) is named alone.
  std::string_view one = "פרק";
  std::string_view many = "פרקים";
  bool alone = false;
};
ItemText itemText(const Item& item);

// Text naming the units at offsets a ... b-1 (empty when a >= b); pieces
// in different items are joined with "; ".
std::string portion(const Plan& plan, std::int64_t a, std::int64_t b);
// Portion texts of one plan with the items' offsets worked out once, for
// writing the portions of many days. Gives the same texts as `portion`.
class PortionText {
 public:
  explicit PortionText(const Plan& plan);
  void append(std::string& out, std::int64_t a, std::int64_t b) const;

 private:
  Location locate(std::int64_t offset) const;

  const Plan& plan_;
  std::vector<std::int64_t> starts_;  // first offset of each item; empty
                                      // when an item has no units
  std::vector<ItemText> rows_;        // each item's text row
};

// Text naming units a ... b (inclusive) of one item.
std::string itemRange(const Item& item, std::int64_t a, std::int64_t b);
// "ב' ע"א": daf numeral and side.
std::string dafName(std::int64_t amud);
// "ב'": the daf numeral alone.
std::string dafPlain(std::int64_t amud);
// The plan's name, or the item names joined with ", ".
std::string portionAll(const Plan& plan);

}  // namespace kolvane::plan
