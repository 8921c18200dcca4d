// The start-up state the page asks for once, the acceptance of the terms,
// the plan last on screen, and the Hebrew date of a day.
#include "server/state_endpoints.h"

#include "calendar/datetext.h"
#include "calendar/goals.h"
#include "plan/books.h"
#include "platform/platform.h"
#include "server/endpoint_replies.h"
#include "server/reply.h"
#include "server/small_body.h"
#include "storage/backup.h"
#include "storage/plan_files.h"
#include "storage/settings.h"

namespace kolvane::server {

namespace {

Status stateEndpoint(App& app, const Request&, Response& res) {
  bool accepted;
  std::string last;
  {
    // The lock covers only copying the two settings; listing the plans and building the reply run
    // after it is released, so they don't hold up other users of app.mu.
    std::lock_guard lock(app.mu);
    accepted = app.settings.accepted;
    last = app.settings.last;
  }
  // Taken once, so that the plan list, the goals and both date members agree even if midnight
  // passes during the request.
  calendar::Day today = calendar::today();
  std::vector<plan::Summary> plans = storage::listPlans(today);

  JsonWriter out;
  // Only a starting size, to spare regrowth while writing: 100 plans reserve 32768 + 51200 = 83968
  // bytes.
  out.reserve(32768 + plans.size() * 512);
  out.beginObject();
  // Members go out in alphabetical order of their keys, and each key() needs exactly one value
  // written after it.
  out.member("accepted", accepted);
  out.key("bavli");
  plan::writeBavliList(out);
  out.member("folder", platform::outputDir());
  out.key("goals");
  writeGoals(out, calendar::goals(today));
  out.member("last", last);
  out.key("mishnah");
  plan::writeMishnahList(out);
  out.key("plans");
  out.beginArray();
  for (const plan::Summary& row : plans) plan::writeSummary(out, row);
  out.endArray();
  out.key("rambam");
  plan::writeRambamList(out);
  out.member("restoreLimit", storage::kRestoreLimit);
  out.key("tanakh");
  plan::writeTanakhList(out);
  out.member("today", calendar::dayString(today));
  out.member("todayHebrew", calendar::toHebrew(today).text());
  out.key("yerushalmi");
  plan::writeYerushalmiList(out);
  out.endObject();
  reply(res, out.take());
  return {};
}

Status acceptEndpoint(App& app, const Request&, Response& res) {
  // The acceptance holds in memory from here on; a failed write only means
  // it is asked again at the next start.
  (void)updateSettings(app, [](storage::Settings& s) { s.accepted = true; });
  replyTrue(res);
  return {};
}

Status rememberEndpoint(App& app, const Request& req, Response& res) {
  std::string id = SmallBody(req).text("id");
  // An empty id is passed on too, which leaves no plan remembered; a malformed one is ignored, yet
  // the reply is still true.
  if (id.empty() || storage::validID(id)) remember(app, id);
  replyTrue(res);
  return {};
}

Status hebdateEndpoint(App&, const Request& req, Response& res) {
  auto day = calendar::parseDay(SmallBody(req).text("date"));
  // A missing or non-text date reads as empty text and goes through the same parse; the parser's
  // error becomes the route's failure.
  if (!day) return std::unexpected(day.error());
  JsonWriter out;
  out.beginObject();
  out.member("hebrew", calendar::toHebrew(*day).text());
  out.member("weekday", calendar::weekdayNames[calendar::weekday(*day)]);
  out.endObject();
  reply(res, out.take());
  return {};
}

}  // namespace

// Only hebdate is registered through quickApi: its handler ignores the App and works from the
// request's date alone.
void addStateRoutes(Router& router) {
  router.api("/api/state", stateEndpoint);
  router.api("/api/accept", acceptEndpoint);
  router.api("/api/remember", rememberEndpoint);
  router.quickApi("/api/hebdate", hebdateEndpoint);
}

}  // namespace kolvane::server
