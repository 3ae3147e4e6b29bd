#include "cli/common.h"

namespace veldmap::cli {

int RunInfo(const std::vector<std::string>& /*words*/) {
  return UsageError("info is not built yet");
}

}  // namespace veldmap::cli
