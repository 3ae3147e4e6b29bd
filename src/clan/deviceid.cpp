#include "clan/deviceid.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>

#include "clan/sighting.h"
#include "io/fileio.h"

namespace veldmap::clan {

std::string MakeDeviceId() {
  std::random_device source;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  id.reserve(kDeviceIdBytes);
  while (id.size() < kDeviceIdBytes) {
    std::uint32_t bits = source();
    for (int i = 0; i < 8 && id.size() < kDeviceIdBytes; ++i, bits >>= 4) id += kHex[bits & 15];
  }
  return id;
}

Message DeviceId(const std::string& folder, std::string& id) {
  const std::filesystem::path path = std::filesystem::path(folder) / kDeviceIdFile;
  {
    std::ifstream in(path, std::ios::binary);
    std::string text;
    if (in && std::getline(in, text) && ValidDeviceId(text)) {
      id = text;
      return std::nullopt;
    }
  }
  id = MakeDeviceId();
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  fileio::SafeWriter writer;
  if (Message error = writer.Open(path.string())) return error;
  writer.Write(id);
  writer.Write("\n");
  return writer.Commit();
}

}  // namespace veldmap::clan
