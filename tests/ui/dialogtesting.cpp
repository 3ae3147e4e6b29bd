/*
 * Provides a desktop whose answers a test queues beforehand, together with the one QApplication
 * the widget tests share. Each override first logs the request through Record and, where an answer
 * is needed, then pops the next one through Take, so a request is logged even if nothing was
 * queued for it. Queues must therefore be filled before the tested window asks. The log is read
 * back by kind, so the strings given to Record and to CallsOf must match exactly.
 */
#include "dialogtesting.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFont>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

#include "ui/application.h"

namespace veldmap::ui::test {

void EnsureWidgetApplication() {
  if (QCoreApplication::instance() != nullptr) return;
  // A platform already chosen in the environment is kept. The variable must be set before the
  // QApplication is constructed, because Qt picks its platform plugin then.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The program's per-user settings (the recent maps) go to a folder of the run's own, never
  // to the user's.
  static QTemporaryDir home;
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/config")));
  qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + QStringLiteral("/data")));
  ui::SetProgramIdentity();
  // QApplication keeps referring to argc and argv for as long as it lives, so they are static
  // rather than locals of this call.
  static int argc = 1;
  static char name[] = "veldmap";
  static char* argv[] = {name, nullptr};
  // Kept for the whole run: Qt's own shutdown order makes destroying it at exit fragile.
  static QApplication* app = new QApplication(argc, argv);
  (void)app;
  ui::ApplyProgramLook();
}

void ScriptedPlatform::ShowMessage(QWidget*, const QString& text) {
  Record("message", text);
}

Answer ScriptedPlatform::AskYesNoCancel(QWidget*, const QString& text) {
  Record("question", text);
  return Take(answers, defaultAnswer, "question");
}

Answer ScriptedPlatform::AskYesNo(QWidget*, const QString& text) {
  Record("question", text);
  const Answer answer = Take(answers, defaultAnswer, "question");
  // The default answer passes through here too, so a defaultAnswer of kCancel also comes out as
  // kNo.
  return answer == Answer::kCancel ? Answer::kNo : answer;
}

ReplaceChoice ScriptedPlatform::AskReplace(QWidget*, const QString& text) {
  Record("replace", text);
  return Take(replaceAnswers, ReplaceChoice::kCancel, "replace question");
}

QStringList ScriptedPlatform::OpenFiles(QWidget*, const QString& filter, bool multiple) {
  Record("open", {}, filter, multiple);
  return Take(openAnswers, QStringList{}, "open dialog");
}

std::optional<QString> ScriptedPlatform::SaveFile(QWidget*, const QString& filter,
                                                  const QString& fileName) {
  Record("save", fileName, filter);
  return Take(saveAnswers, std::optional<QString>{}, "save dialog");
}

std::optional<QColor> ScriptedPlatform::ChooseColor(QWidget*, const QColor& color) {
  // Record returns the entry stored in the log, so the colour is written into the log itself and
  // not into a copy.
  Record("color").color = color;
  return Take(colorAnswers, std::optional<QColor>{}, "colour chooser");
}

bool ScriptedPlatform::RunDialog(QDialog& dialog) {
  // The class name includes its namespaces, as in "veldmap::ui::SearchWindow", and tests compare
  // against that full form.
  Record("dialog", QString::fromLatin1(dialog.metaObject()->className()));
  // The script leaves the queue before it runs, so a dialog opened from inside it takes the next
  // script. With none queued the function is empty and the dialog counts as rejected without being
  // shown.
  auto script = Take(dialogScripts, std::function<int(QDialog&)>{}, "modal dialog");
  return script && script(dialog) == QDialog::Accepted;
}

void ScriptedPlatform::AskPassword(QWidget*, const QString& text, PasswordAnswer answer) {
  Record("password", text);
  const QString password = Take(passwordAnswers, QString(), "password box");
  // The callback runs before AskPassword returns, so callers see the answer at once.
  if (answer) answer(password);
}

QAction* ScriptedPlatform::RunMenu(QMenu& menu, const QPoint&) {
  Record("menu");
  auto script = Take(menuScripts, std::function<QAction*(QMenu&)>{}, "menu");
  return script ? script(menu) : nullptr;
}

void ScriptedPlatform::SetWaitCursor(bool on) {
  Record("wait", on ? QStringLiteral("on") : QStringLiteral("off"));
  // Balanced calls bring the depth back to 0; an "off" without its "on" leaves it negative.
  waitCursorDepth += on ? 1 : -1;
}

std::vector<PlatformCall> ScriptedPlatform::CallsOf(const std::string& kind) const {
  std::vector<PlatformCall> found;
  for (const PlatformCall& call : calls) {
    if (call.kind == kind) found.push_back(call);
  }
  return found;
}

std::vector<QString> ScriptedPlatform::Messages() const {
  std::vector<QString> texts;
  for (const PlatformCall& call : CallsOf("message")) texts.push_back(call.text);
  return texts;
}

std::vector<QColor> ScriptedPlatform::ColorPresets() const {
  std::vector<QColor> colors;
  for (const PlatformCall& call : CallsOf("color")) colors.push_back(call.color);
  return colors;
}

// The returned reference points into the calls vector and may dangle after the next Record, so it
// has to be used immediately.
PlatformCall& ScriptedPlatform::Record(const char* kind, const QString& text, const QString& filter,
                                       bool multiple) {
  PlatformCall call;
  call.kind = kind;
  call.text = text;
  call.filter = filter;
  call.multiple = multiple;
  calls.push_back(call);
  return calls.back();
}

template <typename T>
T ScriptedPlatform::Take(std::deque<T>& queue, const T& fallback, const char* what) {
  if (queue.empty()) {
    // The failure is not fatal: the fallback is still returned and the window's code runs on to
    // its end.
    if (strict) ADD_FAILURE() << "unexpected " << what;
    return fallback;
  }
  // Copied before the pop, which destroys the element that front() refers to.
  const T value = queue.front();
  queue.pop_front();
  return value;
}

void TypeText(QWidget* widget, const QString& text) {
  for (const QChar c : text) {
    // Qt's letter key codes equal the upper-case characters, so "a" is sent as key 0x41 while the
    // event's text stays "a".
    const auto key = static_cast<Qt::Key>(c.toUpper().unicode());
    QTest::sendKeyEvent(QTest::Press, widget, key, QString(c), Qt::NoModifier);
    QTest::sendKeyEvent(QTest::Release, widget, key, QString(c), Qt::NoModifier);
  }
}

}  // namespace veldmap::ui::test
