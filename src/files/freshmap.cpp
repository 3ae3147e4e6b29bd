#include "files/freshmap.h"

#include <cstdlib>
#include <filesystem>
#include <utility>
#include <vector>

namespace veldmap {

FreshMap LoadFreshMap(const std::string& fileName, const TMergeOptions& options) {
  FreshMap loaded{nullptr, std::nullopt};
  // A folder of that name is not a map file either.
  std::error_code error;
  if (std::filesystem::is_regular_file(fileName, error)) {
    // Opened as the open command does: a file that holds no map leaves the map empty.
    OpenedMap opened = OpenMap(fileName, options);
    loaded.message = std::move(opened.message);
    // An opened map has its portal links built already.
    if (opened.map) {
      loaded.map = std::move(opened.map);
      loaded.map->Modified = false;
      return loaded;
    }
  }
  // The empty map is made only now: a map's layers are more than a megabyte of fresh memory.
  loaded.map = std::make_unique<TMap>();
  loaded.map->Clear();
  loaded.map->BuildPortalLinks();
  loaded.map->Modified = false;
  return loaded;
}

namespace {

// The C library gives a new thread a heap of its own that grows a page (one system call) at a
// time as it is used: the line buffers of a full map would cost thousands of calls. Growing it
// in large steps first, and giving the memory back, leaves it room for them.
void GrowThreadHeap() {
  constexpr std::size_t kStep = 120 * 1024;  // below the size the C library maps separately
  constexpr int kSteps = 256;                // 30 MB, what a fully populated map's lines take
  std::vector<void*> blocks;
  blocks.reserve(kSteps);
  for (int i = 0; i < kSteps; ++i) blocks.push_back(std::malloc(kStep));
  for (void* block : blocks) std::free(block);
}

}  // namespace

std::future<FreshMap> StartLoadingFreshMap(std::string fileName, TMergeOptions options) {
  return std::async(std::launch::async, [fileName = std::move(fileName), options] {
    GrowThreadHeap();
    return LoadFreshMap(fileName, options);
  });
}

}  // namespace veldmap
