#pragma once

// A main window started in a folder of its own with a scripted desktop (test::ScriptedPlatform).
// Tests reach the window through its own API (document(), viewModel(), navigator()) and its
// widgets by object name (Find).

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
#include <QPointer>
#include <QScreen>
#include <QSignalBlocker>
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
#include <utility>
#include <vector>

#include "dialogtesting.h"
#include "ui/mainmapwidget.h"
#include "ui/mainwindow.h"
#include "ui/mapdocument.h"
#include "ui/navigator.h"
#include "ui/platform.h"
#include "ui/pressarea.h"
#include "ui/viewmodel.h"

namespace veldmap::ui::testing {

using test::PlatformCall;
using test::ScriptedPlatform;

// A test with a folder of its own as the current directory. Put "map.qdm" and "config.cfg"
// there (Path) before StartWindow; the folder goes away after the test.
class WindowFixture : public ::testing::Test {
 public:
  void SetUp() override {
    test::EnsureWidgetApplication();
    ASSERT_TRUE(folder_.isValid());
    previousDir_ = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder_.path()));
  }

  void TearDown() override {
    if (window) {
      // Close without any question left to answer: drop the changes.
      window->document().setModified(false);
      window.reset();
    }
    QDir::setCurrent(previousDir_);
  }

  // The native path of a file in the test's folder.
  std::string Path(const std::string& name) const {
    return QDir(folder_.path()).filePath(QString::fromStdString(name)).toStdString();
  }
  QString Folder() const { return folder_.path(); }

  // Starts the window in the test's folder and shows it with the given client size. The
  // overlay does not tick by itself: a test ticks it with advanceOverlay.
  void StartWindow(QSize clientSize = QSize(1200, 800), const QString& mapFile = QString()) {
    window = std::make_unique<MainWindow>(platform, mapFile);
    window->setAnimated(false);
    window->resize(clientSize);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->resize(clientSize);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QCoreApplication::processEvents();
  }

  // A widget of the window by its object name.
  template <typename T = QWidget>
  T* Find(const char* name) const {
    T* found = window->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  QLineEdit* XEdit() const { return Find<QLineEdit>("xEdit"); }
  QLineEdit* YEdit() const { return Find<QLineEdit>("yEdit"); }
  QPlainTextEdit* Memo() const { return Find<QPlainTextEdit>("descriptionMemo"); }
  QWidget* MainMap() const { return Find<QWidget>("mainMap"); }
  QToolButton* ToolButton(const char* name) const { return Find<QToolButton>(name); }
  QLabel* StatusPanel(int i) const {
    return Find<QLabel>(("statusPanel" + std::to_string(i)).c_str());
  }

  // The map and the places of the run.
  const TMap& Map() const { return window->document().map(); }
  // The map has changes its file does not hold: the title's mark, the question on close.
  bool Modified() const { return window->document().isModified(); }
  const ViewRecord& Record() const { return window->viewModel().record(); }
  // Changes the map as a set-up does; every view follows.
  void EditMap(const std::function<void(TMap&)>& change) {
    window->document().changeWholeMap(change);
  }

  // The middle of location (x, y) on the main map as the window shows it now (x and y as the
  // view reaches them, not wrapped).
  QPoint PixelOf(std::int64_t x, std::int64_t y) const {
    const MapGeometry g = ComputeGeometry(State());
    return QPoint(static_cast<int>(kLeftColumn + g.Px(x) + g.S / 2),
                  static_cast<int>(g.Py(y) + g.S / 2));
  }
  // Sets the view and the current location as a test needs them.
  void SetView(std::int32_t viewX, std::int32_t viewY, std::int32_t currentX,
               std::int32_t currentY) {
    window->viewModel().setCentre(viewX, viewY);
    window->viewModel().setCurrent(currentX, currentY);
  }

  // The window's view state as the drawings see it.
  ViewState State() const {
    return window->viewModel().drawState(window->width(), window->height());
  }

  // The window as the screen shows it now, after every pending paint.
  QImage Shown() const {
    QCoreApplication::processEvents();
    QImage shot = window->screen()->grabWindow(window->winId()).toImage();
    return shot.convertToFormat(QImage::Format_RGB32);
  }

  // The drawings the views show, each view's own, after every pending paint.
  struct ViewDrawings {
    const MainMapDrawing& mainMap;
    const MiniMapDrawing& miniMap;
    const RoadPanelDrawing& roadPanel;
    const QImage& BackBuffer() const { return mainMap.BackBuffer(); }
    const QImage& MiniPanel() const { return miniMap.MiniPanel(); }
    const QImage& MiniMapImage() const { return miniMap.MiniMapImage(); }
    const QImage& RoadPanel() const { return roadPanel.RoadPanel(); }
    std::int32_t GroundColor(int k) const { return roadPanel.Palette()->GroundColor(k); }
    const QImage& Texture(int k) const { return mainMap.Palette()->Texture(k); }
  };
  ViewDrawings Drawings() const {
    Shown();
    return {window->mainMapDrawing(), window->miniMapDrawing(), window->roadPanelDrawing()};
  }
  // A ground button of the inspector, terrain 0..3.
  PressArea* Ground(int k) const {
    return Find<PressArea>(("groundButton" + std::to_string(k)).c_str());
  }

  // Mouse input at client pixels of the main window (or of `target`, in its own pixels). As
  // the desktop does, a press goes to the widget under the pointer, in that widget's pixels, and
  // the release to the widget that had the press.
  void Press(QPoint pos, Qt::MouseButton button = Qt::LeftButton, QWidget* target = nullptr) {
    const auto [widget, at] = Receiver(pos, target);
    pressed_ = widget;
    QTest::mousePress(widget, button, Qt::NoModifier, at);
  }
  void Release(QPoint pos, Qt::MouseButton button = Qt::LeftButton, QWidget* target = nullptr) {
    QWidget* widget = target;
    QPoint at = pos;
    if (widget == nullptr) {
      widget = pressed_ ? pressed_.data() : Receiver(pos, nullptr).first;
      at = widget->mapFrom(window.get(), pos);
    }
    pressed_ = nullptr;
    QTest::mouseRelease(widget, button, Qt::NoModifier, at);
  }
  void Click(QPoint pos, Qt::MouseButton button = Qt::LeftButton, QWidget* target = nullptr) {
    Press(pos, button, target);
    Release(pos, button, target);
  }
  // A double click as the desktop delivers it: press, release, press, double click, release.
  void DoubleClick(QPoint pos, QWidget* target = nullptr) {
    Click(pos, Qt::LeftButton, target);
    Press(pos, Qt::LeftButton, target);
    const auto [widget, at] = Receiver(pos, target);
    QMouseEvent event(QEvent::MouseButtonDblClick, QPointF(at), QPointF(widget->mapToGlobal(at)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
    Release(pos, Qt::LeftButton, target);
  }
  // The widget a pointer event at `pos` reaches and the point in its pixels: `target` itself, or
  // the window's widget under a client pixel.
  std::pair<QWidget*, QPoint> Receiver(QPoint pos, QWidget* target) const {
    if (target != nullptr) return {target, pos};
    QWidget* under = window->childAt(pos);
    if (under == nullptr) return {window.get(), pos};
    return {under, under->mapFrom(window.get(), pos)};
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
    const auto [widget, at] = Receiver(pos, nullptr);
    QWheelEvent event(QPointF(at), QPointF(global), QPoint(), QPoint(0, 120 * steps), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
  }
  // A key pressed while the main map has the focus.
  void Key(Qt::Key key) { QTest::keyClick(MainMap(), key); }
  // Types into a line edit as the user would, one character after the other.
  void Type(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    QTest::keyClicks(edit, text);
  }
  // Writes a text into a line edit as the program does, without its change handler.
  static void WriteQuietly(QLineEdit* edit, const QString& text) {
    const QSignalBlocker blocker(edit);
    edit->setText(text);
  }

  ScriptedPlatform platform;
  std::unique_ptr<MainWindow> window;

 private:
  QTemporaryDir folder_;
  QString previousDir_;
  QPointer<QWidget> pressed_;  // the widget the last press went to, which gets the release
};

}  // namespace veldmap::ui::testing
