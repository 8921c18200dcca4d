// The endpoints that are not about one plan: /api/state, /api/accept,
// /api/remember and /api/hebdate.
#pragma once

#include "server/router.h"

namespace kolvane::server {

void addStateRoutes(Router& router);

}  // namespace kolvane::server
