// The cycle endpoints over plan/cycles.h: a day of each cycle, and the
// plans that follow one or catch up with it.
#include "server/cycle_endpoints.h"

#include "calendar/datetext.h"
#include "plan/cycles.h"
#include "plan/plan_json.h"
#include "plan/units.h"
#include "server/reply.h"
#include "server/small_body.h"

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

// Body: `date`, empty for today. Answers each cycle's day under its key
// ("dafYomi", "amudYomi", "mishnaYomit", ...) and the `date`.
Status cyclesEndpoint(App&, const Request& req, Response& res) {
  const std::string date = SmallBody(req).text("date");
  calendar::Day day = calendar::today();
  if (!date.empty()) {
    auto parsed = calendar::parseDay(date);
    if (!parsed) return std::unexpected(parsed.error());
    day = *parsed;
  }
  JsonWriter out;
  out.beginObject();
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

// Body: `kind` "daf" or "amud" (learn with that cycle from today), or
// "catchUp" with the learner's next daf (`item`, `daf`) and either the
// `target` date or the `pace` in dafim a day. Answers {"behind": dafim
// behind today's daf (0 but for a catch-up), "heavy": a catch-up of more
// than five dafim a day, "meet": the first day with the Daf Yomi (empty but
// for a catch-up), "note": what the editor's summary says of the plan,
// "perDay": the catch-up's dafim a day (empty but for a catch-up), "plan":
// the plan record}.
Status cyclePlanEndpoint(App&, const Request& req, Response& res) {
  SmallBody body(req);
  const std::string kind = body.text("kind");
  const calendar::Day today = calendar::today();
  Result<plan::CatchUp> made = fail("סוג לא מוכר");
  if (kind == "daf" || kind == "amud") {
    auto p = plan::followPlan(kind == "daf" ? Cycle::dafYomi : Cycle::amudYomi, today);
    if (!p) return std::unexpected(p.error());
    made = plan::CatchUp{};
    made->plan = std::move(*p);
  } else if (kind == "catchUp") {
    if (const std::int64_t pace = body.integer("pace"); pace != 0) {
      made = plan::catchUpAtPace(body.text("item"), body.integer("daf"), today, pace);
    } else {
      auto target = calendar::parseDay(body.text("target"));
      if (!target) return std::unexpected(target.error());
      made = plan::catchUpPlan(body.text("item"), body.integer("daf"), today, *target);
    }
  }
  if (!made) return std::unexpected(made.error());
  const plan::Plan& p = made->plan;
  const bool catchUp = made->meet != 0;
  std::string note;
  std::string perDay;
  if (catchUp) {
    perDay = plan::amount(p, made->perDay * 2);
    note = plan::catchUpNote(p, *made);
  } else {
    note = plan::standing(p, 0, false, today).cut;
  }
  JsonWriter out;
  out.beginObject();
  out.member("behind", made->behind);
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

}  // namespace

void addCycleRoutes(Router& router) {
  router.quickApi("/api/cycles", cyclesEndpoint);
  router.api("/api/cycles/plan", cyclePlanEndpoint);
}

}  // namespace kolvane::server
