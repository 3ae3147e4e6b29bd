#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "clan/sighting.h"
#include "clan/store.h"
#include "text/message.h"

namespace veldmap::clan {

// A packet: sightings in a SQLite file of their own (one file, rollback journal), to be sent
// through any messenger and imported into any clan map. Its table "sighting" has the columns of
// kSightingColumns (clan/sightingrow.h).
//
// PRAGMA application_id of a packet: "VCPK", another file kind than a clan map's.
inline constexpr int kPacketApplicationId = 0x5643504B;
// PRAGMA user_version of the packets this program writes and reads.
inline constexpr int kPacketVersion = 1;

// Hands every sighting of a packet's content to `sink`; the message of a failure.
using SightingSource = std::function<Message(const SightingSink& sink)>;

// Writes the sightings `source` gives as a packet named `path` (UTF-8), replacing a file there.
// The packet is made whole under a temporary name beside it and then renamed: an export that
// fails or is cut off leaves no packet, or the old file, under the name. `written` counts the
// sightings in it. The message of a failure names the file.
Message WritePacket(const std::string& path, const SightingSource& source, std::size_t& written);

// Reads the packet `path`, an untrusted file: read-only, nothing of its schema run, every row
// checked. Each valid sighting goes to `sink`; a row that is not one (a wrong type, out of range,
// too long) is skipped and counted in `skipped`. A file that is not a packet of this version, or
// that fails part way, gives the message (one line naming the file); `sink` may have had some
// rows by then.
Message ReadPacket(const std::string& path, const SightingSink& sink, SkipCount& skipped);

}  // namespace veldmap::clan
