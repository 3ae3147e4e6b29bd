#include "ui/textfit.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <algorithm>
#include <cmath>

namespace veldmap::ui {

namespace {

// A sharper screen draws glyphs from outlines of their own, up to this much past where the
// font's metrics end them.
constexpr int kSoftEdge = 2;

// Space either side of the title and its button.
constexpr int kTitleBarMargin = 8;

}  // namespace

int TextExtent(const QFont& font, const QString& text) {
  const QFontMetricsF metrics(font);
  const qreal inked =
      std::max(metrics.horizontalAdvance(text), metrics.tightBoundingRect(text).right());
  return static_cast<int>(std::ceil(inked)) + kSoftEdge;
}

int ItemTextOffset(const QAbstractItemView& view, bool checkable) {
  QStyleOptionViewItem option;
  option.initFrom(&view);
  option.rect = QRect(0, 0, 1000, view.fontMetrics().height());
  option.features = QStyleOptionViewItem::HasDisplay;
  if (checkable) option.features |= QStyleOptionViewItem::HasCheckIndicator;
  option.text = QStringLiteral("x");
  option.font = view.font();
  option.fontMetrics = view.fontMetrics();
  option.widget = &view;
  QStyle* style = view.style();
  const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &option, &view);
  // The item delegate keeps this much clear inside the text's place.
  const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, &option, &view) + 1;
  return text.left() + margin;
}

QString ShownTitle(const QString& title) {
  // Without a display name of its own, the application's name stands in and nothing is added.
  const QString name = QGuiApplication::applicationDisplayName();
  if (title.isEmpty()) return name;
  if (name == QCoreApplication::applicationName() || title.endsWith(name)) return title;
  return title + QStringLiteral(" — ") + name;
}

int TitleBarWidth(const QWidget& window) {
  QFont font = window.font();
  font.setBold(true);
  // Window managers put the window's icon and up to three buttons (minimise, maximise, close)
  // beside the title, each about as wide as the bar is high.
  const int button = window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window);
  return kTitleBarMargin + TextExtent(font, ShownTitle(window.windowTitle())) + kTitleBarMargin +
         4 * button;
}

}  // namespace veldmap::ui
