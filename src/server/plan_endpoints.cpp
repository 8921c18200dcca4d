#include "server/plan_endpoints.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "calendar/datetext.h"
#include "plan/plan_json.h"
#include "plan/split.h"
#include "plan/summary.h"
#include "plan/units.h"
#include "platform/platform.h"
#include "server/replies.h"
#include "storage/plan_files.h"

namespace kolvane::server {

namespace {


Status plans(Response& res) {
  std::vector<plan::Summary> rows = storage::listPlans(calendar::today());
  JsonWriter out;
  out.reserve(rows.size() * 512 + 2);
  out.beginArray();
  for (const plan::Summary& row : rows) plan::writeSummary(out, row);
  out.endArray();
  reply(res, out.take());
  return {};
}

Status preview(const Request& req, Response& res) {
  auto p = readPlan(req);
  if (!p) return std::unexpected(p.error());
  auto s = plan::build(*p, calendar::today());
  if (!s) return std::unexpected(s.error());
  JsonWriter out;
  out.beginObject();
  out.key("goals");
  writeGoals(out, goalsFrom(p->start));
  out.key("perDay");
  out.string(plan::amount(*p, s->perDay));
  out.key("sched");
  plan::writeSchedule(out, *s, /*withDays=*/false);
  out.key("total");
  out.string(plan::amount(*p, static_cast<double>(s->total)));
  out.endObject();
  reply(res, out.take());
  return {};
}

Status open(const Request& req, Response& res) {
  auto p = storage::loadPlan(SmallBody(req).text("id"));
  if (!p) return std::unexpected(p.error());
  return replyPlan(res, *p, calendar::today());
}

Status save(App& app, const Request& req, Response& res) {
  auto incoming = readPlan(req);
  if (!incoming) return std::unexpected(incoming.error());
  plan::Plan p = std::move(*incoming);
  std::int64_t now = platform::nowMillis();
  calendar::Day today = calendar::today();

  std::unique_lock<std::mutex> held;
  if (p.id.empty()) {
    // A new plan: the save never takes ticks, re-plans or a completion
    // date from the request.
    p.id = storage::newID();
    p.created = now;
    p.done = {};
    p.rebases = {};
    p.finished.clear();
  } else {
    held = app.plans.lock(p.id);
    auto stored = storage::loadPlan(p.id);
    if (!stored) return std::unexpected(stored.error());
    p.done = std::move(stored->done);
    p.rebases = std::move(stored->rebases);
    p.created = stored->created;
    p.finished = std::move(stored->finished);
  }
  p.done.present = true;
  p.modified = now;

  auto s = plan::build(p, today);
  if (!s) return std::unexpected(s.error());
  if (Status saved = storage::save(p); !saved) return saved;
  if (held.owns_lock()) held.unlock();
  remember(app, p.id);
  replyPlan(res, p, *s);
  return {};
}

Status check(App& app, const Request& req, Response& res) {
  SmallBody body(req);
  std::string id = body.text("id");
  std::string date = body.text("date");
  bool done = body.flag("done");
  calendar::Day today = calendar::today();

  auto held = app.plans.lock(id);
  auto p = storage::loadPlan(id);
  if (!p) return std::unexpected(p.error());
  if (auto day = calendar::parseDay(date); !day) return std::unexpected(day.error());

  p->done.present = true;
  if (done) p->done[date] = true;
  else p->done.erase(date);

  auto s = plan::build(*p, today);
  if (!s) return std::unexpected(s.error());
  if (s->status == "done") {
    if (p->finished.empty()) p->finished = calendar::dayString(today);
  } else {
    p->finished.clear();
  }
  p->modified = platform::nowMillis();
  if (Status saved = storage::save(*p); !saved) return saved;
  held.unlock();
  replyPlan(res, *p, *s);
  return {};
}

Status rebase(App& app, const Request& req, Response& res) {
  std::string id = SmallBody(req).text("id");
  calendar::Day today = calendar::today();

  auto held = app.plans.lock(id);
  auto p = storage::loadPlan(id);
  if (!p) return std::unexpected(p.error());
  if (auto s = plan::build(*p, today); !s) return std::unexpected(s.error());

  // Ticks from today on go; the rest of the material is spread anew from
  // today, starting where the kept ticks stop covering it.
  std::string t = calendar::dayString(today);
  std::erase_if(p->done, [&](const auto& kv) { return kv.first >= t; });
  auto kept = plan::build(*p, today);
  if (!kept) return std::unexpected(kept.error());
  std::int64_t d = firstOpenOffset(*kept);

  plan::List<plan::Rebase> rebases;
  for (const plan::Rebase& r : p->rebases) {
    if (r.date < t) rebases.push_back(r);
  }
  rebases.push_back({t, d});
  rebases.present = true;
  p->rebases = std::move(rebases);
  p->modified = platform::nowMillis();

  auto s = plan::build(*p, today);
  if (!s) return std::unexpected(s.error());
  if (Status saved = storage::save(*p); !saved) return saved;
  held.unlock();
  replyPlan(res, *p, *s);
  return {};
}

Status remove(App& app, const Request& req, Response& res) {
  std::string id = SmallBody(req).text("id");
  if (!storage::validID(id)) return fail(std::string(storage::kPlanNotFound));
  {
    auto held = app.plans.lock(id);
    // An absent file counts as deleted; any other failure is reported.
    if (Status removed = platform::removeFile(storage::planPath(id)); !removed) {
      return removed;
    }
  }
  remember(app, "");
  replyTrue(res);
  return {};
}

}  // namespace

std::int64_t firstOpenOffset(const plan::Schedule& s) {
  std::vector<std::pair<std::int64_t, std::int64_t>> covered;
  for (const plan::Day& day : s.days) {
    if (day.done && day.from < day.to) covered.emplace_back(day.from, day.to);
  }
  std::sort(covered.begin(), covered.end());
  std::int64_t d = 0;
  for (const auto& [from, to] : covered) {
    if (from > d) break;
    d = std::max(d, to);
  }
  return d;
}

std::vector<calendar::Goal> goalsFrom(const std::string& start) {
  auto day = calendar::parseDay(start);
  return day ? calendar::goals(*day) : std::vector<calendar::Goal>{};
}

void replyPlan(Response& res, const plan::Plan& p,
               const plan::Schedule& s) {
  JsonWriter out;
  out.reserve(s.days.size() * 220 + 4096);
  out.beginObject();
  out.key("done");
  out.string(plan::amount(p, static_cast<double>(s.doneUnits)));
  out.key("late");
  out.string(plan::amount(p, static_cast<double>(std::llabs(s.late))));
  out.key("parts");
  plan::writeShares(out, plan::split(p, p.group));
  out.key("perDay");
  out.string(plan::amount(p, s.perDay));
  out.key("plan");
  plan::writePlan(out, p);
  out.key("sched");
  plan::writeSchedule(out, s);
  out.key("total");
  out.string(plan::amount(p, static_cast<double>(s.total)));
  out.endObject();
  reply(res, out.take());
}

Status replyPlan(Response& res, const plan::Plan& p,
                 calendar::Day today) {
  auto s = plan::build(p, today);
  if (!s) return std::unexpected(s.error());
  replyPlan(res, p, *s);
  return {};
}

void addPlanRoutes(Router& router, App& app) {
  router.api("/api/plans", [](const Request&, Response& res) {
    return plans(res);
  });
  router.api("/api/preview", preview, kPlanBodyLimit);
  router.api("/api/plan", open);
  router.api("/api/plan/save",
             [&app](const Request& req, Response& res) {
               return save(app, req, res);
             },
             kPlanBodyLimit);
  router.api("/api/plan/check",
             [&app](const Request& req, Response& res) {
               return check(app, req, res);
             });
  router.api("/api/plan/rebase",
             [&app](const Request& req, Response& res) {
               return rebase(app, req, res);
             });
  router.api("/api/plan/delete",
             [&app](const Request& req, Response& res) {
               return remove(app, req, res);
             });
}

}  // namespace kolvane::server
