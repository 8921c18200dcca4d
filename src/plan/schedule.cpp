// The schedule builder.
//
// Implementation details. build follows one recipe over the days
// [start, last] of the plan (last is the target in date mode, start plus the
// longest span in pace mode), with T the units of the whole material:
//
//   1. studyDays: one walk with the days-off rules gives every day its
//      reason to be free, and the list of study days.
//   2. spread: the material is spread over the study days, one segment per
//      re-planning point (the start, then each stored point). For a segment
//      that starts at point p, when p.units units are already covered:
//        f  the study days from p's date to the last day,
//        g  those of them before the next point (all f for the last point),
//        R  = T - p.units, the units left,
//        x  a study day's index in the segment, from 0.
//      In date mode day x learns [pos(x), pos(x + 1)), where
//        pos(x) = T                                    when x >= f,
//               = p.units + min(x, R)                  when R < f,
//               = p.units + x * R / f                  otherwise,
//      with whole-number division. In daf mode the stretches keep to whole
//      dafim, counted in half-daf places (DafPlaces): with R' the places
//      from p.units to T and b the place of p.units, when R >= f,
//        pos(x) = the offset at place b + 2 * ((x * R' / f) / 2)
//                                                      when R' >= 2f,
//               = the offset at place b + 2x           when R' = 2f - 1
//                                 and the material ends with the last amud
//                                 of its tractate, on side a
//      (a daf a day, the last one that single amud). In pace mode day x learns
//      `pace` units from p.units on, up to T. A segment that a later point
//      ends keeps only the stretches of its days that were done.
//      A plan that learns with a public cycle (plan/cycles.h) is spread
//      by its catch-up points instead: from a point's date until its meeting
//      day, the material from the point's units to the cycle's place on that
//      day goes in even steps of whole days of the cycle; from the meeting
//      day on, each day learns the cycle's own day.
//   3. expected: the units that should be covered before today: those of
//      the last point on or before today, plus (counted in step 4) the
//      stretches of the days from that point up to yesterday.
//   4. rows: one row per day with its texts, stretch and tick; in pace mode
//      the walk stops after the last portion.
//   5. settle: the end day, units per day, how late or ahead the learner
//      is, the status, the study days left from today, and in date mode
//      what each of them needs.
//   6. chart: done against what the distribution in force on each day
//      asked (plan/chart.h), read from the stretches of step 2 before the
//      re-plans drop theirs.
#include "plan/schedule.h"

#include <algorithm>
#include <optional>

#include "calendar/datetext.h"
#include "plan/books.h"
#include "plan/cycles.h"
#include "plan/daysoff.h"
#include "plan/units.h"
#include "plan/validate.h"

namespace kolvane::plan {

namespace {

using calendar::DayCursor;

// Between the portion texts of a day that has more than one stretch.
constexpr std::string_view kPortionJoin = ", ";

struct Point {
  calendar::Day date;
  std::int64_t units;               // learnt by then
  std::vector<Range> rest;          // the material spread from here, ascending
  std::vector<calendar::Day> kept;  // days keeping the portions they had, ascending
  bool named = false;               // the point names what was learnt
};

// A day's stretch [from, to), then any further ones; a day without one has
// [0, 0).
struct Stretch {
  std::int64_t from = 0;
  std::int64_t to = 0;
  bool assigned = false;
  bool dropped = false;  // a later re-plan took it away: it was not done
  bool held = false;     // kept by the re-plan in force: its units were counted as learnt
  std::int64_t by = 0;   // the units the distribution expected by the day's end
  std::vector<Range> more;

