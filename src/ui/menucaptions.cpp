#include "ui/menucaptions.h"

#include <QLocale>
#include <cmath>

#include "model/locationkey.h"

namespace veldmap::ui {

namespace {

QString Key(std::int32_t x, std::int32_t y) {
  return QString::fromStdString(LocationKey(x, y));
}

// The text strictly between two positions, empty when they are out of order.
QString Between(const QString& text, qsizetype open, qsizetype close) {
  if (close <= open) return {};
  return text.mid(open + 1, close - open - 1);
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
  const double dx = x;
  const double dy = y;
  QLocale locale;
  locale.setNumberOptions(QLocale::OmitGroupSeparator);
  return locale.toString(std::sqrt(dx * dx + dy * dy), 'g', 15);
}

std::optional<KeyTexts> FindKeyTexts(const QString& caption) {
  const qsizetype open = caption.indexOf(QLatin1Char('['));
  const qsizetype slash = caption.indexOf(QLatin1Char('/'));
  const qsizetype close = caption.indexOf(QLatin1Char(']'));
  if (open < 0 || slash < 0 || close < 0) return std::nullopt;
  return KeyTexts{Between(caption, open, slash), Between(caption, slash, close)};
}

}  // namespace veldmap::ui
