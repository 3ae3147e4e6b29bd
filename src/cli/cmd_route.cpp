#include "cli/common.h"

namespace veldmap::cli {

int RunRoute(const std::vector<std::string>& /*words*/) {
  return UsageError("route is not built yet");
}

}  // namespace veldmap::cli
