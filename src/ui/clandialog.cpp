/*
 * Lets a player pick a shared clan map and a name, and shows how the link to it stands. What is
 * typed goes through connection(), which checks and normalizes it, and only an accepted pair
 * leaves as connectRequested. The dialog opens no store itself: its connect, leave and news
 * buttons end in signals. The answer comes back through showStatus, which sets the state lines and
 * also decides what may be edited or pressed.
 */
#include "ui/clandialog.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <string>

#include "clan/sighting.h"
#include "clan/store.h"
#include "ui/platform.h"
#include "ui/seentext.h"

namespace veldmap::ui {
namespace {

// In Qt's filter syntax ";;" parts the choices; the second one lets a clan file with another
// ending be picked.
const char* const kClanFileFilter = "Общая карта клана (*.db *.sqlite *.sqlite3);;Все файлы (*)";

// Wrapping keeps a long path or error from stretching the dialog, and selectable text can be
// copied. `name` is read as Latin-1, so keep it ASCII.
QLabel* StateLine(QWidget* parent, const char* name) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

}  // namespace

ClanDialog::ClanDialog(Platform& platform, QWidget* parent) : QDialog(parent), platform_(platform) {
  setObjectName(QStringLiteral("clanDialog"));
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setWindowTitle(QStringLiteral("Общая карта клана"));
  setModal(false);

  storeEdit_ = new QLineEdit(this);
  storeEdit_->setObjectName(QStringLiteral("clanStoreEdit"));
  storeEdit_->setPlaceholderText(QStringLiteral("файл общей карты или адрес PostgreSQL"));
  storeEdit_->setMinimumWidth(320);
  browseButton_ = new QToolButton(this);
  browseButton_->setObjectName(QStringLiteral("clanBrowseButton"));
  browseButton_->setText(QStringLiteral("…"));
  browseButton_->setToolTip(QStringLiteral("Выбрать файл общей карты клана"));
  auto* storeRow = new QHBoxLayout;
  storeRow->setContentsMargins(0, 0, 0, 0);
  storeRow->addWidget(storeEdit_, 1);
  storeRow->addWidget(browseButton_);
  playerEdit_ = new QLineEdit(this);
  playerEdit_->setObjectName(QStringLiteral("clanPlayerEdit"));
  // The same 40 that the refusal text in connection() names; the allowed characters are checked
  // there, not while typing.
  playerEdit_->setMaxLength(40);
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Общая карта:"), storeRow);
  form->addRow(QStringLiteral("Игрок:"), playerEdit_);

  connectButton_ = new QPushButton(QStringLiteral("Подключиться"), this);
  connectButton_->setObjectName(QStringLiteral("clanConnectButton"));
  connectButton_->setDefault(true);
  leaveButton_ = new QPushButton(QStringLiteral("Отключиться"), this);
  leaveButton_->setObjectName(QStringLiteral("clanLeaveButton"));
  newsButton_ = new QPushButton(QStringLiteral("Что нового"), this);
  newsButton_->setObjectName(QStringLiteral("clanNewsButton"));
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(connectButton_);
  buttons->addWidget(leaveButton_);
  buttons->addStretch(1);
  buttons->addWidget(newsButton_);

  stateLabel_ = StateLine(this, "clanStateLabel");
  waitingLabel_ = StateLine(this, "clanWaitingLabel");
  exchangeLabel_ = StateLine(this, "clanExchangeLabel");
  errorLabel_ = StateLine(this, "clanErrorLabel");

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(buttons);
  layout->addWidget(stateLabel_);
  layout->addWidget(waitingLabel_);
  layout->addWidget(exchangeLabel_);
  layout->addWidget(errorLabel_);
  layout->addStretch(1);

  connect(browseButton_, &QToolButton::clicked, this, &ClanDialog::browse);
  connect(connectButton_, &QPushButton::clicked, this, &ClanDialog::requestConnect);
  connect(leaveButton_, &QPushButton::clicked, this, &ClanDialog::leaveRequested);
  connect(newsButton_, &QPushButton::clicked, this, &ClanDialog::newsRequested);
  // Sets every label and button once, before any session has reported.
  showStatus(ClanStatus{});
}

void ClanDialog::fill(const ClanConnection& connection) {
  storeEdit_->setText(connection.store);
  playerEdit_->setText(connection.player);
}

// Checks the store before the name, so when both are wrong `problem` speaks of the store. On
// success `problem` is left untouched.
std::optional<ClanConnection> ClanDialog::connection(QString* problem) const {
  const auto refuse = [problem](const char* text) -> std::optional<ClanConnection> {
    if (problem != nullptr) *problem = QString::fromUtf8(text);
    return std::nullopt;
  };
  const QString store = storeEdit_->text().trimmed();
  const QString player = playerEdit_->text().trimmed();
  if (store.isEmpty()) {
    return refuse("Укажите файл общей карты клана или адрес сервера PostgreSQL.");
  }
  if (!clan::ValidPlayerName(player.toStdString())) {
    return refuse(
        "Имя игрока: от 1 до 40 букв, цифр и знаков «_» и «-», без пробелов и других знаков.");
  }
  const std::string typed = store.toStdString();
  // Tested before any path handling, which would take an address for a relative file name and fold
  // its "//" into "/".
  if (clan::IsPostgresAddress(typed)) {
    // A password never goes with the address: libpq's password file or the password box
    // gives it.
    return ClanConnection{QString::fromStdString(clan::ShownStoreName(typed)), player};
  }
  // A relative path starts from the current folder: "maps/../clan.db" in /home/u becomes
  // "/home/u/clan.db". The file need not exist for this. One spelling per file matters, because
  // the session keys its queue by this text.
  return ClanConnection{
      QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(store).absoluteFilePath())), player};
}

