#include "cli/common.h"

#ifdef VELDMAP_HAVE_VIEW
#include <QImage>
#include <QString>
#include <iostream>
#include <memory>
#include <string>

#include "cli/viewsupport.h"
#include "view/mapview.h"

namespace veldmap::cli {

int RunRender(const std::vector<std::string>& words) {
  const std::optional<Args> parsed = ReadCommandLine(
      "render", words, {{"-o", 1}, {"--center", 2}, {"--size", 2}, {"--scale", 1}, {"--config", 1}},
      MapWords::kEveryWord);
  if (!parsed) return kUsage;
  const Args& args = *parsed;
  if (!args.Has("-o")) return UsageError("render: needs -o OUT.png");
  const std::optional<PictureFormat> format = PictureFormatOf(args.Value("-o"));
  if (!format) return UsageError("render: " + UnknownPictureFormatText(args.Value("-o")));
  ViewState state;
  int width = 1200;
  int height = 800;
  if (args.Has("--center") && !(ParseInt(args.Value("--center", 0), state.ViewX) &&
                                ParseInt(args.Value("--center", 1), state.ViewY))) {
    return UsageError("render: --center takes two whole numbers");
  }
  if (args.Has("--size") &&
      !(ParseInt(args.Value("--size", 0), width) && ParseInt(args.Value("--size", 1), height) &&
        width >= 1 && width <= kBufferSide && height >= 1 && height <= kBufferSide)) {
    return UsageError("render: --size takes a width and a height from 1 to " +
                      std::to_string(kBufferSide));
  }
  int scale = 0;
  if (args.Has("--scale") && !(ParseInt(args.Value("--scale"), scale) && scale >= 1)) {
    return UsageError("render: --scale takes a whole number of at least 1");
  }

  ViewSettings settings;
  bool clean = LoadViewSettings(args, settings);
  auto map = std::make_unique<TMap>();
  std::string mapFileName;
  clean = LoadMaps(*map, args.positional, args.policies, mapFileName) && clean;

  state.Scale = scale > 0 ? scale : settings.config.Scale;
  state.CurrentX = state.ViewX;
  state.CurrentY = state.ViewY;
  state.clientWidth = width + kLeftColumn;
  state.clientHeight = height;

  StartGui();
  MapView view;
  view.BuildPalette(settings.config.MapParams);
  view.DrawMap(*map, settings.config.MapParams, state);
  const QImage out = view.BackBuffer().copy(0, 0, width, height);
  if (!SavePicture(out, args.Value("-o"), *format)) return kShownMessage;
  return Finish(clean);
}

}  // namespace veldmap::cli

#else

namespace veldmap::cli {

int RunRender(const std::vector<std::string>& /*words*/) {
  return UsageError("render needs the view, which this build lacks (no Qt)");
}

}  // namespace veldmap::cli

#endif
