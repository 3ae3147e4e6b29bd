#include "cli/common.h"

namespace veldmap::cli {

int RunMinimap(const std::vector<std::string>& /*words*/) {
  return UsageError("minimap is not built yet");
}

}  // namespace veldmap::cli
