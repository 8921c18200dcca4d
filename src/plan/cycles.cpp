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
#include "plan/schedule.h"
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

std::string kindText(Cycle cycle) { return cycle == Cycle::dafYomi ? "daf" : "amud"; }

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

std::optional<Cycle> cycleOfKind(std::string_view kind) {
  if (kind == "daf") return Cycle::dafYomi;
  if (kind == "amud") return Cycle::amudYomi;
  return std::nullopt;
}

Result<Plan> followPlan(Cycle cycle, calendar::Day today) {
  const std::optional<CycleDay> now = cycleDay(cycle, today);
  if (!now) return fail(std::string(rule(cycle).noneText));
  const calendar::Day target = std::min(now->last, today + kMaxSpanDays);
  const std::int64_t end = dayEnd(cycle, now->index + (target - today));
  List<Item> items = itemsBetween(dayFirst(cycle, now->index), end);
  Plan plan = cycle == Cycle::dafYomi
                  ? datePlan("דף יומי – מחזור " + std::to_string(now->cycle), std::move(items),
                             today, target, true)
                  : datePlan("עמוד יומי", std::move(items), today, target, false);
  plan.cycle.kind = kindText(cycle);
  return plan;
}

namespace {

// The learner's Daf Yomi day in the cycle of today, and how far behind today
// it lies; fails as catchUpPlan says.
struct Behind {
  CycleDay now;
  std::int64_t at;  // the index of the learner's day in the cycle of today
};

Result<Behind> behindToday(std::string_view tractate, std::int64_t daf, calendar::Day today) {
  const BavliTractate* row = findMasechet(tractate);
  if (!row) return fail("מסכת לא מוכרת: " + std::string(tractate));
  if (daf < row->first / 2 || daf > row->end / 2) {
    return fail("במסכת " + std::string(tractate) + " אין דף כזה");
  }
  const std::optional<CycleDay> now = cycleDay(Cycle::dafYomi, today);
  if (!now) return fail(std::string(rule(Cycle::dafYomi).noneText));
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
  return Behind{*now, at};
}

// The plan from the learner's day `from.at` that meets the Daf Yomi on
// `meet` and goes on with it to the end of that cycle or of the longest
// plan.
Result<CatchUp> catchUpMeeting(const Behind& from, calendar::Day today, calendar::Day meet) {
  const CycleDay then = *cycleDay(Cycle::dafYomi, meet - 1);
  const calendar::Day last = std::min(then.last, today + kMaxSpanDays);
  if (meet - 1 > last) return fail(std::string(kTargetTooFar));
  const std::int64_t length = from.now.last - from.now.first + 1;
  const std::int64_t lastIndex = last - from.now.first;
  const std::int64_t end =
      (lastIndex / length) * places().total + dayEnd(Cycle::dafYomi, lastIndex % length);
  CatchUp out;
  out.plan = datePlan("השלמת הדף היומי", itemsBetween(dayFirst(Cycle::dafYomi, from.at), end),
                      today, last, true);
  out.plan.cycle.kind = kindText(Cycle::dafYomi);
  const std::string start = calendar::dayString(today);
  out.plan.cycle.catchUps.push_back({start, 0, calendar::dayString(meet)});
  out.behind = from.now.index - from.at;
  out.meet = meet;
  out.perDay = static_cast<double>(meet - today + out.behind) / static_cast<double>(meet - today);
  if (Status s = valid(out.plan); !s) return std::unexpected(s.error());
  return out;
}

}  // namespace

Result<CatchUp> catchUpPlan(std::string_view tractate, std::int64_t daf, calendar::Day today,
                            calendar::Day target) {
  Result<Behind> from = behindToday(tractate, daf, today);
  if (!from) return std::unexpected(from.error());
  if (target < today) return fail("בחרו תאריך יעד מהיום והלאה");
  if (target - today > kMaxSpanDays) return fail(std::string(kTargetTooFar));
  return catchUpMeeting(*from, today, target + 1);
}

