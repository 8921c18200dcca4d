/*
 * Decides whether a plan can be scheduled, and builds names that fit a plan's length limit. valid
 * goes from size limits through the items' ranges to the dates or the pace, and hands over to
 * validCycle last, only when the plan has a cycle. The order matters: texts are bounded before
 * they are parsed or quoted in a message, and a pace below 1 is turned away before anything is
 * divided by it. checkItem looks a book up in its kind's table, except a custom book, which has
 * none.
 */
#include "plan/validate.h"

#include <algorithm>
#include <string>

#include "calendar/datetext.h"
#include "base/utf8.h"
#include "plan/books.h"
#include "plan/cycles.h"
#include "plan/units.h"

namespace kolvane::plan {

namespace {

constexpr std::size_t kMaxGroup = 200;
constexpr std::int64_t kMaxCustomUnits = 100000;
constexpr std::int64_t kMaxPace = 10000;

// pattern must contain "%s": without it find gives npos and replace throws std::out_of_range. Only
// the first one is replaced, so a "%s" inside name stays as it is.
std::string replaceName(std::string_view pattern, std::string_view name) {
  std::string out(pattern);
  out.replace(out.find("%s"), 2, name);
  return out;
}

// Whether a date-like text (a day, a mode, a tick's key) is short enough
// to be one; the checks that read it come later or are the schedule's.
bool shortText(std::string_view text) { return text.size() <= kMaxShortText; }

// Lengths come before the kind, so a long name gets the length message even when the book is
// unknown, and the messages that quote the name stay short.
Status checkItem(const Item& item) {
  // Every study day's text copies these names: long ones would make a
  // schedule as long as a book.
  if (characterCount(item.name) > kMaxItemName) {
    return fail("שם הספר ארוך מדי (עד " + std::to_string(kMaxItemName) + " תווים)");
  }
  if (characterCount(item.unitName) > kMaxUnitName) {
    return fail("שם החלקים ארוך מדי (עד " + std::to_string(kMaxUnitName) + " תווים)");
  }
  if (kindOf(item) == ItemKind::bavli) {
    const BavliTractate* row = findMasechet(item.name);
    if (!row) return fail("מסכת לא מוכרת: " + item.name);
    // One chain rules out a start before the table's first, a reversed range and an end past the
    // table's; from may equal to.
    if (!(row->first <= item.from && item.from <= item.to && item.to <= row->end)) {
      return fail(replaceName("הדפים של מסכת %s לא נכונים", item.name));
    }
    return {};
  }
  if (kindOf(item) == ItemKind::mishnah) {
    const MishnahTractate* row = findMishnah(item.name);
    if (!row) return fail("מסכת לא מוכרת: " + item.name);
    if (!(1 <= item.from && item.from <= item.to && item.to <= row->chapters)) {
      return fail(replaceName("הפרקים של מסכת %s לא נכונים", item.name));
    }
    return {};
  }
  if (kindOf(item) == ItemKind::mishnayot) {
    const MishnahTractate* row = findMishnah(item.name);
    if (!row) return fail("מסכת לא מוכרת: " + item.name);
    // The limit counts mishnayot across the whole tractate, not chapters: for ברכות it is 57,
    // where the chapter kind above stops at 9.
    if (!(1 <= item.from && item.from <= item.to && item.to <= mishnayotCount(*row))) {
      return fail(replaceName("המשניות של מסכת %s לא נכונות", item.name));
    }
    return {};
  }
  if (kindOf(item) == ItemKind::yerushalmi) {
    const YerushalmiTractate* row = findYerushalmi(item.name);
    if (!row) return fail("מסכת לא מוכרת בתלמוד הירושלמי: " + item.name);
    if (!(row->first <= item.from && item.from <= item.to && item.to <= row->end)) {
      return fail(replaceName("הדפים של מסכת %s בירושלמי לא נכונים", item.name));
    }
    return {};
  }
  if (kindOf(item) == ItemKind::tanakh || kindOf(item) == ItemKind::rambam) {
    const bool tanakh = kindOf(item) == ItemKind::tanakh;
    const ChapterBook* row = tanakh ? findTanakh(item.name) : findRambam(item.name);
    if (!row) return fail((tanakh ? "ספר לא מוכר בתנ\"ך: " : "לא מוכר במשנה תורה: ") + item.name);
    if (!(1 <= item.from && item.from <= item.to && item.to <= row->chapters)) {
      return fail(replaceName("הפרקים של %s לא נכונים", item.name));
    }
    return {};
  }
  if (kindOf(item) == ItemKind::custom) {
    // No table bounds a custom book, so a fixed limit does: kMaxItems custom books hold at most
    // 120 × 100000 = 12,000,000 units.
    if (trimWhiteSpace(item.name).empty() || item.from < 1 || item.to < item.from ||
        item.to > kMaxCustomUnits) {
      return fail("כתבו את שם הספר וכמה חלקים יש בו");
    }
    return {};
  }
  return fail("סוג לא מוכר");
}

}  // namespace

Status valid(const Plan& plan) {
  if (plan.items.empty() || plan.items.size() > kMaxItems) return fail("בחרו מה ללמוד");
  if (characterCount(plan.name) > kMaxText || characterCount(plan.learner) > kMaxText ||
      plan.group.size() > kMaxGroup || std::ranges::any_of(plan.group, [](const std::string& n) {
        return characterCount(n) > kMaxGroupName;
      })) {
    return fail("טקסט ארוך מדי");
  }
  if (!shortText(plan.id) || !shortText(plan.mode) || !shortText(plan.start) ||
      !shortText(plan.target) || !shortText(plan.finished) ||
      !std::ranges::all_of(plan.off.dates, shortText) ||
      !std::ranges::all_of(plan.done, [](const auto& tick) { return shortText(tick.first); }) ||
      !std::ranges::all_of(plan.rebases,
                           [](const Rebase& r) {
                             return shortText(r.date) && std::ranges::all_of(r.kept, shortText);
                           }) ||
      !shortText(plan.calendarFile.reminder) ||
      !std::ranges::all_of(plan.calendarFile.days, shortText) ||
      !std::ranges::all_of(plan.cycle.catchUps, [](const CatchUpPoint& c) {
        return shortText(c.date) && shortText(c.meet) && std::ranges::all_of(c.kept, shortText);
      })) {
    return fail("טקסט ארוך מדי");
  }
  for (const Item& item : plan.items) {
    if (Status s = checkItem(item); !s) return s;
  }
  const auto start = calendar::parseDay(plan.start);
  if (!start) return fail("תאריך ההתחלה לא תקין");
  if (modeOf(plan) == Mode::date) {
    const auto target = calendar::parseDay(plan.target);
    if (!target) return fail("בחרו תאריך יעד");
    if (*target < *start) return fail("תאריך היעד לפני תאריך ההתחלה");
    if (*target - *start > kMaxSpanDays) return fail(std::string(kTargetTooFar));
  } else {
    if (plan.pace < 1 || plan.pace > kMaxPace) return fail("כתבו כמה ללמוד בכל יום");
    // Whole-number division drops a partial last day: 8785 units at pace 2 give 4392 and pass,
    // 8786 give 4393 and fail.
    if (total(plan) / plan.pace > kMaxSpanDays) return fail("בקצב הזה זה ייקח יותר מ-12 שנים");
  }
  if (!plan.cycle.kind.empty()) return validCycle(plan);
  return {};
}

std::string nameWith(const Plan& plan, std::string_view suffix) {
  const std::string whole = portionAll(plan);
  const std::string_view base = whole;
  // min keeps this unsigned subtraction from wrapping: a suffix of 120 characters or more leaves
  // room 0, and the name is dropped while the suffix stays whole.
  const std::size_t room = kMaxText - std::min(kMaxText, characterCount(suffix));
  std::size_t end = 0;
  // end counts bytes and n counts characters; stepping by the decoded size keeps the cut from
  // falling inside a multi-byte letter.
  for (std::size_t n = 0; end < base.size() && n < room; ++n) end += decodeAt(base, end).size;
  // Trimming after the cut removes a space left at the end, which would otherwise stand next to
  // the suffix's own.
  return std::string(trimWhiteSpace(base.substr(0, end))) + std::string(suffix);
}

}  // namespace kolvane::plan
