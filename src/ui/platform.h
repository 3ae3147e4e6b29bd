#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

class QDialog;
class QMenu;
class QAction;
class QPoint;
class QWidget;

namespace veldmap::ui {

// The answer to the close question.
enum class Answer { kYes, kNo, kCancel };

// Everything the windows ask of the desktop that a test cannot click through: message boxes,
// the questions, the file and colour dialogs, modal dialogs and pop-up menus, the wait cursor.
// The program uses QtPlatform; tests give scripted answers. File filters are written as the
// windows keep them: "description|patterns|description|patterns", patterns joined by ";".
class Platform {
 public:
  virtual ~Platform() = default;

  // A plain message box with one OK button.
  virtual void ShowMessage(QWidget* parent, const QString& text) = 0;
  // A question with Yes, No and Cancel; Yes is the default button, so Return answers Yes.
  virtual Answer AskYesNoCancel(QWidget* parent, const QString& text) = 0;
  // The open dialog: the chosen files in the order the dialog lists them, empty when cancelled.
  virtual QStringList OpenFiles(QWidget* parent, const QString& filter, bool multiple) = 0;
  // The save dialog preset with `fileName`: the chosen name, or nothing when cancelled.
  virtual std::optional<QString> SaveFile(QWidget* parent, const QString& filter,
                                          const QString& fileName) = 0;
  // The colour chooser preset with `color` (0x00BBGGRR): the chosen colour, or nothing.
  virtual std::optional<std::int32_t> ChooseColor(QWidget* parent, std::int32_t color) = 0;
  // Shows a modal dialog and returns its result code once it is closed.
  virtual int RunDialog(QDialog& dialog) = 0;
  // Pops a menu up at a screen position and returns the chosen action, or null.
  virtual QAction* RunMenu(QMenu& menu, const QPoint& screenPos) = 0;
  // Shows the hourglass over the whole application, or takes it away again.
  virtual void SetWaitCursor(bool on) = 0;
};

// The desktop's own dialogs, message boxes and cursor.
class QtPlatform : public Platform {
 public:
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

// A filter as the windows keep it ("Карты (*.qd*)|*.qd*|All files (*.*)|*.*") in the form the
// Qt file dialogs take ("Карты (*.qd*) (*.qd*);;All files (*.*) (*)").
QString ToQtFilter(const QString& filter);

}  // namespace veldmap::ui
