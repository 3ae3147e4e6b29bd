#include "ui/platform.h"

#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>

namespace veldmap::ui {

void QtPlatform::ShowMessage(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, QApplication::applicationName(), text, QMessageBox::Ok,
                  parent);
  box.exec();
}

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

QStringList QtPlatform::OpenFiles(QWidget* parent, const QString& filter, bool multiple) {
  const QString qtFilter = ToQtFilter(filter);
  if (multiple) return QFileDialog::getOpenFileNames(parent, QString(), QString(), qtFilter);
  const QString name = QFileDialog::getOpenFileName(parent, QString(), QString(), qtFilter);
  return name.isEmpty() ? QStringList() : QStringList{name};
}

std::optional<QString> QtPlatform::SaveFile(QWidget* parent, const QString& filter,
                                            const QString& fileName) {
  // The program adds the map extension itself, so the dialog must not add one of its own.
  const QString name =
      QFileDialog::getSaveFileName(parent, QString(), fileName, ToQtFilter(filter));
  if (name.isEmpty()) return std::nullopt;
  return name;
}

std::optional<std::int32_t> QtPlatform::ChooseColor(QWidget* parent, std::int32_t color) {
  const auto c = static_cast<std::uint32_t>(color);
  const QColor initial(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                       static_cast<int>((c >> 16) & 0xFF));
  const QColor chosen = QColorDialog::getColor(initial, parent);
  if (!chosen.isValid()) return std::nullopt;
  return static_cast<std::int32_t>(chosen.red() | (chosen.green() << 8) | (chosen.blue() << 16));
}

int QtPlatform::RunDialog(QDialog& dialog) {
  return dialog.exec();
}

QAction* QtPlatform::RunMenu(QMenu& menu, const QPoint& screenPos) {
  return menu.exec(screenPos);
}

void QtPlatform::SetWaitCursor(bool on) {
  if (on) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    QApplication::restoreOverrideCursor();
  }
}

QString ToQtFilter(const QString& filter) {
  const QStringList parts = filter.split(QLatin1Char('|'));
  QStringList entries;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
    // "*.*" means every file, also those without a dot in their names.
    for (QString& p : patterns) {
      if (p == QLatin1String("*.*")) p = QStringLiteral("*");
    }
    entries << parts[i] + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
  }
  return entries.join(QStringLiteral(";;"));
}

}  // namespace veldmap::ui
