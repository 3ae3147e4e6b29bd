#include "files/filestamp.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "files/recovery.h"
#include "io/fileio.h"

namespace veldmap {

FileStamp StampFile(const std::string& path) {
  FileStamp stamp;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return stamp;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    std::uint32_t crc = 0;
    std::uint64_t total = 0;
    std::vector<char> buffer(fileio::kBufferSize);
    ssize_t n = 0;
    while ((n = ::read(fd, buffer.data(), buffer.size())) > 0) {
      crc = recovery::Crc32(buffer.data(), static_cast<std::size_t>(n), crc);
      total += static_cast<std::uint64_t>(n);
    }
    if (n == 0 && total == static_cast<std::uint64_t>(st.st_size)) {
      stamp.exists = true;
      stamp.size = total;
      stamp.modifiedNs =
          static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
      stamp.crc = crc;
    }
  }
  ::close(fd);
  return stamp;
}

bool FileChangedSince(const std::string& path, const FileStamp& stamp) {
  struct stat st {};
  const bool there = ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  if (there != stamp.exists) return true;
  if (!there) return false;
  if (static_cast<std::uint64_t>(st.st_size) != stamp.size) return true;
  const FileStamp now = StampFile(path);
  return !now.exists || now.size != stamp.size || now.crc != stamp.crc;
}

}  // namespace veldmap
