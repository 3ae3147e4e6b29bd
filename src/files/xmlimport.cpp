#include "files/mapfile.h"

namespace veldmap {

Message ImportXml(TMap& map, const std::string& /*fileName*/) {
  map.BuildPortalLinks();
  return std::string("not built yet");
}

}  // namespace veldmap
