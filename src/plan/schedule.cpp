#include "plan/schedule.h"

#include <algorithm>

#include "calendar/datetext.h"
#include "plan/daysoff.h"
#include "plan/units.h"
#include "plan/validate.h"

namespace kolvane::plan {

namespace {

using calendar::DayCursor;

// The last day whose date string has a four-digit year; later date strings
// cannot be read back by parseDay.

struct Point {
  calendar::Day date;
  std::int64_t units;
};

struct Stretch {
  std::int64_t from = 0;
  std::int64_t to = 0;
  bool assigned = false;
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

}  // namespace

Result<Schedule> build(const Plan& plan, calendar::Day today) {
  if (Status s = valid(plan); !s) return std::unexpected(s.error());

  const bool dateMode = plan.mode == "date";
  const calendar::Day start = *calendar::parseDay(plan.start);
  const calendar::Day last = dateMode ? *calendar::parseDay(plan.target) : start + kMaxSpanDays;
  const std::size_t span = static_cast<std::size_t>(last - start + 1);
  const std::int64_t T = total(plan);

  Schedule schedule;
  schedule.total = T;
  UnitWords words = unitWords(plan);
  const bool daf = dafMode(plan, words);
  schedule.unit = std::move(words.one);
  schedule.units = std::move(words.many);

  const std::vector<Point> points = replanPoints(plan, start, last, T);

  // Days off and the study days, in one walk.
  const DaysOff rules(plan);
  std::vector<std::string_view> offReason(span);
  std::vector<calendar::Day> studyDays;
  studyDays.reserve(span);
  {
    DayCursor cursor(start);
    for (std::size_t i = 0; i < span; ++i, cursor.next()) {
      offReason[i] = rules.reason(cursor.day(), cursor.hebrew());
      if (offReason[i].empty()) studyDays.push_back(cursor.day());
    }
  }
  if (studyDays.empty()) {
    return fail("אין אף יום לימוד בין התאריכים. אולי סומנו יותר מדי ימים חופשיים?");
  }

  const std::vector<char> done = doneDays(plan, start, last);
  auto isDone = [&](calendar::Day n) { return done[static_cast<std::size_t>(n - start)] != 0; };

  // Spread the material, one segment per point.
  std::vector<Stretch> assigned(span);
  for (std::size_t k = 0; k < points.size(); ++k) {
    const Point& point = points[k];
    const bool lastPoint = k + 1 == points.size();
    const calendar::Day segmentEnd = lastPoint ? last + 1 : points[k + 1].date;
    const auto firstStudy = std::lower_bound(studyDays.begin(), studyDays.end(), point.date);
    const std::int64_t f = studyDays.end() - firstStudy;
    const std::int64_t g =
        std::lower_bound(firstStudy, studyDays.end(), segmentEnd) - firstStudy;

    if (dateMode) {
      const std::int64_t R = T - point.units;
      const std::int64_t step = daf && R >= 2 * f ? 2 : 1;
      auto position = [&](std::int64_t x) -> std::int64_t {
        if (x >= f) return T;
        if (R < f) return point.units + std::min(x, R);
        return point.units + step * ((x * R / f) / step);
      };
      std::int64_t from = position(0);
      for (std::int64_t x = 0; x < g; ++x) {
        const std::int64_t to = position(x + 1);
        assigned[static_cast<std::size_t>(firstStudy[x] - start)] = {from, to, true};
        from = to;
      }
    } else {
      std::int64_t p = point.units;
      for (std::int64_t x = 0; x < g; ++x) {
        const std::int64_t q = std::min(p + plan.pace, T);
        assigned[static_cast<std::size_t>(firstStudy[x] - start)] = {p, q, true};
        p = q;
      }
    }
    if (!lastPoint) {
      // What an earlier distribution gave and was never done disappears.
      for (std::int64_t x = 0; x < g; ++x) {
        if (!isDone(firstStudy[x])) assigned[static_cast<std::size_t>(firstStudy[x] - start)] = {};
      }
    }
  }

  std::int64_t expected = 0;
  calendar::Day base = start;
  for (const Point& point : points) {
    if (point.date <= today) {
      expected = point.units;
      base = point.date;
    }
  }

  // In pace mode the days after the last portion are trimmed off in the
  // end, so the walk need not go past it.
  std::size_t walk = span;
  if (!dateMode) {
    walk = 1;
    for (std::size_t i = 0; i < span; ++i) {
      if (assigned[i].from < assigned[i].to) walk = i + 1;
    }
  }

  // The calendar.
  calendar::Day lastWithPortion = start;
  std::int64_t doneUnits = 0;
  std::int64_t todayStretch = 0;
  bool todayListed = false;
  schedule.days.reserve(walk);
  {
    const PortionText portions(plan);
    DayCursor cursor(start);
    for (std::size_t i = 0; i < walk; ++i, cursor.next()) {
      const calendar::Day n = cursor.day();
      Day& day = schedule.days.emplace_back();
      day.date = cursor.dateString();
      day.hebrew = cursor.hebrewText();
      day.greg = cursor.gregorianText();
      day.weekday = calendar::weekdayNames[static_cast<std::size_t>(calendar::weekday(n))];
      day.off = offReason[i];
      day.today = n == today;
      if (assigned[i].assigned) {
        day.from = assigned[i].from;
        day.to = assigned[i].to;
        if (day.from < day.to) {
          day.text.reserve(64);  // one allocation for most portion texts
          portions.append(day.text, day.from, day.to);
          ++schedule.learning;
          lastWithPortion = n;
        }
      }
      day.done = done[i] != 0;
      if (day.done) doneUnits += day.to - day.from;
      if (n < today && n >= base && day.from < day.to) expected += day.to - day.from;
      if (day.today) {
        todayListed = true;
        todayStretch = day.to - day.from;
        if (!day.text.empty()) schedule.todayText = day.text;
      }
      if (!dateMode && n > today && day.to >= T && !day.text.empty()) break;
    }
  }

  if (!dateMode) {
    // Drop the empty days after the last portion.
    while (!schedule.days.empty() && schedule.days.back().text.empty() &&
           start + static_cast<calendar::Day>(schedule.days.size()) - 1 > lastWithPortion) {
      if (schedule.days.back().today) todayListed = false;
      schedule.days.pop_back();
    }
  }

  schedule.end = calendar::dayString(lastWithPortion);
  schedule.endHebrew = calendar::toHebrew(lastWithPortion).text();
  schedule.perDay = schedule.learning > 0
                        ? static_cast<double>(T) / static_cast<double>(schedule.learning)
                        : 0;
  schedule.doneUnits = doneUnits;
  schedule.expected = expected;
  schedule.late = expected - doneUnits;
  if (todayListed && schedule.late < 0) {
    schedule.late = std::min<std::int64_t>(0, schedule.late + todayStretch);
  }
  if (doneUnits >= T) {
    schedule.status = "done";
  } else if (schedule.late >= 1) {
    schedule.status = "late";
  } else if (schedule.late < 0) {
    schedule.status = "ahead";
  } else {
    schedule.status = "ontime";
  }
  if (dateMode && schedule.status != "done") {
    const std::int64_t n =
        studyDays.end() - std::lower_bound(studyDays.begin(), studyDays.end(), today);
    if (n > 0) {
      schedule.next =
          amount(plan, static_cast<double>(T - doneUnits) / static_cast<double>(n));
    }
  }
  return schedule;
}

void writeDay(JsonWriter& out, const Day& day) {
  out.beginObject();
  out.key("date");
  out.string(day.date);
  out.key("hebrew");
  out.string(day.hebrew);
  out.key("greg");
  out.string(day.greg);
  out.key("weekday");
  out.string(day.weekday);
  if (!day.off.empty()) {
    out.key("off");
    out.string(day.off);
  }
  out.key("from");
  out.integer(day.from);
  out.key("to");
  out.integer(day.to);
  if (!day.text.empty()) {
    out.key("text");
    out.string(day.text);
  }
  out.key("done");
  out.boolean(day.done);
  if (day.today) {
    out.key("today");
    out.boolean(true);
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
  out.key("total");
  out.integer(schedule.total);
  out.key("doneUnits");
  out.integer(schedule.doneUnits);
  out.key("expected");
  out.integer(schedule.expected);
  out.key("end");
  out.string(schedule.end);
  out.key("endHebrew");
  out.string(schedule.endHebrew);
  out.key("learning");
  out.integer(schedule.learning);
  out.key("perDay");
  out.number(schedule.perDay);
  out.key("unit");
  out.string(schedule.unit);
  out.key("units");
  out.string(schedule.units);
  out.key("status");
  out.string(schedule.status);
  out.key("late");
  out.integer(schedule.late);
  out.key("todayText");
  out.string(schedule.todayText);
  out.key("next");
  out.string(schedule.next);
  out.endObject();
}

}  // namespace kolvane::plan
