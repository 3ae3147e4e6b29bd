#pragma once

// Texts that must be seen whole in the controls of fixed place that show them, measured in the
// font at hand on the screen at hand (ratio 1 or 2): the inspector's check lists, the route
// dialog's title and headings, the search window's location column.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QStyle>
#include <QTableView>
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <QLineEdit>
#include "model/tmap.h"
#include "ui/mainwindow.h"
#include "ui/platform.h"
#include "ui/routedialog.h"
#include "ui/searchwindow.h"
#include "ui/textfit.h"

namespace veldmap::ui::testing {

// One text in its control: the room the control gives it and the width it is drawn in.
struct TextFit {
  std::string what;
  int room;
  int needed;
};

// The width `text` is inked over, drawn in `font` at `ratio` device pixels per pixel, from
// where it is drawn to its last inked device pixel, in (whole) window pixels.
inline int InkedWidth(const QFont& font, const QString& text, qreal ratio) {
  const QFontMetricsF metrics(font);
  const QSize size(static_cast<int>(std::ceil((metrics.horizontalAdvance(text) + 20) * ratio)),
                   static_cast<int>(std::ceil(metrics.height() * ratio)));
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QPointF(0, metrics.ascent()), text);
  }
  int last = -1;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = last + 1; x < image.width(); ++x) {
      if (qAlpha(image.pixel(x, y)) != 0) last = x;
    }
  }
  return static_cast<int>(std::ceil((last + 1) / ratio));
}

// The rightmost window-pixel column of `area` (widget coordinates) that `widget`, drawn at its
// device pixel ratio, inks dark; -1 when none.
inline int RightmostInk(QWidget& widget, const QRect& area) {
  QCoreApplication::processEvents();
  const qreal ratio = widget.devicePixelRatio();
  QImage image(widget.size() * ratio, QImage::Format_RGB32);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::white);
  widget.render(&image);
  int last = -1;
  const QRect device(
      QPoint(static_cast<int>(area.left() * ratio), static_cast<int>(area.top() * ratio)),
      QPoint(static_cast<int>((area.right() + 1) * ratio) - 1,
             static_cast<int>((area.bottom() + 1) * ratio) - 1));
  for (int y = device.top(); y <= device.bottom() && y < image.height(); ++y) {
    for (int x = std::max(last + 1, device.left()); x <= device.right() && x < image.width(); ++x) {
      if (qGray(image.pixel(x, y)) < 128) last = x;
    }
  }
  return last < 0 ? -1 : static_cast<int>(last / ratio);
}

// Every text of the table in its control as `window` and dialogs opened over it show it. A text
// is seen whole when, drawn with room to spare (its control widened for the measuring), its ink
// stays left of the edge where the control of its own size cuts it.
inline std::vector<TextFit> TextFits(MainWindow& window, Platform& platform) {
  std::vector<TextFit> fits;
  const qreal ratio = window.devicePixelRatio();
  for (const char* name : {"buildingsList", "monstersList"}) {
    auto* list = window.findChild<QListWidget*>(QString::fromLatin1(name));
    if (list == nullptr) {
      ADD_FAILURE() << name;
      continue;
    }
    const QRect viewport = list->viewport()->geometry();
    const QSize size = list->size();
    list->resize(size.width() + 80, size.height());
    for (int i = 0; i < list->count(); ++i) {
      const QListWidgetItem* item = list->item(i);
      QRect row = list->visualItemRect(item).translated(viewport.topLeft());
      row.setLeft(viewport.left());
      row.setRight(list->width() - 1);
      fits.push_back({std::string(name) + " " + item->text().toStdString(), viewport.right() + 1,
                      RightmostInk(*list, row) + 1});
    }
    list->resize(size);
  }

  RouteDialog route(&window);
  for (QLabel* label : route.findChildren<QLabel*>()) {
    const std::string what = "route dialog " + label->text().toStdString();
    fits.push_back(
        {what + " (label)", label->width(), InkedWidth(label->font(), label->text(), ratio)});
    fits.push_back({what + " (dialog)", route.width() - label->x(),
                    InkedWidth(label->font(), label->text(), ratio)});
  }
  QFont titleFont = route.font();
  titleFont.setBold(true);
  const int titleMargins =
      16 + route.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &route);
  fits.push_back({"route dialog title " + ShownTitle(route.windowTitle()).toStdString(),
                  route.width() - titleMargins,
                  InkedWidth(titleFont, ShownTitle(route.windowTitle()), ratio)});

  // The widest key there is, in the first row of the results.
  auto map = std::make_unique<TMap>();
  map->Descriptions(-179, -179).Add("x");
  SearchWindow search(*map, platform, {}, &window);
  search.resize(800, 540);
  search.show();
  search.searchBox()->setText(QStringLiteral("x"));
  QTableView* view = search.resultsView();
  view->selectionModel()->clear();
  view->setCurrentIndex({});
  const QString key = view->model()->data(view->model()->index(0, 0)).toString();
  const int column = view->columnWidth(0);
  view->setColumnWidth(0, column + 80);
  QRect cell = view->visualRect(view->model()->index(0, 0));
  // The cell is the section less its grid line.
  fits.push_back({"search window key column " + key.toStdString(), column - 1,
                  RightmostInk(*view->viewport(), cell) + 1});
  view->setColumnWidth(0, column);
  const QString header = view->model()->headerData(0, Qt::Horizontal).toString();
  const int headerMargin = view->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, view);
  fits.push_back({"search window header " + header.toStdString(),
                  view->horizontalHeader()->sectionSize(0) - 2 * headerMargin,
                  InkedWidth(view->horizontalHeader()->font(), header, ratio)});
  return fits;
}

inline void ExpectTextsFit(MainWindow& window, Platform& platform) {
  for (const TextFit& fit : TextFits(window, platform)) {
    EXPECT_GE(fit.room, fit.needed) << fit.what;
  }
}

}  // namespace veldmap::ui::testing
