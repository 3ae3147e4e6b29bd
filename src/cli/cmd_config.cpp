#include <cstdint>
#include <filesystem>
#include <string>

#include "cli/common.h"
#include "settings/mapparams.h"

namespace veldmap::cli {

namespace {

// The start-up values of a program started in the current directory.
TConfig StartupConfigHere() {
  std::error_code ec;
  std::string dir = std::filesystem::current_path(ec).string();
  if (ec) dir = ".";
  return StartupConfig(dir);
}

}  // namespace

// config PATH [--json]: the settings the program would run with after reading PATH at start-up.
int RunConfig(const std::vector<std::string>& words) {
  const std::optional<Args> parsed =
      ReadCommandLine("config", words, {{"--json", 0}}, MapWords::kNone);
  if (!parsed) return kUsage;
  const Args& args = *parsed;
  if (args.positional.size() != 1) return UsageError("config: needs exactly one settings PATH");

  TConfig config = StartupConfigHere();
  const Message message = ReadConfig(args.positional[0], config);
  if (message) PrintMessage(*message);

  // Every value of the record, in the order of the settings keys.
  const bool json = args.Has("--json");
  std::string out = json ? "{" : "";
  for (const SettingKey& key : kSettingKeys) {
    const std::string name(key.name);
    const std::string* path = key.path != nullptr ? &(config.MapParams.*key.path) : nullptr;
    const std::string number = std::to_string(key.Get(config));
    if (json) {
      if (out.size() > 1) out += ',';
      out += '"' + name + "\":" + (path ? JsonUtf8String(*path) : number);
    } else {
      out += name + '=' + (path ? *path : number) + '\n';
    }
  }
  if (json)
    out += ",\"error\":" + (message ? JsonUtf8String(*message) : std::string("null")) + "}\n";
  WriteOut(out);
  return Finish(!message);
}

}  // namespace veldmap::cli
