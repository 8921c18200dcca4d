// Printing: the print data of one plan and one kind of sheet, the print
// page that shows it, the PDF export of that page, the plan as a file for
// calendar apps, and opening a saved file or the output folder.
#pragma once

#include "server/app.h"
#include "server/router.h"

namespace kolvane::server {

// Adds /print, /api/print, /api/pdf, /api/pdf/warm, /api/ics and
// /api/open; the print page template is filled here, once.
void addPrintRoutes(Router& router, App& app);

}  // namespace kolvane::server
