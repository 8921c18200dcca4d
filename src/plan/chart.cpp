#include "plan/chart.h"

#include <algorithm>
#include <cstdlib>

#include "calendar/datetext.h"
#include "plan/schedule.h"
#include "plan/units.h"

namespace kolvane::plan {

namespace {

// About this many points are drawn: enough for a chart a few hundred pixels
// wide, few enough that the longest schedule (4,393 days) costs its reply
// and its drawing next to nothing.
constexpr std::int64_t kChartPoints = 150;
constexpr std::int64_t kSparkPoints = 30;

// A point's units done, or null for a day after today.
void writeDone(JsonWriter& out, std::int64_t done) {
  if (done >= 0) {
    out.integer(done);
  } else {
    out.null();
  }
}

// "יום אחד", "יומיים", "5 ימים", "1,234 ימים".
std::string daysText(std::int64_t n) {
  if (n == 1) return "יום אחד";
  if (n == 2) return "יומיים";
  std::string digits = std::to_string(n);
  for (std::size_t i = digits.size(); i > 3; i -= 3) digits.insert(i - 3, ",");
  return digits + " ימים";
}

// The forecast (chart.h) from the units ticked by the end of each day and
// the plan's total; today lies in 0 … span - 1.
Forecast forecastOf(const Plan& plan, const std::vector<Day>& days,
                    const std::vector<std::int64_t>& doneBy, std::int64_t done, calendar::Day start,
                    std::int64_t today) {
  Forecast f;
  const std::int64_t units = total(plan);
  if (done >= units) return f;
  if (done == 0) {
    f.text = "עוד לא סימנתם לימוד, ולכן אין עדיין קצב שלפיו אפשר לומר מתי תסיימו.";
    return f;
  }
  // While today's portion is still open, today is not over: the pace is
  // measured up to yesterday and the learning goes on from today. Every
  // tick counts, those of days ahead too: they were learnt by now.
  const Day& now = days[static_cast<std::size_t>(today)];
  const bool todayOpen = now.from < now.to && !now.done;
  const std::int64_t last = std::max<std::int64_t>(0, today - (todayOpen ? 1 : 0));
  const std::int64_t first = std::max<std::int64_t>(0, last - kPaceDays + 1);
  const std::int64_t window = last - first + 1;
  const std::int64_t learnt = done - (first > 0 ? doneBy[static_cast<std::size_t>(first - 1)] : 0);
  f.basis =
      window == kPaceDays ? "לפי מה שסימנתם בארבעת השבועות האחרונים" : "לפי מה שסימנתם מאז ההתחלה";
  if (learnt <= 0) {
    f.text = "בארבעת השבועות האחרונים לא סימנתם לימוד, ולכן אי אפשר לומר מתי תסיימו בקצב שלכם.";
    f.basis.clear();
    return f;
  }
  // Days of learning needed at learnt / window units a day.
  const std::int64_t needed = ((units - done) * window + learnt - 1) / learnt;
  const std::int64_t finish = (todayOpen ? today - 1 : today) + needed;
  if (finish - today > kFarthestDays) {
    f.text = "בקצב שלכם הסיום רחוק יותר מעשר שנים.";
    return f;
  }
  f.day = finish;
  calendar::Day target = start + static_cast<std::int64_t>(days.size()) - 1;
  if (modeOf(plan) == Mode::date) {
    if (auto parsed = calendar::parseDay(plan.target)) target = *parsed;
  } else {
    for (std::size_t i = days.size(); i-- > 0;) {
      if (days[i].from < days[i].to) {
        target = start + static_cast<std::int64_t>(i);
        break;
      }
    }
  }
  const std::int64_t early = target - (start + finish);
  f.text = "בקצב שלכם תסיימו ב" + calendar::toHebrew(start + finish).text();
  if (early == 0) {
    f.text += ", בדיוק ביעד.";
  } else {
    f.text += ", " + daysText(std::llabs(early)) + (early > 0 ? " לפני" : " אחרי") + " היעד (" +
              calendar::toHebrew(target).text() + ").";
  }
  return f;
}

}  // namespace

std::vector<std::int64_t> sampleDays(std::int64_t span, std::int64_t today,
                                     const std::vector<std::int64_t>& replans, std::int64_t most) {
  std::vector<std::int64_t> out;
  if (span <= 0) return out;
  most = std::max<std::int64_t>(most, 1);
  std::int64_t step = 1;
  while ((span + step - 1) / step > most) step = step == 1 ? 7 : step + 7;
  out.reserve(static_cast<std::size_t>(span / step) + 2 + 2 * replans.size());
  for (std::int64_t d = step - 1; d < span; d += step) out.push_back(d);
  out.push_back(span - 1);
  auto add = [&](std::int64_t d) {
    if (d >= 0 && d < span) out.push_back(d);
  };
  add(today);
  for (std::int64_t r : replans) {
    add(r - 1);
    add(r);
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

Chart chart(const Plan& plan, const std::vector<Day>& days, const std::vector<Asked>& asked,
            calendar::Day start, calendar::Day today, const std::vector<ReplanMark>& replans) {
  Chart c;
  c.span = static_cast<std::int64_t>(days.size());
  c.today = today - start;
  if (days.empty()) return c;
  auto at = [](std::int64_t i) { return static_cast<std::size_t>(i); };
  // Units ticked off by the end of each day. A day ticked ahead of time was
  // learnt by today, so today's figure holds every tick. The days are read
  // once; the rest works on these two lists.
  std::vector<std::int64_t> doneBy(days.size());
  std::vector<char> tick(days.size());
  std::int64_t sum = 0;
  for (std::size_t i = 0; i < days.size(); ++i) {
    tick[i] = days[i].done;
    if (days[i].done) sum += days[i].units();
    doneBy[i] = sum;
  }
  auto due = [&](std::int64_t i) { return asked[at(i)].units > 0; };
  auto ticked = [&](std::int64_t i) { return tick[at(i)] != 0; };
  auto doneAt = [&](std::int64_t i) -> std::int64_t {
    if (i > c.today) return -1;
    return i == c.today ? sum : doneBy[at(i)];
  };

  const UnitWords words = unitWords(plan);
  auto worded = [&](std::int64_t units) { return amount(plan, words, static_cast<double>(units)); };
  std::vector<std::int64_t> replanDays;
  replanDays.reserve(replans.size());
  for (const ReplanMark& r : replans) {
    replanDays.push_back(r.date - start);
    if (r.date - start >= c.span) continue;
    // Of two re-plans on one day, the later one's line is the one drawn.
    if (!c.replans.empty() && c.replans.back().day == r.date - start) c.replans.pop_back();
    c.replans.push_back({r.date - start, r.units});
  }
  for (std::int64_t d : sampleDays(c.span, c.today, replanDays, kChartPoints)) {
    ChartPoint& p = c.points.emplace_back();
    p.day = d;
    p.planned = asked[at(d)].by;
    p.first = asked[at(d)].first;
    p.done = doneAt(d);
    p.plannedText = worded(p.planned);
    if (p.done >= 0) p.doneText = worded(p.done);
  }
  if (c.today >= 0) {
    for (std::int64_t d : sampleDays(c.span, c.today, {}, kSparkPoints)) {
      c.spark.push_back({d, asked[at(d)].by, doneAt(d), {}, {}});
    }
  }

  std::int64_t run = 0;
  for (std::int64_t i = 0; i < c.span; ++i) {
    if (!due(i)) continue;
    run = ticked(i) ? run + 1 : 0;
    c.longest = std::max(c.longest, run);
  }
  if (c.today >= 0) {
    std::int64_t i = std::min(c.today, c.span - 1);
    if (i == c.today && due(i) && !ticked(i)) --i;  // today is not over yet
    for (; i >= 0; --i) {
      if (!due(i)) continue;
      if (!ticked(i)) break;
      ++c.streak;
    }
  }

  const std::int64_t sunday = c.today - calendar::weekday(today);
  std::int64_t plannedUnits = 0;
  std::int64_t doneUnits = 0;
  for (std::int64_t i = std::max<std::int64_t>(sunday, 0); i < std::min(sunday + 7, c.span); ++i) {
    if (!due(i)) continue;
    ++c.weekPlanned;
    plannedUnits += asked[at(i)].units;
    if (ticked(i)) {
      ++c.weekDone;
      doneUnits += asked[at(i)].units;
    }
  }
  c.weekPlannedText = worded(plannedUnits);
  c.weekDoneText = worded(doneUnits);
  if (c.today >= 0 && c.today < c.span) {
    c.forecast = forecastOf(plan, days, doneBy, sum, start, c.today);
  }
  return c;
}

void writeChart(JsonWriter& out, const Chart& chart) {
  out.beginObject();
  out.member("span", chart.span);
  out.member("today", chart.today);
  out.key("points");
  out.beginArray();
  for (const ChartPoint& p : chart.points) {
    out.beginObject();
    out.member("day", p.day);
    out.member("planned", p.planned);
    out.key("done");
    writeDone(out, p.done);
    out.member("plannedText", p.plannedText);
    if (p.done >= 0) {
      out.member("doneText", p.doneText);
    }
    if (!chart.replans.empty()) {
      out.member("first", p.first);
    }
    out.endObject();
  }
  out.endArray();
  out.member("streak", chart.streak);
  out.member("longest", chart.longest);
  out.member("weekPlanned", chart.weekPlanned);
  out.member("weekDone", chart.weekDone);
  out.member("weekPlannedText", chart.weekPlannedText);
  out.member("weekDoneText", chart.weekDoneText);
  if (!chart.replans.empty()) {
    out.key("replans");
    out.beginArray();
    for (const Chart::Replan& r : chart.replans) {
      out.beginObject();
      out.member("day", r.day);
      out.member("units", r.units);
      out.endObject();
    }
    out.endArray();
  }
  out.key("forecast");
  if (chart.forecast.text.empty()) {
    out.null();
  } else {
    out.beginObject();
    out.member("day", chart.forecast.day);
    out.member("text", chart.forecast.text);
    out.member("basis", chart.forecast.basis);
    out.endObject();
  }
  out.endObject();
}

void writeSpark(JsonWriter& out, const std::vector<ChartPoint>& spark) {
  if (spark.empty()) {
    out.null();
    return;
  }
  out.beginArray();
  for (const ChartPoint& p : spark) {
    out.beginArray();
    out.integer(p.day);
    out.integer(p.planned);
    writeDone(out, p.done);
    out.endArray();
  }
  out.endArray();
}

}  // namespace kolvane::plan
