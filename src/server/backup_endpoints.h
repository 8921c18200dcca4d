// Keeping plans safe and carrying them to another computer: a backup of
// every plan saved in the output folder, and the restore of a backup or of
// a single plan file that the page posts.
#pragma once

#include <cstddef>

#include "server/frame.h"

namespace kolvane::server {

// The largest file a restore reads: room for a thousand of the largest
// plans (the whole Talmud over twelve years, every day ticked: about
// 100 kB each).
inline constexpr std::size_t kRestoreBodyLimit = 128u << 20;

// Adds /api/backup and /api/restore.
void addBackupRoutes(Router& router);

}  // namespace kolvane::server
