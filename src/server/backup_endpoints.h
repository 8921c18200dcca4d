// Keeping plans safe and carrying them to another computer: a backup of
// every plan saved in the output folder, and the restore of a backup or of
// a single plan file that the page posts.
#pragma once

#include "server/router.h"

namespace kolvane::server {

// Adds /api/backup and /api/restore; a restore reads a body of up to
// storage::kRestoreLimit bytes.
void addBackupRoutes(Router& router);

}  // namespace kolvane::server
