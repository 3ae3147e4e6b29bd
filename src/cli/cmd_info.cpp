/*
 * Counts what the loaded and merged maps hold and prints it as text lines or as one JSON object. A
 * single table of rows feeds both forms, so a further count needs only a further row. Messages
 * from loading go to stderr and lower the exit status, but the counts are still printed.
 */
#include <memory>
#include <string>

#include "cli/common.h"
#include "model/statistics.h"

namespace veldmap::cli {

// info FILE... [--json] [policies]: the five counts of the statistics dialog and the number of
// portal links.
int RunInfo(const std::vector<std::string>& words) {
  const std::optional<Args> args =
      ReadCommandLine("info", words, {{"--json", 0}}, MapWords::kEveryWord);
  if (!args) return kUsage;

  auto map = std::make_unique<TMap>();
  std::string mapFileName;
  const bool clean = LoadMaps(*map, args->positional, args->policies, mapFileName);
  const MapStatistics s = CountStatistics(*map);
  const struct {
    const char* key;
    const char* label;
    int value;
  } rows[] = {
      {"explored", "explored locations", s.Explored},
      {"built", "built up", s.Built},
      {"roads", "with roads", s.Roads},
      {"mines", "mines", s.Mines},
      {"portals", "portals", s.Portals},
      {"links", "portal links", map->PortalCount()},
  };
  std::string out;
  if (args->Has("--json")) {
    out = "{";
    for (const auto& r : rows) {
      // Before the first row out holds just the opening brace, so its size is 1 and no comma is
      // added; from the second row on it is longer.
      if (out.size() > 1) out += ',';
      out += std::string("\"") + r.key + "\":" + std::to_string(r.value);
    }
    out += "}\n";
  } else {
    for (const auto& r : rows) out += std::string(r.label) + ": " + std::to_string(r.value) + '\n';
  }
  WriteOut(out);
  return Finish(clean);
}

}  // namespace veldmap::cli
