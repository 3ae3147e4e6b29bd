#include "cli/common.h"

#ifdef VELDMAP_HAVE_VIEW
#include <memory>

#include "cli/viewsupport.h"
#include "export/xlsxexport.h"

namespace veldmap::cli {

int RunXlsx(const std::vector<std::string>& words) {
  const std::optional<Args> args = ReadCommandLine(
      "xlsx", words, {{"-o", 1}, {"--rect", 4}, {"--config", 1}}, MapWords::kEveryWord);
  if (!args) return kUsage;
  if (!args->Has("-o")) return UsageError("xlsx: needs -o OUT.xlsx");
  ExportRect rect = kWholeWorld;
  if (args->Has("--rect")) {
    std::int32_t* corners[] = {&rect.X1, &rect.Y1, &rect.X2, &rect.Y2};
    for (std::size_t i = 0; i < 4; ++i) {
      if (!ParseInt(args->Value("--rect", i), *corners[i]) || *corners[i] < kMinCoord ||
          *corners[i] > kMaxCoord) {
        return UsageError("xlsx: --rect takes four whole numbers from -180 to 180");
      }
    }
  }

  ViewSettings settings;
  bool clean = LoadViewSettings(*args, settings);
  auto map = std::make_unique<TMap>();
  std::string mapFileName;
  clean = LoadMaps(*map, args->positional, args->policies, mapFileName) && clean;

  if (const Message m = ExportXlsx(*map, settings.config.MapParams, rect, args->Value("-o"))) {
    PrintMessage(*m);
    return kShownMessage;
  }
  return Finish(clean);
}

}  // namespace veldmap::cli

#else

namespace veldmap::cli {

int RunXlsx(const std::vector<std::string>& /*words*/) {
  return UsageError("xlsx needs the view, which this build lacks (no Qt)");
}

}  // namespace veldmap::cli

#endif
