// veldmap-cli route FILE X1 Y1 X2 Y2 [choices] [--json] [policies], or FILE X Y
// --nearest-unexplored: the quickest route, as the route window finds and marks it, and what it
// is like.
#include <memory>
#include <sstream>

#include "cli/common.h"
#include "model/locationkey.h"
#include "route/route.h"

namespace veldmap::cli {

namespace {

// Puts the noun in the plural for every number but 1: "0 steps", "1 step", "2 steps".
std::string Count(std::size_t n, const std::string& noun) {
  return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

// The option that sets a choice, which also names it in the output.
const char* OptionOf(RouteChoice choice) {
  switch (choice) {
    case RouteChoice::kMaxRadiation:
      return "--max-radiation";
    case RouteChoice::kMaxBarrier:
      return "--max-barrier";
    case RouteChoice::kNoMonsters:
      return "--no-monsters";
    case RouteChoice::kExploredOnly:
      return "--explored-only";
    case RouteChoice::kNoPortals:
      return "--no-portals";
  }
  // Reached only by a value that matches none of the cases. A new choice needs its own case, or
  // the output would name it with an empty text.
  return "";
}

// A location as a JSON array of two numbers, such as [12,-7].
std::string Pair(const RouteLocation& l) {
  return "[" + std::to_string(l.x) + "," + std::to_string(l.y) + "]";
}

// Leaves out the seconds when there are none: 125 gives "2 min 5 s", 120 gives "2 min" and 45
// gives "0 min 45 s".
std::string MinutesAndSeconds(int time) {
  std::string s = std::to_string(time / 60) + " min";
  if (time % 60 != 0) s += " " + std::to_string(time % 60) + " s";
  return s;
}

// Builds the JSON object by hand, without a line break at its end. Keys without a value are
// written as null rather than dropped, so a reader finds the same keys each time; opened_by is the
// exception and appears only when the end was not reached.
std::string Json(const RouteResult& r, const RouteSummary& summary,
                 const std::optional<RouteOpening>& opening) {
  std::ostringstream out;
  out << "{\"reached\":" << (r.Reached() ? "true" : "false") << ",\"time\":";
  if (r.Reached()) {
    out << r.time;
  } else {
    out << "null";
  }
  out << ",\"sweeps\":" << r.sweeps << ",\"route\":[";
  for (std::size_t i = 0; i < r.route.size(); ++i) out << (i ? "," : "") << Pair(r.route[i]);
  out << "],\"steps\":";
  // Steps and the highest levels describe a marked route, so they depend on the route holding
  // locations and not on the end being reached.
  const bool marked = !r.route.empty();
  if (marked) {
    out << summary.steps;
  } else {
    out << "null";
  }
  out << ",\"portals\":[";
  for (std::size_t i = 0; i < summary.portals.size(); ++i) {
    const RoutePortal& p = summary.portals[i];
    out << (i ? "," : "") << "{\"source\":" << Pair(p.source)
        << ",\"destination\":" << Pair(p.destination) << ",\"price\":";
    // An unknown price becomes null, which keeps it apart from a price of 0.
    if (p.price) {
      out << *p.price;
    } else {
      out << "null";
    }
    out << '}';
  }
  out << "],\"max_radiation\":";
  if (marked) {
    out << summary.maxRadiation << ",\"max_barrier\":" << summary.maxBarrier;
  } else {
    out << "null,\"max_barrier\":null";
  }
  // The null here says that no opening was found for the search; a reached end leaves the key out
  // altogether.
  if (!r.Reached()) {
    out << ",\"opened_by\":";
    if (opening) {
      out << "{\"choice\":\"" << OptionOf(opening->choice) << "\",\"time\":" << opening->time
          << '}';
    } else {
      out << "null";
    }
  }
  out << '}';
  return out.str();
}

// The text form of the same result. Each line put out ends with its own line break, so the caller
// adds none.
std::string Summary(const RouteResult& r, const RouteSummary& summary,
                    const std::optional<RouteOpening>& opening) {
  std::ostringstream out;
  switch (r.status) {
    case RouteStatus::kFound: {
      out << "Route found: " << MinutesAndSeconds(r.time) << " (" << r.time << " s), "
          << Count(static_cast<std::size_t>(summary.steps), "step") << ", "
          << Count(static_cast<std::size_t>(r.sweeps), "sweep") << '\n';
      for (std::size_t i = 0; i < r.route.size(); ++i) {
        out << (i ? " " : "") << LocationKey(r.route[i].x, r.route[i].y);
      }
      out << '\n';
      if (!summary.portals.empty()) {
        // The total adds up the known prices only. With the prices 100, unknown and 50 the line
        // ends in "total 150 and unknown".
        int total = 0;
        bool unknown = false;
        out << "Portals:";
        for (const RoutePortal& p : summary.portals) {
          out << ' ' << LocationKey(p.source.x, p.source.y) << "->"
              << LocationKey(p.destination.x, p.destination.y) << " price "
              << (p.price ? std::to_string(*p.price) : std::string("unknown"));
          if (p.price) total += *p.price;
          unknown |= !p.price;
        }
        out << "; total " << total << (unknown ? " and unknown" : "") << '\n';
      }
      out << "Highest radiation " << summary.maxRadiation << ", highest barrier "
          << summary.maxBarrier << '\n';
      break;
    }
    case RouteStatus::kNotReached:
      out << "End not reached within " << Count(static_cast<std::size_t>(r.sweeps), "sweep") << " ("
          << kLastSweepTime / 60 << " min)\n";
      break;
    case RouteStatus::kWalkBroken:
      out << "End reached at " << r.time / 60 << " min (" << r.time << " s) after "
          << Count(static_cast<std::size_t>(r.sweeps), "sweep")
          << ", but the way back to the start could not be traced; nothing is marked\n";
      break;
    // Prints nothing. RunRoute has checked the range of the coordinates before it searches.
    case RouteStatus::kBadLocation:
      break;
  }
  // Names the one choice that closes the way, with the time the route would take without it.
  if (!r.Reached() && opening) {
    out << "A route exists without " << OptionOf(opening->choice) << ": "
        << MinutesAndSeconds(opening->time) << " (" << opening->time << " s)\n";
  }
  return out.str();
}

// A coordinate of the command line: a whole number in -180..180, as the route window takes.
bool ReadCoordinate(const std::string& text, int& value) {
  // UsageError prints the message; its status is dropped here, and the caller returns kUsage when
  // it sees false.
  if (!ParseInt(text, value)) {
    UsageError("route: '" + text + "' is not a whole number");
    return false;
  }
  // The text spells out the limits, so it has to change together with kMinCoord and kMaxCoord.
  if (value < kMinCoord || value > kMaxCoord) {
    UsageError("route: '" + text + "' lies outside -180..180");
    return false;
  }
  return true;
}

// A level of --max-radiation or --max-barrier: 0..125, as the inspector offers.
bool ReadLevel(const Args& args, const std::string& option, std::optional<int>& level) {
  // A missing option is no error: level stays empty, which is different from a limit of 0.
  if (!args.Has(option)) return true;
  int value = 0;
  const std::string& text = args.Value(option);
  // ParseInt comes first, as value holds the number of the text only once it has succeeded.
  if (!ParseInt(text, value) || value < 0 || value > kMaxLevel) {
    UsageError("route: " + option + " takes a whole number in 0..125, not '" + text + "'");
    return false;
  }
  level = value;
  return true;
}

}  // namespace

int RunRoute(const std::vector<std::string>& words) {
  const std::optional<Args> parsed = ReadCommandLine("route", words,
                                                     {{"--json", 0},
                                                      {"--max-radiation", 1},
                                                      {"--max-barrier", 1},
                                                      {"--no-monsters", 0},
                                                      {"--explored-only", 0},
                                                      {"--no-portals", 0},
                                                      {"--via", 2},
                                                      {"--nearest-unexplored", 0}},
                                                     MapWords::kFirst);
  if (!parsed) return kUsage;
  const Args& args = *parsed;
  const bool nearest = args.Has("--nearest-unexplored");
  // The counts include FILE: three words are FILE X Y, five are FILE X1 Y1 X2 Y2.
  if (nearest && args.positional.size() != 3) {
    return UsageError("route: --nearest-unexplored takes FILE X Y");
  }
  if (!nearest && args.positional.size() != 5) return UsageError("route: takes FILE X1 Y1 X2 Y2");

  // Holds X1, Y1, X2 and Y2 in this order. With --nearest-unexplored only the first two are read
  // and the others stay 0.
  int c[4] = {};
  const std::size_t count = nearest ? 2 : 4;
  for (std::size_t i = 0; i < count; ++i) {
    // The + 1 steps over FILE, so c[0] comes from the second word.
    if (!ReadCoordinate(args.positional[i + 1], c[i])) return kUsage;
  }
  // Skipped for --nearest-unexplored, where the end is just the zeros left in c: a start at 0,0
  // would be refused otherwise.
  if (!nearest && c[0] == c[2] && c[1] == c[3]) {
    return UsageError("route: the start and the end are one location");
  }
  RouteOptions options;
  if (!ReadLevel(args, "--max-radiation", options.maxRadiation) ||
      !ReadLevel(args, "--max-barrier", options.maxBarrier)) {
    return kUsage;
  }
  options.noMonsters = args.Has("--no-monsters");
  options.exploredOnly = args.Has("--explored-only");
  options.noPortals = args.Has("--no-portals");
  // Goes through given and not options, which keeps only the last --via. This keeps every point,
  // in the order in which the route must pass them.
  for (const auto& [option, values] : args.given) {
    if (option != "--via") continue;
    RouteLocation v;
    // Both indices exist, as the arity of 2 makes the parser refuse a --via with fewer values.
    if (!ReadCoordinate(values[0], v.x) || !ReadCoordinate(values[1], v.y)) return kUsage;
    options.via.push_back(v);
  }
  if (options.via.size() > static_cast<std::size_t>(kMaxVia)) {
    return UsageError("route: at most 8 points to pass (--via)");
  }

  auto map = std::make_unique<TMap>();
  std::string mapFileName;
  // Only the first word is a map file; the other words are coordinates and must not reach the
  // loader.
  const bool clean = LoadMaps(*map, {args.positional[0]}, args.policies, mapFileName);
  // The goal carries the nearest flag along with the end, so that the search can tell a real end
  // at 0,0 from an unused one.
  const RouteGoal goal{c[2], c[3], nearest};
  const RouteResult r = SearchRoute(*map, {c[0], c[1]}, goal, options);
  const RouteSummary summary = SummarizeRoute(*map, r);
  std::optional<RouteOpening> opening;
  // Looked for only after a failed search; with a found route opening stays empty.
  if (!r.Reached()) opening = FindOpening(*map, {c[0], c[1]}, goal, options);
  // Json ends without a line break and gets one here, while Summary brings its own.
  WriteOut(args.Has("--json") ? Json(r, summary, opening) + '\n' : Summary(r, summary, opening));
  return Finish(clean);
}

}  // namespace veldmap::cli
