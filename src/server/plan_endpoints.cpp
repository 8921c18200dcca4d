// The plan endpoints over storage/plan_files.h, and the plan reply they
// share.
#include "server/plan_endpoints.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <utility>

#include "calendar/datetext.h"
#include "plan/cycles.h"
#include "plan/plan_json.h"
#include "plan/split.h"
#include "plan/summary.h"
#include "plan/units.h"
#include "plan/validate.h"
#include "platform/platform.h"
#include "server/endpoint_replies.h"
#include "server/reply.h"
#include "server/small_body.h"
#include "storage/plan_files.h"
#include "storage/undo.h"

namespace kolvane::server {

namespace {

using Today = calendar::Day;

// The most body bytes of a plan the preview and the save read.
constexpr std::size_t kPlanBodyLimit = 1048576;

constexpr std::string_view kBadPlanBody = "נתונים לא תקינים";

// The re-plan's refusal when no study day is left from today through the
// plan's final day.
constexpr std::string_view kNoDaysToReplan =
    "אין ימי לימוד מהיום ועד תאריך הסיום. כדי לפרוס מחדש, קבעו תאריך סיום חדש בעריכת "
    "התוכנית.";

// The plan in the body: its first JSON value. "נתונים לא תקינים" for a
// body that was refused (over 1 MiB, or encoded) and for anything that is
// not a plan.
Result<plan::Plan> readPlan(const Request& req) {
  if (req.bodyRefused || req.body.size() > kPlanBodyLimit) {
    return fail(std::string(kBadPlanBody));
  }
  auto p = plan::planFromJson(req.body);
  if (!p) return fail(std::string(kBadPlanBody));
  return p;
}

// The milestones counted from the date string start (already validated).
std::vector<calendar::Goal> goalsFrom(const std::string& start) {
  auto day = calendar::parseDay(start);
  return day ? calendar::goals(*day) : std::vector<calendar::Goal>{};
}

// Builds the plan's schedule for today and writes the plan reply; on
// failure writes nothing and returns the builder's error.
Status replyPlan(Response& res, const plan::Plan& p, calendar::Day today) {
  auto s = plan::build(p, today);
  if (!s) return std::unexpected(s.error());
  replyPlan(res, p, *s);
  return {};
}

// The one way a stored plan changes. Under the plan's lock: load it, let
// change alter it (it may fail, or build schedules of its own), build its
// schedule for today, let settle finish the plan with that schedule, stamp
// the time of the change and write the file, keeping the file's former
// text for the undo; then answer (the plan reply unless given), with the
// undo's key.
Status changeStored(
    App& app, const std::string& id, Response& res,
    const std::function<Status(plan::Plan&, Today)>& change,
    const std::function<void(plan::Plan&, const plan::Schedule&, Today)>& settle = nullptr,
    const std::function<void(Response&, const plan::Plan&, const plan::Schedule&,
                             const std::string&)>& answer = nullptr) {
  const Today today = calendar::today();
  plan::Plan p;
  plan::Schedule s;
  std::string undo;
  {
    auto held = app.plans.lock(id);
    auto before = storage::loadPlanText(id);
    if (!before) return std::unexpected(before.error());
    auto loaded = plan::planFromJson(*before);
    if (!loaded) return std::unexpected(loaded.error());
    p = std::move(*loaded);
    if (Status changed = change(p, today); !changed) return changed;
    auto built = plan::build(p, today);
    if (!built) return std::unexpected(built.error());
    if (settle) settle(p, *built, today);
    p.modified = platform::nowMillis();
    const std::string after = plan::planFileText(p);
    if (Status saved = storage::saveText(id, after); !saved) return saved;
    undo = app.undo.keep({{id, std::move(*before), storage::fingerprint(after)}});
    s = std::move(*built);
  }
  if (answer) {
    answer(res, p, s, undo);
  } else {
    replyPlan(res, p, s, undo);
  }
  return {};
}

Status plansEndpoint(App&, const Request&, Response& res) {
  std::vector<plan::Summary> rows = storage::listPlans(calendar::today());
  JsonWriter out;
  out.reserve(rows.size() * 512 + 2);
  out.beginArray();
  for (const plan::Summary& row : rows) plan::writeSummary(out, row);
  out.endArray();
  reply(res, out.take());
  return {};
}

Status previewEndpoint(App&, const Request& req, Response& res) {
  auto p = readPlan(req);
  if (!p) return std::unexpected(p.error());
  // The page holds a stored plan without its ticks: they are the stored ones.
  if (!p->done.present && p->done.empty() && storage::validID(p->id)) {
    if (auto stored = storage::loadPlan(p->id)) p->done = std::move(stored->done);
  }
  auto s = plan::build(*p, calendar::today());
  if (!s) return std::unexpected(s.error());
  JsonWriter out;
  out.beginObject();
  out.key("goals");
  writeGoals(out, goalsFrom(p->start));
  // What a day takes, as the summary says it.
  out.member("perDay", plan::dailyText(*p, s->total, s->learning));
  out.key("sched");
  plan::writeSchedule(out, *s, /*withDays=*/false);
  out.member("total", plan::amount(*p, static_cast<double>(s->total)));
  out.endObject();
  reply(res, out.take());
  return {};
}

// Body: `id`, or `last` true for the plan last on screen; and `window`
// (days) to have the plan reply with the days around today only
// (replyPlanWindow), else every day.
Status planEndpoint(App& app, const Request& req, Response& res) {
  SmallBody body(req);
  std::string id = body.text("id");
  if (body.flag("last")) {
    std::lock_guard lock(app.mu);
    id = app.settings.last;
  }
  auto p = storage::loadPlan(id);
  if (!p) return std::unexpected(p.error());
  const std::int64_t window = body.integer("window");
  if (window <= 0) return replyPlan(res, *p, calendar::today());
  auto s = plan::build(*p, calendar::today());
  if (!s) return std::unexpected(s.error());
  replyPlanWindow(res, *p, *s, static_cast<std::size_t>(std::min<std::int64_t>(window, 4096)));
  return {};
}

// Body: `id`, `from` and `to`: the days [from, to) of the plan's schedule
// as {"count": the number of its days, "days": the days, "from": from}.
Status daysEndpoint(App&, const Request& req, Response& res) {
  SmallBody body(req);
  auto p = storage::loadPlan(body.text("id"));
  if (!p) return std::unexpected(p.error());
  auto s = plan::build(*p, calendar::today());
  if (!s) return std::unexpected(s.error());
  const std::size_t count = s->days.size();
  const auto clamp = [&](std::int64_t i) {
    return static_cast<std::size_t>(
        std::clamp<std::int64_t>(i, 0, static_cast<std::int64_t>(count)));
  };
  const std::size_t from = clamp(body.integer("from"));
  const std::size_t to = std::max(from, clamp(body.integer("to")));
  JsonWriter out;
  out.reserve((to - from) * 220 + 64);
  out.beginObject();
  out.member("count", count);
  out.key("days");
  out.beginArray();
  for (std::size_t i = from; i < to; ++i) plan::writeDay(out, s->days[i]);
  out.endArray();
  out.member("from", from);
  out.endObject();
  reply(res, out.take());
  return {};
}

Status saveEndpoint(App& app, const Request& req, Response& res) {
  auto incoming = readPlan(req);
  if (!incoming) return std::unexpected(incoming.error());
  plan::Plan p = std::move(*incoming);
  if (!p.id.empty()) {
    // The save never takes ticks, re-plans, the creation time or a
    // completion date from the request: those stay as stored.
    const std::string id = p.id;
    Status changed = changeStored(app, id, res, [&](plan::Plan& stored, Today) {
      plan::keepRecord(p, std::move(stored));
      stored = std::move(p);
      return Status{};
    });
    if (!changed) return changed;
    remember(app, id);
    return {};
  }
  // A new plan.
  p.id = storage::newID();
  p.created = p.modified = platform::nowMillis();
  plan::beginRecord(p);
  auto s = plan::build(p, calendar::today());
  if (!s) return std::unexpected(s.error());
  if (Status saved = storage::save(p); !saved) return saved;
  remember(app, p.id);
  replyPlan(res, p, *s);
  return {};
}

Status checkEndpoint(App& app, const Request& req, Response& res) {
  SmallBody body(req);
  const std::string date = body.text("date");
  const bool done = body.flag("done");
  return changeStored(
      app, body.text("id"), res,
      [&](plan::Plan& p, Today) -> Status {
        if (auto day = calendar::parseDay(date); !day) return std::unexpected(day.error());
        p.done.mark(date, done);
        return {};
      },
      // The completion date is the day the plan became done.
      [](plan::Plan& p, const plan::Schedule& s, Today today) {
        if (s.status == plan::Progress::done) {
          if (p.finished.empty()) p.finished = calendar::dayString(today);
        } else {
          p.finished.clear();
        }
      },
      [&](Response& out, const plan::Plan& p, const plan::Schedule& s, const std::string& undo) {
        replyTick(out, p, s, date, undo);
      });
}

Status rebaseEndpoint(App& app, const Request& req, Response& res) {
  return changeStored(
      app, SmallBody(req).text("id"), res, [](plan::Plan& p, Today today) -> Status {
        auto s = plan::build(p, today);
        if (!s) return std::unexpected(s.error());
        // A point after the final day would be ignored: the plan needs a
        // later end first.
        if (s->daysLeft == 0) return fail(std::string(kNoDaysToReplan));
        // Every tick stays. What no tick covers, the gaps and the rest, is
        // spread anew over the study days from today (from the start when
        // it lies ahead) that are not ticked yet.
        const Today from = std::max(today, *calendar::parseDay(p.start));
        auto point = plan::replanPoint(p, *s, from);
        if (!point) return fail(std::string(kNoDaysToReplan));
        // Earlier points stay, an earlier one of the same day too: the days
        // this one keeps have the portions those gave them.
        std::erase_if(p.rebases, [&](const plan::Rebase& r) { return r.date > point->date; });
        p.rebases.push_back(std::move(*point));
        p.rebases.present = true;
        return {};
      });
}

// A cycle plan whose learner fell behind catches up again from today.
// Body: `id`, and `target` (the last day before the meeting) or `pace`
// (dafim or amudim a day). Every tick stays, as in a re-plan. With `ask` true
// nothing is stored and the answer is what the catch-up would be:
// {"heavy": more than five a day, "meet": the first day with the cycle,
// "note": the sentence that says so, "perDay": dafim or amudim a day};
// else the plan reply.
Status catchUpEndpoint(App& app, const Request& req, Response& res) {
  SmallBody body(req);
  auto asked = paceOrTarget(body);
  if (!asked) return std::unexpected(asked.error());
  const std::int64_t pace = asked->pace;
  const calendar::Day target = asked->target;
  auto change = [&](plan::Plan& p, Today today) -> Result<plan::CatchUp> {
    auto s = plan::build(p, today);
    if (!s) return std::unexpected(s.error());
    return plan::catchUpAgain(p, *s, today, target, pace);
  };
  if (!body.flag("ask")) {
    return changeStored(app, body.text("id"), res, [&](plan::Plan& p, Today today) -> Status {
      auto made = change(p, today);
      if (!made) return std::unexpected(made.error());
      return {};
    });
  }
  auto p = storage::loadPlan(body.text("id"));
  if (!p) return std::unexpected(p.error());
  auto made = change(*p, calendar::today());
  if (!made) return std::unexpected(made.error());
  JsonWriter out;
  out.beginObject();
  out.member("heavy", made->perDay > plan::kHeavyCatchUp);
  out.member("meet", calendar::dayString(made->meet));
  out.member("note", plan::catchUpNote(*p, *made));
  out.member("perDay", plan::catchUpAmount(*p, *made));
  out.endObject();
  reply(res, out.take());
  return {};
}

// Answers {"undo": the key that brings the plan back}, or true when there
// was no plan file to delete.
Status deleteEndpoint(App& app, const Request& req, Response& res) {
  std::string id = SmallBody(req).text("id");
  if (!storage::validID(id)) return fail(std::string(storage::kPlanNotFound));
  std::string undo;
  {
    auto held = app.plans.lock(id);
    auto before = storage::loadPlanText(id);
    // An absent file counts as deleted; any other failure is reported.
    if (Status removed = platform::removeFile(storage::planPath(id)); !removed) {
      return removed;
    }
    if (before) undo = app.undo.keep({{id, std::move(*before), std::nullopt}});
  }
  remember(app, "");
  if (undo.empty()) {
    replyTrue(res);
    return {};
  }
  JsonWriter out;
  out.beginObject();
  out.member("undo", undo);
  out.endObject();
  reply(res, out.take());
  return {};
}

// Takes a change back by the key its reply gave (body: `key`): every plan
// file it changed is put back as it was, unless one has changed since.
// Answers the plan reply of a plan put back alone, else true.
Status undoEndpoint(App& app, const Request& req, Response& res) {
  auto files = app.undo.take(SmallBody(req).text("key"));
  if (!files) return fail(std::string(storage::kUndoGone));
  if (files->size() != 1) {
    auto held = app.plans.all();
    if (Status back = storage::putBack(*files); !back) return back;
    replyTrue(res);
    return {};
  }
  const std::string& id = files->front().id;
  Result<plan::Plan> p = fail("");
  {
    auto held = app.plans.lock(id);
    if (Status back = storage::putBack(*files); !back) return back;
    if (files->front().before) p = storage::loadPlan(id);
  }
  if (p) {
    if (auto s = plan::build(*p, calendar::today())) {
      remember(app, id);
      replyPlan(res, *p, *s);
      return {};
    }
  }
  replyTrue(res);
  return {};
}

}  // namespace

namespace {

// The members of a plan reply that come before `done`: the cycle of a plan
// that learns with one.
void writeCycle(JsonWriter& out, const plan::Plan& p, const plan::Schedule& s) {
  if (!p.cycle.kind.empty()) {
    // A plan that learns with a cycle: where the learner stands against it.
    const plan::Standing at = plan::standing(p, plan::firstOpenOffset(s),
                                             s.status == plan::Progress::done, calendar::today());
    out.key("cycle");
    out.beginObject();
    out.member("behind", at.behind);
    out.member("continues", at.continues);
    out.member("cut", at.cut);
    out.member("kind", p.cycle.kind);
    out.member("least", at.least);
    out.member("many", at.many);
    out.member("name", at.name);
    out.member("shown", at.shown);
    out.member("text", at.text);
    out.endObject();
  }
}

// The plan reply with the days of `days`; with a window, the plan without
// its ticks and the window's member; `undo` when not empty.
void writePlanReply(JsonWriter& out, const plan::Plan& p, const plan::Schedule& s,
                    plan::DayRange days, bool window, const std::string& undo) {
  out.beginObject();
  writeCycle(out, p, s);
  out.member("done", plan::amount(p, static_cast<double>(s.doneUnits)));
  out.member("late", plan::amount(p, static_cast<double>(std::llabs(s.late))));
  out.key("parts");
  plan::writeShares(out, plan::split(p, p.group));
  out.member("perDay", plan::amount(p, s.perDay));
  out.key("plan");
  plan::writePlan(out, p, !window);
  out.key("sched");
  plan::writeSchedule(out, s, days, true);
  out.member("total", plan::amount(p, static_cast<double>(s.total)));
  if (!undo.empty()) out.member("undo", undo);
  if (window) {
    // The days outside the window that the page reads at once: the first,
    // the chart's last and those of the chart's points.
    std::vector<std::size_t> extra{0};
    if (s.chart.span > 0) extra.push_back(static_cast<std::size_t>(s.chart.span - 1));
    for (const plan::ChartPoint& point : s.chart.points) {
      extra.push_back(static_cast<std::size_t>(point.day));
    }
    std::sort(extra.begin(), extra.end());
    extra.erase(std::unique(extra.begin(), extra.end()), extra.end());
    out.key("window");
    out.beginObject();
    out.member("count", s.days.size());
    out.key("extra");
    out.beginArray();
    for (std::size_t at : extra) {
      if (at >= s.days.size() || (at >= days.from && at < days.to)) continue;
      out.beginObject();
      out.member("at", at);
      out.key("day");
      plan::writeDay(out, s.days[at]);
      out.endObject();
    }
    out.endArray();
    out.member("from", days.from);
    out.endObject();
  }
  out.endObject();
}

}  // namespace

void replyPlan(Response& res, const plan::Plan& p, const plan::Schedule& s,
               const std::string& undo) {
  JsonWriter out;
  out.reserve(s.days.size() * 220 + 4096);
  writePlanReply(out, p, s, {0, s.days.size()}, false, undo);
  reply(res, out.take());
}

void replyPlanWindow(Response& res, const plan::Plan& p, const plan::Schedule& s,
                     std::size_t days) {
  // Today's place, or the first or last day when today lies outside the
  // schedule.
  const std::size_t count = s.days.size();
  std::size_t at = 0;
  if (count > 0 && s.chart.today > 0) {
    at = std::min(static_cast<std::size_t>(s.chart.today), count - 1);
  }
  const std::size_t from = at > days ? at - days : 0;
  const std::size_t to = std::min(count, at + days + 1);
  JsonWriter out;
  out.reserve((to - from) * 220 + 16384);
  writePlanReply(out, p, s, {from, to}, true, "");
  reply(res, out.take());
}

void replyTick(Response& res, const plan::Plan& p, const plan::Schedule& s, const std::string& date,
               const std::string& undo) {
  JsonWriter out;
  out.reserve(16384);
  out.beginObject();
  out.key("changed");
  out.beginArray();
  // Days are one a date from the first, so the ticked day's place is its
  // distance from the first day.
  const auto day = calendar::parseDay(date);
  const auto first = s.days.empty() ? day : calendar::parseDay(s.days.front().date);
  if (day && first && *day >= *first && *day - *first < static_cast<std::int64_t>(s.days.size())) {
    const auto at = static_cast<std::size_t>(*day - *first);
    out.beginObject();
    out.member("at", at);
    out.key("day");
    plan::writeDay(out, s.days[at]);
    out.endObject();
  }
  out.endArray();
  writeCycle(out, p, s);
  out.member("dayCount", s.days.size());
  out.member("done", plan::amount(p, static_cast<double>(s.doneUnits)));
  out.key("home");
  plan::writeSummary(out, plan::summarize(p, s));
  out.member("late", plan::amount(p, static_cast<double>(std::llabs(s.late))));
  out.member("perDay", plan::amount(p, s.perDay));
  out.key("sched");
  plan::writeSchedule(out, s, std::nullopt, true);
  out.member("total", plan::amount(p, static_cast<double>(s.total)));
  if (!undo.empty()) out.member("undo", undo);
  out.endObject();
  reply(res, out.take());
}

void addPlanRoutes(Router& router) {
  router.api("/api/plans", plansEndpoint);
  router.api("/api/preview", previewEndpoint, kPlanBodyLimit);
  router.api("/api/plan", planEndpoint);
  router.api("/api/plan/days", daysEndpoint);
  router.api("/api/plan/save", saveEndpoint, kPlanBodyLimit);
  router.api("/api/plan/check", checkEndpoint);
  router.api("/api/plan/rebase", rebaseEndpoint);
  router.api("/api/plan/catchup", catchUpEndpoint);
  router.api("/api/plan/delete", deleteEndpoint);
  router.api("/api/undo", undoEndpoint);
}

}  // namespace kolvane::server
