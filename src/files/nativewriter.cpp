#include "files/mapfile.h"

namespace veldmap {

Message SaveToFile(TMap& /*map*/, const std::string& /*fileName*/, std::string& /*mapFileName*/) {
  return std::string("not built yet");
}

}  // namespace veldmap