  std::int64_t units() const {
    std::int64_t n = to - from;
    for (const Range& r : more) n += r.to - r.from;
    return n;
  }
};

// [0, total) without the stretches of `learnt`, or nullopt when `learnt`
// is not ascending, apart and within [0, total).
std::optional<std::vector<Range>> restOf(const List<Range>& learnt, std::int64_t total) {
  std::vector<Range> rest;
  std::int64_t at = 0;
  for (const Range& r : learnt) {
    if (r.from < at || r.from >= r.to || r.to > total) return std::nullopt;
    if (r.from > at) rest.push_back({at, r.from});
    at = r.to;
  }
  if (at < total) rest.push_back({at, total});
  return rest;
}

// Whether any stretch of the day lies in the material `rest`.
bool overlapsRest(const Stretch& stretch, const std::vector<Range>& rest) {
  auto overlaps = [&](std::int64_t from, std::int64_t to) {
    if (from >= to) return false;
    // The first stretch of the rest that ends after from.
    auto it = std::upper_bound(rest.begin(), rest.end(), from,
                               [](std::int64_t v, const Range& r) { return v < r.to; });
    return it != rest.end() && it->from < to;
  };
  if (overlaps(stretch.from, stretch.to)) return true;
  return std::any_of(stretch.more.begin(), stretch.more.end(),
                     [&](const Range& r) { return overlaps(r.from, r.to); });
}

// The points from which the material is spread: the start, then every
// stored re-planning point that lies within the plan's days and the
// material, in stored order. A point of the older form must lie after the
// start; one that names what was learnt may lie on it.
std::vector<Point> replanPoints(const Plan& plan, calendar::Day start, calendar::Day last,
                                std::int64_t total) {
  std::vector<Point> points{{start, 0, {}, {}, false}};
  if (total > 0) points[0].rest.push_back({0, total});
  for (const Rebase& r : plan.rebases) {
    const auto date = calendar::parseDay(r.date);
    if (!date || *date < start || *date > last) continue;
    if (r.units < 0) continue;
    Point point{*date, r.units, {}, {}, r.learnt.present};
    if (!r.learnt.present) {
      if (*date == start || r.units > total) continue;
      if (r.units < total) point.rest.push_back({r.units, total});
    } else {
      auto rest = restOf(r.learnt, total);
      if (!rest) continue;
      point.rest = std::move(*rest);
      for (const std::string& k : r.kept) {
        const auto day = calendar::parseDay(k);
        if (day && *day >= *date && *day <= last) point.kept.push_back(*day);
      }
      std::sort(point.kept.begin(), point.kept.end());
    }
    points.push_back(std::move(point));
  }
  return points;
}

// done[i] for day start + i: the day's date is ticked off in the plan.
std::vector<char> doneDays(const Plan& plan, calendar::Day start, calendar::Day last) {
  std::vector<char> done(static_cast<std::size_t>(last - start + 1), 0);
  for (const auto& [date, value] : plan.done) {
    if (!value) continue;
    const auto n = calendar::parseDay(date);
    if (n && *n >= start && *n <= last) done[static_cast<std::size_t>(*n - start)] = 1;
  }
  // Date strings past year 9999 are looked up as text.
  for (calendar::Day n = std::max(start, calendar::kLastFourDigitDay + 1); n <= last; ++n) {
    const auto it = plan.done.find(calendar::dayString(n));
    if (it != plan.done.end() && it->second) done[static_cast<std::size_t>(n - start)] = 1;
  }
  return done;
}

// Step 1: why each day is free (empty on a study day), and the study days.
struct StudyDays {
  std::vector<std::string_view> offReason;  // one per day from the start
  std::vector<calendar::Day> days;          // ascending
};

StudyDays studyDays(const Plan& plan, calendar::Day start, std::size_t span) {
  StudyDays out;
  const DaysOff rules(plan);
  out.offReason.resize(span);
  out.days.reserve(span);
  DayCursor cursor(start);
  for (std::size_t i = 0; i < span; ++i, cursor.next()) {
    out.offReason[i] = rules.reason(cursor.day(), cursor.hebrew());
    if (out.offReason[i].empty()) out.days.push_back(cursor.day());
  }
  return out;
}

// Half-daf places of a plan in daf mode, by which its portions keep to
// whole dafim across items. Every unit takes one place. Between two Talmud
// items where the second does not go on with the other side of the amud
// that ends the first (a tractate ending on side a, then one beginning on
// side a), the missing side takes an empty place; so every daf of every
// item begins at a place of the same parity, as in one tractate. A daf
// shared by two items (Me'ilah 22a, Kinnim 22b) stays one daf. Other plans
// have no empty places.
class DafPlaces {
 public:
  explicit DafPlaces(const Plan& plan) {
    const bool talmud = std::all_of(plan.items.begin(), plan.items.end(),
                                    [](const Item& it) { return kindOf(it) == ItemKind::bavli; });
    std::int64_t offset = 0;
    std::int64_t place = 0;
    for (std::size_t i = 0; i < plan.items.size(); ++i) {
      const Item& item = plan.items[i];
      if (talmud && i > 0 && item.from % 2 == plan.items[i - 1].to % 2) ++place;
      offsets_.push_back(offset);
      places_.push_back(place);
      offset += length(item);
      place += length(item);
    }
    offsets_.push_back(offset);
    places_.push_back(place);
    if (talmud && !plan.items.empty()) {
      const Item& last = plan.items.back();
      const BavliTractate* row = findMasechet(last.name);
      endsOnLoneSideA_ = row && last.to == row->end && last.to % 2 == 0;
    }
  }

  // The material ends with its tractate's last amud, a side a without a
  // side b (Berakhot 64a, Niddah 73a).
  bool endsOnLoneSideA() const { return endsOnLoneSideA_; }

  // The place of a plan offset; the total gives the place past the end.
  std::int64_t place(std::int64_t offset) const {
    const std::size_t i = static_cast<std::size_t>(
        std::upper_bound(offsets_.begin(), offsets_.end(), offset) - offsets_.begin() - 1);
    return places_[i] + (offset - offsets_[i]);
  }

