#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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

// File names here are native paths (UTF-8 on this platform), and so are messages.

// A file that was opened as the current map.
struct OpenedMap {
  // The map the file holds, its portal links built and not modified; null when the file is no
  // map (it cannot be read, is of no known kind or of another version, or nothing whole was read
  // from it), and then the current map stays as it was.
  std::unique_ptr<TMap> map;
  // What the player is shown: also for a map cut short, which still opens with what was read.
  Message message;
  // A native map file.
  bool native = false;
  // Read only in part: the file ends before its sections do, or the system could not read it to
  // its end. The map holds what came before.
  bool partial = false;

  // Whether the file becomes the one the map is saved to: a native map file read whole. An XML
  // file never does, nor a file read only in part.
  bool SavedToItsFile() const { return native && !partial; }
};

// How a fresh map takes its memory: as its layers are written, or made present at once
// (TMap::MakePresent), for a read something waits on.
enum class MapMemory { kAsWritten, kPresent };

// Opens a map file into a fresh map. A file is a map when its kind is known (a native header of
// version 0, 1 or 2, or an XML file) and something whole came from it: a complete record of a
// native file, anything at all of an XML file.
OpenedMap OpenMap(const std::string& fileName, const TMergeOptions& options,
                  MapMemory memory = MapMemory::kAsWritten);

// What merging files into the current map did.
struct MergeResult {
  std::vector<std::string> messages;  // one per file that gave one, in the files' order
  bool changed = false;               // the map holds anything it did not hold before
};

// Merges the files, in order, into `map` under the merge rules, then rebuilds the portal links.
// A version 2 file's buildings replace the old ones only where the file knows the location (it
// has a terrain or a building there), so the buildings of places it has not been stay. The file
// the map is saved to never changes; Modified is raised only when the map changed.
MergeResult MergeMaps(TMap& map, const std::vector<std::string>& fileNames,
                      const TMergeOptions& options);

// Loads map files as the program does at start-up and the command line does for every command:
// `map` is cleared, the first file is opened (OpenMap: a native map read whole becomes the save
// target `mapFileName`; a file that is no map leaves the map empty and `mapFileName` as it was),
// every further file is merged on top, and the portal links are built once. The map ends not
// modified. Returns the messages the player is shown, in order; a missing file gives one too, so
// the start-up asks only for a map file that exists.
std::vector<std::string> OpenAndMerge(TMap& map, const std::vector<std::string>& fileNames,
                                      const TMergeOptions& options, std::string& mapFileName);

// One load of a file into `map` without emptying it first: native versions 0, 1 and 2, XML
// (handed to ImportXml), and refuses the rest. Where the file meets values already in the map,
// the merge rules steered by `options` decide. Sets `mapFileName` to `fileName` for a native map
// file read whole (see OpenMap); does not rebuild the portal links. Returns the message the
// player is shown, if any; what was read before a fault stays.
Message LoadFromFile(TMap& map, const std::string& fileName, const TMergeOptions& options,
                     std::string& mapFileName);

// Writes the map as a version 2 file. The old file is replaced only once the whole new one is
// written, and its previous contents stay beside it as fileName + ".bak"; on success
// `mapFileName` becomes `fileName` and Modified is cleared, on failure both stay, so do the file
// and its backup, and the error's text is returned.
Message SaveToFile(TMap& map, const std::string& fileName, std::string& mapFileName);

// Reads an XML map file tag by tag into the map, then rebuilds the portal link table.
Message ImportXml(TMap& map, const std::string& fileName);

}  // namespace veldmap
