#pragma once

#include <QObject>
#include <QString>
#include <cstdint>

#include "ui/clansession.h"

class QWidget;

namespace veldmap::ui {

class MapDocument;
class Platform;

// The map's place in a clan as the player decides it: which clan the map joins, and when. The
// first connection of a map file to a clan (store and player) asks whether the player's map is
// sent; the connection is then kept for the map file, and the map joins it again whenever that
// file opens, without asking, until the player leaves it. Opening another map leaves the clan
// and joins that map's; a map without a file keeps its connection once a save names one. The
// moment each connection ends is kept, for "Что нового". A password the store asks for is asked
// in a box of its own and goes to the session, nowhere else.
class ClanMembership : public QObject {
  Q_OBJECT
 public:
  // `window`: the parent of the questions and the password box.
  ClanMembership(MapDocument& document, ClanSession& session, Platform& platform, QWidget* window);

  // Joins the clan kept for the map file, if the map was in one when it was last left.
  void joinRemembered();
  // The clan dialog's "Подключиться": asks the first time, then joins.
  void join(const ClanConnection& connection);
  // The clan dialog's "Отключиться": leaves, and the map file no longer joins by itself.
  void leave();
  // The window closes: leaves, the map file stays in its clan for the next start.
  void windowClosing();

  bool joined() const { return joined_; }
  const ClanConnection& connection() const { return connection_; }
  // Where "Что нового" starts: the moment the previous connection to this clan ended (0: the
  // clan's whole past).
  std::int64_t newsSince() const { return newsSince_; }

 private:
  // Another map was taken: the clan is left unless it is the same map file again.
  void mapOpened();
  // A save may have named the map file.
  void mapSaved();
  void statusChanged();
  void askPassword(const QString& storeShown);
  // The session leaves; the moment is kept when the connection had been made.
  void end();
  QString mapFile() const;
  void startJoin(const ClanConnection& connection, bool sendPast, std::int64_t pastSeenAt);

  MapDocument& document_;
  ClanSession& session_;
  Platform& platform_;
  QWidget* window_;
  bool joined_ = false;
  bool reached_ = false;  // the joined clan was in touch at least once
  bool joining_ = false;  // inside the session's join
  ClanConnection connection_;
  QString joinedFile_;  // the map file the connection is kept for; empty for a map without one
  std::int64_t newsSince_ = 0;
};

}  // namespace veldmap::ui