Result<CatchUp> catchUpAtPace(std::string_view tractate, std::int64_t daf, calendar::Day today,
                              std::int64_t pace) {
  Result<Behind> from = behindToday(tractate, daf, today);
  if (!from) return std::unexpected(from.error());
  if (pace < 2 || pace > 100) return fail("כתבו כמה דפים ביום, 2 או יותר");
  // Each day closes the gap by pace - 1 dafim.
  const std::int64_t behind = from->now.index - from->at;
  const std::int64_t days = (behind + pace - 2) / (pace - 1);
  return catchUpMeeting(*from, today, today + days);
}

namespace {

const char* const kNotWithCycle = "התוכנית לא הולכת עם המחזור שלה";

}  // namespace

Status validCycle(const Plan& plan) {
  const std::optional<Cycle> cycle = cycleOfKind(plan.cycle.kind);
  if (!cycle || modeOf(plan) != Mode::date) return fail(kNotWithCycle);
  const Off& off = plan.off;
  if (off.shabbat || off.yomtov || off.cholHamoed || off.tishaBav || !off.weekdays.empty() ||
      !off.dates.empty()) {
    return fail("בתוכנית שהולכת עם המחזור לומדים בכל יום, בלי ימים חופשיים");
  }
  const calendar::Day start = *calendar::parseDay(plan.start);
  const calendar::Day target = *calendar::parseDay(plan.target);
  const std::optional<CycleDay> first = cycleDay(*cycle, start);
  const std::optional<CycleDay> last = cycleDay(*cycle, target);
  if (!first || !last || last->cycle > first->cycle + 1) return fail(kNotWithCycle);
  // The items run along the catalog without a gap, from a place of the
  // start's cycle.
  const std::int64_t all = places().total;
  std::int64_t place = -1;
  for (const Item& item : plan.items) {
    if (kindOf(item) != ItemKind::bavli) return fail(kNotWithCycle);
    const std::int64_t at = placeOf(*findMasechet(item.name), item.from);
    if (place < 0) {
      place = at;
    } else if (place % all != at) {
      return fail(kNotWithCycle);
    }
    place += length(item);
  }
  const CycleRun run(plan);
  const std::int64_t T = total(plan);
  if (run.offsetOn(target + 1) != T || run.dayHolding(T - 1) != target) return fail(kNotWithCycle);
  // The catch-up points, after an unwritten one at the start when none is
  // dated so.
  std::string after;
  bool atStart = false;
  for (const CatchUpPoint& c : plan.cycle.catchUps) {
    const auto date = calendar::parseDay(c.date);
    const auto meet = calendar::parseDay(c.meet);
    // Two points share a day only when the later keeps ticked days, which
    // keep the portions the earlier one gave them.
    const bool inOrder = c.date > after || (c.date == after && !c.kept.empty());
    if (!date || !meet || !inOrder || *date < start || *date > target || *meet < *date ||
        *meet > target + 1 || c.units < 0 || c.units > T) {
      return fail(kNotWithCycle);
    }
    // What a point names as learnt lies apart and ascending within the
    // material; the days it keeps are dates.
    std::int64_t at = 0;
    for (const Range& r : c.learnt) {
      if (r.from < at || r.from >= r.to || r.to > T) return fail(kNotWithCycle);
      at = r.to;
    }
    if (!std::ranges::all_of(
            c.kept, [](const std::string& k) { return calendar::parseDay(k).has_value(); })) {
      return fail(kNotWithCycle);
    }
    atStart = atStart || *date == start;
    after = c.date;
  }
  if (!atStart && run.offsetOn(start) != 0) return fail(kNotWithCycle);
  return {};
}

