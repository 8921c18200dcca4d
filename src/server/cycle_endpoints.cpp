// The cycle endpoints over plan/cycles.h: a day of each cycle, and the
// plans that follow one or catch up with it.
#include "server/cycle_endpoints.h"

#include "calendar/datetext.h"
#include "plan/cycles.h"
#include "plan/plan_json.h"
#include "server/reply.h"
#include "server/small_body.h"

namespace kolvane::server {

namespace {

using plan::Cycle;

// {"daf" or "amud": n, "item": tractate, "text": ...}, or null on a day
// before the cycle began.
void writeCycleDay(JsonWriter& out, Cycle cycle, calendar::Day day) {
  const std::optional<plan::CycleDay> d = plan::cycleDay(cycle, day);
  if (!d) {
    out.null();
    return;
  }
  out.beginObject();
  if (cycle == Cycle::amudYomi) {
    out.member("amud", d->amud);
  } else {
    out.member("daf", d->amud / 2);
  }
  out.member("item", d->tractate->name);
  out.member("text", plan::cycleText(cycle, *d));
  out.endObject();
}

// Body: `date`, empty for today.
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
  out.key("amudYomi");
  writeCycleDay(out, Cycle::amudYomi, day);
  out.member("date", calendar::dayString(day));
  out.key("dafYomi");
  writeCycleDay(out, Cycle::dafYomi, day);
  out.endObject();
  reply(res, out.take());
  return {};
}

// Body: `kind` "daf" or "amud" (learn with that cycle from today), or
// "catchUp" with the learner's next daf (`item`, `daf`) and the `target`
// date. Answers {"behind": dafim behind today's daf (0 but for a catch-up),
// "plan": the plan record}.
Status cyclePlanEndpoint(App&, const Request& req, Response& res) {
  SmallBody body(req);
  const std::string kind = body.text("kind");
  const calendar::Day today = calendar::today();
  Result<plan::CatchUp> made = fail("סוג לא מוכר");
  if (kind == "daf" || kind == "amud") {
    auto p = plan::followPlan(kind == "daf" ? Cycle::dafYomi : Cycle::amudYomi, today);
    if (p)
      made = plan::CatchUp{std::move(*p), 0};
    else
      made = std::unexpected(p.error());
  } else if (kind == "catchUp") {
    auto target = calendar::parseDay(body.text("target"));
    if (!target) return std::unexpected(target.error());
    made = plan::catchUpPlan(body.text("item"), body.integer("daf"), today, *target);
  }
  if (!made) return std::unexpected(made.error());
  JsonWriter out;
  out.beginObject();
  out.member("behind", made->behind);
  out.key("plan");
  plan::writePlan(out, made->plan);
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
