#include "dialogtesting.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QFont>
#include <QTest>

#include "ui/application.h"
#include "view/guiapp.h"

namespace veldmap::ui::test {

void EnsureWidgetApplication() {
  if (QCoreApplication::instance() == nullptr) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "veldmap";
    static char* argv[] = {name, nullptr};
    // Kept for the whole run, like the view's own application.
    static QApplication* app = new QApplication(argc, argv);
    ApplyProgramLook();
    (void)app;
  }
  // Already there, so this only brings in the view's start-up support (its leak suppressions).
  EnsureGuiApplication();
}

void ScriptedPlatform::ShowMessage(QWidget*, const QString& text) {
  messages.push_back(text);
}

Answer ScriptedPlatform::AskYesNoCancel(QWidget*, const QString& text) {
  ADD_FAILURE() << "unexpected question: " << text.toStdString();
  return Answer::kCancel;
}

QStringList ScriptedPlatform::OpenFiles(QWidget*, const QString&, bool) {
  ADD_FAILURE() << "unexpected open dialog";
  return {};
}

std::optional<QString> ScriptedPlatform::SaveFile(QWidget*, const QString&, const QString&) {
  ADD_FAILURE() << "unexpected save dialog";
  return std::nullopt;
}

std::optional<std::int32_t> ScriptedPlatform::ChooseColor(QWidget*, std::int32_t color) {
  colorPresets.push_back(color);
  if (colorAnswers.empty()) {
    ADD_FAILURE() << "unexpected colour chooser";
    return std::nullopt;
  }
  const auto answer = colorAnswers.front();
  colorAnswers.pop_front();
  return answer;
}

int ScriptedPlatform::RunDialog(QDialog&) {
  ADD_FAILURE() << "unexpected modal dialog";
  return 0;
}

QAction* ScriptedPlatform::RunMenu(QMenu&, const QPoint&) {
  ADD_FAILURE() << "unexpected menu";
  return nullptr;
}

void ScriptedPlatform::SetWaitCursor(bool) {}

void TypeText(QWidget* widget, const QString& text) {
  for (const QChar c : text) {
    const auto key = static_cast<Qt::Key>(c.toUpper().unicode());
    QTest::sendKeyEvent(QTest::Press, widget, key, QString(c), Qt::NoModifier);
    QTest::sendKeyEvent(QTest::Release, widget, key, QString(c), Qt::NoModifier);
  }
}

}  // namespace veldmap::ui::test
