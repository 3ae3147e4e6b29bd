/*
 * Draws the mini map of the merged maps into a picture file. The output name is checked before
 * settings and maps are read, so a wrong ending costs no loading. In a build without the view the
 * command still exists but only reports a usage error.
 */
#include "cli/common.h"

#ifdef VELDMAP_HAVE_VIEW
#include <QImage>
#include <memory>

#include "cli/viewsupport.h"
#include "view/mapview.h"

namespace veldmap::cli {

int RunMinimap(const std::vector<std::string>& words) {
  const std::optional<Args> args =
      ReadCommandLine("minimap", words, {{"-o", 1}, {"--config", 1}}, MapWords::kEveryWord);
  if (!args) return kUsage;
  if (!args->Has("-o")) return UsageError("minimap: needs -o OUT.png");
  const std::optional<PictureFormat> format = PictureFormatOf(args->Value("-o"));
  if (!format) return UsageError("minimap: " + UnknownPictureFormatText(args->Value("-o")));

  ViewSettings settings;
  bool clean = LoadViewSettings(*args, settings);
  auto map = std::make_unique<TMap>();
  std::string mapFileName;
  // LoadMaps stands left of && so that the maps are loaded even when the settings already made
  // clean false.
  clean = LoadMaps(*map, args->positional, args->policies, mapFileName) && clean;

  StartGui();
  MapView view;
  view.BuildMiniMap(*map, settings.config.MapParams);
  if (!SavePicture(view.MiniMapImage(), args->Value("-o"), *format)) return kShownMessage;
  return Finish(clean);
}

}  // namespace veldmap::cli

#else

namespace veldmap::cli {

int RunMinimap(const std::vector<std::string>& /*words*/) {
  return UsageError("minimap needs the view, which this build lacks (no Qt)");
}

}  // namespace veldmap::cli

#endif
