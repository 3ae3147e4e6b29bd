// What the system layer builds on its own calls, the same on every system.
#include <cstdint>
#include <vector>

#include "io/system.h"

namespace veldmap::sys {

Failure File::ReadWhole(const std::function<void(std::string_view)>& take) const {
  std::vector<char> buffer(64 * 1024);
  std::uint64_t offset = 0;
  for (;;) {
    std::size_t got = 0;
    if (Failure f = ReadAt(offset, buffer.data(), buffer.size(), got)) return f;
    if (got == 0) return std::nullopt;
    take(std::string_view(buffer.data(), got));
    offset += got;
  }
}

}  // namespace veldmap::sys
