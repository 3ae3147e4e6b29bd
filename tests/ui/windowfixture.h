#pragma once

// A main window started in a folder of its own with a scripted desktop (test::ScriptedPlatform).

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dialogtesting.h"
#include "ui/mainwindow.h"
#include "ui/platform.h"
#include "ui/pressarea.h"

namespace veldmap::ui::testing {

using test::PlatformCall;
using test::ScriptedPlatform;

// A test with a folder of its own as the current directory. Put "map.qdm" and "config.cfg"
// there (Path) before StartWindow; the folder goes away after the test.
class WindowFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    test::EnsureWidgetApplication();
    ASSERT_TRUE(folder_.isValid());
    previousDir_ = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder_.path()));
  }

  void TearDown() override {
    if (window) {
      // Close without any question left to answer: drop the changes.
      window->Map->Modified = false;
      window.reset();
    }
    QDir::setCurrent(previousDir_);
  }

  // The native path of a file in the test's folder.
  std::string Path(const std::string& name) const {
    return QDir(folder_.path()).filePath(QString::fromStdString(name)).toStdString();
  }
  QString Folder() const { return folder_.path(); }

  // Starts the window in the test's folder and shows it with the given client size.
  void StartWindow(QSize clientSize = QSize(1200, 800)) {
    window = std::make_unique<MainWindow>(platform);
    window->resize(clientSize);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->resize(clientSize);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QCoreApplication::processEvents();
  }

  // The middle of location (x, y) on the main map as the window shows it now (x and y as the
  // view reaches them, not wrapped).
  QPoint PixelOf(std::int64_t x, std::int64_t y) const {
    const MapGeometry g = ComputeGeometry(State());
    return QPoint(static_cast<int>(kLeftColumn + g.Px(x) + g.S / 2),
                  static_cast<int>(g.Py(y) + g.S / 2));
  }
  // Sets the view and the current location as a test needs them and repaints.
  void SetView(std::int32_t viewX, std::int32_t viewY, std::int32_t currentX,
               std::int32_t currentY) {
    window->ViewX = viewX;
    window->ViewY = viewY;
    window->CurrentX = currentX;
    window->CurrentY = currentY;
    window->PaintWindow();
    window->ShowLocation();
  }

  // The window's view state as the drawings see it.
  ViewState State() const { return window->CurrentViewState(); }

  // Mouse input at client pixels of the main window (or of `target`, in its own pixels).
  void Press(QPoint pos, Qt::MouseButton button = Qt::LeftButton, QWidget* target = nullptr) {
    QTest::mousePress(target ? target : window.get(), button, Qt::NoModifier, pos);
  }
  void Release(QPoint pos, Qt::MouseButton button = Qt::LeftButton, QWidget* target = nullptr) {
    QTest::mouseRelease(target ? target : window.get(), button, Qt::NoModifier, pos);
  }
  void Click(QPoint pos, Qt::MouseButton button = Qt::LeftButton, QWidget* target = nullptr) {
    QTest::mouseClick(target ? target : window.get(), button, Qt::NoModifier, pos);
  }
  // A double click as the desktop delivers it: press, release, press, double click, release.
  void DoubleClick(QPoint pos, QWidget* target = nullptr) {
    QWidget* widget = target ? target : window.get();
    Click(pos, Qt::LeftButton, widget);
    Press(pos, Qt::LeftButton, widget);
    QMouseEvent event(QEvent::MouseButtonDblClick, QPointF(pos), QPointF(widget->mapToGlobal(pos)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
    Release(pos, Qt::LeftButton, widget);
  }
  void Move(QPoint pos, QWidget* target = nullptr) {
    QTest::mouseMove(target ? target : window.get(), pos);
    QCoreApplication::processEvents();
  }
  // Presses at `from`, releases at `to`: a drag.
  void Drag(QPoint from, QPoint to) {
    Press(from);
    Release(to);
  }
  // Wheel steps at a client pixel: positive up, negative down.
  void Wheel(QPoint pos, int steps) {
    const QPoint global = window->mapToGlobal(pos);
    QWheelEvent event(QPointF(pos), QPointF(global), QPoint(), QPoint(0, 120 * steps), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(window.get(), &event);
  }
  // A key pressed while the focus holder has the focus.
  void Key(Qt::Key key) { QTest::keyClick(window->focusHolder, key); }
  // Types into a line edit as the user would, one character after the other.
  void Type(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    QTest::keyClicks(edit, text);
  }

  ScriptedPlatform platform;
  std::unique_ptr<MainWindow> window;

 private:
  QTemporaryDir folder_;
  QString previousDir_;
};

}  // namespace veldmap::ui::testing
