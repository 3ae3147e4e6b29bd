#include "cli/common.h"

namespace veldmap::cli {

int RunDump(const std::vector<std::string>& /*words*/) {
  return UsageError("dump is not built yet");
}

}  // namespace veldmap::cli
