#include <memory>

#include "server/frame.h"
#include "server/plan_endpoints.h"
#include "server/print_endpoints.h"
#include "server/state_endpoints.h"
#include "web/assets.h"

namespace kolvane::server {

void handler(App& app, Router& router) {
  // Filled once per run; every request writes the stored text.
  auto appPage = std::make_shared<const std::string>(fill(app, web::appPage()));
  router.open("/", [appPage](const Request&, Response& res) {
    page(res, *appPage);
  });
  router.quickApi("/api/ping", [](const Request&, Response& res) {
    replyTrue(res);
    return Status{};
  });

  addStateRoutes(router, app);
  addPlanRoutes(router, app);
  addPrintRoutes(router, app);
}

}  // namespace kolvane::server
