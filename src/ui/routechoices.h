#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "route/route.h"

namespace veldmap::ui {

// The choices of the route dialog as the user leaves them: the levels are kept while their
// check boxes are off, and the points to pass as typed.
struct RouteChoices {
  bool limitRadiation = false;
  int maxRadiation = 0;
  bool limitBarrier = false;
  int maxBarrier = 0;
  bool noMonsters = false;
  bool exploredOnly = false;
  bool noPortals = false;
  QString via;  // location keys, "[3/-7] [10/10]"
  bool operator==(const RouteChoices&) const = default;
};

// The points to pass in `text`: location keys "[x/y]" (blanks allowed inside), -180..180, up to
// kMaxVia, apart by blanks, commas or semicolons; nothing when the text is anything else.
std::optional<std::vector<RouteLocation>> ParseViaKeys(const QString& text);

// The search's options for the choices; nothing when the points to pass do not read.
std::optional<RouteOptions> OptionsOf(const RouteChoices& choices);

// The choices kept per user in the program's QSettings (never in "config.cfg"); the defaults,
// every choice off, before the first search.
RouteChoices StoredRouteChoices();
void StoreRouteChoices(const RouteChoices& choices);

// Adds (x, y) to the kept points to pass; false, changing nothing, when kMaxVia are kept already
// or the kept text does not read.
bool AddStoredViaPoint(std::int32_t x, std::int32_t y);

// A choice as the dialog names it, with its level: "Радиация не выше 10".
QString ChoiceText(const RouteOptions& options, RouteChoice choice);

// What a found route is like, for the status bar: time, steps, portal jumps with their prices,
// the highest radiation and barrier.
QString RouteSummaryText(const RouteSummary& summary);

}  // namespace veldmap::ui