void ClanDialog::requestConnect() {
  QString problem;
  const std::optional<ClanConnection> chosen = connection(&problem);
  if (!chosen) {
    platform_.ShowMessage(this, problem);
    return;
  }
  // A relative file path differs from its absolute form here as well, so the password notice needs
  // the address test of its own.
  if (chosen->store != storeEdit_->text().trimmed()) {
    if (clan::IsPostgresAddress(storeEdit_->text().trimmed().toStdString())) {
      platform_.ShowMessage(this, QStringLiteral("Пароль из адреса не хранится и не передаётся: "
                                                 "его спросят при подключении."));
    }
    storeEdit_->setText(chosen->store);
  }
  playerEdit_->setText(chosen->player);
  emit connectRequested(*chosen);
}

// Only fills the box; connecting remains a separate step, and a cancelled choice keeps the old
// text.
void ClanDialog::browse() {
  const QStringList files = platform_.OpenFiles(this, QString::fromUtf8(kClanFileFilter), false);
  if (files.isEmpty()) return;
  storeEdit_->setText(QDir::toNativeSeparators(files.front()));
}

void ClanDialog::showStatus(const ClanStatus& status) {
  const QString store = status.storeShown.isEmpty() ? status.connection.store : status.storeShown;
  // Connecting and lost count as in, so the boxes stay locked and a join that has not got through
  // can still be given up with the leave button.
  const bool in = status.link != ClanLink::kOff;
  switch (status.link) {
    case ClanLink::kOff:
      stateLabel_->setText(QStringLiteral("Не подключено"));
      break;
    case ClanLink::kConnecting:
      stateLabel_->setText(QStringLiteral("Подключение к %1…").arg(store));
      break;
    case ClanLink::kConnected:
      // Both texts go in with one arg call: in two chained calls a "%2" inside the file name would
      // be replaced by the player's name.
      stateLabel_->setText(
          QStringLiteral("Подключено к %1 как %2").arg(store, status.connection.player));
      break;
    case ClanLink::kLost:
      stateLabel_->setText(
          QStringLiteral("Нет связи с %1; подключение возобновится само").arg(store));
      break;
  }
  waitingLabel_->setText(!in                   ? QString()
                         : status.waiting == 0 ? QStringLiteral("Все наблюдения отправлены")
                                               : WaitingText(status.waiting));
  // lastExchange is in milliseconds since the epoch and is shown in local time; 0 means no
  // exchange yet.
  exchangeLabel_->setText(!in ? QString()
                          : status.lastExchange == 0
                              ? QStringLiteral("Обмена ещё не было")
                              : QStringLiteral("Последний обмен: ") +
                                    QDateTime::fromMSecsSinceEpoch(status.lastExchange)
                                        .toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")));
  QString error = status.lastError;
  // The refused count takes a line of its own below the last error, or stands alone without a
  // leading line break when there is none.
  if (status.refused > 0) {
    if (!error.isEmpty()) error += QLatin1Char('\n');
    error += RefusedText(status.refused);
  }
  errorLabel_->setText(error);
  waitingLabel_->setVisible(in);
  exchangeLabel_->setVisible(in);
  // Does not depend on `in`: a join given up for want of a password ends in kOff, and its reason
  // must still be seen.
  errorLabel_->setVisible(!error.isEmpty());
  // Another clan is joined after leaving this one.
  storeEdit_->setReadOnly(in);
  // Read-only rather than disabled, so the text can still be selected and copied while in a clan.
  playerEdit_->setReadOnly(in);
  browseButton_->setEnabled(!in);
  connectButton_->setEnabled(!in);
  leaveButton_->setEnabled(in);
  newsButton_->setEnabled(in);
}

}  // namespace veldmap::ui
