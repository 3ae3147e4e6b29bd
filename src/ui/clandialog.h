#pragma once

#include <QDialog>
#include <optional>

#include "ui/clansession.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace veldmap::ui {

class Platform;

// The clan dialog "Общая карта клана": the store (a clan file, chosen with the browse button,
// or a PostgreSQL address typed in), the player's name, "Подключиться" and "Отключиться", the
// state of the connection, and "Что нового". It does not block the window: the main window
// makes one, shows it when asked and follows the session's status in it.
class ClanDialog : public QDialog {
  Q_OBJECT
 public:
  explicit ClanDialog(Platform& platform, QWidget* parent = nullptr);

  // Puts a connection into the boxes.
  void fill(const ClanConnection& connection);
  // The connection the boxes give, as it is kept: a clan file by its absolute path, an address
  // without a password; nothing, with the player's text in `problem`, when they give none.
  std::optional<ClanConnection> connection(QString* problem = nullptr) const;

  QLineEdit* storeEdit() const { return storeEdit_; }
  QLineEdit* playerEdit() const { return playerEdit_; }
  QToolButton* browseButton() const { return browseButton_; }
  QPushButton* connectButton() const { return connectButton_; }
  QPushButton* leaveButton() const { return leaveButton_; }
  QPushButton* newsButton() const { return newsButton_; }
  QLabel* stateLabel() const { return stateLabel_; }
  QLabel* waitingLabel() const { return waitingLabel_; }
  QLabel* exchangeLabel() const { return exchangeLabel_; }
  QLabel* errorLabel() const { return errorLabel_; }

 public slots:
  // The session's state: connected to what, what waits, the last exchange and failure; the
  // boxes can be changed only outside a clan.
  void showStatus(const veldmap::ui::ClanStatus& status);

 signals:
  void connectRequested(const veldmap::ui::ClanConnection& connection);
  void leaveRequested();
  void newsRequested();

 private:
  void browse();
  void requestConnect();

  Platform& platform_;
  QLineEdit* storeEdit_;
  QToolButton* browseButton_;
  QLineEdit* playerEdit_;
  QPushButton* connectButton_;
  QPushButton* leaveButton_;
  QPushButton* newsButton_;
  QLabel* stateLabel_;
  QLabel* waitingLabel_;
  QLabel* exchangeLabel_;
  QLabel* errorLabel_;
};

}  // namespace veldmap::ui
