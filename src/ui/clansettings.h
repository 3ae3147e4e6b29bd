#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include "ui/clansession.h"

namespace veldmap::ui {

// What the program keeps of the clan per user, in the program's QSettings ("veldmap.conf"),
// never in "config.cfg" and never a password: the store and the name last used, each map file's
// clan, and the moment each connection (store and player) last ended. Nothing is written until
// the player uses a clan, so the settings of a player without one stay as they are.
class ClanSettings {
 public:
  // The map files whose clan is kept; the oldest go beyond this.
  static constexpr int kKeptMaps = 100;

  // A map file's clan, and whether the map was in it when it was left or closed last.
  struct MapClan {
    ClanConnection connection;
    bool joined = false;
    bool operator==(const MapClan&) const = default;
  };

  // The store and the player the clan dialog last connected with.
  std::optional<ClanConnection> lastConnection() const;
  void setLastConnection(const ClanConnection& connection);

  // The clan of a map file (any spelling of its path), if it was ever connected.
  std::optional<MapClan> mapClan(const QString& mapFile) const;
  void setMapClan(const QString& mapFile, const MapClan& clan);

  // The moment (ms since 1970) the player's last connection to the store ended; 0 for never.
  std::int64_t connectionEnded(const ClanConnection& connection) const;
  void setConnectionEnded(const ClanConnection& connection, std::int64_t moment);
};

}  // namespace veldmap::ui
