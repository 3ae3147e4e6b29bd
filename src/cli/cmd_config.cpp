#include "cli/common.h"

namespace veldmap::cli {

int RunConfig(const std::vector<std::string>& /*words*/) {
  return UsageError("config is not built yet");
}

}  // namespace veldmap::cli
