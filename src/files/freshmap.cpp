#include "files/freshmap.h"

#include <algorithm>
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
// in large steps first, and giving the memory back, leaves it room for them. The lines take
// about what the file takes, so a small file, or none, needs no such room.
void GrowThreadHeap(const std::string& fileName) {
  constexpr std::size_t kStep = 120 * 1024;   // below the size the C library maps separately
  constexpr std::size_t kMost = 256 * kStep;  // 30 MB, what a fully populated map's lines take
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(fileName, error);
  if (error || size < 4 * kStep) return;
  const std::size_t room = std::min<std::uintmax_t>(kMost, 3 * size / 2);
  std::vector<void*> blocks;
  blocks.reserve(room / kStep);
  for (std::size_t grown = 0; grown < room; grown += kStep) blocks.push_back(std::malloc(kStep));
  for (void* block : blocks) std::free(block);
}

}  // namespace

std::future<FreshMap> StartLoadingFreshMap(std::string fileName, TMergeOptions options) {
  return std::async(std::launch::async, [fileName = std::move(fileName), options] {
    GrowThreadHeap(fileName);
    return LoadFreshMap(fileName, options);
  });
}

}  // namespace veldmap
