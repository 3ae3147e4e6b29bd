/*
 * Asks the user through Qt's own dialogs and turns each outcome into a plain value, so callers
 * needn't know Qt's result codes. A dismissed chooser comes back as an empty list or nullopt, a
 * dismissed question as its cancel or no answer. These calls block in a nested event loop until
 * the user is done, so other events may be handled before they return. The password box is the
 * exception: it is shown without blocking and answers through a callback.
 */
#include "ui/platform.h"

#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <memory>

namespace veldmap::ui {

void QtPlatform::ShowMessage(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, QApplication::applicationName(), text, QMessageBox::Ok,
                  parent);
  // Qt's Russian texts keep "OK" in Latin letters; the program's own dialogs say "ОК".
  box.button(QMessageBox::Ok)->setText(QStringLiteral("ОК"));
  box.exec();
}

// Enter answers yes; Esc and the title bar's close button count as Cancel, which the default
// branch maps to kCancel.
Answer QtPlatform::AskYesNoCancel(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::Question, QApplication::applicationName(), text,
                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, parent);
  box.setDefaultButton(QMessageBox::Yes);
  box.setEscapeButton(QMessageBox::Cancel);
  switch (box.exec()) {
    case QMessageBox::Yes:
      return Answer::kYes;
    case QMessageBox::No:
      return Answer::kNo;
    default:
      return Answer::kCancel;
  }
}

// No escape button is named here: Qt picks the single button with the No role, so Esc gives kNo.
Answer QtPlatform::AskYesNo(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::Question, QApplication::applicationName(), text,
                  QMessageBox::Yes | QMessageBox::No, parent);
  box.setDefaultButton(QMessageBox::Yes);
  return box.exec() == QMessageBox::Yes ? Answer::kYes : Answer::kNo;
}

// Buttons with custom texts have no standard code to compare, so the answer is read from
// clickedButton(). Enter lands on saving under another name, not on replacing; Esc or closing the
// box counts as the cancel button.
ReplaceChoice QtPlatform::AskReplace(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::Warning, QApplication::applicationName(), text,
                  QMessageBox::NoButton, parent);
  QPushButton* replace = box.addButton(QStringLiteral("Заменить"), QMessageBox::DestructiveRole);
  QPushButton* saveAs = box.addButton(QStringLiteral("Сохранить как…"), QMessageBox::AcceptRole);
  QPushButton* cancel = box.addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
  box.setDefaultButton(saveAs);
  box.setEscapeButton(cancel);
  box.exec();
  if (box.clickedButton() == replace) return ReplaceChoice::kReplace;
  if (box.clickedButton() == saveAs) return ReplaceChoice::kSaveAs;
  return ReplaceChoice::kCancel;
}

QStringList QtPlatform::OpenFiles(QWidget* parent, const QString& filter, bool multiple) {
  const auto options = QFileDialog::DontUseNativeDialog;
  if (multiple) {
    return QFileDialog::getOpenFileNames(parent, QString(), QString(), filter, nullptr, options);
  }
  // A cancelled dialog returns an empty name. It must become an empty list, as in the multiple
  // case, and not a list holding one empty string.
  const QString name =
      QFileDialog::getOpenFileName(parent, QString(), QString(), filter, nullptr, options);
  return name.isEmpty() ? QStringList() : QStringList{name};
}

std::optional<QString> QtPlatform::SaveFile(QWidget* parent, const QString& filter,
                                            const QString& fileName) {
  // The program adds the map extension itself, so the dialog must not add one of its own.
  const QString name = QFileDialog::getSaveFileName(parent, QString(), fileName, filter, nullptr,
                                                    QFileDialog::DontUseNativeDialog);
  if (name.isEmpty()) return std::nullopt;
  return name;
}

std::optional<QColor> QtPlatform::ChooseColor(QWidget* parent, const QColor& color) {
  // Cancelling yields an invalid colour, not the initial one, so it can be told from confirming
  // the colour unchanged.
  const QColor chosen =
      QColorDialog::getColor(color, parent, QString(), QColorDialog::DontUseNativeDialog);
  if (!chosen.isValid()) return std::nullopt;
  return chosen;
}

// Any result code other than Accepted, a custom one included, counts as false. The caller keeps
// ownership of the dialog.
bool QtPlatform::RunDialog(QDialog& dialog) {
  return dialog.exec() == QDialog::Accepted;
}

// Null when the menu is dismissed without a choice. The position is in screen coordinates, not the
// parent's.
QAction* QtPlatform::RunMenu(QMenu& menu, const QPoint& screenPos) {
  return menu.exec(screenPos);
}

// Qt keeps override cursors on a stack, so each call with true needs its own call with false:
// after two on and one off, the wait cursor still shows.
void QtPlatform::SetWaitCursor(bool on) {
  if (on) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    QApplication::restoreOverrideCursor();
  }
}

// Returns at once, before there is an answer, so whatever the callback captures must still be
// alive when the box closes. For the same reason the box is on the heap and deletes itself on
// closing.
void QtPlatform::AskPassword(QWidget* parent, const QString& text, PasswordAnswer answer) {
  auto* box = new QInputDialog(parent);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::NonModal);
  box->setWindowTitle(QApplication::applicationName());
  box->setLabelText(text);
  box->setTextEchoMode(QLineEdit::Password);
  box->setOkButtonText(QStringLiteral("ОК"));
  // One answer, whichever way the box goes: OK with the text, anything else with none.
  auto answered = std::make_shared<bool>(false);
  // The flag is shared because it must outlive this function and be writable from a lambda whose
  // captures are const. With the box as context, the connection ends with it.
  QObject::connect(box, &QDialog::finished, box, [box, answer, answered](int result) {
    if (*answered) return;
    *answered = true;
    // Copied out before the field is blanked, or the callback would get an empty text. Any result
    // but Accepted passes an empty string.
    const QString password = result == QDialog::Accepted ? box->textValue() : QString();
    box->setTextValue(QString());
    if (answer) answer(password);
  });
  // A non-modal box may open behind other windows, so it is also raised and asked to take the
  // keyboard.
  box->show();
  box->raise();
  box->activateWindow();
}

}  // namespace veldmap::ui
