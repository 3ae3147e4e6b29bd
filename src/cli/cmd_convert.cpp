#include <memory>
#include <string>

#include "cli/common.h"

namespace veldmap::cli {

// convert FILE... -o OUT [policies]: loads the files as the program does and saves the result
// as a native map file.
int RunConvert(const std::vector<std::string>& words) {
  std::map<std::string, int> arity{{"-o", 1}};
  AddPolicyOptions(arity);
  Args args;
  TMergeOptions options;
  std::string error;
  if (!ParseArgs(words, arity, args, error) || !ReadPolicies(args, options, error)) {
    return UsageError("convert: " + error);
  }
  if (args.positional.empty()) return UsageError("convert: needs at least one map FILE");
  if (!args.Has("-o")) return UsageError("convert: needs -o OUT");
  const std::string& target = args.Value("-o");
  if (target.empty()) return UsageError("convert: -o needs a file name");

  auto map = std::make_unique<TMap>();
  std::string mapFileName;
  bool clean = LoadMaps(*map, args.positional, options, mapFileName);
  if (Message m = SaveToFile(*map, target, mapFileName)) {
    PrintMessage(*m);
    clean = false;
  }
  return clean ? kOk : kShownMessage;
}

}  // namespace veldmap::cli
