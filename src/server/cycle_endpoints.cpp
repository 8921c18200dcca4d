// The cycle endpoints over plan/cycles.h: a day of each cycle, and the
// plans that follow one or catch up with it.
#include "server/cycle_endpoints.h"

#include "calendar/datetext.h"
#include "plan/cycles.h"
#include "plan/plan_json.h"
#include "plan/units.h"
#include "server/app.h"
#include "server/reply.h"
#include "server/small_body.h"
#include "storage/settings.h"

namespace kolvane::server {

namespace {

using plan::Cycle;

// {"amud" (Amud Yomi): n, "cycle": n, "daf" (Daf Yomi): n, "item"
// (either): tractate, "items": the day's portion as plan items, "text":
// ...}, or null on a day before the cycle began.
void writeCycleDay(JsonWriter& out, Cycle cycle, calendar::Day day) {
  const std::optional<plan::CycleDay> d = plan::cycleDay(cycle, day);
  if (!d) {
    out.null();
    return;
  }
  const bool talmud = cycle == Cycle::dafYomi || cycle == Cycle::amudYomi;
  out.beginObject();
  if (cycle == Cycle::amudYomi) out.member("amud", d->items.front().from);
  out.member("cycle", d->cycle);
  if (cycle == Cycle::dafYomi) out.member("daf", d->items.front().from / 2);
  if (talmud) out.member("item", d->items.front().name);
  out.key("items");
  out.beginArray();
  for (const plan::Item& item : d->items) plan::writeItem(out, item);
  out.endArray();
  out.member("text", plan::cycleText(cycle, *d));
  out.endObject();
}

// The cycles the home view shows, by their keys.
void writeChosen(JsonWriter& out, const storage::Settings& settings) {
  out.key("chosen");
  out.beginArray();
  if (settings.chosen) {
    for (Cycle cycle : plan::cyclesOfKeys(settings.cycles)) out.string(plan::cycleKey(cycle));
  } else {
    for (Cycle cycle : plan::kUsualCycles) out.string(plan::cycleKey(cycle));
  }
  out.endArray();
}

storage::Settings settingsOf(App& app) {
  std::lock_guard lock(app.mu);
  return app.settings;
}

// Body: `date`, empty for today. Answers each cycle's day under its key
// ("dafYomi", "amudYomi", "mishnaYomit", ...), the `date`, and `chosen`,
// the keys of the cycles the home view shows.
Status cyclesEndpoint(App& app, const Request& req, Response& res) {
  const std::string date = SmallBody(req).text("date");
  calendar::Day day = calendar::today();
  if (!date.empty()) {
    auto parsed = calendar::parseDay(date);
    if (!parsed) return std::unexpected(parsed.error());
    day = *parsed;
  }
  JsonWriter out;
  out.beginObject();
  writeChosen(out, settingsOf(app));
  out.member("date", calendar::dayString(day));
  for (std::size_t i = 0; i < plan::kCycleCount; ++i) {
    const auto cycle = static_cast<Cycle>(i);
    out.key(plan::cycleKey(cycle));
    writeCycleDay(out, cycle, day);
  }
  out.endObject();
  reply(res, out.take());
  return {};
}

// Body: `kind`, a cycle's kind ("daf", "amud", "mishnaYomit", ...: learn
// with that cycle from today), or "catchUp" with the `cycle` to catch up
// with (a kind, "daf" when absent), the learner's next place (`item` and
// `daf` for the Daf Yomi; else `item` and `unit`, as a plan item counts
// them) and either the `target` date or the `pace` in the cycle's units a
// day. Answers {"behind": days of the cycle behind today's (0 but for a
// catch-up), "heavy": a catch-up of more than five days' portions a day,
// "meet": the first day with the cycle (empty but for a catch-up), "note":
// what the editor's summary says of the plan, "perDay": the catch-up's
// amount a day (empty but for a catch-up), "plan": the plan record}.
Status cyclePlanEndpoint(App&, const Request& req, Response& res) {
  SmallBody body(req);
  const std::string kind = body.text("kind");
  const calendar::Day today = calendar::today();
  Result<plan::CatchUp> made = fail("סוג לא מוכר");
  if (const std::optional<Cycle> cycle = plan::cycleOfKind(kind)) {
    auto p = plan::followPlan(*cycle, today);
    if (!p) return std::unexpected(p.error());
    made = plan::CatchUp{};
    made->plan = std::move(*p);
  } else if (kind == "catchUp") {
    const std::string of = body.text("cycle");
    const std::optional<Cycle> cycle = plan::cycleOfKind(of.empty() ? "daf" : of);
    if (!cycle) return fail("מחזור לא מוכר");
    auto asked = paceOrTarget(body);
    if (!asked) return std::unexpected(asked.error());
    const std::int64_t pace = asked->pace;
    const calendar::Day target = asked->target;
    if (*cycle == Cycle::dafYomi) {
      made = pace != 0 ? plan::catchUpAtPace(body.text("item"), body.integer("daf"), today, pace)
                       : plan::catchUpPlan(body.text("item"), body.integer("daf"), today, target);
    } else {
      made =
          plan::catchUpWith(*cycle, body.text("item"), body.integer("unit"), today, target, pace);
    }
  }
  if (!made) return std::unexpected(made.error());
  const plan::Plan& p = made->plan;
  const bool catchUp = made->meet != 0;
  std::string note;
  std::string perDay;
  if (catchUp) {
    perDay = plan::catchUpAmount(p, *made);
    note = plan::catchUpNote(p, *made);
  } else {
    note = plan::standing(p, 0, false, today).cut;
  }
  JsonWriter out;
  out.beginObject();
  out.member("behind", made->behind);
  out.member("behindText", catchUp ? plan::behindAmount(p, made->behind) : std::string());
  out.member("heavy", catchUp && made->perDay > plan::kHeavyCatchUp);
  out.member("meet", catchUp ? calendar::dayString(made->meet) : std::string());
  out.member("note", note);
  out.member("perDay", perDay);
  out.key("plan");
  plan::writePlan(out, p);
  out.endObject();
  reply(res, out.take());
  return {};
}

// Body: `cycles`, the keys of the cycles to show on the home view,
// separated by spaces. Keeps them in the settings (in the cycles' order)
// and answers {"chosen": ...} as /api/cycles does.
Status chooseEndpoint(App& app, const Request& req, Response& res) {
  const std::string text = SmallBody(req).text("cycles");
  std::vector<std::string> keys;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find(' ', at), text.size());
    if (end > at) keys.emplace_back(text.substr(at, end - at));
    at = end + 1;
  }
  const std::vector<Cycle> cycles = plan::cyclesOfKeys(keys);
  if (cycles.size() != keys.size()) return fail("מחזור לא מוכר");
  std::vector<std::string> chosen;
  for (Cycle cycle : cycles) chosen.emplace_back(plan::cycleKey(cycle));
  // The choice holds in memory from here on; a failed write only means it
  // is lost at the next start.
  (void)updateSettings(app, [&](storage::Settings& s) {
    s.cycles = chosen;
    s.chosen = true;
  });
  JsonWriter out;
  out.beginObject();
  writeChosen(out, settingsOf(app));
  out.endObject();
  reply(res, out.take());
  return {};
}

}  // namespace

void addCycleRoutes(Router& router) {
  router.quickApi("/api/cycles", cyclesEndpoint);
  router.api("/api/cycles/chosen", chooseEndpoint);
  router.api("/api/cycles/plan", cyclePlanEndpoint);
}

}  // namespace kolvane::server
