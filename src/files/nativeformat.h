#pragma once

// The native map file's sections, shared by its reader and writer. Internal to src/files.

#include <cstdint>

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

// The body of a version 2 file, after its header.
void WriteVersion2(const TMap& map, fileio::SafeWriter& out);

// Decode the body of a file of each version into the map under the merge rules. They throw
// fileio::ReadError when the file ends early; everything decoded until then stays.
void ReadVersion0(fileio::ByteReader& in, TMap& map);
void ReadVersion1(fileio::ByteReader& in, TMap& map, const TMergeOptions& options);
void ReadVersion2(fileio::ByteReader& in, TMap& map, const TMergeOptions& options);

}  // namespace veldmap::native
