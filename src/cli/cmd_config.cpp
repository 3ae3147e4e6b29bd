#include <cstdint>
#include <filesystem>
#include <string>

#include "cli/common.h"
#include "settings/mapparams.h"

namespace veldmap::cli {

namespace {

// The start-up values: the defaults, Scale 20, the locations 0 and the map file "map.qdm" in
// the program directory, which is the current directory.
TConfig StartupConfig() {
  TConfig config;
  SetDefaultParams(config.MapParams);
  std::error_code ec;
  std::string dir = std::filesystem::current_path(ec).string();
  if (ec) dir = ".";
  config.MapParams.ProgramDir = dir;
  config.MapParams.FileName = (std::filesystem::path(dir) / "map.qdm").string();
  config.Scale = 20;
  config.CurrentX = config.CurrentY = config.MarkerX = config.MarkerY = 0;
  return config;
}

}  // namespace

// config PATH [--json]: the settings the program would run with after reading PATH at start-up.
int RunConfig(const std::vector<std::string>& words) {
  Args args;
  std::string error;
  if (!ParseArgs(words, {{"--json", 0}}, args, error)) return UsageError("config: " + error);
  if (args.positional.size() != 1) return UsageError("config: needs exactly one settings PATH");

  TConfig config = StartupConfig();
  const Message message = ReadConfig(args.positional[0], config);
  if (message) PrintMessage(*message);

  const TMapParams& p = config.MapParams;
  const struct {
    const char* key;
    std::int64_t value;
  } numbers[] = {
      {"CurrentX", config.CurrentX},    {"CurrentY", config.CurrentY},
      {"MarkerX", config.MarkerX},      {"MarkerY", config.MarkerY},
      {"Scale", config.Scale},          {"Danger", p.Danger},
      {"MiniDanger", p.MiniDanger},     {"ColorMiniDanger", p.ColorMiniDanger},
      {"ColorRiver", p.ColorRiver},     {"ColorDesert", p.ColorDesert},
      {"ColorRock", p.ColorRock},       {"ColorRoad", p.ColorRoad},
      {"ColorStreet", p.ColorStreet},   {"ColorMiniGrid", p.ColorMiniGrid},
      {"ColorGrid", p.ColorGrid},       {"ColorSafety", p.ColorSafety},
      {"ColorUnknow", p.ColorUnknow},   {"ColorMarine", p.ColorMarine},
      {"ShowMiniRoad", p.ShowMiniRoad}, {"ShowMiniGrid", p.ShowMiniGrid},
      {"ShowGrid", p.ShowGrid},         {"FrameColor", p.FrameColor},
      {"ShowRoads", p.ShowRoads},
  };

  std::string out;
  if (args.Has("--json")) {
    out = "{\"FileName\":" + JsonUtf8String(p.FileName);
    for (const auto& n : numbers) {
      out += std::string(",\"") + n.key + "\":" + std::to_string(n.value);
    }
    out += ",\"error\":" + (message ? JsonString(*message) : std::string("null")) + "}\n";
  } else {
    out = "FileName=" + p.FileName + '\n';
    for (const auto& n : numbers) out += std::string(n.key) + '=' + std::to_string(n.value) + '\n';
  }
  WriteOut(out);
  const bool written = FlushOut();
  return !message && written ? kOk : kShownMessage;
}

}  // namespace veldmap::cli
