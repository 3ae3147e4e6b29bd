#include "cli/common.h"

#ifdef VELDMAP_HAVE_VIEW
#include <QImage>
#include <memory>

#include "cli/viewsupport.h"
#include "view/mapview.h"

namespace veldmap::cli {

int RunMinimap(const std::vector<std::string>& words) {
  std::map<std::string, int> arity = {{"-o", 1}, {"--config", 1}};
  AddPolicyOptions(arity);
  Args args;
  std::string error;
  TMergeOptions options;
  if (!ParseArgs(words, arity, args, error) || !ReadPolicies(args, options, error)) {
    return UsageError("minimap: " + error);
  }
  if (args.positional.empty()) return UsageError("minimap: needs at least one map file");
  if (!args.Has("-o")) return UsageError("minimap: needs -o OUT.png");

  ViewSettings settings;
  bool clean = LoadViewSettings(args, settings);
  auto map = std::make_unique<TMap>();
  std::string mapFileName;
  clean = LoadMaps(*map, args.positional, options, mapFileName) && clean;

  StartGui();
  MapView view;
  view.BuildMiniMap(*map, settings.config.MapParams);
  if (!SavePng(view.MiniMapImage(), args.Value("-o"))) return kShownMessage;
  return clean ? kOk : kShownMessage;
}

}  // namespace veldmap::cli

#else

namespace veldmap::cli {

int RunMinimap(const std::vector<std::string>& /*words*/) {
  return UsageError("minimap needs the view, which this build lacks (no Qt)");
}

}  // namespace veldmap::cli

#endif
