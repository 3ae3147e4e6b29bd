#pragma once

#include <future>
#include <memory>
#include <string>

#include "files/mapfile.h"
#include "model/tmap.h"
#include "text/message.h"

namespace veldmap {

// A map read from one file into a new map, as start-up reads the working map file.
struct FreshMap {
  std::unique_ptr<TMap> map;  // cleared, the file loaded into it, the portal links built
  Message message;            // what the load has to tell the player, if anything
  // Whether the map is saved to the file it was read from: not when the file held an XML map or a
  // native one read only in part (OpenedMap::SavedToItsFile). A missing file is the one the new
  // map is saved to; one that holds no map stays the save target too.
  bool savedToItsFile = true;
};

// A new, cleared map with the file `fileName` opened into it under `options` when it is a plain
// file, as OpenMap opens it (a missing file or one that holds no map leaves the map empty, the
// first saying nothing), with its portal link table built and not modified.
// The map's FileName does not change: the caller's is `fileName` already.
FreshMap LoadFreshMap(const std::string& fileName, const TMergeOptions& options);

// The same on a thread of its own: the map is built while the caller does something else, and
// handed over whole when the future is asked for it.
std::future<FreshMap> StartLoadingFreshMap(std::string fileName, TMergeOptions options);

}  // namespace veldmap
