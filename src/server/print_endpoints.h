// Printing: the print data of one plan and one kind of sheet, the print
// page that shows it, the PDF export of that page, and opening a saved file
// or the output folder.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"
#include "calendar/hebdate.h"
#include "plan/plan.h"
#include "server/frame.h"

namespace kolvane::server {

// Adds /print, /api/print, /api/pdf and /api/open; the print page template
// is filled here, once.
void addPrintRoutes(Router& router, App& app);

struct Prepared {
  plan::Plan plan;
  std::string kind;
  std::shared_ptr<const std::string> data;  // the print data, as in app.last
};

// Reads `id` and `kind` from the body, loads the plan, makes its print data
// and keeps it in app.last. On any failure app.last stays as it was.
Result<Prepared> preparePrint(App& app, const Request& req);

// The print data of plan for kind, as the JSON text of an object with its
// keys in ascending order, built for day today.
Result<std::string> printData(std::string_view kind, const plan::Plan& plan,
                              calendar::Day today);

// A path in clean form: "/" is the only separator, repeated separators
// become one, "." elements go, ".." removes the element before it, and no
// trailing separator stays. The file system is not consulted.
std::string cleanPath(std::string_view path);

// Whether path (clean or not) is the output folder out itself or an entry
// directly inside it, compared byte for byte in clean form.
bool openable(const std::string& out, const std::string& path);

}  // namespace kolvane::server
