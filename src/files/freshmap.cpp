#include "files/freshmap.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "io/heaproom.h"
#include "io/system.h"

namespace veldmap {

FreshMap LoadFreshMap(const std::string& fileName, const TMergeOptions& options) {
  FreshMap loaded;
  // A folder of that name is not a map file either.
  sys::FileInfo info;
  if (!sys::Stat(fileName, info) && info.type == sys::FileType::kRegular) {
    // Opened as the open command does: a file that holds no map leaves the map empty.
    // The start-up waits on this read: the map's memory is made present at once.
    OpenedMap opened = OpenMap(fileName, options, MapMemory::kPresent);
    loaded.message = std::move(opened.message);
    // An opened map has its portal links built already.
    if (opened.map) {
      loaded.savedToItsFile = opened.SavedToItsFile();
      loaded.map = std::move(opened.map);
      loaded.map->Modified = false;
      return loaded;
    }
  }
  // The empty map is made only now: a map's layers are more than a megabyte of fresh memory.
  loaded.map = TMap::MakePresent();
  loaded.map->Clear();
  loaded.map->BuildPortalLinks();
  loaded.map->Modified = false;
  return loaded;
}

std::future<FreshMap> StartLoadingFreshMap(std::string fileName, TMergeOptions options) {
  return std::async(std::launch::async, [fileName = std::move(fileName), options] {
    // The lines take about what the file takes, so a small file, or none, needs no room.
    constexpr std::size_t kMost = 30 * 1024 * 1024;  // what a fully populated map's lines take
    sys::FileInfo info;
    const bool known = !sys::Stat(fileName, info) && info.type == sys::FileType::kRegular;
    const HeapRoom room(!known || info.size < kHeapRoomLeast
                            ? 0
                            : std::min<std::uint64_t>(kMost, 3 * info.size / 2),
                        HeapRoom::kAside);
    return LoadFreshMap(fileName, options);
  });
}

}  // namespace veldmap
