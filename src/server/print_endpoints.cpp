// The print data of each sheet, the print page that shows it and the
// files made from it: the PDF through the browser, and the calendar file.
#include "server/print_endpoints.h"

#include <memory>
#include <utility>
#include <vector>

#include "base/version.h"
#include "calendar/datetext.h"
#include "plan/icalendar.h"
#include "plan/plan_json.h"
#include "plan/schedule.h"
#include "plan/split.h"
#include "plan/units.h"
#include "platform/platform.h"
#include "server/address.h"
#include "server/endpoint_replies.h"
#include "server/page_fill.h"
#include "server/reply.h"
#include "server/small_body.h"
#include "storage/output.h"
#include "storage/pdf.h"
#include "storage/plan_files.h"
#include "web/assets.h"

namespace kolvane::server {

namespace {

// The three printable sheets.
enum class Sheet { calendar, certificate, group };

struct Prepared {
  plan::Plan plan;
  Sheet kind = Sheet::calendar;
  std::shared_ptr<const std::string> data;  // the print data, as in app.last
};

// Reads `id` and `kind` from the body, loads the plan, makes its print data
// and keeps it in app.last. On any failure app.last stays as it was.
Result<Prepared> preparePrint(App& app, const Request& req);

// The print data of plan for kind, as the JSON text of an object with its
// keys in ascending order, built for day today.
Result<std::string> printData(Sheet kind, const plan::Plan& plan, calendar::Day today);

constexpr std::string_view kNoPdf =
    "לא הצלחנו ליצור PDF. אפשר להשתמש בכפתור ההדפסה ולבחור \"שמירה כ-PDF\".";

// Sheets by their names in requests and print data; their title labels;
// whether their PDF carries accessibility tags. A calendar's does not: it
// can run to a hundred pages and more, and tagging them more than doubles
// the export's time, while for one page it costs nothing to measure.
struct SheetRow {
  Sheet sheet;
  std::string_view name;
  std::string_view title;
  bool tagged;
};
constexpr SheetRow kSheets[] = {
    {Sheet::calendar, "calendar", "לוח לימוד", false},
    {Sheet::certificate, "certificate", "תעודת סיום", true},
    {Sheet::group, "group", "חלוקה לסיום", true},
};

const SheetRow* sheetNamed(std::string_view name) {
  for (const SheetRow& row : kSheets) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

const SheetRow& rowOf(Sheet sheet) {
  for (const SheetRow& row : kSheets) {
    if (row.sheet == sheet) return row;
  }
  return kSheets[0];
}

// The day the certificate names: the planned end, today once the plan is
// done, and the recorded completion date above both.
calendar::Day completionDay(const plan::Plan& p, const plan::Schedule& s, calendar::Day today) {
  calendar::Day day = calendar::parseDay(s.end).value_or(today);
  if (s.status == plan::Progress::done) day = today;
  if (!p.finished.empty()) {
    if (auto f = calendar::parseDay(p.finished)) day = *f;
  }
  return day;
}

// The JSON text with every "</" written "<\/", so that it can never close
// the script element it stands in.
std::string withoutSlashClose(const std::string& json) {
  std::string out;
  out.reserve(json.size() + 16);
  for (std::size_t i = 0; i < json.size(); ++i) {
    out += json[i];
    if (json[i] == '<' && i + 1 < json.size() && json[i + 1] == '/') out += '\\';
  }
  return out;
}

Status printEndpoint(App& app, const Request& req, Response& res) {
  auto p = preparePrint(app, req);
  if (!p) return std::unexpected(p.error());
  JsonWriter out;
  out.beginObject();
  out.member("url", "/print?k=" + app.token + "&auto=1");
  out.endObject();
  reply(res, out.take());
  return {};
}

Status pdfEndpoint(App& app, const Request& req, Response& res) {
  auto p = preparePrint(app, req);
  if (!p) return std::unexpected(p.error());

  auto made = storage::madeOutputDir();
  if (!made) return std::unexpected(made.error());
  const std::string& folder = *made;
  std::string title = std::string(rowOf(p->kind).title) + " - " + plan::portionAll(p->plan);
  // The browser prints through a key of this export's own.
  const std::string key = newToken();
  {
    std::lock_guard lock(app.mu);
    app.exports.emplace_back(key, p->data);
  }
  auto path = storage::makePDF(serverAddress("/print?k=" + key), folder, storage::fileName(title),
                               rowOf(p->kind).tagged);
  {
    std::lock_guard lock(app.mu);
    std::erase_if(app.exports, [&](const auto& e) { return e.first == key; });
  }
  if (!path) return fail(std::string(kNoPdf));
  replySaved(res, *path);
  return {};
}

// The output dialog has opened: the export browser starts in the
// background, so that a PDF asked for next prints at once.
Status warmEndpoint(App&, const Request&, Response& res) {
  storage::warmExportBrowser();
  replyTrue(res);
  return {};
}

// The plan's study days from today on as a calendar file in the output
// folder, with a reminder at the time of day in `reminder` ("HH:MM") when
// one is given; with `again` true, the reminder of the file saved before.
// The plan remembers the file (its days, reminder and number), so that the
// next one updates its events and cancels the days it no longer has. The
// reply is the saved file's, with the plan's `calendarFile` as now stored.
Status icsEndpoint(App& app, const Request& req, Response& res) {
  SmallBody body(req);
  const std::string id = body.text("id");
  auto held = app.plans.lock(id);
  auto p = storage::loadPlan(id);
  if (!p) return std::unexpected(p.error());
  plan::CalendarFileOptions options;
  const std::string at = body.flag("again") ? p->calendarFile.reminder : body.text("reminder");
  if (!at.empty()) {
    options.reminder = plan::clockMinutes(at);
    if (!options.reminder) return fail("שעת התזכורת לא תקינה");
  }
  options.from = calendar::today();
  auto s = plan::build(*p, options.from);
  if (!s) return std::unexpected(s.error());
  if (plan::studyDaysFrom(*s, options.from) == 0) {
    return fail("מהיום והלאה אין ימי לימוד בתוכנית, אז אין מה להוסיף ליומן");
  }
  options.stamp = platform::nowMillis();
  options.product = "-//Orvanta//Kolvane " KOLVANE_VERSION "//HE";
  options.sequence = p->calendarFile.sequence + 1;
  options.earlier.assign(p->calendarFile.days.begin(), p->calendarFile.days.end());
  const std::string text = plan::calendarFile(*p, *s, options);

  auto folder = storage::madeOutputDir();
  if (!folder) return std::unexpected(folder.error());
  auto path = storage::saveNew(*folder, storage::fileName("יומן לימוד - " + plan::portionAll(*p)),
                               ".ics", text);
  if (!path) return fail("לא הצלחנו לשמור את הקובץ");
  const std::vector<std::string> days = plan::eventDates(*s, options.from);
  p->calendarFile.days.assign(days.begin(), days.end());
  p->calendarFile.days.present = true;
  p->calendarFile.reminder = at;
  p->calendarFile.sequence = options.sequence;
  // The file is saved whether or not the plan keeps it in mind; one not
  // kept is updated by the next file as the one before it was.
  (void)storage::save(*p);

  JsonWriter out;
  out.beginObject();
  out.member("name", platform::baseName(*path));
  out.member("path", *path);
  out.key("calendarFile");
  out.beginObject();
  out.member("sequence", p->calendarFile.sequence);
  out.member("reminder", p->calendarFile.reminder);
  out.endObject();
  out.endObject();
  reply(res, out.take());
  return {};
}

Status openEndpoint(App&, const Request& req, Response& res) {
  SmallBody body(req);
  const std::string out = platform::cleanPath(storage::outputDir());
  std::string path = body.text("path");
  std::string target = path.empty() ? out : platform::cleanPath(path);
  if (!platform::folderOrEntry(out, target)) {
    // The guard's own word for a request it does not serve.
    errorReply(res, 400, "forbidden");
    return {};
  }
  (void)platform::makeDirs(out);
  (void)platform::openPath(target);  // true whether or not a handler could start
  replyTrue(res);
  return {};
}

void printPage(App& app, const std::string& filled, const Request& req, Response& res) {
  // The run's token shows the data prepared last; an export's own key shows
  // that export's data.
  std::string key = req.param("k");
  bool known = sameToken(key, app.token);
  std::shared_ptr<const std::string> data;
  {
    std::lock_guard lock(app.mu);
    if (known) data = app.last;
    for (const auto& [exportKey, exported] : app.exports) {
      if (sameToken(key, exportKey)) {
        known = true;
        data = exported;
      }
    }
  }
  if (!known) {
    errorReply(res, 403, "forbidden");
    return;
  }
  if (!data) {
    notFound(res);
    return;
  }
  std::string text = filled;
  std::size_t at = text.find("__DATA__");
  if (at != std::string::npos) {
    text.replace(at, std::string_view("__DATA__").size(), withoutSlashClose(*data));
  }
  page(res, text);
}

Result<std::string> printData(Sheet kind, const plan::Plan& p, calendar::Day today) {
  auto s = plan::build(p, today);
  if (!s) return std::unexpected(s.error());

  // Only the calendar lists the days; the certificate and the group sheet
  // take the schedule's figures, and the page need not read thousands of
  // days it never shows.
  const bool withDays = kind == Sheet::calendar;
  JsonWriter out;
  out.reserve((withDays ? s->days.size() * 240 : 0) + 4096);
  out.beginObject();
  if (kind == Sheet::certificate) {
    out.member("finishedHebrew", calendar::toHebrew(completionDay(p, *s, today)).text());
  }
  out.member("kind", rowOf(kind).name);
  if (kind == Sheet::group) {
    out.key("parts");
    plan::writeShares(out, plan::split(p, p.group));
  }
  out.member("perDay", plan::dailyText(p, s->total, s->learning));
  out.key("plan");
  plan::writePlan(out, p);
  out.key("sched");
  plan::writeSchedule(out, *s, withDays);
  out.member("todayHebrew", calendar::toHebrew(today).text());
  if (kind == Sheet::certificate) {
    out.member("what", plan::portionAll(p));
  }
  out.endObject();
  return out.take();
}

Result<Prepared> preparePrint(App& app, const Request& req) {
  SmallBody body(req);
  Prepared prepared;
  const SheetRow* sheet = sheetNamed(body.text("kind"));
  if (!sheet) return fail("סוג דף לא מוכר");
  prepared.kind = sheet->sheet;
  auto p = storage::loadPlan(body.text("id"));
  if (!p) return std::unexpected(p.error());
  if (prepared.kind == Sheet::group && p->group.size() < 2) {
    return fail("כדי לחלק צריך לפחות שני משתתפים");
  }
  auto data = printData(prepared.kind, *p, calendar::today());
  if (!data) return std::unexpected(data.error());
  prepared.data = std::make_shared<const std::string>(std::move(*data));
  {
    std::lock_guard lock(app.mu);
    app.last = prepared.data;
  }
  prepared.plan = std::move(*p);
  return prepared;
}

}  // namespace

void addPrintRoutes(Router& router, App& app) {
  auto filled = std::make_shared<const std::string>(fill(app, web::printPage()));
  // Answered on the I/O thread: a PDF export holds a worker while its
  // browser fetches this page, so the page must never wait for one.
  router.open(
      "/print",
      [filled](App& app, const Request& req, Response& res) { printPage(app, *filled, req, res); },
      /*quick=*/true);
  router.api("/api/print", printEndpoint);
  router.api("/api/pdf", pdfEndpoint);
  router.api("/api/pdf/warm", warmEndpoint);
  router.api("/api/ics", icsEndpoint);
  router.api("/api/open", openEndpoint);
}

}  // namespace kolvane::server
