#pragma once

#include <cstdint>
#include <string>

#include "model/tmap.h"
#include "text/message.h"

namespace veldmap {

// Which map wins where a loaded file meets a known terrain. The values are the item indexes of
// the merge dialog's radio groups.
enum class TerrainPolicy : std::int32_t { kOld = 0, kNew = 1 };
// Which map wins where a loaded file meets a known barrier or radiation level.
enum class LevelPolicy : std::int32_t { kOld = 0, kNew = 1, kLarger = 2 };

// The conflict policies of every map load, set by the merge dialog.
struct TMergeOptions {
  ::veldmap::TerrainPolicy TerrainPolicy = ::veldmap::TerrainPolicy::kOld;
  LevelPolicy BarrierPolicy = LevelPolicy::kOld;
  LevelPolicy RadiationPolicy = LevelPolicy::kOld;
  bool OptimizeRoads = false;  // carried along; no load step reads it
};

// File names here are native paths (UTF-8 on this platform); messages are Windows-1251 text.

// Reads any map file into `map` without emptying it first: native versions 0, 1 and 2, XML
// (handed to ImportXml), and refuses the rest. Where the file meets values already in the map,
// the merge rules steered by `options` decide. Sets `mapFileName` to `fileName` for native files.
// Returns the message the player is shown, if any; what was read before a fault stays.
Message LoadFromFile(TMap& map, const std::string& fileName, const TMergeOptions& options,
                     std::string& mapFileName);

// Writes the map as a version 2 file. The old file is replaced only once the whole new one is
// written; on success `mapFileName` becomes `fileName` and Modified is cleared, on failure both
// stay and the error's text is returned.
Message SaveToFile(TMap& map, const std::string& fileName, std::string& mapFileName);

// Reads an XML map file tag by tag into the map, then rebuilds the portal link table.
Message ImportXml(TMap& map, const std::string& fileName);

}  // namespace veldmap
