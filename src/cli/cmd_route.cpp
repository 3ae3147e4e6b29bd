// veldmap-cli route FILE X1 Y1 X2 Y2 [--json] [policies]: the quickest route between two
// locations, as the route window finds and marks it.
#include <memory>
#include <sstream>

#include "cli/common.h"
#include "model/locationkey.h"
#include "route/route.h"

namespace veldmap::cli {

namespace {

std::string Count(std::size_t n, const std::string& noun) {
  return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

std::string Json(const RouteResult& r) {
  std::ostringstream out;
  out << "{\"reached\":" << (r.Reached() ? "true" : "false") << ",\"time\":";
  if (r.Reached()) {
    out << r.time;
  } else {
    out << "null";
  }
  out << ",\"sweeps\":" << r.sweeps << ",\"route\":[";
  for (std::size_t i = 0; i < r.route.size(); ++i) {
    out << (i ? "," : "") << '[' << r.route[i].x << ',' << r.route[i].y << ']';
  }
  out << "]}";
  return out.str();
}

std::string Summary(const RouteResult& r) {
  std::ostringstream out;
  switch (r.status) {
    case RouteStatus::kFound:
      out << "Route found: " << r.time / 60 << " min (" << r.time << " s), "
          << Count(r.route.size() - 1, "step") << ", " << Count(r.sweeps, "sweep") << '\n';
      for (std::size_t i = 0; i < r.route.size(); ++i) {
        out << (i ? " " : "") << LocationKey(r.route[i].x, r.route[i].y);
      }
      out << '\n';
      break;
    case RouteStatus::kNotReached:
      out << "End not reached within " << Count(r.sweeps, "sweep") << " (" << kLastSweepTime / 60
          << " min)\n";
      break;
    case RouteStatus::kWalkBroken:
      out << "End reached at " << r.time / 60 << " min (" << r.time << " s) after "
          << Count(r.sweeps, "sweep")
          << ", but the way back to the start could not be traced; nothing is marked\n";
      break;
    case RouteStatus::kBadLocation:
      break;
  }
  return out.str();
}

}  // namespace

int RunRoute(const std::vector<std::string>& words) {
  const std::optional<Args> parsed =
      ReadCommandLine("route", words, {{"--json", 0}}, MapWords::kFirst);
  if (!parsed) return kUsage;
  const Args& args = *parsed;
  if (args.positional.size() != 5) return UsageError("route: takes FILE X1 Y1 X2 Y2");

  // The same input the route window accepts: four whole numbers in -180..180, two locations.
  int c[4];
  for (int i = 0; i < 4; ++i) {
    const std::string& text = args.positional[static_cast<std::size_t>(i) + 1];
    if (!ParseInt(text, c[i])) return UsageError("route: '" + text + "' is not a whole number");
    if (c[i] < kMinCoord || c[i] > kMaxCoord) {
      return UsageError("route: '" + text + "' lies outside -180..180");
    }
  }
  if (c[0] == c[2] && c[1] == c[3]) {
    return UsageError("route: the start and the end are one location");
  }

  auto map = std::make_unique<TMap>();
  std::string mapFileName;
  const bool clean = LoadMaps(*map, {args.positional[0]}, args.policies, mapFileName);
  const RouteResult r = FindRoute(*map, c[0], c[1], c[2], c[3]);
  WriteOut(args.Has("--json") ? Json(r) + '\n' : Summary(r));
  return Finish(clean);
}

}  // namespace veldmap::cli
