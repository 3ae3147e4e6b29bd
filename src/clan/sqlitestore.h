#pragma once

#include <memory>
#include <string>

#include "clan/store.h"
#include "text/message.h"

namespace veldmap::clan {

// The schema version this program writes and reads (PRAGMA user_version of a clan file).
inline constexpr int kSchemaVersion = 1;
// PRAGMA application_id of a clan file: "VCLN".
inline constexpr int kClanApplicationId = 0x56434C4E;

// Opens the clan map kept in the SQLite file `path` (UTF-8). On failure returns null with the
// message: one line naming the file and the reason.
std::unique_ptr<Store> OpenSqliteStore(const std::string& path, OpenMode mode, Message& error);

}  // namespace veldmap::clan
