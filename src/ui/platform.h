#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QDialog;
class QMenu;
class QAction;
class QPoint;
class QWidget;

namespace veldmap::ui {

// The answer to a question with Yes, No and Cancel.
enum class Answer { kYes, kNo, kCancel };
// The answer to the question before a save replaces a file another program changed.
enum class ReplaceChoice { kReplace, kSaveAs, kCancel };

// Everything the windows ask of the desktop that a test cannot click through: message boxes,
// the questions, the file and colour dialogs, modal dialogs and pop-up menus, the wait cursor,
// the password box.
// The program uses QtPlatform; tests give scripted answers. File filters are Qt's
// ("Карты (*.qd* *.xml);;Все файлы (*)").
class Platform {
 public:
  virtual ~Platform() = default;

  // A plain message box with one OK button.
  virtual void ShowMessage(QWidget* parent, const QString& text) = 0;
  // A question with Yes, No and Cancel; Yes is the default button, so Return answers Yes.
  virtual Answer AskYesNoCancel(QWidget* parent, const QString& text) = 0;
  // A question with Yes and No; Yes is the default button.
  virtual Answer AskYesNo(QWidget* parent, const QString& text) = 0;
  // A question with "Заменить", "Сохранить как…" (the default) and "Отмена" (also Escape).
  virtual ReplaceChoice AskReplace(QWidget* parent, const QString& text) = 0;
  // The open dialog: the chosen files in the order the dialog lists them, empty when cancelled.
  virtual QStringList OpenFiles(QWidget* parent, const QString& filter, bool multiple) = 0;
  // The save dialog preset with `fileName`: the chosen name, or nothing when cancelled.
  virtual std::optional<QString> SaveFile(QWidget* parent, const QString& filter,
                                          const QString& fileName) = 0;
  // The colour chooser preset with `color`: the chosen colour, or nothing.
  virtual std::optional<QColor> ChooseColor(QWidget* parent, const QColor& color) = 0;
  // Shows a modal dialog; true when it was accepted.
  virtual bool RunDialog(QDialog& dialog) = 0;
  // Pops a menu up at a screen position and returns the chosen action, or null.
  virtual QAction* RunMenu(QMenu& menu, const QPoint& screenPos) = 0;
  // Shows the hourglass over the whole application, or takes it away again.
  virtual void SetWaitCursor(bool on) = 0;
  // Asks for a password in a window of its own that blocks nothing and returns at once; the
  // password typed, or an empty text when the box was closed without one, goes to `answer`
  // once. The password is kept nowhere.
  using PasswordAnswer = std::function<void(const QString& password)>;
  virtual void AskPassword(QWidget* parent, const QString& text, PasswordAnswer answer) = 0;
};

// The desktop's dialogs, message boxes and cursor. The file and colour dialogs are Qt's own,
// so they speak the program's language whatever the desktop's theme.
class QtPlatform : public Platform {
 public:
  void ShowMessage(QWidget* parent, const QString& text) override;
  Answer AskYesNoCancel(QWidget* parent, const QString& text) override;
  Answer AskYesNo(QWidget* parent, const QString& text) override;
  ReplaceChoice AskReplace(QWidget* parent, const QString& text) override;
  QStringList OpenFiles(QWidget* parent, const QString& filter, bool multiple) override;
  std::optional<QString> SaveFile(QWidget* parent, const QString& filter,
                                  const QString& fileName) override;
  std::optional<QColor> ChooseColor(QWidget* parent, const QColor& color) override;
  bool RunDialog(QDialog& dialog) override;
  QAction* RunMenu(QMenu& menu, const QPoint& screenPos) override;
  void SetWaitCursor(bool on) override;
  void AskPassword(QWidget* parent, const QString& text, PasswordAnswer answer) override;
};

}  // namespace veldmap::ui
