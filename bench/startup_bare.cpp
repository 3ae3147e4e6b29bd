// A bare Qt widget that paints once, started and timed exactly as veldmap is by startup_bench:
// what any widget program costs on the machine, so that veldmap's figures can be read beside it.
#include <QApplication>
#include <QPainter>
#include <QWidget>
#include <chrono>

#include "ui/firstframe.h"

namespace {

class BareWidget : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(212, 208, 200));
  }
};

}  // namespace

int main(int argc, char* argv[]) {
  const auto started = std::chrono::steady_clock::now();
  QApplication app(argc, argv);
  veldmap::ui::ReportFirstFrameIfAsked(started);
  BareWidget widget;
  widget.resize(745, 562);
  widget.showMaximized();
  veldmap::ui::CloseAfterFirstFrameIfAsked(widget);
  return QApplication::exec();
}