  // The first offset whose place is at or after `place`; the total past the
  // last unit.
  std::int64_t offsetAt(std::int64_t place) const {
    const std::size_t i = static_cast<std::size_t>(
        std::upper_bound(places_.begin(), places_.end(), place) - places_.begin() - 1);
    if (i + 1 >= offsets_.size()) return offsets_.back();
    return std::min(offsets_[i] + (place - places_[i]), offsets_[i + 1]);
  }

 private:
  std::vector<std::int64_t> offsets_;  // first offset of each item, then the total
  std::vector<std::int64_t> places_;   // first place of each item, then the end
  bool endsOnLoneSideA_ = false;
};

// The material a point spreads, its stretches laid end to end: "rest
// units" count it from 0 to units(), "rest places" count its half-daf
// places the same way. With one stretch [u, T) a rest unit r is the plan
// offset u + r.
class Rest {
 public:
  Rest(const std::vector<Range>& runs, const DafPlaces& places, std::int64_t total)
      : runs_(runs), places_(places), total_(total) {
    std::int64_t units = 0;
    std::int64_t place = 0;
    for (const Range& r : runs_) {
      unitsBefore_.push_back(units);
      placesBefore_.push_back(place);
      units += r.to - r.from;
      place += places_.place(r.to) - places_.place(r.from);
    }
    units_ = units;
    placeCount_ = place;
  }

  std::int64_t units() const { return units_; }
  std::int64_t places() const { return placeCount_; }

  // The rest units before the first unit whose place is at or after the
  // rest place `place`.
  std::int64_t unitAtPlace(std::int64_t place) const {
    if (runs_.empty() || place >= placeCount_) return units_;
    const std::size_t j = static_cast<std::size_t>(
        std::upper_bound(placesBefore_.begin(), placesBefore_.end(), place) -
        placesBefore_.begin() - 1);
    const Range& run = runs_[j];
    const std::int64_t offset =
        std::min(places_.offsetAt(places_.place(run.from) + (place - placesBefore_[j])), run.to);
    return unitsBefore_[j] + (offset - run.from);
  }

  // The plan offsets of the rest units [a, b) as stretches of `out`; an
  // empty [a, a) stays at a's offset.
  void assign(std::int64_t a, std::int64_t b, Stretch& out) const {
    out.from = out.to = offset(a);
    out.more.clear();
    if (a >= b) return;
    std::size_t j = static_cast<std::size_t>(
        std::upper_bound(unitsBefore_.begin(), unitsBefore_.end(), a) - unitsBefore_.begin() - 1);
    bool first = true;
    for (; j < runs_.size() && unitsBefore_[j] < b; ++j) {
      const Range& run = runs_[j];
      const Range part{run.from + std::max<std::int64_t>(a - unitsBefore_[j], 0),
                       std::min(run.to, run.from + (b - unitsBefore_[j]))};
      if (first) {
        out.from = part.from;
        out.to = part.to;
        first = false;
      } else {
        out.more.push_back(part);
      }
    }
  }

 private:
  // The plan offset of rest unit a; past the last unit, the end of the
  // last stretch (the total when nothing is left).
  std::int64_t offset(std::int64_t a) const {
    if (runs_.empty()) return total_;
    if (a >= units_) return runs_.back().to;
    const std::size_t j = static_cast<std::size_t>(
        std::upper_bound(unitsBefore_.begin(), unitsBefore_.end(), a) - unitsBefore_.begin() - 1);
    return runs_[j].from + (a - unitsBefore_[j]);
  }

