/*
 * Answers each desktop request at once with a refusal, an empty value or no action, so a
 * benchmark's event loop never waits for a person.
 */
#pragma once

#include <QString>
#include <optional>

#include "ui/platform.h"

namespace veldmap::bench {

// A desktop that answers nothing: the benchmarks open no dialog, and give up any password asked.
class QuietPlatform : public veldmap::ui::Platform {
 public:
  void ShowMessage(QWidget*, const QString&) override {}
  veldmap::ui::Answer AskYesNoCancel(QWidget*, const QString&) override {
    return veldmap::ui::Answer::kNo;
  }
  veldmap::ui::Answer AskYesNo(QWidget*, const QString&) override {
    return veldmap::ui::Answer::kNo;
  }
  veldmap::ui::ReplaceChoice AskReplace(QWidget*, const QString&) override {
    return veldmap::ui::ReplaceChoice::kCancel;
  }
  QStringList OpenFiles(QWidget*, const QString&, bool) override { return {}; }
  std::optional<QString> SaveFile(QWidget*, const QString&, const QString&) override {
    // No value, rather than an empty name, says that no file was chosen.
    return std::nullopt;
  }
  std::optional<QColor> ChooseColor(QWidget*, const QColor&) override { return std::nullopt; }
  bool RunDialog(QDialog&) override { return false; }
  QAction* RunMenu(QMenu&, const QPoint&) override { return nullptr; }
  void SetWaitCursor(bool) override {}
  // The callback runs before this returns, so the caller must be ready for the answer inside its
  // own call; it gets a null string, and an empty callback is skipped.
  void AskPassword(QWidget*, const QString&, PasswordAnswer answer) override {
    if (answer) answer(QString());
  }
};

}  // namespace veldmap::bench
