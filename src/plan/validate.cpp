#include "plan/validate.h"

#include <string>

#include "calendar/datetext.h"
#include "plan/books.h"
#include "plan/text.h"

namespace kolvane::plan {

namespace {

constexpr std::size_t kMaxItems = 120;
constexpr std::size_t kMaxText = 120;
constexpr std::size_t kMaxGroup = 200;
constexpr std::int64_t kMaxCustomUnits = 100000;
constexpr std::int64_t kMaxPace = 10000;

std::string replaceName(std::string_view pattern, std::string_view name) {
  std::string out(pattern);
  out.replace(out.find("%s"), 2, name);
  return out;
}

Status checkItem(const Item& item) {
  if (item.kind == "bavli") {
    const BavliTractate* row = findMasechet(item.name);
    if (!row) return fail("מסכת לא מוכרת: " + item.name);
    if (!(row->first <= item.from && item.from <= item.to && item.to <= row->end)) {
      return fail(replaceName("הדפים של מסכת %s לא נכונים", item.name));
    }
    return {};
  }
  if (item.kind == "mishnah") {
    const MishnahTractate* row = findMishnah(item.name);
    if (!row) return fail("מסכת לא מוכרת: " + item.name);
    if (!(1 <= item.from && item.from <= item.to && item.to <= row->chapters)) {
      return fail(replaceName("הפרקים של מסכת %s לא נכונים", item.name));
    }
    return {};
  }
  if (item.kind == "custom") {
    if (trimSpace(item.name).empty() || item.from < 1 || item.to < item.from || item.to > kMaxCustomUnits) {
      return fail("כתבו את שם הספר וכמה חלקים יש בו");
    }
    return {};
  }
  return fail("סוג לא מוכר");
}

}  // namespace

std::size_t characters(std::string_view s) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < s.size(); ++count) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const auto cont = [&](std::size_t k) { return k < s.size() && (byte(k) & 0xC0) == 0x80; };
    const unsigned char b0 = byte(i);
    std::size_t n = 1;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      n = cont(i + 1) ? 2 : 1;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      const bool second = cont(i + 1) && !(b0 == 0xE0 && byte(i + 1) < 0xA0) &&
                          !(b0 == 0xED && byte(i + 1) > 0x9F);
      n = second && cont(i + 2) ? 3 : 1;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      const bool second = cont(i + 1) && !(b0 == 0xF0 && byte(i + 1) < 0x90) &&
                          !(b0 == 0xF4 && byte(i + 1) > 0x8F);
      n = second && cont(i + 2) && cont(i + 3) ? 4 : 1;
    }
    i += n;
  }
  return count;
}

Status valid(const Plan& plan) {
  if (plan.items.empty() || plan.items.size() > kMaxItems) return fail("בחרו מה ללמוד");
  if (characters(plan.name) > kMaxText || characters(plan.learner) > kMaxText ||
      plan.group.size() > kMaxGroup) {
    return fail("טקסט ארוך מדי");
  }
  for (const Item& item : plan.items) {
    if (Status s = checkItem(item); !s) return s;
  }
  const auto start = calendar::parseDay(plan.start);
  if (!start) return fail("תאריך ההתחלה לא תקין");
  if (plan.mode == "date") {
    const auto target = calendar::parseDay(plan.target);
    if (!target) return fail("בחרו תאריך יעד");
    if (*target < *start) return fail("תאריך היעד לפני תאריך ההתחלה");
    if (*target - *start > kMaxSpanDays) return fail("היעד רחוק מדי (עד 12 שנים)");
  } else {
    if (plan.pace < 1 || plan.pace > kMaxPace) return fail("כתבו כמה ללמוד בכל יום");
    if (total(plan) / plan.pace > kMaxSpanDays) return fail("בקצב הזה זה ייקח יותר מ-12 שנים");
  }
  return {};
}

}  // namespace kolvane::plan
