#include "files/freshmap.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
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

// Room for the map's lines on a new thread's heap, made before the load and kept for it.
//
// The C library gives a new thread a heap of its own that grows a page (one system call) at a
// time as it is used, and each fresh page then costs a fault when first written: the line
// buffers of a full map would cost thousands of calls and thousands of faults. The heap is
// grown in large steps first and its pages are made present in one call; a small block left at
// the top while the steps are given back keeps the C library from handing the room back to the
// system before the lines fill it. The lines take about what the file takes, so a small file, or
// none, needs no such room.
class HeapRoom {
 public:
  explicit HeapRoom(const std::string& fileName) {
    constexpr std::size_t kStep = 120 * 1024;   // below the size the C library maps separately
    constexpr std::size_t kMost = 256 * kStep;  // 30 MB, what a fully populated map's lines take
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(fileName, error);
    if (error || size < 4 * kStep) return;
    const std::size_t room = std::min<std::uintmax_t>(kMost, 3 * size / 2);
    std::vector<void*> blocks;
    blocks.reserve(room / kStep);
    for (std::size_t grown = 0; grown < room; grown += kStep) {
      if (void* block = std::malloc(kStep)) blocks.push_back(block);
    }
    if (blocks.empty()) return;
    // As large as a step, so it comes from the top and not from a small block freed before.
    top_ = std::malloc(kStep);
#ifdef MADV_POPULATE_WRITE
    // One call instead of a fault a page; an old kernel without it leaves the faults. Only
    // where the steps lie one after another, as on the C library's thread heaps.
    const auto [lo, hi] = std::minmax_element(blocks.begin(), blocks.end());
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(*lo) + page - 1) & ~(page - 1);
    const std::uintptr_t to = (reinterpret_cast<std::uintptr_t>(*hi) + kStep) & ~(page - 1);
    if (top_ != nullptr && to > from && to - from <= 2 * room) {
      (void)madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
    }
#endif
    for (void* block : blocks) std::free(block);
  }
  ~HeapRoom() {
    std::free(top_);
  }
  HeapRoom(const HeapRoom&) = delete;
  HeapRoom& operator=(const HeapRoom&) = delete;

 private:
  void* top_ = nullptr;
};

}  // namespace

std::future<FreshMap> StartLoadingFreshMap(std::string fileName, TMergeOptions options) {
  return std::async(std::launch::async, [fileName = std::move(fileName), options] {
    const HeapRoom room(fileName);
    return LoadFreshMap(fileName, options);
  });
}

}  // namespace veldmap
