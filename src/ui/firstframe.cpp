#include "ui/firstframe.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <memory>
#include <utility>

#include "io/system.h"

namespace veldmap::ui {

FirstFrameWatch::FirstFrameWatch(std::function<void()> shown, QObject* parent)
    : QObject(parent), shown_(std::move(shown)) {
  QCoreApplication::instance()->installEventFilter(this);
}

FirstFrameWatch::~FirstFrameWatch() {
  if (QCoreApplication::instance() != nullptr) {
    QCoreApplication::instance()->removeEventFilter(this);
  }
}

bool FirstFrameWatch::eventFilter(QObject* watched, QEvent* event) {
  if (!seen_ && event->type() == QEvent::Paint && watched->isWidgetType() &&
      static_cast<QWidget*>(watched)->isVisible()) {
    seen_ = true;
    // The paint event comes in the middle of the backing store's sync: the window's children
    // are painted after it and the whole is flushed to the window system before the event loop
    // takes the next event, so a queued call runs once the frame is out.
    QMetaObject::invokeMethod(
        this, [this] { shown_(); }, Qt::QueuedConnection);
  }
  return QObject::eventFilter(watched, event);
}

void ReportFirstFrameIfAsked(std::chrono::steady_clock::time_point mainStarted) {
  if (qEnvironmentVariable("VELDMAP_REPORT_FIRST_FRAME") != QLatin1String("1")) return;
  new FirstFrameWatch(
      [mainStarted] {
        // The system's monotonic clock, read directly so that the number is comparable with any
        // other process's.
        const auto ns = static_cast<long long>(sys::MonotonicNs());
        const double sinceMain = std::chrono::duration<double, std::milli>(
                                     std::chrono::steady_clock::now() - mainStarted)
                                     .count();
        // The CPU time of every thread so far: on a busy machine the wall time says little.
        const double cpu = sys::ProcessCpuMs();
        std::fprintf(stderr,
                     "veldmap: first frame at %lld ns monotonic, %.1f ms after main, %.1f ms CPU\n",
                     ns, sinceMain, cpu);
        std::fflush(stderr);
        QCoreApplication::exit(0);
      },
      QCoreApplication::instance());
}

void CloseAfterFirstFrameIfAsked(QWidget& window) {
  if (qEnvironmentVariable("VELDMAP_CLOSE_AFTER_FIRST_FRAME") != QLatin1String("1")) return;
  new FirstFrameWatch(
      [&window] {
        // Closed as a player closes it: once every event of the start (the window system's
        // resizes and exposures, the repaints they ask for) has been handled and the program
        // waits for the next one.
        auto* dispatcher = QAbstractEventDispatcher::instance();
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = QObject::connect(
            dispatcher, &QAbstractEventDispatcher::aboutToBlock, &window, [&window, connection] {
              QObject::disconnect(*connection);
              QTimer::singleShot(0, &window, [&window] {
                if (!window.close()) return;
                std::fprintf(stderr, "veldmap: window closed at %lld ns monotonic\n",
                             static_cast<long long>(sys::MonotonicNs()));
                std::fflush(stderr);
              });
            });
      },
      QCoreApplication::instance());
}

}  // namespace veldmap::ui
