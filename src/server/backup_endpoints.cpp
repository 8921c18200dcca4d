// The backup and restore endpoints over storage/backup.h.
#include "server/backup_endpoints.h"

#include <string>

#include "base/json.h"
#include "calendar/datetext.h"
#include "platform/platform.h"
#include "server/app.h"
#include "server/endpoint_replies.h"
#include "server/reply.h"
#include "storage/backup.h"
#include "storage/output.h"

namespace kolvane::server {

namespace {

// Writes "גיבוי Kolvane - <today>.json" into the output folder, numbered
// when that name is taken; answers as a PDF export does.
Status backupEndpoint(App&, const Request&, Response& res) {
  const calendar::Day today = calendar::today();
  storage::Backup backup = storage::makeBackup(platform::nowMillis());
  if (backup.plans == 0) return fail("אין עדיין תוכניות לגבות");
  auto folder = storage::madeOutputDir();
  if (!folder) return std::unexpected(folder.error());
  const std::string stem = storage::fileName("גיבוי Kolvane - " + calendar::dayString(today));
  auto path = storage::saveNew(*folder, stem, ".json", backup.text);
  if (!path) return fail("לא הצלחנו לשמור את הגיבוי");
  replySaved(res, *path);
  return {};
}

// The body is the text of the file the user picked. Answers how many plans
// were added, skipped (stored already, the same) and added as copies, and
// when it added any, the key of its undo, which takes them all away.
Status restoreEndpoint(App& app, const Request& req, Response& res) {
  if (req.bodyRefused) {
    return fail("הקובץ גדול מדי: אפשר לשחזר קובץ של עד " +
                std::to_string(storage::kRestoreLimit >> 20) + " MB. לא שוחזר דבר.");
  }
  auto restored = storage::restore(req.body);
  if (!restored) return std::unexpected(restored.error());
  JsonWriter out;
  out.beginObject();
  out.member("added", restored->added);
  out.member("copied", restored->copied);
  out.member("skipped", restored->skipped);
  if (!restored->made.empty()) out.member("undo", app.undo.keep(std::move(restored->made)));
  out.endObject();
  reply(res, out.take());
  return {};
}

}  // namespace

void addBackupRoutes(Router& router) {
  router.api("/api/backup", backupEndpoint);
  router.api("/api/restore", restoreEndpoint, storage::kRestoreLimit);
}

}  // namespace kolvane::server
