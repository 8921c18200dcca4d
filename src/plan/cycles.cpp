// The public cycles.
//
// Implementation details. The catalog's amudim are counted in one run,
// Berakhot 2a being place 0 and Niddah 73a place 5,405; a place past the
// end stands for the same place of a later cycle. The Amud Yomi learns one
// place a day. The Daf Yomi's days begin at the places of the side-a amudim,
// each day learning up to the next such place, so a tractate that begins
// on side b (Kinnim, Tamid) joins its first amud to the day of the daf
// before it.
#include "plan/cycles.h"

#include <algorithm>
#include <vector>

#include "calendar/datetext.h"
#include "plan/units.h"
#include "plan/validate.h"

namespace kolvane::plan {

namespace {

struct Places {
  std::vector<std::int64_t> tractateStarts;  // first place of each tractate
  std::vector<std::int64_t> dafStarts;       // first place of each Daf Yomi day
  std::int64_t total = 0;                    // places in a cycle
};

const Places& places() {
  static const Places all = [] {
    Places p;
    for (const BavliTractate& row : bavliCatalog()) {
      p.tractateStarts.push_back(p.total);
      for (std::int64_t amud = row.first; amud <= row.end; ++amud, ++p.total) {
        if (amud % 2 == 0) p.dafStarts.push_back(p.total);
      }
    }
    return p;
  }();
  return all;
}

struct Spot {
  std::size_t tractate;
  std::int64_t amud;
};

// The tractate and amud of a place of the cycle (0 <= place < total).
Spot spotOf(std::int64_t place) {
  const auto& starts = places().tractateStarts;
  const auto it = std::upper_bound(starts.begin(), starts.end(), place) - 1;
  const auto tractate = static_cast<std::size_t>(it - starts.begin());
  return {tractate, bavliCatalog()[tractate].first + (place - *it)};
}

std::int64_t placeOf(const BavliTractate& row, std::int64_t amud) {
  const auto tractate = static_cast<std::size_t>(&row - bavliCatalog().data());
  return places().tractateStarts[tractate] + (amud - row.first);
}

struct Rule {
  calendar::Day start;        // the first day of cycle `number`
  std::int64_t number;        // the first cycle reckoned
  std::int64_t length;        // days of a cycle
  std::string_view noneText;  // for a day before the start
};

Rule rule(Cycle cycle) {
  if (cycle == Cycle::dafYomi) {
    return {calendar::rataDie(1975, 6, 24), 8, static_cast<std::int64_t>(places().dafStarts.size()),
            "אין דף יומי בתאריך הזה"};
  }
  return {calendar::rataDie(2023, 10, 16), 1, places().total, "אין עמוד יומי בתאריך הזה"};
}

// The places [first, end) learnt on day `index` of a cycle.
std::int64_t dayFirst(Cycle cycle, std::int64_t index) {
  return cycle == Cycle::dafYomi ? places().dafStarts[static_cast<std::size_t>(index)] : index;
}
std::int64_t dayEnd(Cycle cycle, std::int64_t index) {
  if (cycle == Cycle::amudYomi) return index + 1;
  const auto& starts = places().dafStarts;
  const auto next = static_cast<std::size_t>(index + 1);
  return next < starts.size() ? starts[next] : places().total;
}

// Talmud items of the places [from, end), from a place of the cycle to a
// place of the same or a later cycle: one item per tractate or part of one.
List<Item> itemsBetween(std::int64_t from, std::int64_t end) {
  const std::int64_t total = places().total;
  List<Item> items;
  while (from < end) {
    const Spot at = spotOf(from % total);
    const BavliTractate& row = bavliCatalog()[at.tractate];
    const std::int64_t take = std::min(row.end - at.amud + 1, end - from);
    items.push_back({"bavli", std::string(row.name), at.amud, at.amud + take - 1, ""});
    from += take;
  }
  return items;
}

// A date-mode Talmud plan from today to target, no day off.
Plan datePlan(std::string name, List<Item> items, calendar::Day today, calendar::Day target,
              bool showDaf) {
  Plan plan;
  plan.name = std::move(name);
  plan.items = std::move(items);
  plan.start = calendar::dayString(today);
  plan.mode = "date";
  plan.target = calendar::dayString(target);
  plan.pace = 2;
  plan.showDaf = showDaf;
  plan.israel = true;
  return plan;
}

}  // namespace

std::optional<CycleDay> cycleDay(Cycle cycle, calendar::Day day) {
  const Rule r = rule(cycle);
  if (day < r.start) return std::nullopt;
  const std::int64_t passed = (day - r.start) / r.length;
  CycleDay out;
  out.cycle = r.number + passed;
  out.first = r.start + passed * r.length;
  out.last = out.first + r.length - 1;
  out.index = day - out.first;
  const Spot at = spotOf(dayFirst(cycle, out.index));
  out.tractate = &bavliCatalog()[at.tractate];
  out.amud = at.amud;
  return out;
}

std::string cycleText(Cycle cycle, const CycleDay& day) {
  const Item item{"bavli", std::string(day.tractate->name), day.amud, day.amud, ""};
  // A daf is named as the whole of it, whether or not the tractate has its
  // side b.
  return cycle == Cycle::dafYomi ? itemRange(item, day.amud, day.amud + 1)
                                 : itemRange(item, day.amud, day.amud);
}

Result<Plan> followPlan(Cycle cycle, calendar::Day today) {
  const std::optional<CycleDay> now = cycleDay(cycle, today);
  if (!now) return fail(std::string(rule(cycle).noneText));
  const calendar::Day target = std::min(now->last, today + kMaxSpanDays);
  const std::int64_t end = dayEnd(cycle, now->index + (target - today));
  List<Item> items = itemsBetween(dayFirst(cycle, now->index), end);
  if (cycle == Cycle::dafYomi) {
    return datePlan("דף יומי – מחזור " + std::to_string(now->cycle), std::move(items), today,
                    target, true);
  }
  return datePlan("עמוד יומי", std::move(items), today, target, false);
}

Result<CatchUp> catchUpPlan(std::string_view tractate, std::int64_t daf, calendar::Day today,
                            calendar::Day target) {
  const BavliTractate* row = findMasechet(tractate);
  if (!row) return fail("מסכת לא מוכרת: " + std::string(tractate));
  if (daf < row->first / 2 || daf > row->end / 2) {
    return fail("במסכת " + std::string(tractate) + " אין דף כזה");
  }
  const std::optional<CycleDay> now = cycleDay(Cycle::dafYomi, today);
  if (!now) return fail(std::string(rule(Cycle::dafYomi).noneText));
  if (target < today) return fail("בחרו תאריך יעד מהיום והלאה");
  const CycleDay then = *cycleDay(Cycle::dafYomi, target);

  // The Daf Yomi day that holds the learner's next amud; the plan begins
  // with the whole of it.
  const auto& starts = places().dafStarts;
  const std::int64_t at =
      std::upper_bound(starts.begin(), starts.end(), placeOf(*row, std::max(row->first, 2 * daf))) -
      starts.begin() - 1;
  if (at >= now->index) {
    // Past today's daf: ahead in this cycle, or behind from the one before,
    // whichever is nearer.
    const std::int64_t ahead = at - now->index;
    const std::int64_t behind = now->index + (now->last - now->first + 1) - at;
    if (ahead <= behind) return fail("אתם כבר עם הדף היומי");
    return fail(
        "הדף שבחרתם שייך למחזור הקודם של הדף היומי. תוכנית השלמה נבנית רק מדף של המחזור "
        "הנוכחי (מחזור " +
        std::to_string(now->cycle) + ")");
  }

  const std::int64_t end =
      (then.cycle - now->cycle) * places().total + dayEnd(Cycle::dafYomi, then.index);
  CatchUp out;
  out.plan = datePlan("השלמת הדף היומי", itemsBetween(dayFirst(Cycle::dafYomi, at), end), today,
                      target, true);
  out.behind = now->index - at;
  if (Status s = valid(out.plan); !s) return std::unexpected(s.error());
  return out;
}

}  // namespace kolvane::plan
