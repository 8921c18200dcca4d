/*
 * Turns unit counts and plan offsets into Hebrew phrases. For amounts, unitWords derives the
 * plan's words from the kinds of its items, dafMode decides from those words whether to speak in
 * dafim, and amount and dailyText put numberText's digits in front of them. For portions, an
 * offset range is cut at item borders by PortionText, each piece is located as an item and unit
 * numbers, and appendItemRange words it by the item's kind. Offsets count from 0 over the whole
 * plan and ranges of them exclude their end, while unit numbers are the item's own and ranges of
 * them include both ends.
 */
#include "plan/units.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <utility>

#include "calendar/datetext.h"
#include "base/utf8.h"
#include "plan/books.h"

namespace kolvane::plan {

namespace {

// kAmud and kPerek are compared with unit words, not printed. They must match the spelling in
// catalogWords: a difference would switch daf mode off and lose the "אחד" forms.
constexpr std::string_view kAmud = "עמוד";
constexpr std::string_view kPerek = "פרק";
constexpr std::string_view kRangeDash = "–";     // en dash, between whole units
constexpr std::string_view kSpacedDash = " – ";  // between two amudim

// Looked up by the exact trimmed plural when a custom book names a single unit; a word that is not
// listed is left out there. The array size must equal the number of rows, as a spare empty row
// would match an empty unit word and add a second space.
constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kSingular = {{
    {"פרקים", "פרק"},
    {"סימנים", "סימן"},
    {"דפים", "דף"},
    {"עמודים", "עמוד"},
    {"הלכות", "הלכה"},
    {"פרשיות", "פרשה"},
    {"שיעורים", "שיעור"},
    {"חלקים", "חלק"},
    {"סעיפים", "סעיף"},
    {"שערים", "שער"},
}};

// Hebrew numerals of the small numbers that portions use, made once.
void appendNumeral(std::string& out, std::int64_t n) {
  // Built at the first call and then shared. The index is the number itself, so entry 0 must stay
  // although units start higher.
  static const std::vector<std::string> numerals = [] {
    std::vector<std::string> all(1000);
    for (std::size_t i = 0; i < all.size(); ++i)
      all[i] = calendar::gematria(static_cast<std::int64_t>(i));
    return all;
  }();
  // Negative numbers and those from 1000 up are worked out on each call.
  if (n >= 0 && n < static_cast<std::int64_t>(numerals.size())) {
    out.append(numerals[static_cast<std::size_t>(n)]);
  } else {
    out.append(calendar::gematria(n));
  }
}

void appendDafName(std::string& out, std::int64_t amud) {
  // Amudim are numbered two to a daf, side א even: 51 / 2 is 25 and 51 is odd, giving כ"ה ע"ב.
  appendNumeral(out, amud / 2);
  out.append(amud % 2 != 0 ? " ע\"ב" : " ע\"א");
}

void appendInt(std::string& out, std::int64_t v) {
  // A 64-bit number takes at most 20 characters with its sign, so to_chars can't run out of room
  // and its error code needs no check.
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, res.ptr);
}

// The words of the units an item of a catalog counts; empty for a custom
// book and an unknown kind.
UnitWords catalogWords(ItemKind kind) {
  switch (kind) {
    case ItemKind::bavli:
      return {"עמוד", "עמודים"};
    case ItemKind::mishnah:
    case ItemKind::tanakh:
    case ItemKind::rambam:
      return {"פרק", "פרקים"};
    case ItemKind::mishnayot:
      return {"משנה", "משניות"};
    case ItemKind::yerushalmi:
      return {"דף", "דפים"};
    case ItemKind::custom:
    case ItemKind::unknown:
      break;
  }
  return {};
}

}  // namespace

// Items of different catalogs that count the same units (Tanakh and Mishnah
// chapters) keep their word; any other mix counts "חלקים".
UnitWords unitWords(const Plan& plan) {
  // Must come before front(), which needs at least one item.
  if (plan.items.empty()) return {"חלק", "חלקים"};
  const ItemKind kind = kindOf(plan.items.front());
  const UnitWords words = catalogWords(kind);
  for (const Item& item : plan.items) {
    const ItemKind other = kindOf(item);
    // The check for an empty word matters for a custom book beside an unknown kind: both have
    // empty catalog words, which would otherwise compare as equal units.
    if (other != kind && (words.one.empty() || catalogWords(other).one != words.one)) {
      return {"חלק", "חלקים"};
    }
  }
  if (!words.one.empty()) return words;
  // The first book's word speaks for all the custom books, whatever units the others name. It
  // serves as singular and plural alike, because a custom book gives just one word.
  if (kind == ItemKind::custom) {
    std::string word(trimWhiteSpace(plan.items.front().unitName));
    if (word.empty()) word = "חלקים";
    return {word, word};
  }
  return {"חלק", "חלקים"};
}

