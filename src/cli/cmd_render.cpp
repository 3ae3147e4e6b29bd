#include "cli/common.h"

namespace veldmap::cli {

int RunRender(const std::vector<std::string>& /*words*/) {
  return UsageError("render is not built yet");
}

}  // namespace veldmap::cli
