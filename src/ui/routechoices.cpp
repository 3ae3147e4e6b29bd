/*
 * Carries the route settings between QSettings, an editable form and the options of a search, and
 * puts options and results into words. The editable form holds the via points as plain text, which
 * is stored unparsed. So text with a mistake survives storing and loading, and is refused only
 * when OptionsOf or AddStoredViaPoint parses it. The stored settings are the only state shared
 * between calls.
 */
#include "ui/routechoices.h"

#include <QSettings>
#include <string>

#include "model/locationkey.h"
#include "text/wholenumber.h"

namespace veldmap::ui {

namespace {

// Keys of the kept choices in the program's QSettings.
constexpr auto kLimitRadiation = QLatin1String("route/limitRadiation");
constexpr auto kMaxRadiation = QLatin1String("route/maxRadiation");
constexpr auto kLimitBarrier = QLatin1String("route/limitBarrier");
constexpr auto kMaxBarrier = QLatin1String("route/maxBarrier");
constexpr auto kNoMonsters = QLatin1String("route/noMonsters");
constexpr auto kExploredOnly = QLatin1String("route/exploredOnly");
constexpr auto kNoPortals = QLatin1String("route/noPortals");
constexpr auto kVia = QLatin1String("route/via");

// A level outside 0..kMaxLevel is not clamped to the nearer end but read as 0, as is a missing or
// non-numeric one: both -1 and kMaxLevel + 1 give 0.
int Level(const QSettings& settings, QLatin1String key) {
  const int value = settings.value(key, 0).toInt();
  return value < 0 || value > kMaxLevel ? 0 : value;
}

bool Separator(QChar c) {
  return c.isSpace() || c == QLatin1Char(',') || c == QLatin1Char(';');
}

}  // namespace

// Reads keys such as "[12/34], [56/78]" from left to right. One malformed key, or one outside the
// grid, refuses the whole text, while blank text is valid and gives an empty list; callers rely on
// that difference. Separators between keys are optional, since the scan goes on right after each
// "]".
std::optional<std::vector<RouteLocation>> ParseViaKeys(const QString& text) {
  std::vector<RouteLocation> points;
  qsizetype i = 0;
  while (true) {
    while (i < text.size() && Separator(text[i])) ++i;
    if (i == text.size()) return points;
    if (text[i] != QLatin1Char('[')) return std::nullopt;
    const qsizetype close = text.indexOf(QLatin1Char(']'), i);
    if (close < 0) return std::nullopt;
    const QString inside = text.mid(i + 1, close - i - 1);
    const qsizetype slash = inside.indexOf(QLatin1Char('/'));
    if (slash < 0) return std::nullopt;
    const auto x = ParseWholeNumber(TrimBlanks(inside.left(slash).toStdString()));
    const auto y = ParseWholeNumber(TrimBlanks(inside.mid(slash + 1).toStdString()));
    if (!x || !y || !InGrid(*x, *y)) return std::nullopt;
    // Checked before the point is added, so exactly kMaxVia points pass and one more refuses the
    // text.
    if (points.size() == static_cast<std::size_t>(kMaxVia)) return std::nullopt;
    points.push_back({*x, *y});
    i = close + 1;
  }
}

std::optional<RouteOptions> OptionsOf(const RouteChoices& choices) {
  auto via = ParseViaKeys(choices.via);
  if (!via) return std::nullopt;
  RouteOptions options;
  // With its switch off a level is left out of the options, though the choices still keep it for
  // when the switch is turned on again.
  if (choices.limitRadiation) options.maxRadiation = choices.maxRadiation;
  if (choices.limitBarrier) options.maxBarrier = choices.maxBarrier;
  options.noMonsters = choices.noMonsters;
  options.exploredOnly = choices.exploredOnly;
  options.noPortals = choices.noPortals;
  options.via = std::move(*via);
  return options;
}

RouteChoices StoredRouteChoices() {
  const QSettings settings;
  RouteChoices c;
  c.limitRadiation = settings.value(kLimitRadiation, false).toBool();
  c.maxRadiation = Level(settings, kMaxRadiation);
  c.limitBarrier = settings.value(kLimitBarrier, false).toBool();
  c.maxBarrier = Level(settings, kMaxBarrier);
  c.noMonsters = settings.value(kNoMonsters, false).toBool();
  c.exploredOnly = settings.value(kExploredOnly, false).toBool();
  c.noPortals = settings.value(kNoPortals, false).toBool();
  c.via = settings.value(kVia).toString();
  return c;
}

void StoreRouteChoices(const RouteChoices& c) {
  QSettings settings;
  settings.setValue(kLimitRadiation, c.limitRadiation);
  settings.setValue(kMaxRadiation, c.maxRadiation);
  settings.setValue(kLimitBarrier, c.limitBarrier);
  settings.setValue(kMaxBarrier, c.maxBarrier);
  settings.setValue(kNoMonsters, c.noMonsters);
  settings.setValue(kExploredOnly, c.exploredOnly);
  settings.setValue(kNoPortals, c.noPortals);
  settings.setValue(kVia, c.via);
}

// Appends one key to the stored text, parsing that text first: when it has a mistake or already
// holds kMaxVia points, the result is false and nothing is stored. The caller must pass a location
// inside the grid, as a single key outside it makes ParseViaKeys refuse the whole text.
bool AddStoredViaPoint(std::int32_t x, std::int32_t y) {
  RouteChoices c = StoredRouteChoices();
  const auto via = ParseViaKeys(c.via);
  if (!via || via->size() >= static_cast<std::size_t>(kMaxVia)) return false;
  const QString key = QString::fromStdString(LocationKey(x, y));
  c.via = c.via.trimmed().isEmpty() ? key : c.via.trimmed() + QLatin1Char(' ') + key;
  StoreRouteChoices(c);
  return true;
}

QString ChoiceText(const RouteOptions& options, RouteChoice choice) {
  switch (choice) {
    case RouteChoice::kMaxRadiation:
      return QStringLiteral("Радиация не выше %1").arg(options.maxRadiation.value_or(0));
    case RouteChoice::kMaxBarrier:
      return QStringLiteral("Заслон не выше %1").arg(options.maxBarrier.value_or(0));
    case RouteChoice::kNoMonsters:
      return QStringLiteral("Без монстров");
    case RouteChoice::kExploredOnly:
      return QStringLiteral("Только по исследованным");
    case RouteChoice::kNoPortals:
      return QStringLiteral("Без порталов");
  }
  return {};
}

QString RouteSummaryText(const RouteSummary& s) {
  // The time is in seconds, and a zero remainder is not shown: 125 gives "2 мин 5 с", 120 gives "2
  // мин", 45 gives "0 мин 45 с".
  QString time = QStringLiteral("%1 мин").arg(s.time / 60);
  if (s.time % 60 != 0) time += QStringLiteral(" %1 с").arg(s.time % 60);
  QString portals = QStringLiteral("порталов %1").arg(s.portals.size());
  if (!s.portals.empty()) {
    int total = 0;
    int unknown = 0;
    for (const RoutePortal& p : s.portals) {
      if (p.price) {
        total += *p.price;
      } else {
        ++unknown;
      }
    }
    QString price;
    // The sum appears only when at least one price is known, and "?" stands for the unknown ones:
    // prices 10, 5 and an unknown give "15 + ?", unknown ones alone give "?", and a known price of
    // 0 still counts as known.
    if (unknown < static_cast<int>(s.portals.size())) price = QString::number(total);
    if (unknown > 0) price += price.isEmpty() ? QStringLiteral("?") : QStringLiteral(" + ?");
    portals += QStringLiteral(" (цена %1)").arg(price);
  }
  // Each arg call fills the lowest-numbered marker left, so the calls must keep the order of the
  // numbers.
  return QStringLiteral("Путь: %1, шагов %2, %3, радиация до %4, заслон до %5")
      .arg(time)
      .arg(s.steps)
      .arg(portals)
      .arg(s.maxRadiation)
      .arg(s.maxBarrier);
}

}  // namespace veldmap::ui