bool dafMode(const Plan& plan, const UnitWords& words) {
  // A custom plan qualifies too when its first book's unit is exactly "עמוד"; "עמודים" does not
  // match.
  return plan.showDaf && words.one == kAmud;
}

bool dafMode(const Plan& plan) { return dafMode(plan, unitWords(plan)); }

namespace {

// x with one decimal, without thousands separators.
std::string plainNumber(double x) {
  // Room for the largest double written out in full, 309 digits, with sign, point and one decimal.
  char buf[400];
  if (x == std::trunc(x)) {
    const auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, 0);
    return std::string(buf, res.ptr);
  }
  const auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, 1);
  std::string out(buf, res.ptr);
  while (!out.empty() && out.back() == '0') out.pop_back();
  // 9.96 arrives as "10.0": the loop drops one zero and stops at the point, which goes here and
  // leaves "10". The zeros before the point are thus kept.
  if (!out.empty() && out.back() == '.') out.pop_back();
  return out;
}

}  // namespace

std::string numberText(double x) {
  std::string out = plainNumber(x);
  // Index of the first digit, so that a minus sign is not counted as one when the commas are
  // placed.
  const std::size_t digits = out.find_first_not_of("-");
  std::size_t end = std::min(out.find('.'), out.size());
  // Works from the right, so an insertion does not shift the places still to come. The strict
  // comparison avoids a leading comma: "999" gets none, and "-1500" (first digit at 1, end at 5)
  // gets one at 2 and becomes "-1,500".
  while (end > digits + 3) {
    end -= 3;
    out.insert(end, ",");
  }
  return out;
}

std::string amount(const Plan& plan, double x) { return amount(plan, unitWords(plan), x); }

// The words follow the number as it is written: 1.04 chapters read "פרק
// אחד" like 1 does, and 1.02 dafim "דף אחד".
std::string amount(const Plan& plan, const UnitWords& words, double x) {
  if (dafMode(plan, words)) {
    // Two units make a daf: 5 units read 2.5 dafim. The comparisons below use the rounded text, so
    // 2.96 units, 1.48 dafim, read "דף וחצי".
    const std::string dafim = numberText(x * 0.5);
    if (dafim == "0.5") return "חצי דף";
    if (dafim == "1") return "דף אחד";
    if (dafim == "1.5") return "דף וחצי";
    return dafim + " דפים";
  }
  const std::string number = numberText(x);
  if (number != "1") return number + " " + words.many;
  if (words.one == kAmud) return "עמוד אחד";
  if (words.one == kPerek) return "פרק אחד";
  if (words.one == "דף") return "דף אחד";
  if (words.one == "משנה") return "משנה אחת";
  // Other words have no form for one here, so the plural follows the digit: "1 חלקים".
  return "1 " + words.many;
}

std::string dailyText(const Plan& plan, std::int64_t units, std::int64_t days) {
  if (units <= 0 || days <= 0) return "";
  // In daf mode a day's portion is whole dafim: two units.
  const std::int64_t step = dafMode(plan) ? 2 : 1;
  // An even count of units is not enough in daf mode: 30 units over 10 days are 3 each, but whole
  // dafim make that 1 and 2 dafim by turns, so the phrase must say "about". The guard above keeps
  // days from being a zero divisor.
  const bool even = units % days == 0 && (units / days) % step == 0;
  return dailyText(plan, static_cast<double>(units), days, even);
}

std::string dailyText(const Plan& plan, double units, std::int64_t days, bool even) {
  if (units <= 0 || days <= 0) return "";
  const UnitWords words = unitWords(plan);
  const double step = dafMode(plan, words) ? 2 : 1;
  // Less than one spoken unit a day, so a daily amount would mislead: 18 amudim over 10 days in
  // daf mode are below 20 and read as 9 dafim over 10 days. even plays no part in this branch.
  if (units < step * static_cast<double>(days)) {
    return amount(plan, words, units) + " " +
           (days == 1 ? std::string("ביום לימוד אחד") : "ב-" + numberText(days) + " ימי לימוד");
  }
  const std::string each = amount(plan, words, units / static_cast<double>(days));
  if (even) return each + " ביום";
  // "כ-2.5 דפים" with a hyphen before a number, "כדף וחצי" without.
  const bool number = !each.empty() && each[0] >= '0' && each[0] <= '9';
  return (number ? "כ-" : "כ") + each + " ביום";
}

