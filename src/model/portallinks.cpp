#include "model/tmap.h"

namespace veldmap {

void TMap::BuildPortalLinks() {
  Portals.clear();
}

}  // namespace veldmap
