// The app page and its script modules, the ping, and each endpoints
// file's own routes.
#include "server/routes.h"

#include <memory>

#include "server/backup_endpoints.h"
#include "server/cycle_endpoints.h"
#include "server/page_fill.h"
#include "server/plan_endpoints.h"
#include "server/print_endpoints.h"
#include "server/reply.h"
#include "server/state_endpoints.h"
#include "web/assets.h"

namespace kolvane::server {

void addRoutes(App& app, Router& router) {
  // Filled once per run; every request writes the stored text.
  auto appPage = std::make_shared<const std::string>(fill(app, web::appPage()));
  router.open("/", [appPage](App&, const Request&, Response& res) { page(res, *appPage); });
  // The page's modules need no token, as the page itself does not.
  for (const web::Script& module : web::scripts()) {
    router.open(
        scriptPath(module.name),
        [text = module.text](App&, const Request&, Response& res) { script(res, text); }, true);
  }
  // The ping's whole effect is the guard's: the time of the last request.
  router.quickApi("/api/ping", [](App&, const Request&, Response& res) {
    replyTrue(res);
    return Status{};
  });

  addStateRoutes(router);
  addCycleRoutes(router);
  addPlanRoutes(router);
  addPrintRoutes(router, app);
  addBackupRoutes(router);
}

}  // namespace kolvane::server
