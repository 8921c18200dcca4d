// The public cycles.
//
// Implementation details. A cycle's course is the catalog rows it learns,
// whole and in order; their units are counted in one run, the first unit
// of the first row being place 0, and a place past the end of a cycle
// stands for the same place of a later cycle. Each study day of a cycle
// begins at a place of the course (`dayStarts`): the Amud Yomi every place,
// the Daf Yomi the places of the side-a amudim (so a tractate that begins
// on side b, Kinnim or Tamid, joins its first amud to the day of the daf
// before it). The calendar of a cycle counts its study days from its first
// day; a cycle that skips Yom Kippur and the fast of Av counts those days
// as none, and such a day after a cycle's last study day still belongs to
// that cycle.
#include "plan/cycles.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include "calendar/datetext.h"
#include "plan/books.h"
#include "plan/schedule.h"
#include "plan/units.h"
#include "plan/validate.h"

namespace kolvane::plan {

namespace {

// A cycle's course: the catalog rows it learns, whole and in order, and
// where in them each of its days begins.
struct Course {
  std::vector<Item> rows;               // one item per catalog row
  std::vector<std::int64_t> rowStarts;  // first place of each row
  std::vector<std::int64_t> dayStarts;  // first place of each day of a cycle
  std::int64_t total = 0;               // places in a cycle
};

// A course over `rows` that learns `perDay` units a day; a unit for which
// `joins` is true is learnt on the day of the unit before it and is not
// counted.
Course makeCourse(std::vector<Item> rows, std::int64_t perDay,
                  const std::function<bool(const Item&, std::int64_t)>& joins) {
  Course c;
  c.rows = std::move(rows);
  std::int64_t counted = 0;
  for (const Item& row : c.rows) {
    c.rowStarts.push_back(c.total);
    for (std::int64_t unit = row.from; unit <= row.to; ++unit, ++c.total) {
      if (c.total > 0 && joins && joins(row, unit)) continue;
      if (counted++ % perDay == 0) c.dayStarts.push_back(c.total);
    }
  }
  return c;
}

std::vector<Item> bavliRows() {
  std::vector<Item> rows;
  for (const BavliTractate& row : bavliCatalog()) {
    rows.push_back({"bavli", std::string(row.name), row.first, row.end, ""});
  }
  return rows;
}

std::vector<Item> mishnayotRows() {
  std::vector<Item> rows;
  for (const MishnahTractate& row : mishnahCatalog()) {
    rows.push_back({"mishnayot", std::string(row.name), 1, mishnayotCount(row), ""});
  }
  return rows;
}

std::vector<Item> rambamRows() {
  std::vector<Item> rows;
  for (const ChapterBook& row : rambamCatalog()) {
    rows.push_back({"rambam", std::string(row.name), 1, row.chapters, ""});
  }
  return rows;
}

// Nevi'im and Ketuvim.
std::vector<Item> nachRows() {
  std::vector<Item> rows;
  for (const ChapterBook& row : tanakhCatalog()) {
    if (row.group != "תורה") rows.push_back({"tanakh", std::string(row.name), 1, row.chapters, ""});
  }
  return rows;
}

std::vector<Item> yerushalmiRows() {
  std::vector<Item> rows;
  for (const YerushalmiTractate& row : yerushalmiCatalog()) {
    rows.push_back({"yerushalmi", std::string(row.name), row.first, row.end, ""});
  }
  return rows;
}

const Course& course(Cycle cycle) {
  static const std::array<Course, kCycleCount> all = [] {
    std::array<Course, kCycleCount> c;
    auto at = [&](Cycle k) -> Course& { return c[static_cast<std::size_t>(k)]; };
    at(Cycle::dafYomi) =
        makeCourse(bavliRows(), 1, [](const Item&, std::int64_t amud) { return amud % 2 != 0; });
    at(Cycle::amudYomi) = makeCourse(bavliRows(), 1, nullptr);
    at(Cycle::mishnaYomit) = makeCourse(mishnayotRows(), 2, nullptr);
    // The three chapters a day learn the Haggadah with the last chapter of
    // the laws of leaven; one chapter a day learns the last two parts of the
    // order of prayers on one day.
    at(Cycle::rambam3) = makeCourse(
        rambamRows(), 3, [](const Item& row, std::int64_t) { return row.name == "נוסח ההגדה"; });
    at(Cycle::rambam1) = makeCourse(rambamRows(), 1, [](const Item& row, std::int64_t part) {
      return row.name == "סדר התפילות" && part == 5;
    });
    at(Cycle::nachYomi) = makeCourse(nachRows(), 1, nullptr);
    at(Cycle::yerushalmiYomi) = makeCourse(yerushalmiRows(), 1, nullptr);
    return c;
  }();
  return all[static_cast<std::size_t>(cycle)];
}

// When a cycle began and how it counts its days.
struct Rule {
  calendar::Day start;        // the first day of cycle `number`
  std::int64_t number;        // the first cycle reckoned
  bool skipsFasts;            // no study on Yom Kippur and the fast of Av
  std::string_view noneText;  // for a day before the start
};

Rule rule(Cycle cycle) {
  switch (cycle) {
    case Cycle::dafYomi:
      return {calendar::rataDie(1975, 6, 24), 8, false, "אין דף יומי בתאריך הזה"};
    case Cycle::amudYomi:
      return {calendar::rataDie(2023, 10, 16), 1, false, "אין עמוד יומי בתאריך הזה"};
    case Cycle::mishnaYomit:
      return {calendar::rataDie(1947, 5, 20), 1, false, "אין משנה יומית בתאריך הזה"};
    case Cycle::rambam3:
    case Cycle::rambam1:
      return {calendar::rataDie(1984, 4, 29), 1, false, "אין רמב\"ם יומי בתאריך הזה"};
    case Cycle::nachYomi:
      return {calendar::rataDie(2007, 11, 1), 1, false, "אין נ\"ך יומי בתאריך הזה"};
    case Cycle::yerushalmiYomi:
      return {calendar::rataDie(1980, 2, 2), 1, true, "אין ירושלמי יומי בתאריך הזה"};
  }
  return {};
}

// How the page speaks of a cycle and its units.
struct Words {
  std::string_view name;         // "הדף היומי"
  std::string_view goesOn;       // "ממשיך", agreeing with the name
  std::string_view one;          // the unit: "דף"
  std::string_view oneAlone;     // "דף אחד"
  std::string_view many;         // "דפים"
  std::int64_t perDay;           // units of `one` a day
  std::int64_t perDayUnits;      // plan units a day (amudim for the Daf Yomi)
  std::string_view followName;   // the follow plan's name, before its cycle number
  std::string_view catchUpName;  // the catch-up plan's name
  std::string_view unknownRow;   // before a name not in the catalog
  std::string_view rowPrefix;    // before a row's name
  std::string_view noSuch;       // "אין דף כזה"
  std::string_view earlier;      // a place from the cycle before
};

const Words& words(Cycle cycle) {
  static const Words all[kCycleCount] = {
      {"הדף היומי", "ממשיך", "דף", "דף אחד", "דפים", 1, 2, "דף יומי – מחזור ", "השלמת הדף היומי",
       "מסכת לא מוכרת: ", "במסכת ", "אין דף כזה", "הדף שבחרתם שייך למחזור הקודם של"},
      {"העמוד היומי", "ממשיך", "עמוד", "עמוד אחד", "עמודים", 1, 1, "עמוד יומי", "השלמת העמוד היומי",
       "מסכת לא מוכרת: ", "במסכת ", "אין עמוד כזה", "העמוד שבחרתם שייך למחזור הקודם של"},
      {"המשנה היומית", "ממשיכה", "משנה", "משנה אחת", "משניות", 2, 2, "משנה יומית – מחזור ",
       "השלמת המשנה היומית", "מסכת לא מוכרת: ", "במסכת ", "אין משנה כזו",
       "המשנה שבחרתם שייכת למחזור הקודם של"},
      {"הרמב\"ם היומי", "ממשיך", "פרק", "פרק אחד", "פרקים", 3, 3,
       "רמב\"ם יומי, שלושה פרקים – מחזור ", "השלמת הרמב\"ם היומי", "לא במשנה תורה: ", "ב",
       "אין פרק כזה", "הפרק שבחרתם שייך למחזור הקודם של"},
      {"הרמב\"ם היומי", "ממשיך", "פרק", "פרק אחד", "פרקים", 1, 1, "רמב\"ם יומי, פרק אחד – מחזור ",
       "השלמת הרמב\"ם היומי", "לא במשנה תורה: ", "ב", "אין פרק כזה",
       "הפרק שבחרתם שייך למחזור הקודם של"},
      {"הנ\"ך היומי", "ממשיך", "פרק", "פרק אחד", "פרקים", 1, 1, "נ\"ך יומי – מחזור ",
       "השלמת הנ\"ך היומי", "ספר לא מוכר: ", "ב", "אין פרק כזה",
       "הפרק שבחרתם שייך למחזור הקודם של"},
      {"הירושלמי היומי", "ממשיך", "דף", "דף אחד", "דפים", 1, 1, "ירושלמי יומי – מחזור ",
       "השלמת הירושלמי היומי", "מסכת לא מוכרת: ", "במסכת ", "אין דף כזה",
       "הדף שבחרתם שייך למחזור הקודם של"},
  };
  return all[static_cast<std::size_t>(cycle)];
}

// Days a cycle skips in [r.start, day).
std::int64_t skipsBefore(const Rule& r, calendar::Day day) {
  if (!r.skipsFasts || day <= r.start) return 0;
  auto inRange = [&](calendar::Day d) { return d >= r.start && d < day ? 1 : 0; };
  auto ofYear = [&](std::int64_t year) {
    return inRange(calendar::fixed(year, 7, 10)) + inRange(calendar::fastOfAv(year));
  };
  const std::int64_t first = calendar::toHebrew(r.start).year;
  const std::int64_t last = calendar::toHebrew(day - 1).year;
  if (first == last) return ofYear(first);
  return ofYear(first) + 2 * (last - first - 1) + ofYear(last);
}

bool skipped(const Rule& r, calendar::Day day) {
  return skipsBefore(r, day + 1) != skipsBefore(r, day);
}

// Study days of the cycle before `day`, counted from its first day (less
// than 0 before it).
std::int64_t learnedBefore(const Rule& r, calendar::Day day) {
  return day - r.start - skipsBefore(r, day);
}

// The day on which the cycle learns its study day `n` (n >= 0).
calendar::Day dayOfLearned(const Rule& r, std::int64_t n) {
  calendar::Day day = r.start + n;
  for (;;) {
    const calendar::Day next = r.start + n + skipsBefore(r, day);
    if (next == day) break;
    day = next;
  }
  while (skipped(r, day)) ++day;
  return day;
}

std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return a >= 0 ? a / b : -1 - (-1 - a) / b; }

// The place, counted through the cycles from the first place of the
// first cycle, where study day `n` begins.
std::int64_t placeOfLearned(Cycle cycle, std::int64_t n) {
  const Course& c = course(cycle);
  const auto length = static_cast<std::int64_t>(c.dayStarts.size());
  const std::int64_t turns = floorDiv(n, length);
  return turns * c.total + c.dayStarts[static_cast<std::size_t>(n - turns * length)];
}

// The row and unit of a place of the cycle (0 <= place < total).
struct Spot {
  std::size_t row;
  std::int64_t unit;
};
Spot spotOf(const Course& c, std::int64_t place) {
  const auto it = std::upper_bound(c.rowStarts.begin(), c.rowStarts.end(), place) - 1;
  const auto row = static_cast<std::size_t>(it - c.rowStarts.begin());
  return {row, c.rows[row].from + (place - *it)};
}

// The place of `unit` of the row named `name` of the kind `kind`, or -1.
std::int64_t placeOf(const Course& c, std::string_view kind, std::string_view name,
                     std::int64_t unit) {
  for (std::size_t i = 0; i < c.rows.size(); ++i) {
    const Item& row = c.rows[i];
    if (row.kind == kind && row.name == name) {
      return unit >= row.from && unit <= row.to ? c.rowStarts[i] + (unit - row.from) : -1;
    }
  }
  return -1;
}

// Items of the places [from, end), counted through the cycles: one item
// per row or part of one.
List<Item> itemsBetween(const Course& c, std::int64_t from, std::int64_t end) {
  List<Item> items;
  while (from < end) {
    const Spot at = spotOf(c, from % c.total);
    const Item& row = c.rows[at.row];
    const std::int64_t take = std::min(row.to - at.unit + 1, end - from);
    items.push_back({row.kind, row.name, at.unit, at.unit + take - 1, ""});
    from += take;
  }
  return items;
}

// A date-mode plan from today to target, no day off.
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

std::string_view cycleKind(Cycle cycle) {
  switch (cycle) {
    case Cycle::dafYomi:
      return "daf";
    case Cycle::amudYomi:
      return "amud";
    default:
      return cycleKey(cycle);
  }
}

std::string_view cycleKey(Cycle cycle) {
  static constexpr std::string_view keys[kCycleCount] = {
      "dafYomi", "amudYomi", "mishnaYomit", "rambam3", "rambam1", "nachYomi", "yerushalmiYomi"};
  return keys[static_cast<std::size_t>(cycle)];
}

std::vector<Cycle> cyclesOfKeys(const std::vector<std::string>& keys) {
  std::vector<Cycle> out;
  for (std::size_t i = 0; i < kCycleCount; ++i) {
    const auto cycle = static_cast<Cycle>(i);
    if (std::find(keys.begin(), keys.end(), cycleKey(cycle)) != keys.end()) out.push_back(cycle);
  }
  return out;
}

std::optional<Cycle> cycleOfKind(std::string_view kind) {
  for (std::size_t i = 0; i < kCycleCount; ++i) {
    const auto cycle = static_cast<Cycle>(i);
    if (cycleKind(cycle) == kind) return cycle;
  }
  return std::nullopt;
}

std::optional<CycleDay> cycleDay(Cycle cycle, calendar::Day day) {
  const Rule r = rule(cycle);
  if (day < r.start) return std::nullopt;
  const Course& c = course(cycle);
  const auto length = static_cast<std::int64_t>(c.dayStarts.size());
  const std::int64_t n = learnedBefore(r, day);
  const bool learns = !skipped(r, day);
  // A day skipped after a cycle's last study day still belongs to it.
  const std::int64_t turns = learns || n % length != 0 ? n / length : n / length - 1;
  CycleDay out;
  out.day = day;
  out.cycle = r.number + turns;
  out.first = turns == 0 ? r.start : dayOfLearned(r, turns * length);
  out.last = dayOfLearned(r, (turns + 1) * length) - 1;
  out.index = n - turns * length;
  if (learns) {
    out.items = itemsBetween(c, placeOfLearned(cycle, n) - turns * c.total,
                             placeOfLearned(cycle, n + 1) - turns * c.total);
  }
  return out;
}

std::string cycleText(Cycle cycle, const CycleDay& day) {
  if (day.items.empty()) {
    return calendar::toHebrew(day.day).month == 7 ? "אין לימוד ביום הכיפורים"
                                                  : "אין לימוד בתשעה באב";
  }
  const Item& first = day.items.front();
  // A daf is named as the whole of it, whether or not the tractate has its
  // side b.
  if (cycle == Cycle::dafYomi) return itemRange(first, first.from, first.from + 1);
  std::string text;
  for (const Item& item : day.items) {
    if (!text.empty()) text += "; ";
    text += itemRange(item, item.from, item.to);
  }
  return text;
}

Result<Plan> followPlan(Cycle cycle, calendar::Day today) {
  const Rule r = rule(cycle);
  const std::optional<CycleDay> now = cycleDay(cycle, today);
  if (!now) return fail(std::string(r.noneText));
  const calendar::Day target = std::min(now->last, today + kMaxSpanDays);
  const Course& c = course(cycle);
  const std::int64_t base = (now->cycle - r.number) * c.total;
  List<Item> items = itemsBetween(c, placeOfLearned(cycle, learnedBefore(r, today)) - base,
                                  placeOfLearned(cycle, learnedBefore(r, target + 1)) - base);
  // The Amud Yomi's plan is named without its cycle: it may not reach the
  // cycle's end.
  std::string name(words(cycle).followName);
  if (cycle != Cycle::amudYomi) name += std::to_string(now->cycle);
  Plan plan = datePlan(std::move(name), std::move(items), today, target, cycle == Cycle::dafYomi);
  plan.cycle.kind = cycleKind(cycle);
  return plan;
}

namespace {

// The learner's day in the cycle of today, and how far behind today it
// lies; fails as catchUpPlan says.
struct Behind {
  Cycle cycle;
  CycleDay now;
  std::int64_t at;  // the index of the learner's day in the cycle of today
};

Result<Behind> behindToday(Cycle cycle, std::string_view name, std::int64_t unit,
                           calendar::Day today) {
  const Course& c = course(cycle);
  const Words& w = words(cycle);
  const std::int64_t place = placeOf(c, c.rows.front().kind, name, unit);
  if (place < 0) {
    const bool known = std::any_of(c.rows.begin(), c.rows.end(),
                                   [&](const Item& row) { return row.name == name; });
    if (!known) return fail(std::string(w.unknownRow) + std::string(name));
    return fail(std::string(w.rowPrefix) + std::string(name) + " " + std::string(w.noSuch));
  }
  const std::optional<CycleDay> now = cycleDay(cycle, today);
  if (!now) return fail(std::string(rule(cycle).noneText));
  // The cycle's day that holds the learner's next unit; the plan begins
  // with the whole of it.
  const auto& starts = c.dayStarts;
  const std::int64_t at =
      std::upper_bound(starts.begin(), starts.end(), place) - starts.begin() - 1;
  if (at >= now->index) {
    // Past today's portion: ahead in this cycle, or behind from the one
    // before, whichever is nearer.
    const std::int64_t ahead = at - now->index;
    const std::int64_t behind = now->index + static_cast<std::int64_t>(starts.size()) - at;
    if (ahead <= behind) return fail("אתם כבר עם " + std::string(w.name));
    return fail(std::string(w.earlier) + " " + std::string(w.name) + ". תוכנית השלמה נבנית רק מ" +
                std::string(w.one) + " של המחזור הנוכחי (מחזור " + std::to_string(now->cycle) +
                ")");
  }
  return Behind{cycle, *now, at};
}

// The plan from the learner's day `from.at` that meets the cycle on `meet`
// and goes on with it to the end of that cycle or of the longest plan.
Result<CatchUp> catchUpMeeting(const Behind& from, calendar::Day today, calendar::Day meet) {
  const Cycle cycle = from.cycle;
  const Rule r = rule(cycle);
  const Course& c = course(cycle);
  const CycleDay then = *cycleDay(cycle, meet - 1);
  const calendar::Day last = std::min(then.last, today + kMaxSpanDays);
  if (meet - 1 > last) return fail(std::string(kTargetTooFar));
  const std::int64_t base = (from.now.cycle - r.number) * c.total;
  const std::int64_t first = c.dayStarts[static_cast<std::size_t>(from.at)];
  const std::int64_t end = placeOfLearned(cycle, learnedBefore(r, last + 1)) - base;
  List<Item> items = itemsBetween(c, first, end);
  if (items.size() > kMaxItems) return fail("התוכנית ארוכה מדי עד היעד הזה. בחרו תאריך קרוב יותר");
  CatchUp out;
  out.plan = datePlan(std::string(words(cycle).catchUpName), std::move(items), today, last,
                      cycle == Cycle::dafYomi);
  out.plan.cycle.kind = cycleKind(cycle);
  const std::string start = calendar::dayString(today);
  out.plan.cycle.catchUps.push_back({start, 0, calendar::dayString(meet)});
  out.behind = from.now.index - from.at;
  out.meet = meet;
  const std::int64_t days = learnedBefore(r, meet) - learnedBefore(r, today);
  out.perDay = static_cast<double>(days + out.behind) / static_cast<double>(meet - today);
  out.days = meet - today;
  if (Status s = valid(out.plan); !s) return std::unexpected(s.error());
  return out;
}

// The learner's next amud, for the Talmud cycles asked by daf.
Result<std::int64_t> amudOfDaf(std::string_view tractate, std::int64_t daf) {
  const BavliTractate* row = findMasechet(tractate);
  if (!row) return fail("מסכת לא מוכרת: " + std::string(tractate));
  if (daf < row->first / 2 || daf > row->end / 2) {
    return fail("במסכת " + std::string(tractate) + " אין דף כזה");
  }
  return std::max(row->first, 2 * daf);
}

}  // namespace

Result<CatchUp> catchUpWith(Cycle cycle, std::string_view name, std::int64_t unit,
                            calendar::Day today, calendar::Day target, std::int64_t pace) {
  Result<Behind> from = behindToday(cycle, name, unit, today);
  if (!from) return std::unexpected(from.error());
  const Words& w = words(cycle);
  if (pace == 0) {
    if (target < today) return fail("בחרו תאריך יעד מהיום והלאה");
    if (target - today > kMaxSpanDays) return fail(std::string(kTargetTooFar));
    return catchUpMeeting(*from, today, target + 1);
  }
  if (pace <= w.perDay || pace > 100 * w.perDay) {
    return fail("כתבו כמה " + std::string(w.many) + " ביום, " + std::to_string(w.perDay + 1) +
                " או יותר");
  }
  // Each day closes the gap by pace - perDay units; the days the cycle
  // skips close it by pace.
  const std::int64_t behind = (from->now.index - from->at) * w.perDay;
  const std::int64_t gain = pace - w.perDay;
  const Rule r = rule(cycle);
  calendar::Day meet = today + (behind + gain - 1) / gain;
  while (meet > today + 1 &&
         (meet - 1 - today) * gain +
                 (skipsBefore(r, meet - 1) - skipsBefore(r, today)) * w.perDay >=
             behind) {
    --meet;
  }
  return catchUpMeeting(*from, today, meet);
}

Result<CatchUp> catchUpPlan(std::string_view tractate, std::int64_t daf, calendar::Day today,
                            calendar::Day target) {
  const Result<std::int64_t> amud = amudOfDaf(tractate, daf);
  if (!amud) return std::unexpected(amud.error());
  return catchUpWith(Cycle::dafYomi, tractate, *amud, today, target, 0);
}

Result<CatchUp> catchUpAtPace(std::string_view tractate, std::int64_t daf, calendar::Day today,
                              std::int64_t pace) {
  const Result<std::int64_t> amud = amudOfDaf(tractate, daf);
  if (!amud) return std::unexpected(amud.error());
  return catchUpWith(Cycle::dafYomi, tractate, *amud, today, 0, pace);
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
  // The items run along the cycle's course without a gap, from a place of
  // the start's cycle.
  const Course& c = course(*cycle);
  std::int64_t place = -1;
  for (const Item& item : plan.items) {
    const std::int64_t at = placeOf(c, item.kind, item.name, item.from);
    if (at < 0 || (place >= 0 && place % c.total != at)) return fail(kNotWithCycle);
    if (place < 0) place = at;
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
  const Rule r = rule(cycle_);
  const Course& c = course(cycle_);
  const std::int64_t turns = cycleDay(cycle_, *calendar::parseDay(plan.start))->cycle - r.number;
  const Item& item = plan.items.front();
  first_ = turns * c.total + placeOf(c, item.kind, item.name, item.from);
  total_ = total(plan);
}

std::int64_t CycleRun::offsetOn(calendar::Day day) const {
  const std::int64_t place = placeOfLearned(cycle_, learnedBefore(rule(cycle_), day));
  return std::clamp<std::int64_t>(place - first_, 0, total_);
}

calendar::Day CycleRun::dayHolding(std::int64_t offset) const {
  const Course& c = course(cycle_);
  const std::int64_t place = first_ + offset;
  const std::int64_t turns = place / c.total;
  const std::int64_t index =
      std::upper_bound(c.dayStarts.begin(), c.dayStarts.end(), place % c.total) -
      c.dayStarts.begin() - 1;
  return dayOfLearned(rule(cycle_), turns * static_cast<std::int64_t>(c.dayStarts.size()) + index);
}

Result<CatchUp> catchUpAgain(Plan& plan, const Schedule& schedule, calendar::Day today,
                             calendar::Day target, std::int64_t pace) {
  const CycleRun run(plan);
  const Words& w = words(run.cycle());
  const calendar::Day end = *calendar::parseDay(plan.target);
  const std::string cannotMeet = "עד סוף התוכנית לא משיגים כך את " + std::string(w.name);
  const calendar::Day learner = run.dayHolding(firstOpenOffset(schedule));
  const std::int64_t behind = today - learner;
  if (behind <= 0) return fail("אתם כבר עם " + std::string(w.name));
  if (pace != 0 && (pace <= w.perDay || pace > 100 * w.perDay)) {
    return fail("כתבו כמה " + std::string(w.many) + " ביום, " + std::to_string(w.perDay + 1) +
                " או יותר");
  }
  // The pace in days of the cycle a day.
  const double days = static_cast<double>(pace) / static_cast<double>(w.perDay);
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
    return b > a ? static_cast<double>(b - a - unitsWithin(ticks->learnt, a, b)) /
                       static_cast<double>(b - a)
                 : 0.0;
  };
  std::vector<calendar::Day> kept;
  for (const std::string& k : ticks->kept) {
    if (auto day = calendar::parseDay(k)) kept.push_back(*day);
  }
  std::sort(kept.begin(), kept.end());
  auto freeOn = [&](calendar::Day day) {
    return std::binary_search(kept.begin(), kept.end(), day) ? 0 : 1;
  };
  double owed = 0;
  for (calendar::Day day = learner; day < today; ++day) owed += owedOn(day);
  std::int64_t free = 0;
  calendar::Day meet = today;
  // With a pace the meeting is the first day by which the free days, at
  // that pace, have learnt all that is owed; with a target, the day after.
  const calendar::Day last = pace != 0 ? end + 1 : target + 1;
  while (meet < last &&
         (pace == 0 || free == 0 || owed > days * static_cast<double>(free) + 1e-9)) {
    owed += owedOn(meet);
    free += freeOn(meet);
    ++meet;
  }
  if (meet > end + 1 || (pace != 0 && owed > days * static_cast<double>(free) + 1e-9)) {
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
  out.days = free;
  return out;
}

std::string catchUpAmount(const Plan& plan, const CatchUp& made) {
  const Words& w = words(*cycleOfKind(plan.cycle.kind));
  // The days learn the cycle's days in even shares only when each takes
  // a whole number of them.
  const bool even = std::abs(made.perDay - std::round(made.perDay)) < 1e-9;
  const double units =
      made.perDay * static_cast<double>(made.days) * static_cast<double>(w.perDayUnits);
  return dailyText(plan, units, made.days, even);
}

std::string behindAmount(const Plan& plan, std::int64_t days) {
  const Words& w = words(*cycleOfKind(plan.cycle.kind));
  return amount(plan, static_cast<double>(days * w.perDayUnits));
}

std::string catchUpNote(const Plan& plan, const CatchUp& made) {
  const Words& w = words(*cycleOfKind(plan.cycle.kind));
  std::string note = "עד " + calendar::toHebrew(made.meet - 1).text() + " " +
                     catchUpAmount(plan, made) + ", ומשם עם " + std::string(w.name);
  if (made.perDay > kHeavyCatchUp) {
    const std::string many(w.many);
    note += ". זה הרבה: יותר מ-" + std::to_string(5 * w.perDay) + " " + many +
            " ביום. אפשר להמשיך, או לבחור תאריך רחוק יותר או פחות " + many + " ביום";
  }
  return note;
}

Standing standing(const Plan& plan, std::int64_t covered, bool done, calendar::Day today) {
  const CycleRun run(plan);
  const Rule r = rule(run.cycle());
  const Words& w = words(run.cycle());
  Standing out;
  out.cycle = run.cycle();
  out.name = w.name;
  out.many = w.many;
  out.least = w.perDay + 1;
  const calendar::Day start = *calendar::parseDay(plan.start);
  const calendar::Day target = *calendar::parseDay(plan.target);
  const CycleDay last = *cycleDay(run.cycle(), target);
  if (target < last.last) {
    out.cut = "התוכנית מגיעה עד " + calendar::toHebrew(target).text() +
              ", שתים-עשרה שנים מתחילתה, ו" + std::string(w.name) + " " + std::string(w.goesOn) +
              " עד " + calendar::toHebrew(last.last).text() + ".";
    out.continues = done || today > target;
  }
  if (done || today < start || today > target) return out;
  out.shown = true;
  // Days of the cycle behind, spoken in its units: a day's daf, amud or
  // chapter, or the mishnayot and chapters of the days between.
  const std::int64_t days = std::max<std::int64_t>(
      0, learnedBefore(r, today) - learnedBefore(r, run.dayHolding(covered)));
  out.behind = w.perDay == 1 ? days : std::max<std::int64_t>(0, run.offsetOn(today) - covered);
  const std::string name(w.name);
  if (out.behind == 0) {
    out.text = "עם " + name;
  } else if (out.behind == 1) {
    out.text = std::string(w.oneAlone) + " אחרי " + name;
  } else {
    out.text = std::to_string(out.behind) + " " + std::string(w.many) + " אחרי " + name;
  }
  return out;
}

}  // namespace kolvane::plan
