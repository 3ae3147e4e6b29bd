#pragma once

#include <QObject>
#include <chrono>
#include <functional>

class QWidget;

namespace veldmap::ui {

// Watches the whole application for the first frame a window paints, and calls `shown` once,
// when that frame has been handed to the window system (the paint and the flush of the window's
// backing store both done). Installed as an application-wide event filter, so it needs nothing
// of the windows it watches.
class FirstFrameWatch : public QObject {
 public:
  explicit FirstFrameWatch(std::function<void()> shown, QObject* parent = nullptr);
  ~FirstFrameWatch() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::function<void()> shown_;
  bool seen_ = false;
};

// With the environment variable VELDMAP_REPORT_FIRST_FRAME set to 1: once the first frame is
// shown, prints one line to stderr,
//   veldmap: first frame at <N> ns monotonic, <M> ms after main, <C> ms CPU
// (N is CLOCK_MONOTONIC, which a caller compares with its own clock at exec; M counts from
// `mainStarted`; C is the process's CPU time so far, all threads), and leaves the event loop with
// status 0, writing nothing (no settings, no question about the map). Without the variable it does
// nothing. Call it once the application object exists.
void ReportFirstFrameIfAsked(std::chrono::steady_clock::time_point mainStarted);

// With the environment variable VELDMAP_CLOSE_AFTER_FIRST_FRAME set to 1: once the first frame is
// shown and the start's pending events are handled, closes `window` as its close button does (the
// question about a changed map, the settings written) and, when it has closed, prints one line to
// stderr,
//   veldmap: window closed at <N> ns monotonic
// (N is CLOCK_MONOTONIC): a caller times from there to the end of the process. Without the
// variable it does nothing. Call it once the application object exists.
void CloseAfterFirstFrameIfAsked(QWidget& window);

}  // namespace veldmap::ui
