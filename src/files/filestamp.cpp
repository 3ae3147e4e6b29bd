/*
 * Records a file's identity and checksum, and later tells whether its content still matches that
 * record.
 */
#include "files/filestamp.h"

#include <optional>

#include "files/recovery.h"

namespace veldmap {

FileStamp StampFile(const std::string& path) {
  FileStamp stamp;
  recovery::FileIdentity seen;
  const std::optional<std::uint32_t> crc = recovery::ChecksumOf(path, &seen);
  if (!crc || !seen.exists) return stamp;
  stamp.exists = true;
  stamp.size = seen.size;
  stamp.modifiedNs = seen.modifiedNs;
  stamp.crc = *crc;
  return stamp;
}

bool FileChangedSince(const std::string& path, const FileStamp& stamp) {
  const recovery::FileIdentity now = recovery::StatFile(path);
  if (now.exists != stamp.exists) return true;
  if (!now.exists) return false;
  // A different size settles the answer without reading the file.
  if (now.size != stamp.size) return true;
  const FileStamp read = StampFile(path);
  // The size is compared again because the file may change or vanish between the stat and this
  // read.
  return !read.exists || read.size != stamp.size || read.crc != stamp.crc;
}

}  // namespace veldmap
