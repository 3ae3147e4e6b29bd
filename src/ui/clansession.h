#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace veldmap::ui {

class MapDocument;
struct StepChanges;

// Where a map shares its knowledge: the clan's store (a clan file's native path or a PostgreSQL
// address, never with a password) and the player's name.
struct ClanConnection {
  QString store;
  QString player;
  bool operator==(const ClanConnection&) const = default;
};

enum class ClanLink {
  kOff,         // not in a clan
  kConnecting,  // joining: the store is being opened and the clan's view read
  kConnected,   // in touch with the store
  kLost,        // in a clan without a connection: edits wait and the session reconnects
};

// What the clan dialog and the status bar show.
struct ClanStatus {
  ClanLink link = ClanLink::kOff;
  ClanConnection connection;
  QString storeShown;             // the store as a message shows it (no password)
  std::uint64_t waiting = 0;      // the player's sightings not yet acknowledged by the store
  std::int64_t lastExchange = 0;  // ms since 1970 of the last batch sent or received; 0: none
  std::uint64_t refused = 0;      // sightings read from the store that were not fit to keep
  QString lastError;              // the last failure, one line, for the dialog
};

// Who saw a location last, and when.
struct ClanSeen {
  QString player;
  std::int64_t seenAt = 0;  // ms since 1970
};

// A location another player changed, for the "Что нового" window.
struct ClanNews {
  std::int32_t x = 0;
  std::int32_t y = 0;
  QString player;
  std::int64_t seenAt = 0;
};

// The map's place in a clan: sends every step of the player as sightings (through a durable
// local queue and a thread of its own), follows the others' sightings and lays them on the
// document outside its history. Joining, reconnecting and sending never block the window.
// The methods are virtual so that the window's tests can put a session of their own in its place.
class ClanSession : public QObject {
  Q_OBJECT
 public:
  explicit ClanSession(MapDocument& document, QObject* parent = nullptr);
  ~ClanSession() override;

  // Joins the clan, leaving the one joined before; returns at once, the status tells the rest.
  // `sendPast`: the map's explored locations are sent as sightings, its saved content dated
  // `pastSeenAt` (the map file's time, ms since 1970) and its unsaved steps by their own moments;
  // otherwise nothing of the past is sent.
  virtual void join(const ClanConnection& connection, bool sendPast, std::int64_t pastSeenAt);
  // Leaves the clan; what waits stays in the local queue for the next join of this clan.
  virtual void leave();
  // The answer to passwordNeeded; an empty password gives up the join.
  virtual void providePassword(const QString& password);

  virtual const ClanStatus& status() const;
  // The newest sighting at a location over every layer, or nothing.
  virtual std::optional<ClanSeen> seenAt(std::int32_t x, std::int32_t y) const;
  // The age class of every location, indexed as the map stores them (Index(x, y)): 0 for none,
  // 1..5 for a newest sighting younger than a day, a week, a month, three months, or older.
  virtual std::vector<std::uint8_t> ageClasses(std::int64_t now) const;
  // The locations whose newest sighting is another player's, seen at or after `since`, newest
  // first.
  virtual std::vector<ClanNews> newsSince(std::int64_t since) const;

 signals:
  void statusChanged();
  // The store asks for a password that libpq's password file does not hold.
  void passwordNeeded(const QString& storeShown);
  // Others' sightings were laid on the map: seenAt, ageClasses and newsSince may differ.
  void viewChanged();

 public:
  // The per-user data folder the session keeps its queue and the device id in; empty: the
  // program's own (ProgramDataFolder). For tests that run several programs' sessions at once.
  void setDataFolder(const QString& folder);
  // Waits up to `timeoutMs` for everything the player did so far to be acknowledged by the store
  // (the queue kept durable), running the window's events meanwhile; true when it was.
  bool waitSent(int timeoutMs);
  // Lays the others' sightings that came on the map now rather than at the next batch.
  void applyNow();

 private:
  struct Live;
  // Makes the step's sightings, keeps them in the queue and hands them to the sender.
  void stepTaken(const StepChanges& step);
  // Takes what the follower brought since the last batch and lays it on the map.
  void applyOthers();
  void scheduleApply();
  // Leaves without telling: the threads stopped, what waits kept in the queue.
  void stop();
  // The link as the sender's and the follower's last word make it.
  void updateLink();
  // Runs `work` on the window's thread later, if the join it was posted for still stands.
  void post(std::uint64_t generation, std::function<void()> work);

  MapDocument& document_;
  ClanStatus status_;
  QString dataFolder_;
  std::unique_ptr<Live> live_;
  std::uint64_t generation_ = 0;
  std::int64_t lastApply_ = 0;
  bool applyPending_ = false;
};

}  // namespace veldmap::ui
