/*
 * Builds the texts of the context menu and the distance in the window caption; both location
 * captions take their key from one helper, so they write coordinates alike.
 */
#include "ui/menucaptions.h"

#include <QLocale>
#include <cmath>

#include "model/locationkey.h"

namespace veldmap::ui {

namespace {

QString Key(std::int32_t x, std::int32_t y) {
  return QString::fromStdString(LocationKey(x, y));
}

}  // namespace

QString LocationItemCaption(std::int32_t x, std::int32_t y) {
  return QStringLiteral("Локация ") + Key(x, y);
}

QString DestinationItemCaption(std::int32_t x, std::int32_t y) {
  return QStringLiteral("Перейти в ") + Key(x, y);
}

QString InitialLocationItemCaption() {
  return LocationItemCaption(0, 0);
}

QString InitialDestinationItemCaption() {
  return DestinationItemCaption(0, 0);
}

QString RouteItemCaption() {
  return QStringLiteral("Найти короткий путь ...");
}

QString DistanceCaption(std::int32_t x, std::int32_t y) {
  // Widened before squaring, since 50000 * 50000 already overflows 32 bits. The point (3, 4) gives
  // "5", as the 'g' form drops trailing zeros.
  const double dx = x;
  const double dy = y;
  QLocale locale;
  locale.setNumberOptions(QLocale::OmitGroupSeparator);
  return locale.toString(std::sqrt(dx * dx + dy * dy), 'g', 15);
}

}  // namespace veldmap::ui