CycleRun::CycleRun(const Plan& plan) : cycle_(*cycleOfKind(plan.cycle.kind)) {
  const calendar::Day start = *calendar::parseDay(plan.start);
  base_ = cycleDay(cycle_, start)->first;
  const Item& item = plan.items.front();
  first_ = placeOf(*findMasechet(item.name), item.from);
  total_ = total(plan);
}

std::int64_t CycleRun::placeOfDay(calendar::Day day) const {
  const std::int64_t length = rule(cycle_).length;
  const std::int64_t index = day - base_;
  const std::int64_t turns = index >= 0 ? index / length : -1 - (-1 - index) / length;
  return turns * places().total + dayFirst(cycle_, index - turns * length);
}

std::int64_t CycleRun::offsetOn(calendar::Day day) const {
  return std::clamp<std::int64_t>(placeOfDay(day) - first_, 0, total_);
}

calendar::Day CycleRun::dayHolding(std::int64_t offset) const {
  const std::int64_t place = first_ + offset;
  const std::int64_t all = places().total;
  const std::int64_t turns = place / all;
  std::int64_t index = place % all;
  if (cycle_ == Cycle::dafYomi) {
    const auto& starts = places().dafStarts;
    index = std::upper_bound(starts.begin(), starts.end(), index) - starts.begin() - 1;
  }
  return base_ + turns * rule(cycle_).length + index;
}

namespace {

// The units of [from, to) that the ascending, apart stretches `learnt`
// leave.
std::int64_t unlearnt(const List<Range>& learnt, std::int64_t from, std::int64_t to) {
  std::int64_t n = to - from;
  auto it = std::upper_bound(learnt.begin(), learnt.end(), from,
                             [](std::int64_t v, const Range& r) { return v < r.to; });
  for (; it != learnt.end() && it->from < to; ++it) {
    n -= std::min(it->to, to) - std::max(it->from, from);
  }
  return n;
}

}  // namespace

Result<CatchUp> catchUpAgain(Plan& plan, const Schedule& schedule, calendar::Day today,
                             calendar::Day target, std::int64_t pace) {
  const CycleRun run(plan);
  const bool daf = run.cycle() == Cycle::dafYomi;
  const calendar::Day end = *calendar::parseDay(plan.target);
  const char* const cannotMeet = daf ? "עד סוף התוכנית לא משיגים כך את הדף היומי"
                                     : "עד סוף התוכנית לא משיגים כך את העמוד היומי";
  const calendar::Day learner = run.dayHolding(firstOpenOffset(schedule));
  const std::int64_t behind = today - learner;
  if (behind <= 0) return fail(daf ? "אתם כבר עם הדף היומי" : "אתם כבר עם העמוד היומי");
  if (pace != 0 && (pace < 2 || pace > 100)) {
    return fail(daf ? "כתבו כמה דפים ביום, 2 או יותר" : "כתבו כמה עמודים ביום, 2 או יותר");
  }
  if (pace == 0 && target < today) return fail("בחרו תאריך יעד מהיום והלאה");
  // Every tick stays: the point names what the ticks cover and keeps the
  // days from today on that are ticked.
  std::optional<Rebase> ticks = replanPoint(plan, schedule, today);
  if (!ticks) return fail(cannotMeet);
  // Before meeting the cycle on day m the learner owes the cycle's days
  // from the learner's day to m - 1, each counted by the part of it not
  // learnt, and has the days from today to m - 1 that keep no tick.
  auto owedOn = [&](calendar::Day day) {
    const std::int64_t a = run.offsetOn(day);
    const std::int64_t b = run.offsetOn(day + 1);
    return b > a ? static_cast<double>(unlearnt(ticks->learnt, a, b)) / static_cast<double>(b - a)
                 : 0.0;
  };
  auto freeOn = [&](calendar::Day day) {
    return std::find(ticks->kept.begin(), ticks->kept.end(), calendar::dayString(day)) ==
                   ticks->kept.end()
               ? 1
               : 0;
  };
  double owed = 0;
  for (calendar::Day day = learner; day < today; ++day) owed += owedOn(day);
  std::int64_t free = 0;
  calendar::Day meet = today;
  // With a pace the meeting is the first day by which the free days, at
  // that pace, have learnt all that is owed; with a target, the day after.
  const calendar::Day last = pace != 0 ? end + 1 : target + 1;
  while (meet < last &&
         (pace == 0 || free == 0 || owed > static_cast<double>(pace * free) + 1e-9)) {
    owed += owedOn(meet);
    free += freeOn(meet);
    ++meet;
  }
  if (meet > end + 1 || (pace != 0 && owed > static_cast<double>(pace * free) + 1e-9)) {
    return fail(cannotMeet);
  }
  if (free == 0) return fail("עד התאריך הזה אין יום פנוי ללמוד בו: בחרו תאריך מאוחר יותר");
  const std::string date = calendar::dayString(today);
  // Earlier points of today stay when days ahead keep a tick: those days
  // keep the portions the points gave them.
  std::erase_if(plan.cycle.catchUps, [&](const CatchUpPoint& c) {
    return c.date > date || (c.date == date && ticks->kept.empty());
  });
  CatchUpPoint point{date, ticks->units, calendar::dayString(meet)};
  point.learnt = std::move(ticks->learnt);
  point.kept = std::move(ticks->kept);
  plan.cycle.catchUps.push_back(std::move(point));
  plan.cycle.catchUps.present = true;
  CatchUp out;
  out.behind = behind;
  out.meet = meet;
  out.perDay = owed / static_cast<double>(free);
  return out;
}

