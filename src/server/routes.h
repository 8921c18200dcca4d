// The whole route table of the program, put together from the pages and
// the endpoints of every file.
#pragma once

#include "server/app.h"
#include "server/router.h"

namespace kolvane::server {

// Adds the pages and their script modules, /api/ping and the endpoints of
// every file to router.
void addRoutes(App& app, Router& router);

}  // namespace kolvane::server