Location locate(const Plan& plan, std::int64_t offset) {
  std::int64_t r = offset;
  for (std::size_t i = 0; i < plan.items.size(); ++i) {
    const std::int64_t len = length(plan.items[i]);
    // Takes off one item's length after another: offset 17 behind a first item of 17 units leaves
    // 0, which is the second item's from.
    if (r < len) return {i, plan.items[i].from + r};
    r -= len;
  }
  // The result then names item 0, which does not exist; callers must rule out an empty plan before
  // they use it as an index.
  if (plan.items.empty()) return {};
  return {plan.items.size() - 1, plan.items.back().to};
}

std::string dafName(std::int64_t amud) {
  std::string out;
  appendDafName(out, amud);
  return out;
}

std::string dafPlain(std::int64_t amud) {
  std::string out;
  appendNumeral(out, amud / 2);
  return out;
}

ItemText itemText(const Item& item) {
  ItemText row;
  row.kind = kindOf(item);
  // Stays null for a name the catalog lacks, and appendMishnayot then falls back to bare numbers.
  // An unknown Rambam name likewise keeps the default chapter words.
  if (row.kind == ItemKind::mishnayot) row.tractate = findMishnah(item.name);
  if (row.kind == ItemKind::rambam) {
    if (const ChapterBook* book = findRambam(item.name)) {
      row.alone = book->chapters == 1;
      if (book->group == "הקדמה") {
        row.one = "חלק";
        row.many = "חלקים";
      }
    }
  }
  return row;
}

namespace {

// "פרק ג'" or "פרקים א'–ג'".
void appendChapters(std::string& out, const ItemText& row, std::int64_t a, std::int64_t b) {
  out.push_back(' ');
  out.append(a == b ? row.one : row.many);
  out.push_back(' ');
  appendNumeral(out, a);
  if (a == b) return;
  out.append(kRangeDash);
  appendNumeral(out, b);
}

// Mishnayot by chapter and mishnah: "א', ג'", "א', ג'–ד'", "א', ה' – ב', ג'";
// stretches of whole chapters read as chapters.
void appendMishnayot(std::string& out, const ItemText& row, std::int64_t a, std::int64_t b) {
  const MishnahPlace first = row.tractate ? placeOfMishnah(*row.tractate, a) : MishnahPlace{};
  const MishnahPlace last = row.tractate ? placeOfMishnah(*row.tractate, b) : MishnahPlace{};
  // One end outside is enough to give up chapters for the whole range. The test also protects the
  // chapter - 1 index below.
  if (first.chapter == 0 || last.chapter == 0) {  // outside the tractate: the numbers
    out.push_back(' ');
    appendInt(out, a);
    if (a == b) return;
    out.append(kRangeDash);
    appendInt(out, b);
    return;
  }
  const auto counts = chapterMishnayot(*row.tractate);
  // Whole chapters need both a start at mishnah 1 and an end at the last mishnah of a chapter.
  // With chapters of 5 and 8, mishnayot 1 to 5 read "פרק א'" and 1 to 13 "פרקים א'–ב'". A single
  // mishnah keeps its chapter and number even if it fills its chapter.
  if (first.mishnah == 1 && last.mishnah == counts[static_cast<std::size_t>(last.chapter - 1)] &&
      a != b) {
    appendChapters(out, row, first.chapter, last.chapter);
    return;
  }
  out.push_back(' ');
  appendNumeral(out, first.chapter);
  out.append(", ");
  appendNumeral(out, first.mishnah);
  if (a == b) return;
  if (first.chapter == last.chapter) {
    out.append(kRangeDash);
  } else {
    out.append(kSpacedDash);
    appendNumeral(out, last.chapter);
    out.append(", ");
  }
  appendNumeral(out, last.mishnah);
}

void appendItemRange(std::string& out, const Item& item, const ItemText& row, std::int64_t a,
                     std::int64_t b) {
  out.append(item.name);
  switch (row.kind) {
    case ItemKind::bavli:
      out.push_back(' ');
      if (a == b) {
        appendDafName(out, a);
      } else if (a % 2 != 0 || b % 2 == 0) {
        appendDafName(out, a);
        out.append(kSpacedDash);
        appendDafName(out, b);
      } else if (a / 2 == b / 2) {
        out.append("דף ");
        appendNumeral(out, a / 2);
      } else {
        appendNumeral(out, a / 2);
        out.append(kRangeDash);
        appendNumeral(out, b / 2);
      }
      return;
    case ItemKind::yerushalmi:
      out.append(a == b ? " דף " : " ");
      appendNumeral(out, a);
      if (a == b) return;
      out.append(kRangeDash);
      appendNumeral(out, b);
      return;
    case ItemKind::mishnayot:
      appendMishnayot(out, row, a, b);
      return;
    case ItemKind::mishnah:
    case ItemKind::tanakh:
    case ItemKind::rambam:
      // A book of one chapter is complete with its name, which is already written.
      if (!(row.alone && a == b)) appendChapters(out, row, a, b);
      return;
    case ItemKind::custom:
    case ItemKind::unknown:
      break;
  }
  // Custom and unknown kinds leave the switch and arrive here; their numbers are written in
  // digits, not Hebrew numerals.
  const std::string_view word = trimWhiteSpace(item.unitName);
  out.push_back(' ');
  if (a == b) {
    for (const auto& [plural, singular] : kSingular) {
      if (plural == word) {
        out.append(singular);
        out.push_back(' ');
        break;
      }
    }
    appendInt(out, a);
    return;
  }
  if (!word.empty()) {
    out.append(word);
    out.push_back(' ');
  }
  appendInt(out, a);
  out.append(kRangeDash);
  appendInt(out, b);
}

}  // namespace

