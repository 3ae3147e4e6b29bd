// Feeds arbitrary bytes to LoadFromFile as a map file: native versions 0, 1 and 2, XML, "#BE",
// files of no known kind and files too short for a header all come through here. Every input is
// loaded into an empty map, opened as the open command does (one in eight) and merged into a map
// that already holds data, under merge policies drawn from the input, and the portal links are
// built afterwards as the callers do. Some merged maps are saved and read back.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "files/mapfile.h"
#include "fuzzsupport.h"
#include "model/mapcontent.h"
#include "model/tmap.h"

namespace {

using namespace veldmap;

void LoadOnce(TMap& map, const std::string& path, const TMergeOptions& options) {
  const std::string before = "previous.qdm";
  std::string fileName = before;
  const Message message = LoadFromFile(map, path, options, fileName);
  if (fileName != before && fileName != path)
    fuzz::Fail("the map file name is neither kept nor set");
  if (message && message->empty()) fuzz::Fail("an empty message");
  map.BuildPortalLinks();
}

// An open takes the file only when it is a map: of a known kind, with something whole in it, and
// reads it as a load into an empty map (`loaded`) does.
void CheckOpen(const std::uint8_t* data, std::size_t size, const std::string& path,
               const TMap& loaded) {
  const OpenedMap opened = OpenMap(path, TMergeOptions{});
  const bool nativeHeader = size >= 4 && std::memcmp(data, "QDM", 3) == 0 && data[3] <= 2;
  if (opened.map && !(nativeHeader && size > 4) && !(size >= 4 && std::memcmp(data, "<?x", 3) == 0))
    fuzz::Fail("a file that is no map was opened");
  if (opened.map && opened.native != nativeHeader) fuzz::Fail("an open named the wrong file kind");
  if (opened.map && !nativeHeader && HoldsNothing(*opened.map)) fuzz::Fail("an empty XML map");
  if (opened.map && opened.map->Modified) fuzz::Fail("an opened map is marked as changed");
  if (opened.map && !SameContent(*opened.map, loaded)) {
    fuzz::Fail("an open read otherwise than a load into an empty map");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = fuzz::ScratchPath("load.qdm");
  // One map for each kind of load, each put back after every input (see fuzz::ResetToSample).
  static TMap& empty = *new TMap;
  static TMap& map = fuzz::NewSampleMap();
  fuzz::WriteScratch(path, data, size);

  LoadOnce(empty, path, TMergeOptions{});
  const std::uint32_t h = fuzz::InputHash(data, size);
  // A fresh map costs more than a small load under the sanitizers: one input in eight is opened.
  if (h / 288 % 8 == 0) CheckOpen(data, size, path, empty);
  TMergeOptions options;
  options.TerrainPolicy = static_cast<TerrainPolicy>(h % 2);
  options.BarrierPolicy = static_cast<LevelPolicy>(h / 2 % 3);
  options.RadiationPolicy = static_cast<LevelPolicy>(h / 6 % 3);
  options.OptimizeRoads = (h / 18 % 2) != 0;
  map.Modified = false;
  const MergeResult merged = MergeMaps(map, {path}, options);
  if (merged.changed == fuzz::EqualsSample(map)) fuzz::Fail("a merge misreported a change");
  if (map.Modified != merged.changed) fuzz::Fail("a merge marked the map otherwise");
  for (const std::string& m : merged.messages) {
    if (m.empty()) fuzz::Fail("an empty message");
  }
  // A file that is refused, too short for a header or of an unknown version must leave the map
  // as it was.
  const bool native = size >= 3 && std::memcmp(data, "QDM", 3) == 0;
  const bool xml = size >= 4 && std::memcmp(data, "<?x", 3) == 0;
  if ((size < 4 || (native && data[3] > 2) || (!native && !xml)) && !fuzz::EqualsSample(map)) {
    fuzz::Fail("a file that was not read changed the map");
  }
  // A save costs as much as a load: one input in eight checks that the merged map saves.
  if (h / 36 % 8 == 0) fuzz::CheckSaveAndReload(map);
  fuzz::ResetToEmpty(empty);
  fuzz::ResetToSample(map);
  return 0;
}
