#include "ui/startupmap.h"

#include <QDir>
#include <future>
#include <mutex>
#include <optional>

#include "settings/mapparams.h"
#include "ui/nativepath.h"

namespace veldmap::ui {
namespace {

struct Preload {
  std::string fileName;
  TMergeOptions options;
  std::future<FreshMap> map;
};

std::mutex preloadMutex;
std::optional<Preload> preload;

bool SameOptions(const TMergeOptions& a, const TMergeOptions& b) {
  return a.TerrainPolicy == b.TerrainPolicy && a.BarrierPolicy == b.BarrierPolicy &&
         a.RadiationPolicy == b.RadiationPolicy && a.OptimizeRoads == b.OptimizeRoads;
}

}  // namespace

void PreloadStartupMap() {
  // The same names start-up works out: the current directory, its "map.qdm", and whatever
  // "config.cfg" puts in their place. A settings file with a fault is read again (and its
  // message shown) by start-up itself.
  TConfig config;
  config.MapParams.ProgramDir = ToNative(QDir::currentPath());
  config.MapParams.FileName = config.MapParams.ProgramDir + "/map.qdm";
  SetDefaultParams(config.MapParams);
  (void)ReadConfig(config.MapParams.ProgramDir + "/config.cfg", config);
  const TMergeOptions options{};
  std::lock_guard lock(preloadMutex);
  preload = Preload{config.MapParams.FileName, options,
                    StartLoadingFreshMap(config.MapParams.FileName, options)};
}

FreshMap TakeStartupMap(const std::string& fileName, const TMergeOptions& options) {
  std::optional<Preload> taken;
  {
    std::lock_guard lock(preloadMutex);
    taken.swap(preload);
  }
  if (taken && taken->fileName == fileName && SameOptions(taken->options, options)) {
    return taken->map.get();
  }
  // A preload of another file (the settings changed in between) is let finish and dropped.
  return LoadFreshMap(fileName, options);
}

}  // namespace veldmap::ui
