#include "ui/clansession.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>

#include "clan/age.h"
#include "clan/deviceid.h"
#include "clan/editsightings.h"
#include "clan/follower.h"
#include "clan/localqueue.h"
#include "clan/mapsightings.h"
#include "clan/newest.h"
#include "clan/overlay.h"
#include "clan/sender.h"
#include "clan/sighting.h"
#include "clan/store.h"
#include "model/mapcontent.h"
#include "ui/application.h"
#include "ui/mapdocument.h"

namespace veldmap::ui {
namespace {

// A failure for the clan dialog: what failed, in the player's words, then the library's reason.
QString Failed(const char* what, const std::string& reason) {
  return QString::fromUtf8(what) + QStringLiteral(": ") + QString::fromStdString(reason);
}

using clan::Layer;
using clan::Sighting;
using Location = std::pair<std::int32_t, std::int32_t>;

std::int64_t NowMs() {
  return QDateTime::currentMSecsSinceEpoch();
}

// The batches of others' sightings are laid on the map at most this often.
constexpr std::int64_t kApplyEveryMs = 100;
// The queue is made durable against a power cut at least this often.
constexpr auto kSyncEvery = std::chrono::milliseconds(500);

// libpq's words for a server that asks for a password the connection did not have, or refused
// the one it had.
bool NeedsPassword(const Message& error) {
  return error && (error->find("no password supplied") != std::string::npos ||
                   error->find("password authentication failed") != std::string::npos);
}

// The address with the password added, for libpq alone (never kept, never shown).
std::string WithPassword(const std::string& db, const std::string& password) {
  if (db.starts_with("postgresql://") || db.starts_with("postgres://")) {
    std::string encoded;
    for (const unsigned char c : password) {
      if (std::isalnum(c) != 0 || c == '-' || c == '_' || c == '.' || c == '~') {
        encoded += static_cast<char>(c);
      } else {
        static constexpr char kHex[] = "0123456789ABCDEF";
        encoded += '%';
        encoded += kHex[c >> 4];
        encoded += kHex[c & 15];
      }
    }
    return db + (db.find('?') == std::string::npos ? "?" : "&") + "password=" + encoded;
  }
  std::string quoted;
  for (const char c : password) {
    if (c == '\'' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return db + " password='" + quoted + "'";
}

// Opens the store for every thread of a join: with the password the player gave once asked for,
// asking (once, whoever needs it first) when the server wants one libpq's password file does not
// hold, and waiting for the answer. Cancelled, it opens nothing more.
class Opener {
 public:
  Opener(std::string db, std::function<void()> ask) : db_(std::move(db)), ask_(std::move(ask)) {}

  std::unique_ptr<clan::Store> Open(Message& error) {
    for (;;) {
      std::optional<std::string> password;
      {
        const std::lock_guard lock(mutex_);
        if (cancelled_) {
          error = Message("the connection was given up");
          return nullptr;
        }
        password = password_;
      }
      std::unique_ptr<clan::Store> store = clan::OpenStore(
          password ? WithPassword(db_, *password) : db_, clan::OpenMode::kExisting, error);
      if (store || !clan::IsPostgresAddress(db_) || !NeedsPassword(error)) return store;
      std::unique_lock lock(mutex_);
      // A password refused is asked for again.
      if (password_ && password_ == password) password_.reset();
      if (!password_ && !asking_ && !cancelled_) {
        asking_ = true;
        ask_();
      }
      wake_.wait(lock, [&] { return password_.has_value() || cancelled_; });
    }
  }

  // The player's answer; empty: the join is given up.
  void Provide(const std::string& password) {
    {
      const std::lock_guard lock(mutex_);
      asking_ = false;
      if (password.empty()) {
        cancelled_ = true;
      } else {
        password_ = password;
      }
    }
    wake_.notify_all();
  }

  void Cancel() {
    {
      const std::lock_guard lock(mutex_);
      cancelled_ = true;
    }
    wake_.notify_all();
  }

  bool Cancelled() {
    const std::lock_guard lock(mutex_);
    return cancelled_;
  }

 private:
  const std::string db_;
  const std::function<void()> ask_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<std::string> password_;
  bool asking_ = false;
  bool cancelled_ = false;
};

// Keeps the queue in order from a thread of its own: drops what the store acknowledged and
// makes the rest durable against a power cut, about twice a second (the window's thread never
// waits for the disk).
class Keeper {
 public:
  Keeper(std::unique_ptr<clan::LocalQueue> queue, std::string store)
      : queue_(std::move(queue)), store_(std::move(store)) {
    thread_ = std::thread([this] { Work(); });
  }
  ~Keeper() { Stop(); }

  void Acknowledged(const std::vector<Sighting>& batch) {
    const std::lock_guard lock(mutex_);
    for (const Sighting& s : batch) keys_.push_back(clan::KeyOf(s));
  }

  void Stop() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

 private:
  void Work() {
    for (;;) {
      std::vector<clan::SightingKey> keys;
      bool last = false;
      {
        std::unique_lock lock(mutex_);
        wake_.wait_for(lock, kSyncEvery, [&] { return stopping_; });
        keys.swap(keys_);
        last = stopping_;
      }
      if (!keys.empty()) (void)queue_->Remove(store_, keys);
      (void)queue_->Sync();
      if (last) return;
    }
  }

  std::unique_ptr<clan::LocalQueue> queue_;
  const std::string store_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<clan::SightingKey> keys_;
  bool stopping_ = false;
  std::thread thread_;
};

// A sighting's place in the "newest" order against one kept by the view (none: older).
bool NewerThan(const Sighting& s, const std::optional<Sighting>& kept) {
  return !kept || clan::Newer(s, *kept);
}

// The lines of a list's buffer.
std::vector<std::string> Split(std::string_view buffer) {
  std::vector<std::string> lines;
  while (!buffer.empty()) {
    std::size_t end = buffer.find('\0');
    if (end == std::string_view::npos) end = buffer.size();
    lines.emplace_back(buffer.substr(0, end));
    buffer.remove_prefix(end == buffer.size() ? end : end + 1);
  }
  return lines;
}

std::string Join(const std::vector<std::string>& lines) {
  std::string buffer;
  for (const std::string& line : lines) {
    buffer += line;
    buffer += '\0';
  }
  return buffer;
}

// Lays one of the player's own sightings over a location's content.
void LayOwn(const Sighting& s, LocationContent& content) {
  if (s.layer != Layer::kLine) {
    clan::SetSharedValue(content, s.layer, s.value);
    return;
  }
  std::vector<std::string> lines = Split(content.Lines);
  const auto it = std::find(lines.begin(), lines.end(), s.text);
  if (s.value != 0 && it == lines.end()) lines.push_back(s.text);
  if (s.value == 0 && it != lines.end()) lines.erase(it);
  content.Lines = Join(lines);
}

}  // namespace

// Everything of one join: the store's opener, the queue, the threads that send, follow and keep
// the queue, and what the window's thread keeps of the clan.
struct ClanSession::Live {
  std::uint64_t generation = 0;
  ClanConnection connection;
  std::string store;   // the store as the window keeps it: the queue's key
  std::string player;  // UTF-8
  std::string device;
  std::string folder;  // the per-user data folder
  std::shared_ptr<Opener> opener;
  std::unique_ptr<clan::LocalQueue> queue;  // the window's thread's connection; null without one
  std::unique_ptr<Keeper> keeper;
  std::unique_ptr<clan::Sender> sender;
  std::unique_ptr<clan::Follower> follower;
  std::thread joiner;
  std::atomic<bool> stopping{false};

  // The player's sightings made while the joiner hands what waited to the sender: they go once
  // it has, those it did not hand over.
  bool handedOver = false;
  std::vector<Sighting> held;
  // The player's own sightings the follower's copy does not hold yet: they stay on top of what it
  // brings.
  std::map<Location, std::vector<Sighting>> ownTop;
  // The sightings handed to the sender and those it has had acknowledged: a batch may be
  // acknowledged before the window hears that the joiner handed it over.
  std::uint64_t handed = 0;
  std::uint64_t acknowledged = 0;

  std::uint64_t Waiting() const {
    if (!handedOver) return held.size();
    return handed > acknowledged ? handed - acknowledged : 0;
  }

  // The link as the sender and the follower last told it.
  bool followerWorking = false;
  bool followerFailing = false;
  bool senderFailing = false;

  // Who saw each location last, over every layer.
  clan::NewestSightings newest;
};

ClanSession::ClanSession(MapDocument& document, QObject* parent)
    : QObject(parent), document_(document) {
  connect(&document_, &MapDocument::stepTaken, this, &ClanSession::stepTaken);
}

ClanSession::~ClanSession() {
  stop();
}

void ClanSession::setDataFolder(const QString& folder) {
  dataFolder_ = folder;
}

void ClanSession::post(std::uint64_t generation, std::function<void()> work) {
  QMetaObject::invokeMethod(
      this,
      [this, generation, work = std::move(work)] {
        if (live_ && live_->generation == generation) work();
      },
      Qt::QueuedConnection);
}

void ClanSession::join(const ClanConnection& connection, bool sendPast, std::int64_t pastSeenAt) {
  stop();
  auto live = std::make_unique<Live>();
  live->generation = ++generation_;
  live->connection = connection;
  live->store = connection.store.toStdString();
  live->player = connection.player.toStdString();
  live->folder = (dataFolder_.isEmpty() ? ProgramDataFolder() : dataFolder_).toStdString();
  status_ = {};
  status_.connection = connection;
  status_.storeShown = QString::fromStdString(clan::ShownStoreName(live->store));
  status_.link = ClanLink::kConnecting;
  if (!clan::ValidPlayerName(live->player)) {
    status_.link = ClanLink::kOff;
    status_.lastError = QStringLiteral("Недопустимое имя игрока");
    emit statusChanged();
    return;
  }
  if (Message error = clan::DeviceId(live->folder, live->device)) {
    // A device id for this run still came: the session goes on with it.
    status_.lastError = Failed("Не удалось сохранить номер устройства", *error);
  }
  Message queueError;
  const std::string queuePath = live->folder + "/" + clan::kQueueFile;
  live->queue = clan::LocalQueue::Open(queuePath, queueError);
  if (live->queue) {
    Message keeperError;
    if (std::unique_ptr<clan::LocalQueue> second = clan::LocalQueue::Open(queuePath, keeperError)) {
      live->keeper = std::make_unique<Keeper>(std::move(second), live->store);
    }
  } else {
    status_.lastError = Failed("Очередь наблюдений недоступна", *queueError);
  }

  const std::uint64_t generation = live->generation;
  const QString shown = status_.storeShown;
  live->opener = std::make_shared<Opener>(live->store, [this, generation, shown] {
    post(generation, [this, shown] { emit passwordNeeded(shown); });
  });
  const std::shared_ptr<Opener> opener = live->opener;
  const clan::StoreFactory open = [opener](Message& error) { return opener->Open(error); };
  Live* l = live.get();
  live->sender = std::make_unique<clan::Sender>(
      open, clan::SenderOptions{},
      [this, l, generation](const std::vector<Sighting>& batch, const clan::InsertCounts&) {
        if (l->keeper) l->keeper->Acknowledged(batch);
        const std::size_t count = batch.size();
        post(generation, [this, count] {
          live_->acknowledged += count;
          live_->senderFailing = false;
          status_.waiting = live_->Waiting();
          status_.lastExchange = NowMs();
          updateLink();
        });
      },
      [this, generation](const std::string& message, std::chrono::milliseconds) {
        post(generation, [this, message] {
          live_->senderFailing = true;
          status_.lastError = Failed("Наблюдения не отправлены", message);
          updateLink();
        });
      });
  live->follower = std::make_unique<clan::Follower>(open);
  live->follower->Start(
      [this, generation](const clan::ClanView&) { post(generation, [this] { scheduleApply(); }); },
      [this, generation](const Message& failure) {
        post(generation, [this, failure] {
          live_->followerFailing = failure.has_value();
          if (!failure) live_->followerWorking = true;
          if (failure) status_.lastError = Failed("Наблюдения клана не получены", *failure);
          updateLink();
          if (!failure) scheduleApply();
        });
      });

  // What the past sends, taken now: the map as saved and the steps since.
  std::shared_ptr<TMap> base;
  std::vector<StepChanges> steps;
  if (sendPast) {
    base = std::make_shared<TMap>();
    document_.unsavedSteps(*base, steps);
  }
  live->joiner = std::thread([this, l, generation, queuePath, base, steps = std::move(steps),
                              pastSeenAt, open] {
    std::unique_ptr<clan::Store> store;
    std::chrono::milliseconds retry{0};
    // The store's highest number of this device is never given again, and the past is sent
    // against what the player told the clan before: both need the store once.
    std::int64_t highest = 0;
    clan::ClanView own;
    for (;;) {
      if (l->stopping) return;
      Message error;
      store = open(error);
      if (store) {
        clan::SkipCount skipped;
        error = store->HighestSequence(l->player, l->device, highest);
        if (!error && base) error = store->ReadOwn(l->player, own, skipped);
        if (!error) break;
      }
      if (l->opener->Cancelled()) return;
      retry = clan::NextRetry(retry, clan::SenderOptions{});
      const auto until = std::chrono::steady_clock::now() + retry;
      while (!l->stopping && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
    store.reset();
    Message openError;
    std::unique_ptr<clan::LocalQueue> queue = clan::LocalQueue::Open(queuePath, openError);
    std::vector<Sighting> pending;
    if (queue) {
      (void)queue->RaiseSequence(l->player, highest);
      if (base) {
        clan::Recorder recorder{l->player, l->device, 1};
        clan::MapReport report;
        std::vector<Sighting> past = clan::SightingsOfMap(*base, own, recorder, pastSeenAt, report);
        for (const StepChanges& step : steps) {
          for (const LocationChange& change : step.changes) {
            std::vector<Sighting> made =
                clan::SightingsOfChange(IndexX(change.Index), IndexY(change.Index), change.Before,
                                        change.After, recorder, step.at);
            std::move(made.begin(), made.end(), std::back_inserter(past));
          }
        }
        if (!past.empty()) (void)queue->Add(l->store, past);
      }
      clan::SkipCount skipped;
      (void)queue->Pending(l->store, pending, skipped);
    }
    // What the queue held went to the sender here: of the sightings the window made meanwhile,
    // those numbered after it go once the window hears of this.
    std::map<std::string, std::int64_t> handed;
    for (const Sighting& s : pending) handed[s.player] = std::max(handed[s.player], s.sequence);
    const std::uint64_t count = pending.size();
    l->sender->Add(std::move(pending));
    post(generation, [this, handed = std::move(handed), count] {
      Live& now = *live_;
      std::vector<Sighting> rest;
      for (Sighting& s : now.held) {
        const auto it = handed.find(s.player);
        if (it == handed.end() || s.sequence > it->second) rest.push_back(std::move(s));
      }
      now.handed += count + rest.size();
      now.held.clear();
      now.handedOver = true;
      now.sender->Add(std::move(rest));
      status_.waiting = now.Waiting();
      emit statusChanged();
    });
  });

  live_ = std::move(live);
  emit statusChanged();
}

void ClanSession::stop() {
  if (!live_) return;
  std::unique_ptr<Live> live = std::move(live_);
  live->stopping = true;
  live->opener->Cancel();
  if (live->joiner.joinable()) live->joiner.join();
  live->follower->Stop();
  // What was not acknowledged stays in the queue for the next join.
  live->sender->Stop(std::chrono::milliseconds(0));
  if (live->keeper) live->keeper->Stop();
}

void ClanSession::leave() {
  stop();
  status_ = {};
  emit statusChanged();
}

void ClanSession::providePassword(const QString& password) {
  if (!live_) return;
  live_->opener->Provide(password.toStdString());
  if (password.isEmpty()) {
    // Given up: the clan is left, as the player asked.
    stop();
    status_ = {};
    status_.lastError = QStringLiteral("Пароль не введён");
    emit statusChanged();
  }
}

const ClanStatus& ClanSession::status() const {
  return status_;
}

void ClanSession::updateLink() {
  if (!live_) return;
  const ClanLink before = status_.link;
  if (live_->followerFailing || live_->senderFailing) {
    status_.link = ClanLink::kLost;
  } else if (live_->followerWorking) {
    status_.link = ClanLink::kConnected;
  }
  if (status_.link == ClanLink::kConnected) status_.lastError.clear();
  (void)before;
  emit statusChanged();
}

void ClanSession::stepTaken(const StepChanges& step) {
  if (!live_) return;
  Live& live = *live_;
  clan::Recorder recorder{live.player, live.device, 1};
  std::vector<Sighting> sightings;
  for (const LocationChange& change : step.changes) {
    std::vector<Sighting> made = clan::SightingsOfChange(
        IndexX(change.Index), IndexY(change.Index), change.Before, change.After, recorder, step.at);
    std::move(made.begin(), made.end(), std::back_inserter(sightings));
  }
  if (sightings.empty()) return;
  // Kept before the step shows, so that an end of the program loses none.
  Message error;
  if (live.queue) error = live.queue->Add(live.store, sightings);
  if (!live.queue || error) {
    // Without a queue the device's numbers are taken (durably) where the command line takes them.
    std::int64_t first = 0;
    if (Message reserved = clan::ReserveSequences(
            live.folder, live.player, static_cast<std::int64_t>(sightings.size()), 0, first)) {
      status_.lastError = Failed("Не удалось пронумеровать наблюдения", *reserved);
      emit statusChanged();
      return;
    }
    for (Sighting& s : sightings) s.sequence = first++;
    if (error) status_.lastError = Failed("Очередь наблюдений недоступна", *error);
  }
  for (const Sighting& s : sightings) {
    live.ownTop[{s.x, s.y}].push_back(s);
    live.newest.Note(s);
  }
  if (live.handedOver) {
    live.handed += sightings.size();
    live.sender->Add(std::move(sightings));
  } else {
    std::move(sightings.begin(), sightings.end(), std::back_inserter(live.held));
  }
  status_.waiting = live.Waiting();
  emit statusChanged();
}

void ClanSession::scheduleApply() {
  if (!live_) return;
  const std::int64_t wait = std::max<std::int64_t>(0, lastApply_ + kApplyEveryMs - NowMs());
  if (applyPending_) return;
  applyPending_ = true;
  QTimer::singleShot(std::chrono::milliseconds(wait), this, [this, generation = generation_] {
    applyPending_ = false;
    if (live_ && live_->generation == generation) applyOthers();
  });
}

void ClanSession::applyNow() {
  applyOthers();
}

void ClanSession::applyOthers() {
  if (!live_) return;
  lastApply_ = NowMs();
  Live& live = *live_;
  const std::vector<Location> touched = live.follower->TakeTouched();
  if (touched.empty()) return;
  const TMap& map = document_.map();
  std::vector<OutsideChange> changes;
  changes.reserve(touched.size());
  live.follower->Read([&](const clan::ClanView& view) {
    // The player's own sightings the copy now holds (or holds newer ones over) leave the top.
    for (auto it = live.ownTop.begin(); it != live.ownTop.end();) {
      std::vector<Sighting>& own = it->second;
      std::erase_if(own, [&](const Sighting& s) {
        return !NewerThan(s, s.layer == Layer::kLine ? view.NewestLine(s.x, s.y, s.text)
                                                     : view.Newest(s.x, s.y, s.layer));
      });
      it = own.empty() ? live.ownTop.erase(it) : std::next(it);
    }
    for (const auto& [x, y] : touched) {
      if (!InGrid(x, y)) continue;
      LocationContent content = clan::ContentWithView(view, x, y, ContentAt(map, x, y));
      const auto own = live.ownTop.find({x, y});
      if (own != live.ownTop.end()) {
        for (const Sighting& s : own->second) LayOwn(s, content);
      }
      changes.push_back({x, y, std::move(content)});
      // A location's newest sighting only ever grows newer: the view's newest of each layer
      // and line is noted.
      for (const Layer layer : clan::kValueLayers) {
        if (const std::optional<Sighting> s = view.Newest(x, y, layer)) live.newest.Note(*s);
      }
      for (const std::string& text : view.Lines(x, y)) {
        if (const std::optional<Sighting> s = view.NewestLine(x, y, text)) live.newest.Note(*s);
      }
    }
  });
  const std::uint64_t refused = live.follower->MostSkipped();
  const std::size_t applied = document_.applyFromClan(changes);
  const bool refusedChanged = refused != status_.refused;
  status_.refused = refused;
  if (applied != 0) status_.lastExchange = NowMs();
  emit viewChanged();
  if (applied != 0 || refusedChanged) emit statusChanged();
}

bool ClanSession::waitSent(int timeoutMs) {
  QElapsedTimer timer;
  timer.start();
  while (live_ && timer.elapsed() < timeoutMs) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (live_ && live_->handedOver && live_->Waiting() == 0) return true;
    QThread::msleep(5);
  }
  return live_ && live_->handedOver && live_->Waiting() == 0;
}

std::optional<ClanSeen> ClanSession::seenAt(std::int32_t x, std::int32_t y) const {
  if (!live_) return std::nullopt;
  const std::optional<clan::NewestSeen> seen = live_->newest.Seen(x, y);
  if (!seen) return std::nullopt;
  return ClanSeen{
      QString::fromUtf8(seen->player.data(), static_cast<qsizetype>(seen->player.size())),
      seen->seenAt};
}

std::vector<std::uint8_t> ClanSession::ageClasses(std::int64_t now) const {
  if (!live_) return {};
  return clan::AgeClasses(live_->newest.SeenAtGrid(), now);
}

std::vector<ClanNews> ClanSession::newsSince(std::int64_t since) const {
  std::vector<ClanNews> news;
  if (!live_) return news;
  for (const clan::NewsItem& item : live_->newest.NewsSince(live_->player, since)) {
    news.push_back(
        {item.x, item.y,
         QString::fromUtf8(item.player.data(), static_cast<qsizetype>(item.player.size())),
         item.seenAt});
  }
  return news;
}

}  // namespace veldmap::ui