  const std::vector<Range>& runs_;
  const DafPlaces& places_;
  std::int64_t total_;
  std::vector<std::int64_t> unitsBefore_;
  std::vector<std::int64_t> placesBefore_;
  std::int64_t units_ = 0;
  std::int64_t placeCount_ = 0;
};

// The points of a plan that learns with a cycle: the start (with the cycle
// from the first day) unless a catch-up point is dated so, then the stored
// catch-up points, each with its meeting day. A point that names what was
// learnt has `rest`, the material outside it, and the days it keeps.
struct CyclePoint {
  calendar::Day date;
  std::int64_t units;
  calendar::Day meet;
  bool named = false;
  std::vector<Range> rest;          // named points: [0, T) without what was learnt
  std::vector<calendar::Day> kept;  // named points: ascending
};

std::vector<CyclePoint> cyclePoints(const Plan& plan, calendar::Day start, calendar::Day last) {
  const std::int64_t T = total(plan);
  std::vector<CyclePoint> points;
  for (const CatchUpPoint& c : plan.cycle.catchUps) {
    CyclePoint point{
        *calendar::parseDay(c.date), c.units, *calendar::parseDay(c.meet), false, {}, {}};
    if (c.learnt.present) {
      point.named = true;
      point.rest = restOf(c.learnt, T).value_or(std::vector<Range>{});
      for (const std::string& k : c.kept) {
        const auto day = calendar::parseDay(k);
        if (day && *day >= point.date && *day <= last) point.kept.push_back(*day);
      }
      std::sort(point.kept.begin(), point.kept.end());
    }
    points.push_back(std::move(point));
  }
  if (points.empty() || points.front().date != start) {
    points.insert(points.begin(), {start, 0, start, false, {}, {}});
  }
  return points;
}

// Step 2 for a plan that learns with a cycle (validated: every day is a
// study day). Each point gives every day from its date on its share, so
// that the days a later point keeps have the portions the earlier ones
// gave them; later points then give the other days theirs.
std::vector<Stretch> spreadWithCycle(const Plan& plan, calendar::Day start, calendar::Day last,
                                     const std::vector<CyclePoint>& points,
                                     const std::vector<char>& done) {
  const CycleRun run(plan);
  const std::int64_t T = total(plan);
  const DafPlaces places(plan);
  const bool daf = run.cycle() == Cycle::dafYomi;
  std::vector<Stretch> assigned(static_cast<std::size_t>(last - start + 1));
  auto at = [&](calendar::Day n) { return static_cast<std::size_t>(n - start); };
  auto set = [&](calendar::Day n, std::int64_t from, std::int64_t to) {
    Stretch& s = assigned[at(n)];
    s = {};
    s.from = from;
    s.to = to;
    s.by = to;
    s.assigned = true;
  };
  for (std::size_t k = 0; k < points.size(); ++k) {
    const CyclePoint& point = points[k];
    const calendar::Day date = point.date;
    const calendar::Day meet = point.meet;
    const bool lastPoint = k + 1 == points.size();
    const calendar::Day segmentEnd = lastPoint ? last + 1 : points[k + 1].date;
    if (!point.named) {
      // Catching up: day x of the f days before the meeting day learns up
      // to the cycle's place on day `from + x * days / f`, where `days` are
      // the cycle's days from the learner's to the meeting day.
      const std::int64_t f = meet - date;
      const calendar::Day from = run.dayHolding(point.units);
      const std::int64_t days = meet - from;
      std::int64_t p = point.units;
      for (std::int64_t x = 0; x < f && date + x <= last; ++x) {
        const std::int64_t q =
            x + 1 == f ? run.offsetOn(meet) : run.offsetOn(from + (x + 1) * days / f);
        set(date + x, p, std::max(p, q));
        p = std::max(p, q);
      }
      for (calendar::Day n = std::max(date, meet); n <= last; ++n) {
        const std::int64_t a = std::max(point.units, run.offsetOn(n));
        set(n, a, std::max(a, std::min(T, run.offsetOn(n + 1))));
      }
    } else {
      auto keeps = [&](calendar::Day n) {
        return std::binary_search(point.kept.begin(), point.kept.end(), n);
      };
      for (calendar::Day n : point.kept) assigned[at(n)].held = true;
      // The days from the meeting on that keep nothing; when there are
      // none, the days before the meeting learn everything left.
      std::vector<calendar::Day> after;
      for (calendar::Day n = std::max(date, meet); n <= last; ++n) {
        if (!keeps(n)) after.push_back(n);
      }
      // What was not learnt of the material up to the cycle's place on the
      // meeting day, in even steps (whole dafim with the Daf Yomi) over the
      // days before the meeting that keep nothing.
      std::vector<calendar::Day> days;
      for (calendar::Day n = date; n < meet && n <= last; ++n) {
        if (!keeps(n)) days.push_back(n);
      }
      const std::int64_t reach = after.empty() ? T : run.offsetOn(meet);
      const std::vector<Range> owed = partsWithin(point.rest, 0, reach);
      const Rest rest(owed, places, T);
      const std::int64_t f = static_cast<std::int64_t>(days.size());
      const std::int64_t R = rest.units();
      const std::int64_t P = rest.places();
      auto position = [&](std::int64_t x) -> std::int64_t {
        if (x >= f) return R;
        if (R < f) return std::min(x, R);
        if (daf && P >= 2 * f) return rest.unitAtPlace(2 * ((x * P / f) / 2));
        return x * R / f;
      };
      for (std::int64_t x = 0; x < f; ++x) {
        Stretch& s = assigned[at(days[static_cast<std::size_t>(x)])];
        s = {};
        s.assigned = true;
        const std::int64_t b = position(x + 1);
        rest.assign(position(x), b, s);
        s.by = point.units + b;
      }
      // From the meeting on, each such day learns what was not learnt of
      // the cycle's days since the one before it (the days between keep
      // their own portions), the last one to the end; with no day before
      // the meeting to learn it, the first also learns what came before.
      std::int64_t a = f > 0 ? reach : 0;
      for (std::size_t i = 0; i < after.size(); ++i) {
        const calendar::Day n = after[i];
        const std::int64_t b =
            i + 1 == after.size() ? T : std::max(a, std::min(T, run.offsetOn(n + 1)));
        Stretch& s = assigned[at(n)];
        s = {};
        s.assigned = true;
        s.from = s.to = std::min(a, T);
        const std::vector<Range> parts = partsWithin(point.rest, a, b);
        if (!parts.empty()) {
          s.from = parts.front().from;
          s.to = parts.front().to;
          s.more.assign(parts.begin() + 1, parts.end());
        }
        s.by = T - unitsWithin(point.rest, b, T);
        a = b;
      }
    }
    if (!lastPoint) {
      // What an earlier distribution gave and was never done disappears; a
      // later point that names what was learnt spreads anew the stretches
      // of the days not ticked by then, even when ticked later.
      for (calendar::Day n = date; n < segmentEnd; ++n) {
        Stretch& stretch = assigned[at(n)];
        const bool spreadAgain =
            std::any_of(points.begin() + static_cast<std::ptrdiff_t>(k) + 1, points.end(),
                        [&](const CyclePoint& later) {
                          return later.named && overlapsRest(stretch, later.rest);
                        });
        if (!done[at(n)] || spreadAgain) stretch.dropped = true;
      }
    }
  }
  return assigned;
}

// Step 2: the stretch of every day from the start.
struct Spread {
  const Plan& plan;
  calendar::Day start;
  calendar::Day last;
  std::int64_t T;
  bool dateMode;
  bool daf;
};

std::vector<Stretch> spread(const Spread& s, const std::vector<Point>& points,
                            const std::vector<calendar::Day>& study, const std::vector<char>& done,
                            std::vector<std::int64_t>* firstBy) {
  const std::size_t span = static_cast<std::size_t>(s.last - s.start + 1);
  auto at = [&](calendar::Day n) { return static_cast<std::size_t>(n - s.start); };
  std::vector<Stretch> assigned(span);
  const DafPlaces places(s.plan);
  std::vector<calendar::Day> days;
  for (std::size_t k = 0; k < points.size(); ++k) {
    const Point& point = points[k];
    const bool lastPoint = k + 1 == points.size();
    const calendar::Day segmentEnd = lastPoint ? s.last + 1 : points[k + 1].date;
    // Every study day from the point on gets its share, so that the days a
    // later point keeps have the portions this one gave them; the later
    // points then give the other days theirs.
    days.clear();
    for (auto it = std::lower_bound(study.begin(), study.end(), point.date); it != study.end();
         ++it) {
      if (!std::binary_search(point.kept.begin(), point.kept.end(), *it)) days.push_back(*it);
    }
    for (calendar::Day kept : point.kept) assigned[at(kept)].held = true;
    const std::int64_t f = static_cast<std::int64_t>(days.size());
    const Rest rest(point.rest, places, s.T);
    const std::int64_t R = rest.units();

    auto give = [&](std::int64_t x, std::int64_t a, std::int64_t b) {
      Stretch& stretch = assigned[at(days[static_cast<std::size_t>(x)])];
      stretch.assigned = true;
      stretch.dropped = stretch.held = false;
      rest.assign(a, b, stretch);
      stretch.by = point.units + b;
    };
    if (s.dateMode) {
      const std::int64_t P = rest.places();
      auto position = [&](std::int64_t x) -> std::int64_t {
        if (x >= f) return R;
        if (R < f) return std::min(x, R);
        if (s.daf && P >= 2 * f) return rest.unitAtPlace(2 * ((x * P / f) / 2));
        if (s.daf && P == 2 * f - 1 && places.endsOnLoneSideA()) return rest.unitAtPlace(2 * x);
        return x * R / f;
      };
      std::int64_t from = position(0);
      for (std::int64_t x = 0; x < f; ++x) {
        const std::int64_t to = position(x + 1);
        give(x, from, to);
        from = to;
      }
    } else {
      std::int64_t p = 0;
      for (std::int64_t x = 0; x < f; ++x) {
        const std::int64_t q = std::min(p + s.plan.pace, R);
        give(x, p, q);
        p = q;
      }
    }
    if (k == 0 && firstBy) {
      for (std::size_t i = 0; i < span; ++i) {
        (*firstBy)[i] = assigned[i].assigned ? assigned[i].by : -1;
      }
    }
    if (!lastPoint) {
      // What an earlier distribution gave and was never done disappears
      // (once the chart has seen what was asked). A point that names what
      // was learnt spreads anew the stretches of the days not ticked by
      // then: those days keep nothing, even when ticked later.
      for (auto it = std::lower_bound(study.begin(), study.end(), point.date);
           it != study.end() && *it < segmentEnd; ++it) {
        Stretch& stretch = assigned[at(*it)];
        const bool spreadAgain = std::any_of(
            points.begin() + static_cast<std::ptrdiff_t>(k) + 1, points.end(),
            [&](const Point& later) { return later.named && overlapsRest(stretch, later.rest); });
        if (!done[at(*it)] || spreadAgain) stretch.dropped = true;
      }
    }
  }
  return assigned;
}

// What the distribution in force on each day asked of it, for the chart:
// read before the stretches that later re-plans dropped are cleared. The
// units expected by a day's end are those of the last point on or before
// it, or what the distribution expected by the last stretch it gave since
// then. The plan as first made is read the same way from `firstBy`, the
// first distribution's figures over every day.
std::vector<Asked> askedOf(const std::vector<Point>& points, const std::vector<Stretch>& assigned,
                           const std::vector<std::int64_t>& firstBy, calendar::Day start) {
  std::vector<std::int64_t> reset(assigned.size(), -1);
  for (const Point& point : points)
    reset[static_cast<std::size_t>(point.date - start)] = point.units;
  std::vector<Asked> asked(assigned.size());
  std::int64_t by = 0;
  std::int64_t first = 0;
  for (std::size_t i = 0; i < assigned.size(); ++i) {
    if (reset[i] >= 0) by = reset[i];
    if (assigned[i].assigned) {
      if (!assigned[i].held) by = assigned[i].by;
      asked[i].units = assigned[i].units();
    }
    asked[i].by = by;
    if (!firstBy.empty() && firstBy[i] >= 0) first = firstBy[i];
    asked[i].first = firstBy.empty() ? by : first;
  }
  return asked;
}

// Step 3: the units covered by the last point on or before today, and that
// point's date.
std::pair<std::int64_t, calendar::Day> expectedBase(const std::vector<Point>& points,
                                                    calendar::Day start, calendar::Day today) {
  std::int64_t expected = 0;
  calendar::Day base = start;
  for (const Point& point : points) {
    if (point.date <= today) {
      expected = point.units;
      base = point.date;
    }
  }
  return {expected, base};
}

// What step 4 counts while it writes the rows.
struct Tally {
  calendar::Day lastWithPortion;
  std::int64_t doneUnits = 0;
  std::int64_t expected = 0;
  std::int64_t todayStretch = 0;
  bool todayListed = false;
};

// Step 4: the rows of the calendar.
Tally rows(const Spread& s, Schedule& schedule, const StudyDays& study,
           const std::vector<Stretch>& assigned, const std::vector<char>& done, calendar::Day today,
           std::pair<std::int64_t, calendar::Day> expectedFrom, bool anyKept) {
  Tally tally{s.start};
  tally.expected = expectedFrom.first;
  const calendar::Day base = expectedFrom.second;
  // In pace mode the days after the last portion are trimmed off in the
  // end, so the walk need not go past them.
  std::size_t walk = assigned.size();
  if (!s.dateMode) {
    walk = 1;
    for (std::size_t i = 0; i < assigned.size(); ++i) {
      if (assigned[i].from < assigned[i].to) walk = i + 1;
    }
  }
  schedule.days.reserve(walk);
  const PortionText portions(s.plan);
  DayCursor cursor(s.start);
  for (std::size_t i = 0; i < walk; ++i, cursor.next()) {
    const calendar::Day n = cursor.day();
    const Stretch& stretch = assigned[i];
    std::string text;
    if (stretch.from < stretch.to) {
      text.reserve(64);  // one allocation for most portion texts
      portions.append(text, stretch.from, stretch.to);
      for (const Range& more : stretch.more) {
        text += kPortionJoin;
        portions.append(text, more.from, more.to);
      }
      ++schedule.learning;
      tally.lastWithPortion = n;
    }
    // Each day is made whole in its place at the end of the list.
    Day& day = schedule.days.emplace_back(
        cursor.dateString(), cursor.hebrewText(), cursor.gregorianText(),
        calendar::weekdayNames[static_cast<std::size_t>(calendar::weekday(n))], study.offReason[i],
        stretch.from, stretch.to, std::move(text), done[i] != 0, n == today, stretch.more);
    const std::int64_t units = day.units();
    if (day.done) tally.doneUnits += units;
    // A day a re-plan kept was counted as learnt in its point's units.
    if (n < today && n >= base && units > 0 && !stretch.held) tally.expected += units;
    if (day.today) {
      tally.todayListed = true;
      tally.todayStretch = units;
      if (!day.text.empty()) schedule.todayText = day.text;
    }
    // Days a re-plan kept may hold material of the end after the new
    // distribution's last portion, so such plans walk to the last portion.
    if (!s.dateMode && !anyKept && n > today && day.to >= s.T && !day.text.empty()) break;
  }
  if (!s.dateMode) {
    // Drop the empty days after the last portion.
    while (!schedule.days.empty() && schedule.days.back().text.empty() &&
           s.start + static_cast<calendar::Day>(schedule.days.size()) - 1 > tally.lastWithPortion) {
      if (schedule.days.back().today) tally.todayListed = false;
      schedule.days.pop_back();
    }
  }
  return tally;
}

// Step 5: the figures of the whole schedule.
void settle(const Spread& s, Schedule& schedule, const Tally& tally,
            const std::vector<calendar::Day>& study, calendar::Day today) {
  schedule.end = calendar::dayString(tally.lastWithPortion);
  schedule.endHebrew = calendar::toHebrew(tally.lastWithPortion).text();
  schedule.perDay =
      schedule.learning > 0 ? static_cast<double>(s.T) / static_cast<double>(schedule.learning) : 0;
  schedule.doneUnits = tally.doneUnits;
  schedule.expected = tally.expected;
  schedule.late = tally.expected - tally.doneUnits;
  if (tally.todayListed && schedule.late < 0) {
    schedule.late = std::min<std::int64_t>(0, schedule.late + tally.todayStretch);
  }
  if (tally.doneUnits >= s.T) {
    schedule.status = Progress::done;
  } else if (schedule.late >= 1) {
    schedule.status = Progress::late;
  } else if (schedule.late < 0) {
    schedule.status = Progress::ahead;
  } else {
    schedule.status = Progress::ontime;
  }
  schedule.daysLeft = study.end() - std::lower_bound(study.begin(), study.end(), today);
  if (s.dateMode && schedule.status != Progress::done && schedule.daysLeft > 0) {
    schedule.next = dailyText(s.plan, s.T - tally.doneUnits, schedule.daysLeft);
  }
}

// A valid plan's study days, from its start through its last possible
// day; a plan without one cannot be built.
Result<StudyDays> studyOf(const Plan& plan) {
  if (Status s = valid(plan); !s) return std::unexpected(s.error());
  const calendar::Day start = *calendar::parseDay(plan.start);
  const calendar::Day last =
      modeOf(plan) == Mode::date ? *calendar::parseDay(plan.target) : start + kMaxSpanDays;
  StudyDays study = studyDays(plan, start, static_cast<std::size_t>(last - start + 1));
  if (study.days.empty()) {
    return fail("אין אף יום לימוד בין התאריכים. אולי סומנו יותר מדי ימים חופשיים?");
  }
  return study;
}

}  // namespace

Status buildable(const Plan& plan) {
  auto study = studyOf(plan);
  if (!study) return std::unexpected(study.error());
  return {};
}

Result<Schedule> build(const Plan& plan, calendar::Day today) {
  auto studied = studyOf(plan);
  if (!studied) return std::unexpected(studied.error());
  const StudyDays& study = *studied;

  const bool dateMode = modeOf(plan) == Mode::date;
  const calendar::Day start = *calendar::parseDay(plan.start);
  const calendar::Day last = dateMode ? *calendar::parseDay(plan.target) : start + kMaxSpanDays;
  const std::size_t span = static_cast<std::size_t>(last - start + 1);

  Schedule schedule;
  UnitWords words = unitWords(plan);
  const Spread shape{plan, start, last, total(plan), dateMode, dafMode(plan, words)};
  schedule.total = shape.T;
  schedule.unit = std::move(words.one);
  schedule.units = std::move(words.many);
  const std::vector<char> done = doneDays(plan, start, last);
  std::vector<Point> points;
  std::vector<std::int64_t> firstBy;
  std::vector<Stretch> assigned;
  if (plan.cycle.kind.empty()) {
    points = replanPoints(plan, start, last, shape.T);
    if (points.size() > 1) firstBy.resize(span);
    assigned = spread(shape, points, study.days, done, points.size() > 1 ? &firstBy : nullptr);
  } else {
    // A cycle plan's catch-up points stand for its re-plans.
    const std::vector<CyclePoint> catchUps = cyclePoints(plan, start, last);
    for (const CyclePoint& c : catchUps) {
      Point point{};
      point.date = c.date;
      point.units = c.units;
      point.kept = c.kept;
      points.push_back(std::move(point));
    }
    assigned = spreadWithCycle(plan, start, last, catchUps, done);
  }
  const std::vector<Asked> asked = askedOf(points, assigned, firstBy, start);
  for (Stretch& stretch : assigned) {
    if (stretch.dropped) stretch = {};
  }
  const bool anyKept =
      std::any_of(points.begin(), points.end(), [](const Point& p) { return !p.kept.empty(); });
  const Tally tally = rows(shape, schedule, study, assigned, done, today,
                           expectedBase(points, start, today), anyKept);
  settle(shape, schedule, tally, study.days, today);
  std::vector<ReplanMark> replans;
  for (std::size_t k = 1; k < points.size(); ++k)
    replans.push_back({points[k].date, points[k].units});
  schedule.chart = chart(plan, schedule.days, asked, start, today, replans);
  return schedule;
}

std::optional<Rebase> replanPoint(const Plan& plan, const Schedule& schedule, calendar::Day from) {
  Rebase point(calendar::dayString(from), 0);
  point.learnt.present = point.kept.present = true;
  std::vector<Range> covered;
  bool open = modeOf(plan) == Mode::pace;
  for (const Day& day : schedule.days) {
    if (!day.done) {
      if (day.date >= point.date && day.off.empty()) open = true;
      continue;
    }
    if (day.units() == 0) continue;
    point.units += day.units();
    covered.push_back({day.from, day.to});
    covered.insert(covered.end(), day.more.begin(), day.more.end());
  }
  for (const auto& [date, done] : plan.done) {
    if (done && date >= point.date) point.kept.push_back(date);
  }
  if (!open) return std::nullopt;
  std::sort(covered.begin(), covered.end(),
            [](const Range& a, const Range& b) { return a.from < b.from; });
  for (const Range& r : covered) {
    if (!point.learnt.empty() && r.from <= point.learnt.back().to) {
      point.learnt.back().to = std::max(point.learnt.back().to, r.to);
    } else {
      point.learnt.push_back(r);
    }
  }
  return point;
}

std::int64_t firstOpenOffset(const Schedule& s) {
  std::vector<std::pair<std::int64_t, std::int64_t>> covered;
  for (const Day& day : s.days) {
    if (!day.done) continue;
    if (day.from < day.to) covered.emplace_back(day.from, day.to);
    for (const Range& r : day.more) covered.emplace_back(r.from, r.to);
  }
  std::sort(covered.begin(), covered.end());
  std::int64_t d = 0;
  for (const auto& [from, to] : covered) {
    if (from > d) break;
    d = std::max(d, to);
  }
  return d;
}

std::string_view progressText(Progress p) {
  switch (p) {
    case Progress::done:
      return "done";
    case Progress::late:
      return "late";
    case Progress::ahead:
      return "ahead";
    case Progress::ontime:
      break;
  }
  return "ontime";
}

void writeDay(JsonWriter& out, const Day& day) {
  out.beginObject();
  out.member("date", day.date);
  out.member("hebrew", day.hebrew);
  out.member("greg", day.greg);
  out.member("weekday", day.weekday);
  if (!day.off.empty()) {
    out.member("off", day.off);
  }
  out.member("from", day.from);
  out.member("to", day.to);
  if (!day.text.empty()) {
    out.member("text", day.text);
  }
  out.member("done", day.done);
  if (day.today) {
    out.member("today", true);
  }
  if (!day.more.empty()) {
    out.key("more");
    out.beginArray();
    for (const Range& r : day.more) {
      out.beginArray();
      out.integer(r.from);
      out.integer(r.to);
      out.endArray();
    }
    out.endArray();
  }
  out.endObject();
}

void writeSchedule(JsonWriter& out, const Schedule& schedule, std::optional<DayRange> days,
                   bool withChart) {
  if (days) {
    days->to = std::min(days->to, schedule.days.size());
    days->from = std::min(days->from, days->to);
  }
  const std::size_t shown = days ? days->to - days->from : 0;
  out.reserve(out.text().size() + shown * 200 + (withChart ? 8192 : 512));
  out.beginObject();
  out.key("days");
  if (days) {
    out.beginArray();
    for (std::size_t i = days->from; i < days->to; ++i) writeDay(out, schedule.days[i]);
    out.endArray();
  } else {
    out.null();
  }
  out.member("total", schedule.total);
  out.member("doneUnits", schedule.doneUnits);
  out.member("expected", schedule.expected);
  out.member("end", schedule.end);
  out.member("endHebrew", schedule.endHebrew);
  out.member("learning", schedule.learning);
  out.member("perDay", schedule.perDay);
  out.member("unit", schedule.unit);
  out.member("units", schedule.units);
  out.member("status", progressText(schedule.status));
  out.member("late", schedule.late);
  out.member("todayText", schedule.todayText);
  out.member("next", schedule.next);
  out.member("daysLeft", schedule.daysLeft);
  out.key("chart");
  if (withChart) {
    writeChart(out, schedule.chart);
  } else {
    out.null();
  }
  out.endObject();
}

void writeSchedule(JsonWriter& out, const Schedule& schedule, bool withDays) {
  if (withDays) {
    writeSchedule(out, schedule, DayRange{0, schedule.days.size()}, true);
  } else {
    writeSchedule(out, schedule, std::nullopt, false);
  }
}

}  // namespace kolvane::plan
