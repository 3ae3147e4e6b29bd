#pragma once

#include <QString>
#include <cstdint>
#include <deque>
#include <optional>
#include <ostream>
#include <vector>

#include "ui/platform.h"

class QWidget;

namespace veldmap::ui::test {

// Makes sure the QApplication of the windows exists, with the program's font (DejaVu Sans,
// 8 pt), on the offscreen platform unless another is set. It lives for the whole run.
void EnsureWidgetApplication();

// A desktop with scripted answers. Message texts and colour chooser presets are recorded; the
// colour answers are taken in order (nothing = the chooser was cancelled). Asking for anything
// else, or for more colours than scripted, fails the test.
class ScriptedPlatform : public Platform {
 public:
  std::vector<QString> messages;
  std::deque<std::optional<std::int32_t>> colorAnswers;
  std::vector<std::int32_t> colorPresets;

  void ShowMessage(QWidget* parent, const QString& text) override;
  Answer AskYesNoCancel(QWidget* parent, const QString& text) override;
  QStringList OpenFiles(QWidget* parent, const QString& filter, bool multiple) override;
  std::optional<QString> SaveFile(QWidget* parent, const QString& filter,
                                  const QString& fileName) override;
  std::optional<std::int32_t> ChooseColor(QWidget* parent, std::int32_t color) override;
  int RunDialog(QDialog& dialog) override;
  QAction* RunMenu(QMenu& menu, const QPoint& screenPos) override;
  void SetWaitCursor(bool on) override;
};

// Types `text` into the widget with the keyboard, one key event per character (Cyrillic too).
void TypeText(QWidget* widget, const QString& text);

}  // namespace veldmap::ui::test

// Test messages show a QString as its text.
inline void PrintTo(const QString& text, std::ostream* os) {
  *os << '"' << text.toStdString() << '"';
}
