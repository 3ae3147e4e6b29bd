/*
 * Keeps two small text files in one folder: this installation's random id, and the highest
 * sequence number given to each player. A missing or damaged id is replaced by a new one and a
 * damaged number line is passed over, while writing goes through a SafeWriter that is opened,
 * filled and committed, in that order.
 */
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
    // Each 32-bit draw yields eight digits, lowest four bits first: 0x2F gives "f2000000", so 32
    // digits take four draws.
    for (int i = 0; i < 8 && id.size() < kDeviceIdBytes; ++i, bits >>= 4) id += kHex[bits & 15];
  }
  return id;
}

Message DeviceId(const std::string& folder, std::string& id) {
  const std::filesystem::path path = std::filesystem::path(folder) / kDeviceIdFile;
  {
    // The block closes this stream before the writer below replaces the same file.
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

std::map<std::string, std::int64_t> ReadSequences(const std::string& folder) {
  std::map<std::string, std::int64_t> numbers;
  std::ifstream in(std::filesystem::path(folder) / kSequencesFile, std::ios::binary);
  std::string line;
  while (in && std::getline(in, line)) {
    // "NUMBER PLAYER": the whole rest of the line is the name.
    const std::size_t blank = line.find(' ');
    // The blank's position is the length of the number, and 18 digits stay below the 64-bit limit
    // of about 9.2e18.
    if (blank == std::string::npos || blank == 0 || blank > 18) continue;
    std::int64_t number = 0;
    bool digits = true;
    for (std::size_t i = 0; i < blank; ++i) {
      digits = digits && line[i] >= '0' && line[i] <= '9';
      number = number * 10 + (line[i] - '0');
    }
    const std::string player = line.substr(blank + 1);
    if (!digits || number < 1 || !ValidPlayerName(player)) continue;
    // A new entry starts at 0, below any accepted number; of "9 p" and "7 p", in either order, 9
    // stays.
    std::int64_t& held = numbers[player];
    if (number > held) held = number;
  }
  return numbers;
}

Message WriteSequences(const std::string& folder,
                       const std::map<std::string, std::int64_t>& numbers) {
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  fileio::SafeWriter writer;
  if (Message error = writer.Open((std::filesystem::path(folder) / kSequencesFile).string())) {
    return error;
  }
  // The file is rebuilt from `numbers` alone, so a player left out of it loses the number kept so
  // far.
  for (const auto& [player, number] : numbers) {
    writer.Write(std::to_string(number) + " " + player + "\n");
  }
  return writer.Commit();
}

}  // namespace veldmap::clan
