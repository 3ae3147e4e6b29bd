#pragma once

// A main window started in a folder of its own with a scripted desktop: every message, question
// and dialog is recorded, and the answers come from queues the test fills beforehand.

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

// One thing the window asked of the desktop.
struct PlatformCall {
  std::string kind;  // "message", "question", "open", "save", "color", "dialog", "menu", "wait"
  QString text;      // message or question text, the preset file name, the dialog's class
  QString filter;    // file dialogs' filter
  bool multiple = false;
};

// Records every call; answers from the queues, or a harmless default when a queue is empty
// (No to questions, cancel to dialogs, nothing chosen). The default answer to the question
// is kept in `defaultAnswer`.
class ScriptedPlatform : public Platform {
 public:
  std::vector<PlatformCall> calls;
  std::deque<Answer> answers;
  Answer defaultAnswer = Answer::kNo;
  std::deque<QStringList> openAnswers;
  std::deque<std::optional<QString>> saveAnswers;
  std::deque<std::optional<std::int32_t>> colorAnswers;
  // Each runs the next modal dialog instead of the user and returns its result code.
  std::deque<std::function<int(QDialog&)>> dialogScripts;
  // Each picks the action the user would choose from the next menu.
  std::deque<std::function<QAction*(QMenu&)>> menuScripts;
  int waitCursorDepth = 0;

  void ShowMessage(QWidget*, const QString& text) override { Record("message", text); }
  Answer AskYesNoCancel(QWidget*, const QString& text) override {
    Record("question", text);
    return Take(answers, defaultAnswer);
  }
  QStringList OpenFiles(QWidget*, const QString& filter, bool multiple) override {
    Record("open", {}, filter, multiple);
    return Take(openAnswers, QStringList{});
  }
  std::optional<QString> SaveFile(QWidget*, const QString& filter,
                                  const QString& fileName) override {
    Record("save", fileName, filter);
    return Take(saveAnswers, std::optional<QString>{});
  }
  std::optional<std::int32_t> ChooseColor(QWidget*, std::int32_t) override {
    Record("color");
    return Take(colorAnswers, std::optional<std::int32_t>{});
  }
  int RunDialog(QDialog& dialog) override {
    Record("dialog", QString::fromLatin1(dialog.metaObject()->className()));
    auto script = Take(dialogScripts, std::function<int(QDialog&)>{});
    return script ? script(dialog) : static_cast<int>(QDialog::Rejected);
  }
  QAction* RunMenu(QMenu& menu, const QPoint&) override {
    Record("menu");
    auto script = Take(menuScripts, std::function<QAction*(QMenu&)>{});
    return script ? script(menu) : nullptr;
  }
  void SetWaitCursor(bool on) override {
    Record("wait", on ? QStringLiteral("on") : QStringLiteral("off"));
    waitCursorDepth += on ? 1 : -1;
  }

  // The calls of one kind, in order.
  std::vector<PlatformCall> CallsOf(const std::string& kind) const {
    std::vector<PlatformCall> found;
    for (const PlatformCall& call : calls) {
      if (call.kind == kind) found.push_back(call);
    }
    return found;
  }
  std::vector<QString> Messages() const {
    std::vector<QString> texts;
    for (const PlatformCall& call : CallsOf("message")) texts.push_back(call.text);
    return texts;
  }

 private:
  void Record(const char* kind, const QString& text = {}, const QString& filter = {},
              bool multiple = false) {
    PlatformCall call;
    call.kind = kind;
    call.text = text;
    call.filter = filter;
    call.multiple = multiple;
    calls.push_back(call);
  }
  template <typename T>
  static T Take(std::deque<T>& queue, const T& fallback) {
    if (queue.empty()) return fallback;
    const T value = queue.front();
    queue.pop_front();
    return value;
  }
};

// The application the windows need, made once for the whole test program.
inline void EnsureApplication() {
  test::EnsureWidgetApplication();
}

// A test with a folder of its own as the current directory. Put "map.qdm" and "config.cfg"
// there (Path) before StartWindow; the folder goes away after the test.
class WindowFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureApplication();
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
