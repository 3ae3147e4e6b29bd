// Feeds arbitrary bytes to ReadConfig as a settings file. Whatever it takes must be usable (a
// positive scale, a bounded file name), and what it took must come back unchanged through
// WriteConfig and a second ReadConfig.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzzsupport.h"
#include "settings/mapparams.h"
#include "text/cp1251.h"

using namespace veldmap;

namespace {

TConfig Startup() {
  return StartupConfig("/home/player/veldmap");
}

bool SameStored(const TConfig& a, const TConfig& b) {
  return a == b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = fuzz::ScratchPath("config.cfg");
  static const std::string again = fuzz::ScratchPath("config-again.cfg");
  fuzz::WriteScratch(path, data, size);

  TConfig config = Startup();
  const Message message = ReadConfig(path, config);
  if (message && message->empty()) fuzz::Fail("an empty message");
  if (config.Scale <= 0) fuzz::Fail("a scale the views cannot divide by");
  if (Utf8ToCp1251(config.MapParams.FileName).size() > 999) {
    fuzz::Fail("a file name longer than 999 characters");
  }
  if (config.MapParams.ShowGrid > 1 || config.MapParams.ShowMiniGrid > 1 ||
      config.MapParams.ShowMiniRoad > 1) {
    fuzz::Fail("a flag that is neither 0 nor 1");
  }

  if (WriteConfig(again, config)) fuzz::Fail("the settings could not be written");
  TConfig reread = Startup();
  if (ReadConfig(again, reread)) fuzz::Fail("the written settings do not read back");
  if (!SameStored(config, reread)) fuzz::Fail("the settings changed on their way through a file");
  return 0;
}
