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

#include "calendar/datetext.h"
#include "plan/books.h"
#include "plan/daysoff.h"
#include "plan/units.h"
#include "plan/validate.h"

namespace kolvane::plan {

namespace {

using calendar::DayCursor;

struct Point {
  calendar::Day date;
  std::int64_t units;
};

// A day's stretch [from, to); a day without one has [0, 0).
struct Stretch {
  std::int64_t from = 0;
  std::int64_t to = 0;
  bool assigned = false;
  bool dropped = false;  // a later re-plan took it away: it was not done
};

// The points from which the material is spread: the start, then every
// stored re-planning point that lies after the start, not after the final
// day, and within the material, in stored order.
std::vector<Point> replanPoints(const Plan& plan, calendar::Day start, calendar::Day last,
                                std::int64_t total) {
  std::vector<Point> points{{start, 0}};
  for (const Rebase& r : plan.rebases) {
    const auto date = calendar::parseDay(r.date);
    if (!date || *date <= start || *date > last) continue;
    if (r.units < 0 || r.units > total) continue;
    points.push_back({*date, r.units});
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
                            const std::vector<calendar::Day>& study,
                            const std::vector<char>& done) {
  const std::size_t span = static_cast<std::size_t>(s.last - s.start + 1);
  auto at = [&](calendar::Day n) { return static_cast<std::size_t>(n - s.start); };
  std::vector<Stretch> assigned(span);
  const DafPlaces places(s.plan);
  for (std::size_t k = 0; k < points.size(); ++k) {
    const Point& point = points[k];
    const bool lastPoint = k + 1 == points.size();
    const calendar::Day segmentEnd = lastPoint ? s.last + 1 : points[k + 1].date;
    const auto firstStudy = std::lower_bound(study.begin(), study.end(), point.date);
    const std::int64_t f = study.end() - firstStudy;
    const std::int64_t g = std::lower_bound(firstStudy, study.end(), segmentEnd) - firstStudy;

    if (s.dateMode) {
      const std::int64_t R = s.T - point.units;
      const std::int64_t base = places.place(point.units);
      const std::int64_t placesLeft = places.place(s.T) - base;
      auto position = [&](std::int64_t x) -> std::int64_t {
        if (x >= f) return s.T;
        if (R < f) return point.units + std::min(x, R);
        if (s.daf && placesLeft >= 2 * f)
          return places.offsetAt(base + 2 * ((x * placesLeft / f) / 2));
        if (s.daf && placesLeft == 2 * f - 1 && places.endsOnLoneSideA()) {
          return places.offsetAt(base + 2 * x);
        }
        return point.units + x * R / f;
      };
      std::int64_t from = position(0);
      for (std::int64_t x = 0; x < g; ++x) {
        const std::int64_t to = position(x + 1);
        assigned[at(firstStudy[x])] = {from, to, true};
        from = to;
      }
    } else {
      std::int64_t p = point.units;
      for (std::int64_t x = 0; x < g; ++x) {
        const std::int64_t q = std::min(p + s.plan.pace, s.T);
        assigned[at(firstStudy[x])] = {p, q, true};
        p = q;
      }
    }
    if (!lastPoint) {
      // What an earlier distribution gave and was never done disappears
      // (once the chart has seen what was asked).
      for (std::int64_t x = 0; x < g; ++x) {
        if (!done[at(firstStudy[x])]) assigned[at(firstStudy[x])].dropped = true;
      }
    }
  }
  return assigned;
}

// What the distribution in force on each day asked of it, for the chart:
// read before the stretches that later re-plans dropped are cleared. The
// units expected by a day's end are those of the last point on or before
// it, or the end of the last stretch since then.
std::vector<Asked> askedOf(const std::vector<Point>& points, const std::vector<Stretch>& assigned,
                           calendar::Day start) {
  std::vector<std::int64_t> reset(assigned.size(), -1);
  for (const Point& point : points)
    reset[static_cast<std::size_t>(point.date - start)] = point.units;
  std::vector<Asked> asked(assigned.size());
  std::int64_t by = 0;
  for (std::size_t i = 0; i < assigned.size(); ++i) {
    if (reset[i] >= 0) by = reset[i];
    if (assigned[i].assigned) {
      by = assigned[i].to;
      asked[i].units = assigned[i].to - assigned[i].from;
    }
    asked[i].by = by;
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
           std::pair<std::int64_t, calendar::Day> expectedFrom) {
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
    const Stretch stretch = assigned[i];
    std::string text;
    if (stretch.from < stretch.to) {
      text.reserve(64);  // one allocation for most portion texts
      portions.append(text, stretch.from, stretch.to);
      ++schedule.learning;
      tally.lastWithPortion = n;
    }
    // Each day is made whole in its place at the end of the list.
    Day& day = schedule.days.emplace_back(
        cursor.dateString(), cursor.hebrewText(), cursor.gregorianText(),
        calendar::weekdayNames[static_cast<std::size_t>(calendar::weekday(n))], study.offReason[i],
        stretch.from, stretch.to, std::move(text), done[i] != 0, n == today);
    if (day.done) tally.doneUnits += day.to - day.from;
    if (n < today && n >= base && day.from < day.to) tally.expected += day.to - day.from;
    if (day.today) {
      tally.todayListed = true;
      tally.todayStretch = day.to - day.from;
      if (!day.text.empty()) schedule.todayText = day.text;
    }
    if (!s.dateMode && n > today && day.to >= s.T && !day.text.empty()) break;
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
    schedule.next = amount(s.plan, static_cast<double>(s.T - tally.doneUnits) /
                                       static_cast<double>(schedule.daysLeft));
  }
}

}  // namespace

Result<Schedule> build(const Plan& plan, calendar::Day today) {
  if (Status s = valid(plan); !s) return std::unexpected(s.error());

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

  const StudyDays study = studyDays(plan, start, span);
  if (study.days.empty()) {
    return fail("אין אף יום לימוד בין התאריכים. אולי סומנו יותר מדי ימים חופשיים?");
  }
  const std::vector<Point> points = replanPoints(plan, start, last, shape.T);
  const std::vector<char> done = doneDays(plan, start, last);
  std::vector<Stretch> assigned = spread(shape, points, study.days, done);
  const std::vector<Asked> asked = askedOf(points, assigned, start);
  for (Stretch& stretch : assigned) {
    if (stretch.dropped) stretch = {};
  }
  const Tally tally =
      rows(shape, schedule, study, assigned, done, today, expectedBase(points, start, today));
  settle(shape, schedule, tally, study.days, today);
  std::vector<calendar::Day> replans;
  for (std::size_t k = 1; k < points.size(); ++k) replans.push_back(points[k].date);
  schedule.chart = chart(plan, schedule.days, asked, start, today, replans);
  return schedule;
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
  out.endObject();
}

void writeSchedule(JsonWriter& out, const Schedule& schedule, bool withDays) {
  out.reserve(out.text().size() + (withDays ? schedule.days.size() * 200 : 0) + 512);
  out.beginObject();
  out.key("days");
  if (withDays) {
    out.beginArray();
    for (const Day& day : schedule.days) writeDay(out, day);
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
  if (withDays) {
    writeChart(out, schedule.chart);
  } else {
    out.null();
  }
  out.endObject();
}

}  // namespace kolvane::plan
