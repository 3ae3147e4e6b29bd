#include "files/mapfile.h"

namespace veldmap {

Message LoadFromFile(TMap& /*map*/, const std::string& /*fileName*/,
                     const TMergeOptions& /*options*/, std::string& /*mapFileName*/) {
  return std::string("not built yet");
}

}  // namespace veldmap
