/*
 * Reads and writes the clan records through QSettings objects opened afresh in the methods, so no
 * state is kept between calls. The last connection is two plain keys; the maps and the ended
 * connections are two arrays. A lookup loads the whole array into a vector and takes the first
 * match. A change loads it too, drops the entry with the same key, puts the new one in front and
 * writes the array anew.
 */
#include "ui/clansettings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <vector>

namespace veldmap::ui {
namespace {

constexpr auto kStore = QLatin1String("clan/store");
constexpr auto kPlayer = QLatin1String("clan/player");
// Arrays of entries, each with the fields below.
constexpr auto kMaps = QLatin1String("clanMaps");
constexpr auto kEnds = QLatin1String("clanEnds");
constexpr auto kFile = QLatin1String("file");
constexpr auto kStoreField = QLatin1String("store");
constexpr auto kPlayerField = QLatin1String("player");
constexpr auto kJoined = QLatin1String("joined");
constexpr auto kEnded = QLatin1String("ended");

// A map file as the list keeps it: absolute, clean, so it is found from any folder.
QString MapKey(const QString& mapFile) {
  // Symbolic links are not resolved and the file need not exist: from /home/u both "a.qdm" and
  // "maps/../a.qdm" give "/home/u/a.qdm".
  return QDir::cleanPath(QFileInfo(mapFile).absoluteFilePath());
}

struct MapEntry {
  QString file;
  ClanSettings::MapClan clan;
};

struct EndEntry {
  ClanConnection connection;
  std::int64_t ended = 0;
};

std::vector<MapEntry> ReadMaps(QSettings& settings) {
  std::vector<MapEntry> entries;
  const int size = settings.beginReadArray(kMaps);
  for (int i = 0; i < size; ++i) {
    settings.setArrayIndex(i);
    MapEntry entry{
        settings.value(kFile).toString(),
        {{settings.value(kStoreField).toString(), settings.value(kPlayerField).toString()},
         settings.value(kJoined).toBool()}};
    // A missing field reads as an empty string, so a damaged entry is passed over here and
    // vanishes at the next write. An empty player is kept.
    if (!entry.file.isEmpty() && !entry.clan.connection.store.isEmpty()) {
      entries.push_back(entry);
    }
  }
  // Leaves the array's group; setMapClan goes on with the same object, and its keys would
  // otherwise be looked up inside the array.
  settings.endArray();
  return entries;
}

std::vector<EndEntry> ReadEnds(QSettings& settings) {
  std::vector<EndEntry> entries;
  const int size = settings.beginReadArray(kEnds);
  for (int i = 0; i < size; ++i) {
    settings.setArrayIndex(i);
    EndEntry entry{
        {settings.value(kStoreField).toString(), settings.value(kPlayerField).toString()},
        settings.value(kEnded).toLongLong()};
    if (!entry.connection.store.isEmpty()) entries.push_back(entry);
  }
  settings.endArray();
  return entries;
}

}  // namespace

std::optional<ClanConnection> ClanSettings::lastConnection() const {
  const QSettings settings;
  ClanConnection connection{settings.value(kStore).toString(), settings.value(kPlayer).toString()};
  // One filled half is enough to return the connection, so callers may get an empty store or
  // player.
  if (connection.store.isEmpty() && connection.player.isEmpty()) return std::nullopt;
  return connection;
}

void ClanSettings::setLastConnection(const ClanConnection& connection) {
  QSettings settings;
  settings.setValue(kStore, connection.store);
  settings.setValue(kPlayer, connection.player);
}

std::optional<ClanSettings::MapClan> ClanSettings::mapClan(const QString& mapFile) const {
  if (mapFile.isEmpty()) return std::nullopt;
  QSettings settings;
  const QString key = MapKey(mapFile);
  for (const MapEntry& entry : ReadMaps(settings)) {
    if (entry.file == key) return entry.clan;
  }
  return std::nullopt;
}

void ClanSettings::setMapClan(const QString& mapFile, const MapClan& clan) {
  if (mapFile.isEmpty()) return;
  QSettings settings;
  const QString key = MapKey(mapFile);
  std::vector<MapEntry> entries = ReadMaps(settings);
  // Keeps one entry per file and moves it to the front: setting B in A, B, C gives B, A, C.
  std::erase_if(entries, [&key](const MapEntry& entry) { return entry.file == key; });
  // The newest first, so the oldest go when the list is full.
  entries.insert(entries.begin(), MapEntry{key, clan});
  if (entries.size() > static_cast<std::size_t>(kKeptMaps)) entries.resize(kKeptMaps);
  // Writing an array replaces only the indexes it reaches, so entries of a longer stored list
  // would stay behind without this.
  settings.remove(kMaps);
  settings.beginWriteArray(kMaps, static_cast<int>(entries.size()));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    settings.setArrayIndex(static_cast<int>(i));
    settings.setValue(kFile, entries[i].file);
    settings.setValue(kStoreField, entries[i].clan.connection.store);
    settings.setValue(kPlayerField, entries[i].clan.connection.player);
    settings.setValue(kJoined, entries[i].clan.joined);
  }
  settings.endArray();
}

std::int64_t ClanSettings::connectionEnded(const ClanConnection& connection) const {
  QSettings settings;
  for (const EndEntry& entry : ReadEnds(settings)) {
    // Store and player must both match, so two players of one store have separate moments.
    if (entry.connection == connection) return entry.ended;
  }
  return 0;
}

void ClanSettings::setConnectionEnded(const ClanConnection& connection, std::int64_t moment) {
  if (connection.store.isEmpty()) return;
  QSettings settings;
  std::vector<EndEntry> entries = ReadEnds(settings);
  std::erase_if(entries,
                [&connection](const EndEntry& entry) { return entry.connection == connection; });
  // The list is not cut to a length as the maps' list is, so the end of an older connection can
  // still be found.
  entries.insert(entries.begin(), EndEntry{connection, moment});
  settings.remove(kEnds);
  settings.beginWriteArray(kEnds, static_cast<int>(entries.size()));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    settings.setArrayIndex(static_cast<int>(i));
    settings.setValue(kStoreField, entries[i].connection.store);
    settings.setValue(kPlayerField, entries[i].connection.player);
    // std::int64_t may be long, for which QVariant has no constructor of its own; the cast picks
    // the type that toLongLong reads back.
    settings.setValue(kEnded, static_cast<qlonglong>(entries[i].ended));
  }
  settings.endArray();
}

}  // namespace veldmap::ui
