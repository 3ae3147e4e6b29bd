#pragma once

#include <cstdint>
#include <string>

namespace veldmap {

// A file as the program last read it or wrote it: whether it was there, its size, its last
// modification and a checksum of its bytes. Another program's write shows as a difference.
struct FileStamp {
  bool exists = false;
  std::uint64_t size = 0;
  std::int64_t modifiedNs = 0;  // nanoseconds since the epoch
  std::uint32_t crc = 0;        // CRC-32 of the whole file
  bool operator==(const FileStamp&) const = default;
};

// The file at `path` as it is now: one stat and one read of its bytes. A file that is missing,
// is no regular file or cannot be read whole is stamped as not there.
FileStamp StampFile(const std::string& path);

// True when the file at `path` is no longer what `stamp` saw: it came or went, or its size or
// its bytes differ (read again whenever it is there, as a write may keep both size and time).
// A new time over the same bytes is no change: replacing such a file loses nothing.
bool FileChangedSince(const std::string& path, const FileStamp& stamp);

}  // namespace veldmap
