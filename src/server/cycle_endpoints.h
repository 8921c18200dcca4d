// The endpoints of the public cycles: /api/cycles, the Daf Yomi and the Amud
// Yomi of a day, and /api/cycles/plan, the plans of the editor's quick
// choices that follow a cycle or catch up with the Daf Yomi.
#pragma once

#include "server/router.h"

namespace kolvane::server {

void addCycleRoutes(Router& router);

}  // namespace kolvane::server
