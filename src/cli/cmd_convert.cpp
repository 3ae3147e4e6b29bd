#include <memory>
#include <string>

#include "cli/common.h"

namespace veldmap::cli {

// convert FILE... -o OUT [policies]: loads the files as the program does and saves the result
// as a native map file.
int RunConvert(const std::vector<std::string>& words) {
  const std::optional<Args> args =
      ReadCommandLine("convert", words, {{"-o", 1}}, MapWords::kEveryWord);
  if (!args) return kUsage;
  if (!args->Has("-o")) return UsageError("convert: needs -o OUT");
  const std::string& target = args->Value("-o");
  if (target.empty()) return UsageError("convert: -o needs a file name");

  auto map = std::make_unique<TMap>();
  std::string mapFileName;
  bool clean = LoadMaps(*map, args->positional, args->policies, mapFileName);
  if (Message m = SaveToFile(*map, target, mapFileName)) {
    PrintMessage(*m);
    clean = false;
  }
  return Finish(clean);
}

}  // namespace veldmap::cli
