#pragma once

#include <QString>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "ui/platform.h"

class QAction;
class QDialog;
class QMenu;
class QPoint;
class QWidget;

namespace veldmap::ui::test {

// Makes sure the QApplication of the windows exists, with the program's font (DejaVu Sans,
// 8 pt), on the offscreen platform unless another is set. It lives for the whole run.
void EnsureWidgetApplication();

// One thing a window asked of the desktop.
struct PlatformCall {
  std::string kind;  // "message", "question", "replace", "open", "save", "color", "dialog", "menu",
                     // "wait", "password"
  QString text;      // message or question text, the preset file name, the dialog's class
  QString filter;    // file dialogs' filter
  bool multiple = false;
  QColor color;  // the colour chooser's preset
};

// A desktop with scripted answers: every call is recorded, and the answers come from queues the
// test fills beforehand. When a queue is empty the answer is a harmless default (`defaultAnswer`
// to questions, cancel to dialogs and choosers, nothing chosen) or, with `strict` set, a test
// failure: a dialog test says that way that it expects nothing but messages and what it queued.
class ScriptedPlatform : public Platform {
 public:
  bool strict = false;
  std::vector<PlatformCall> calls;
  std::deque<Answer> answers;
  Answer defaultAnswer = Answer::kNo;
  // Answers to the question before replacing a file changed by another program; Cancel when
  // none is queued.
  std::deque<ReplaceChoice> replaceAnswers;
  std::deque<QStringList> openAnswers;
  std::deque<std::optional<QString>> saveAnswers;
  std::deque<std::optional<QColor>> colorAnswers;  // nothing = the chooser was cancelled
  // Each runs the next modal dialog instead of the user and returns its result code
  // (QDialog::Accepted or Rejected).
  std::deque<std::function<int(QDialog&)>> dialogScripts;
  // Each picks the action the user would choose from the next menu.
  std::deque<std::function<QAction*(QMenu&)>> menuScripts;
  // The passwords typed into the next password boxes, each answered at once; an empty one, or
  // none queued, gives up.
  std::deque<QString> passwordAnswers;
  int waitCursorDepth = 0;

  void ShowMessage(QWidget* parent, const QString& text) override;
  Answer AskYesNoCancel(QWidget* parent, const QString& text) override;
  // Takes its answer from `answers` too; Cancel there stands for No.
  Answer AskYesNo(QWidget* parent, const QString& text) override;
  // Recorded as "replace".
  ReplaceChoice AskReplace(QWidget* parent, const QString& text) override;
  QStringList OpenFiles(QWidget* parent, const QString& filter, bool multiple) override;
  std::optional<QString> SaveFile(QWidget* parent, const QString& filter,
                                  const QString& fileName) override;
  std::optional<QColor> ChooseColor(QWidget* parent, const QColor& color) override;
  bool RunDialog(QDialog& dialog) override;
  QAction* RunMenu(QMenu& menu, const QPoint& screenPos) override;
  void SetWaitCursor(bool on) override;
  // Recorded as "password".
  void AskPassword(QWidget* parent, const QString& text, PasswordAnswer answer) override;

  // The calls of one kind, in order.
  std::vector<PlatformCall> CallsOf(const std::string& kind) const;
  std::vector<QString> Messages() const;
  std::vector<QColor> ColorPresets() const;

 private:
  PlatformCall& Record(const char* kind, const QString& text = {}, const QString& filter = {},
                       bool multiple = false);
  // The next answer of `queue`; `fallback` when it is empty, which a strict desktop reports.
  template <typename T>
  T Take(std::deque<T>& queue, const T& fallback, const char* what);
};

// The desktop of a dialog test: anything but messages, the wait cursor and what was queued fails
// the test.
struct StrictPlatform : ScriptedPlatform {
  StrictPlatform() { strict = true; }
};

// Types `text` into the widget with the keyboard, one key event per character (Cyrillic too).
void TypeText(QWidget* widget, const QString& text);

}  // namespace veldmap::ui::test

// Test messages show a QString as its text.
inline void PrintTo(const QString& text, std::ostream* os) {
  *os << '"' << text.toStdString() << '"';
}
