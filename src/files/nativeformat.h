#pragma once

// The native map file's sections, shared by its reader and writer. Internal to src/files.

#include <cstdint>
#include <cstring>

#include "files/mapfile.h"
#include "io/fileio.h"
#include "model/tmap.h"

namespace veldmap::native {

// Every section visits the locations of the whole stored grid, outer ring included, in file
// order: y is the outer loop, so x varies fastest.
inline constexpr int FileX(int k) {
  return kMinCoord + k % kSide;
}
inline constexpr int FileY(int k) {
  return kMinCoord + k / kSide;
}

// The largest radiation or barrier level a file can hold.
inline constexpr int kMaxStoredLevel = 127;
// The most lines one location's description record can hold.
inline constexpr int kMaxRecordLines = 32767;

// True when every byte of a storage layer is 0, looked at eight bytes at a time.
inline bool LayerIsEmpty(const std::uint8_t* layer) {
  std::size_t i = 0;
  for (; i + 8 <= kLocations; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, layer + i, 8);
    if (w != 0) return false;
  }
  for (; i < kLocations; ++i) {
    if (layer[i] != 0) return false;
  }
  return true;
}

// The body of a version 2 file, after its header.
void WriteVersion2(const TMap& map, fileio::SafeWriter& out);

// How far a read came, to tell the player what a file that ends early gave.
struct ReadProgress {
  int sections = 0;   // whole sections read
  int locations = 0;  // locations whole in the section being read
};

// Decode the body of a file of each version into the map under the merge rules. They throw
// fileio::ReadError when the file ends early; everything decoded until then stays, and
// `progress` says how far that was.
void ReadVersion0(fileio::ByteReader& in, TMap& map, ReadProgress& progress);
void ReadVersion1(fileio::ByteReader& in, TMap& map, const TMergeOptions& options,
                  ReadProgress& progress);
void ReadVersion2(fileio::ByteReader& in, TMap& map, const TMergeOptions& options,
                  ReadProgress& progress);

}  // namespace veldmap::native