std::string catchUpNote(const Plan& plan, const CatchUp& made) {
  const bool daf = plan.cycle.kind != kindText(Cycle::amudYomi);
  std::string note = "עד " + calendar::toHebrew(made.meet - 1).text() + " " +
                     amount(plan, made.perDay * (daf ? 2 : 1)) + " ביום, ומשם עם " +
                     (daf ? "הדף היומי" : "העמוד היומי");
  if (made.perDay > kHeavyCatchUp) {
    note += daf ? ". זה הרבה: יותר מ-5 דפים ביום. אפשר להמשיך, או לבחור תאריך רחוק יותר או פחות "
                  "דפים ביום"
                : ". זה הרבה: יותר מ-5 עמודים ביום. אפשר להמשיך, או לבחור תאריך רחוק יותר או "
                  "פחות עמודים ביום";
  }
  return note;
}

Standing standing(const Plan& plan, std::int64_t covered, bool done, calendar::Day today) {
  const CycleRun run(plan);
  Standing out;
  out.cycle = run.cycle();
  const bool daf = run.cycle() == Cycle::dafYomi;
  const calendar::Day start = *calendar::parseDay(plan.start);
  const calendar::Day target = *calendar::parseDay(plan.target);
  const CycleDay last = *cycleDay(run.cycle(), target);
  if (target < last.last) {
    out.cut = std::string("התוכנית מגיעה עד ") + calendar::toHebrew(target).text() +
              ", שתים-עשרה שנים מתחילתה, " + (daf ? "והדף היומי" : "והעמוד היומי") + " ממשיך עד " +
              calendar::toHebrew(last.last).text() + ".";
    out.continues = done || today > target;
  }
  if (done || today < start || today > target) return out;
  out.shown = true;
  const calendar::Day learner = run.dayHolding(covered);
  out.behind = std::max<std::int64_t>(0, today - learner);
  const std::string one = daf ? "דף" : "עמוד";
  const std::string many = daf ? "דפים" : "עמודים";
  const std::string name = daf ? "הדף היומי" : "העמוד היומי";
  if (out.behind == 0) {
    out.text = "עם " + name;
  } else if (out.behind == 1) {
    out.text = one + " אחד אחרי " + name;
  } else {
    out.text = std::to_string(out.behind) + " " + many + " אחרי " + name;
  }
  return out;
}

}  // namespace kolvane::plan
