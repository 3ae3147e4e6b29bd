#include "model/locationkey.h"

namespace veldmap {

std::string LocationKey(std::int32_t x, std::int32_t y) {
  return "[" + std::to_string(x) + "/" + std::to_string(y) + "]";
}

}  // namespace veldmap
