#include "settings/mapparams.h"

namespace veldmap {

void SetDefaultParams(TMapParams& /*params*/) {}
Message ReadConfig(const std::string& /*path*/, TConfig& /*config*/) {
  return std::nullopt;
}
Message WriteConfig(const std::string& /*path*/, const TConfig& /*config*/) {
  return std::string("not built yet");
}

}  // namespace veldmap
