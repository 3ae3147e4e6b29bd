/*
 * Writes the merged maps, or a rectangle of them, to a workbook. The name of the output and the
 * corners are checked before settings and maps are loaded. Messages from loading do not stop the
 * export but lower the exit status, while a failed export ends the command at once. In a build
 * without the view only a usage error is left.
 */
#include "cli/common.h"

#ifdef VELDMAP_HAVE_VIEW
#include <algorithm>
#include <cctype>
#include <memory>
#include <string_view>

#include "cli/viewsupport.h"
#include "export/xlsxexport.h"

namespace veldmap::cli {

namespace {

// Whether a file name ends in ".xlsx", in any case: the only kind of file the command writes.
bool NamesAWorkbook(std::string_view path) {
  constexpr std::string_view kSuffix = ".xlsx";
  // Also refuses the bare name ".xlsx", which has nothing before the ending.
  if (path.size() <= kSuffix.size()) return false;
  const std::string_view tail = path.substr(path.size() - kSuffix.size());
  return std::equal(tail.begin(), tail.end(), kSuffix.begin(), [](char a, char b) {
    // The cast is needed because tolower is undefined for negative char values, as bytes of
    // non-ASCII names can be. Only a is lowered; the suffix is in lower case already.
    return std::tolower(static_cast<unsigned char>(a)) == b;
  });
}

}  // namespace

int RunXlsx(const std::vector<std::string>& words) {
  const std::optional<Args> args = ReadCommandLine(
      "xlsx", words, {{"-o", 1}, {"--rect", 4}, {"--config", 1}}, MapWords::kEveryWord);
  if (!args) return kUsage;
  if (!args->Has("-o")) return UsageError("xlsx: needs -o OUT.xlsx");
  if (!NamesAWorkbook(args->Value("-o"))) {
    return UsageError("xlsx: the output " + args->Value("-o") + " is no .xlsx file");
  }
  ExportRect rect = kWholeWorld;
  if (args->Has("--rect")) {
    // The pointers follow the order of the option's values, so value 2 lands in X2. The corners
    // are checked for range only, not for which one is larger.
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
  // The maps are loaded even after a message from the settings, as LoadMaps stands left of &&.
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
