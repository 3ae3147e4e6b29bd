#include "cli/common.h"

namespace veldmap::cli {

int RunConvert(const std::vector<std::string>& /*words*/) {
  return UsageError("convert is not built yet");
}

}  // namespace veldmap::cli
