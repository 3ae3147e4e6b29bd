#include "io/heaproom.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <system_error>
#include <vector>

#include "io/system.h"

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
  // Only where the steps lie one after another, as on the C library's heaps.
  const auto [lo, hi] = std::minmax_element(blocks.begin(), blocks.end());
  void* const from = *lo;
  const std::size_t span =
      reinterpret_cast<std::uintptr_t>(*hi) + kStep - reinterpret_cast<std::uintptr_t>(*lo);
#ifdef _WIN32
  // Windows' heap may decommit the pages of a block as it is freed, which a thread still making
  // them present would touch: there they are made present here, before the blocks are freed.
  populate = kHere;
#endif
  if (top_ != nullptr && span <= 2 * bytes) {
    auto present = [from, span] { sys::MakePresent(from, span); };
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
  for (void* block : blocks) std::free(block);
}

HeapRoom::~HeapRoom() {
  if (populating_.joinable()) populating_.join();
  std::free(top_);
}

}  // namespace veldmap