std::string itemRange(const Item& item, std::int64_t a, std::int64_t b) {
  std::string out;
  appendItemRange(out, item, itemText(item), a, b);
  return out;
}

// Keeps a reference to the plan, which must outlive this object. Its items must not change either,
// since rows_ and starts_ are matched to them by index.
PortionText::PortionText(const Plan& plan) : plan_(plan) {
  rows_.reserve(plan.items.size());
  // Filled before the loop that may return early, because append needs the rows whichever way
  // locate finds the item.
  for (const Item& item : plan.items) rows_.push_back(itemText(item));
  std::int64_t offset = 0;
  starts_.reserve(plan.items.size());
  for (const Item& item : plan.items) {
    const std::int64_t len = length(item);
    if (len < 1) {
      starts_.clear();  // locate walks the items instead
      return;
    }
    starts_.push_back(offset);
    offset += len;
  }
}

Location PortionText::locate(std::int64_t offset) const {
  if (starts_.empty()) return plan::locate(plan_, offset);
  // The last item that starts at or before the offset.
  std::size_t i = static_cast<std::size_t>(
      std::upper_bound(starts_.begin(), starts_.end(), offset) - starts_.begin());
  if (i == 0) return plan::locate(plan_, offset);  // negative offset
  // With starts 0 and 17, offset 17 makes upper_bound return 2, and one less is the second item;
  // offset 16 gives the first.
  --i;
  const Item& item = plan_.items[i];
  const std::int64_t r = offset - starts_[i];
  // Starts follow each other without gaps, so this fails just for an offset past the end of the
  // last item.
  if (r < length(item)) return {i, item.from + r};
  return {plan_.items.size() - 1, plan_.items.back().to};
}

void PortionText::append(std::string& out, std::int64_t a, std::int64_t b) const {
  if (plan_.items.empty()) return;
  // Each round writes the part of the range that lies in one item. With a first item of 697 units,
  // offsets 696 to 699 give its unit 697, then units 1 to 3 of the next. b must not exceed the
  // plan's length: each offset beyond it would repeat the last unit as another piece.
  for (bool first = true; a < b; first = false) {
    const Location at = locate(a);
    const Item& item = plan_.items[at.item];
    const std::int64_t e = std::min(item.to, at.unit + (b - a) - 1);
    if (!first) out.append("; ");
    appendItemRange(out, item, rows_[at.item], at.unit, e);
    a += e - at.unit + 1;
  }
}

std::string portion(const Plan& plan, std::int64_t a, std::int64_t b) {
  std::string out;
  PortionText(plan).append(out, a, b);
  return out;
}

std::string portionAll(const Plan& plan) {
  // Used untrimmed; even a name of one space replaces the item names.
  if (!plan.name.empty()) return plan.name;
  std::string out;
  for (const Item& item : plan.items) {
    if (!out.empty()) out.append(", ");
    out.append(item.name);
  }
  return out;
}

}  // namespace kolvane::plan
