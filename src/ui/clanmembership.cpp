#include "ui/clanmembership.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QWidget>

#include "ui/clansettings.h"
#include "ui/mapdocument.h"
#include "ui/nativepath.h"
#include "ui/platform.h"
#include "ui/seentext.h"

namespace veldmap::ui {

ClanMembership::ClanMembership(MapDocument& document, ClanSession& session, Platform& platform,
                               QWidget* window)
    : QObject(window),
      document_(document),
      session_(session),
      platform_(platform),
      window_(window) {
  connect(&document_, &MapDocument::opened, this, &ClanMembership::mapOpened);
  connect(&document_, &MapDocument::saved, this, &ClanMembership::mapSaved);
  connect(&session_, &ClanSession::statusChanged, this, &ClanMembership::statusChanged);
  connect(&session_, &ClanSession::passwordNeeded, this, &ClanMembership::askPassword);
}

QString ClanMembership::mapFile() const {
  const std::string& file = document_.fileName();
  if (file.empty()) return {};
  return QDir::cleanPath(QFileInfo(FromNative(file)).absoluteFilePath());
}

void ClanMembership::startJoin(const ClanConnection& connection, bool sendPast,
                               std::int64_t pastSeenAt) {
  // Read before this connection's own end can be kept.
  newsSince_ = ClanSettings().connectionEnded(connection);
  joined_ = true;
  reached_ = false;
  connection_ = connection;
  joinedFile_ = mapFile();
  // A session may tell the clan before it left while it joins this one.
  joining_ = true;
  session_.join(connection, sendPast, pastSeenAt);
  joining_ = false;
}

void ClanMembership::joinRemembered() {
  const QString file = mapFile();
  const std::optional<ClanSettings::MapClan> kept = ClanSettings().mapClan(file);
  if (!kept || !kept->joined) return;
  if (joined_ && connection_ == kept->connection && joinedFile_ == file) return;
  if (joined_) end();
  startJoin(kept->connection, false, 0);
}

void ClanMembership::join(const ClanConnection& connection) {
  const QString file = mapFile();
  if (joined_ && connection_ == connection) return;
  ClanSettings settings;
  const std::optional<ClanSettings::MapClan> kept = settings.mapClan(file);
  bool sendPast = false;
  std::int64_t pastSeenAt = 0;
  if (!kept || kept->connection != connection) {
    // The map's content is dated by the file it was read from; a map that never had one is
    // seen now.
    QString source = file;
    if (source.isEmpty() && !document_.openedFile().empty()) {
      source = FromNative(document_.openedFile());
    }
    const QFileInfo info(source);
    const std::int64_t fileTime = !source.isEmpty() && info.exists()
                                      ? info.lastModified().toMSecsSinceEpoch()
                                      : QDateTime::currentMSecsSinceEpoch();
    const Answer answer = platform_.AskYesNo(
        window_, QStringLiteral("Отправить вашу карту в общую карту клана? Все исследованные "
                                "локации будут отправлены как наблюдения от %1.")
                     .arg(MomentText(fileTime)));
    if (answer == Answer::kYes) {
      sendPast = true;
      pastSeenAt = fileTime;
    }
  }
  if (joined_) end();
  settings.setLastConnection(connection);
  if (!file.isEmpty()) settings.setMapClan(file, {connection, true});
  startJoin(connection, sendPast, pastSeenAt);
}

void ClanMembership::leave() {
  if (!joined_) return;
  if (!joinedFile_.isEmpty()) ClanSettings().setMapClan(joinedFile_, {connection_, false});
  end();
}

void ClanMembership::windowClosing() {
  if (joined_) end();
}

void ClanMembership::end() {
  const bool reached = reached_;
  const ClanConnection connection = connection_;
  joined_ = false;
  reached_ = false;
  session_.leave();
  if (reached) {
    ClanSettings().setConnectionEnded(connection, QDateTime::currentMSecsSinceEpoch());
  }
}

void ClanMembership::mapOpened() {
  if (joined_) {
    // The same map file read again stays in its clan; any other map leaves it.
    const QString file = mapFile();
    if (!file.isEmpty() && file == joinedFile_) return;
    end();
  }
  joinRemembered();
}

void ClanMembership::mapSaved() {
  if (!joined_) return;
  const QString file = mapFile();
  if (file.isEmpty() || file == joinedFile_) return;
  // The map took a file (a map without one, or saved under another name): the file keeps the
  // connection from now on.
  ClanSettings().setMapClan(file, {connection_, true});
  joinedFile_ = file;
}

void ClanMembership::statusChanged() {
  if (!joined_ || joining_) return;
  switch (session_.status().link) {
    case ClanLink::kConnected:
      reached_ = true;
      break;
    case ClanLink::kOff:
      // The session gave the join up (no password, a store that cannot be opened): the map
      // stays kept in its clan, and the next start tries again.
      if (reached_) {
        ClanSettings().setConnectionEnded(connection_, QDateTime::currentMSecsSinceEpoch());
      }
      joined_ = false;
      reached_ = false;
      break;
    default:
      break;
  }
}

void ClanMembership::askPassword(const QString& storeShown) {
  QPointer<ClanSession> session(&session_);
  platform_.AskPassword(window_,
                        QStringLiteral("Пароль игрока %1 для общей карты клана %2:")
                            .arg(connection_.player, storeShown),
                        [session](const QString& password) {
                          if (session) session->providePassword(password);
                        });
}

}  // namespace veldmap::ui
