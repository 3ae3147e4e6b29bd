// veldmap-cli route FILE X1 Y1 X2 Y2 [--json] [policies]: the quickest route between two
// locations, as the route window finds and marks it.
#include <iostream>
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
  std::map<std::string, int> arity{{"--json", 0}};
  AddPolicyOptions(arity);
  Args args;
  std::string error;
  if (!ParseArgs(words, arity, args, error)) return UsageError(error);
  TMergeOptions options;
  if (!ReadPolicies(args, options, error)) return UsageError(error);
  if (args.positional.size() != 5) return UsageError("route takes FILE X1 Y1 X2 Y2");

  // The same input the route window accepts: four whole numbers in -180..180, two locations.
  int c[4];
  for (int i = 0; i < 4; ++i) {
    const std::string& text = args.positional[static_cast<std::size_t>(i) + 1];
    if (!ParseInt(text, c[i])) return UsageError("'" + text + "' is not a whole number");
    if (c[i] < kMinCoord || c[i] > kMaxCoord) {
      return UsageError("'" + text + "' lies outside -180..180");
    }
  }
  if (c[0] == c[2] && c[1] == c[3]) return UsageError("the start and the end are one location");

  auto map = std::make_unique<TMap>();
  std::string mapFileName;
  const bool clean = LoadMaps(*map, {args.positional[0]}, options, mapFileName);
  const RouteResult r = FindRoute(*map, c[0], c[1], c[2], c[3]);
  if (args.Has("--json")) {
    std::cout << Json(r) << '\n';
  } else {
    std::cout << Summary(r);
  }
  return clean ? kOk : kShownMessage;
}

}  // namespace veldmap::cli
