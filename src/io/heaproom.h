#pragma once

#include <cstddef>
#include <thread>

namespace veldmap {

// Below this much a room is not worth making.
inline constexpr std::size_t kHeapRoomLeast = 480 * 1024;

// Room on the calling thread's heap, made before a burst of allocations and kept for them.
//
// The C library grows a heap a page (one system call) at a time as it is used, and each fresh
// page then costs a fault when first written: thousands of small blocks cost thousands of calls
// and thousands of faults. The heap is grown in large steps first and its pages are made present
// in one call; a small block left at the top while the steps are given back keeps the C library
// from handing the room back to the system before the allocations fill it. Given back when the
// room goes.
class HeapRoom {
 public:
  // kAside makes the pages present on a thread of its own, so that the caller goes on at once
  // and the room is filled from the bottom while its upper pages are still being made present:
  // for a thread whose work waits for nothing else.
  enum Populate { kHere, kAside };
  explicit HeapRoom(std::size_t bytes, Populate populate = kHere);
  ~HeapRoom();
  HeapRoom(const HeapRoom&) = delete;
  HeapRoom& operator=(const HeapRoom&) = delete;

 private:
  void* top_ = nullptr;
  std::thread populating_;
};

}  // namespace veldmap
