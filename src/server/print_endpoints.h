// Printing: the print data of one plan and one kind of sheet, the print
// page that shows it, the PDF export of that page, the plan as a file for
// calendar apps, and opening a saved file or the output folder.
#pragma once

#include <string>

#include "base/result.h"
#include "server/frame.h"

namespace kolvane::server {

// Adds /print, /api/print, /api/pdf, /api/ics and /api/open; the print
// page template is filled here, once.
void addPrintRoutes(Router& router, App& app);

// What every file saved in the output folder shares:
// The output folder, created with its missing parents; "לא הצלחנו ליצור
// את התיקייה " and the folder's path when it cannot be.
Result<std::string> madeOutputDir();
// The reply for a saved file: `name` (the file's name, without its folder)
// and `path` (its full path), for the page's "open" buttons.
void replySaved(Response& res, const std::string& path);

}  // namespace kolvane::server
