#include "io/heaproom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace veldmap {
namespace {

// Fills the room with blocks as a map's load does, a few lines' worth each, while the room is
// still being made present, and checks every byte once the room is gone.
void FillAndCheck(std::size_t bytes, HeapRoom::Populate populate) {
  std::vector<std::unique_ptr<char[]>> blocks;
  std::vector<std::size_t> sizes;
  {
    const HeapRoom room(bytes, populate);
    for (std::size_t used = 0, k = 0; used < bytes + bytes / 2; ++k) {
      const std::size_t size = 40 + (k * 37) % 300;
      blocks.push_back(std::make_unique<char[]>(size));
      std::memset(blocks.back().get(), static_cast<int>(k & 0x7F) + 1, size);
      sizes.push_back(size);
      used += size;
    }
  }
  // Blocks made after the room went are served as any others.
  const auto after = std::make_unique<char[]>(1 << 20);
  std::memset(after.get(), 0x55, 1 << 20);
  for (std::size_t k = 0; k < blocks.size(); ++k) {
    const char want = static_cast<char>((k & 0x7F) + 1);
    const char* begin = blocks[k].get();
    const char* wrong = std::find_if(begin, begin + sizes[k], [want](char c) { return c != want; });
    ASSERT_EQ(wrong, begin + sizes[k]) << "block " << k << " byte " << (wrong - begin);
  }
}

TEST(HeapRoomTest, BlocksMadeInTheRoomKeepTheirBytesWhetherItsPagesAreMadePresentHereOrAside) {
  const struct {
    std::size_t bytes;
    HeapRoom::Populate populate;
  } cases[] = {
      {0, HeapRoom::kHere},                    // no room
      {kHeapRoomLeast - 1, HeapRoom::kAside},  // too small to make
      {kHeapRoomLeast, HeapRoom::kHere},
      {8 << 20, HeapRoom::kHere},
      {8 << 20, HeapRoom::kAside},
      {24 << 20, HeapRoom::kAside},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.bytes) + (c.populate == HeapRoom::kAside ? " aside" : " here"));
    // On a thread of its own, as the start-up map is read: a fresh heap of its own.
    std::thread fill([&] { FillAndCheck(c.bytes, c.populate); });
    fill.join();
    FillAndCheck(c.bytes, c.populate);  // and on the main heap, as start-up's own room
  }
}

}  // namespace
}  // namespace veldmap
