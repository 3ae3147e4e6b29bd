#include <cstring>

#include "files/mapfile.h"
#include "files/nativeformat.h"
#include "io/fileio.h"
#include "text/cp1251.h"

namespace veldmap {

Message LoadFromFile(TMap& map, const std::string& fileName, const TMergeOptions& options,
                     std::string& mapFileName) {
  map.Modified = false;  // the setters used below set it again
  fileio::ByteReader in;
  if (Message failure = in.Open(fileName)) return failure;

  std::uint8_t header[4] = {};
  try {
    for (std::uint8_t& b : header) b = in.ReadByte();
    if (std::memcmp(header, "QDM", 3) == 0) {
      mapFileName = fileName;
      switch (header[3]) {
        case 0:
          native::ReadVersion0(in, map);
          break;
        case 1:
          native::ReadVersion1(in, map, options);
          break;
        case 2:
          native::ReadVersion2(in, map, options);
          break;
        default:
          break;  // a version this program does not know: nothing is read
      }
      return std::nullopt;
    }
  } catch (const fileio::ReadError& e) {
    mapFileName = fileName;
    return std::string(e.what());
  }
  in.Close();

  if (std::memcmp(header, "#BE", 3) == 0) {
    return Utf8ToCp1251("Данный формат временно не поддерживается");
  }
  if (std::memcmp(header, "<?x", 3) == 0) return ImportXml(map, fileName);
  return Utf8ToCp1251("Файл ") + Utf8ToCp1251(fileName) + Utf8ToCp1251(" непонятного формата");
}

}  // namespace veldmap
