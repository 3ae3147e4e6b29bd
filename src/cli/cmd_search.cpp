#include "cli/common.h"

namespace veldmap::cli {

int RunSearch(const std::vector<std::string>& /*words*/) {
  return UsageError("search is not built yet");
}

}  // namespace veldmap::cli
