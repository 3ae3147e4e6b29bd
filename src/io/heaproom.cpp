#include "io/heaproom.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <system_error>
#include <vector>

namespace veldmap {

HeapRoom::HeapRoom(std::size_t bytes, Populate populate) {
  constexpr std::size_t kStep = 120 * 1024;  // below the size the C library maps separately
  if (bytes < kHeapRoomLeast) return;
  std::vector<void*> blocks;
  blocks.reserve(bytes / kStep + 1);
  for (std::size_t grown = 0; grown < bytes; grown += kStep) {
    if (void* block = std::malloc(kStep)) blocks.push_back(block);
  }
  if (blocks.empty()) return;
  // As large as a step, so it comes from the top and not from a small block freed before.
  top_ = std::malloc(kStep);
#ifdef MADV_POPULATE_WRITE
  // One call instead of a fault a page; an old kernel without it leaves the faults. Only where
  // the steps lie one after another, as on the C library's heaps.
  const auto [lo, hi] = std::minmax_element(blocks.begin(), blocks.end());
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(*lo) + page - 1) & ~(page - 1);
  const std::uintptr_t to = (reinterpret_cast<std::uintptr_t>(*hi) + kStep) & ~(page - 1);
  if (top_ != nullptr && to > from && to - from <= 2 * bytes) {
    auto present = [from, to] {
      (void)madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
    };
    // Pages already present are left as they are, so the heap may be used meanwhile.
    if (populate == kAside) {
      try {
        populating_ = std::thread(present);
      } catch (const std::system_error&) {
        present();
      }
    } else {
      present();
    }
  }
#else
  (void)populate;
#endif
  for (void* block : blocks) std::free(block);
}

HeapRoom::~HeapRoom() {
  if (populating_.joinable()) populating_.join();
  std::free(top_);
}

}  // namespace veldmap
