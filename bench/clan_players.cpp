// Several players on one clan map at once: N processes (this program started again), each making
// M single edits at full speed through a Sender and following the clan through a Follower, on one
// store (a SQLite file or a PostgreSQL address). Measures the sightings stored a second in all,
// and for each player the delay from the clan's last write to the moment its view holds every
// sighting (the largest of the N); each figure is the median of the runs.
//
//   clan_players --db DB [--players N] [--edits M] [--runs R] [--batch B] [--linger MS]
//                [--timeout S]
//
// "{player}" in DB is replaced by each player's name (p1, p2, ...), for a PostgreSQL address
// with a role per player ("user=clan_{player}"). Each run gives its players devices of its own,
// so runs can follow one another on one store.

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "clan/follower.h"
#include "clan/sender.h"
#include "clan/sighting.h"
#include "clan/store.h"
#include "clan/view.h"

namespace veldmap::bench {
namespace {

using clan::Sighting;
using Clock = std::chrono::steady_clock;

struct Options {
  std::string db;
  int players = 8;
  std::int64_t edits = 50000;
  int runs = 5;
  std::size_t batch = 4000;
  int lingerMs = 100;
  int timeoutS = 600;
  // A player process only:
  int player = 0;
  std::uint64_t tag = 0;
};

std::string PlayerName(int i) {
  return "p" + std::to_string(i);
}

std::string DeviceOf(std::uint64_t tag, int i) {
  char text[33];
  std::snprintf(text, sizeof text, "%016" PRIx64 "%016" PRIx64, tag, static_cast<std::uint64_t>(i));
  return text;
}

std::string Address(const std::string& db, const std::string& player) {
  std::string out = db;
  for (std::size_t at; (at = out.find("{player}")) != std::string::npos;) {
    out.replace(at, 8, player);
  }
  return out;
}

std::int64_t Nanos(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

// One player: ready, then on the word go the edits, then the wait for the whole clan.
int RunPlayer(const Options& options) {
  const std::string name = PlayerName(options.player);
  const std::string device = DeviceOf(options.tag, options.player);
  const std::string address = Address(options.db, name);
  const clan::StoreFactory open = [address](Message& error) {
    return clan::OpenStore(address, clan::OpenMode::kExisting, error);
  };
  clan::Follower follower(open);
  std::size_t brought = 0;
  if (Message m = follower.CatchUp(brought)) {
    std::printf("failed %s\n", m->c_str());
    return 1;
  }
  follower.Start({});
  std::atomic<std::int64_t> lastAck{0};
  clan::SenderOptions senderOptions;
  senderOptions.batch = options.batch;
  senderOptions.linger = std::chrono::milliseconds(options.lingerMs);
  clan::Sender sender(
      open, senderOptions,
      [&](const std::vector<Sighting>&, const clan::InsertCounts&) {
        lastAck = Nanos(Clock::now());
      },
      [&](const std::string& message, std::chrono::milliseconds wait) {
        // A batch tried again later: why, and how long it waits.
        std::fprintf(stderr, "%s: %s; again in %lld ms\n", name.c_str(), message.c_str(),
                     static_cast<long long>(wait.count()));
      });
  std::printf("ready\n");
  std::fflush(stdout);
  char go = 0;
  if (read(STDIN_FILENO, &go, 1) != 1) return 1;

  // A player walks the world and edits where it stands: one sighting an edit.
  std::mt19937 random(static_cast<unsigned>(options.tag) + static_cast<unsigned>(options.player));
  std::int32_t x = static_cast<std::int32_t>(random() % 300) - 150;
  std::int32_t y = static_cast<std::int32_t>(random() % 300) - 150;
  for (std::int64_t seq = 1; seq <= options.edits; ++seq) {
    x = std::clamp<std::int32_t>(x + static_cast<std::int32_t>(random() % 3) - 1, -179, 179);
    y = std::clamp<std::int32_t>(y + static_cast<std::int32_t>(random() % 3) - 1, -179, 179);
    const clan::Layer layer = clan::kValueLayers[random() % 6];
    const std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    sender.Add(
        Sighting{name,
                 device,
                 seq,
                 x,
                 y,
                 layer,
                 static_cast<std::int32_t>(random() % (layer == clan::Layer::kTerrain ? 4 : 128)),
                 {},
                 now});
  }
  const std::int64_t lastEdit = Nanos(Clock::now());
  const auto deadline = Clock::now() + std::chrono::seconds(options.timeoutS);
  const bool sent =
      sender.Flush(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
  // The view is whole once it holds every sighting of every player of the run.
  std::int64_t whole = -1;
  while (Clock::now() < deadline) {
    bool all = true;
    for (int i = 1; i <= options.players && all; ++i) {
      all = follower.Complete(PlayerName(i), DeviceOf(options.tag, i)) >= options.edits;
    }
    if (all) {
      whole = Nanos(Clock::now());
      break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  follower.Stop();
  // The copy against the view the store keeps: once the copy is whole, every player has
  // finished writing, so the two must be equal.
  veldmap::Message error;
  bool equal = false;
  if (std::unique_ptr<clan::Store> store = open(error)) {
    clan::ClanView view;
    clan::SkipCount skipped;
    if (!store->ReadView(view, skipped)) {
      follower.Read([&](const clan::ClanView& mine) { equal = mine == view; });
    }
  }
  const clan::SenderStatus status = sender.Status();
  std::printf("done %d %" PRId64 " %" PRId64 " %d %" PRIu64 " %" PRIu64 " %" PRId64 "\n",
              sent ? 1 : 0, lastAck.load(), whole, equal ? 1 : 0, status.acknowledged,
              status.failures, lastEdit);
  std::fflush(stdout);
  return 0;
}

struct Child {
  pid_t pid = -1;
  int in = -1;          // its stdin
  FILE* out = nullptr;  // its stdout
};

struct RunResult {
  bool ok = true;
  double perSecond = 0;
  // From the clan's last acknowledged commit to the last player's whole view. A commit is seen
  // by others before its writer hears of it (SQLite's writer then checkpoints the log): this
  // may be below zero.
  double largestDelayMs = 0;
  // From the clan's last edit to the last whole view: the queue drained, then followed.
  double largestFromEditMs = 0;
  double editsMs = 0;  // from the start to the last edit made
  int equal = 0;
  std::uint64_t failures = 0;
};

RunResult Run(const Options& options, const char* self) {
  RunResult result;
  const std::uint64_t tag = std::random_device{}() * 0x100000000ULL + std::random_device{}();
  std::vector<Child> children;
  for (int i = 1; i <= options.players; ++i) {
    int toChild[2];
    int fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) std::exit(1);
    const pid_t pid = fork();
    if (pid == 0) {
      dup2(toChild[0], STDIN_FILENO);
      dup2(fromChild[1], STDOUT_FILENO);
      for (const int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]}) close(fd);
      const std::string args[] = {"--player",  std::to_string(i),
                                  "--tag",     std::to_string(tag),
                                  "--db",      options.db,
                                  "--players", std::to_string(options.players),
                                  "--edits",   std::to_string(options.edits),
                                  "--batch",   std::to_string(options.batch),
                                  "--linger",  std::to_string(options.lingerMs),
                                  "--timeout", std::to_string(options.timeoutS)};
      std::vector<char*> argv{const_cast<char*>(self)};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv("/proc/self/exe", argv.data());
      _exit(127);
    }
    close(toChild[0]);
    close(fromChild[1]);
    children.push_back({pid, toChild[1], fdopen(fromChild[0], "r")});
  }
  char line[4096];
  for (Child& child : children) {
    if (std::fgets(line, sizeof line, child.out) == nullptr ||
        std::strncmp(line, "ready", 5) != 0) {
      std::fprintf(stderr, "a player did not start: %s\n", line);
      result.ok = false;
    }
  }
  const std::int64_t start = Nanos(Clock::now());
  for (Child& child : children) {
    if (write(child.in, "g", 1) != 1) result.ok = false;
  }
  std::int64_t lastWrite = 0;  // the clan's last acknowledged commit
  std::int64_t lastEdit = 0;   // the clan's last edit handed to a sender
  std::vector<std::int64_t> whole;
  std::uint64_t acknowledged = 0;
  for (Child& child : children) {
    int sent = 0;
    int equal = 0;
    std::int64_t ack = 0;
    std::int64_t done = 0;
    std::int64_t edit = 0;
    std::uint64_t acked = 0;
    std::uint64_t failures = 0;
    if (std::fgets(line, sizeof line, child.out) == nullptr ||
        std::sscanf(line, "done %d %" SCNd64 " %" SCNd64 " %d %" SCNu64 " %" SCNu64 " %" SCNd64,
                    &sent, &ack, &done, &equal, &acked, &failures, &edit) != 7 ||
        sent == 0 || done < 0) {
      std::fprintf(stderr, "a player did not finish: %s\n", line);
      result.ok = false;
      continue;
    }
    if (std::getenv("CLAN_PLAYERS_TRACE") != nullptr) {
      std::fprintf(stderr, "last edit %.1f ms, last ack %.1f ms, whole %.1f ms\n",
                   static_cast<double>(edit - start) / 1e6, static_cast<double>(ack - start) / 1e6,
                   static_cast<double>(done - start) / 1e6);
    }
    lastWrite = std::max(lastWrite, ack);
    lastEdit = std::max(lastEdit, edit);
    whole.push_back(done);
    acknowledged += acked;
    result.equal += equal;
    result.failures += failures;
  }
  for (Child& child : children) {
    close(child.in);
    std::fclose(child.out);
    int status = 0;
    waitpid(child.pid, &status, 0);
  }
  if (!result.ok) return result;
  result.perSecond =
      static_cast<double>(acknowledged) / (static_cast<double>(lastWrite - start) / 1e9);
  result.largestDelayMs = -1e300;
  result.largestFromEditMs = -1e300;
  for (const std::int64_t t : whole) {
    result.largestDelayMs =
        std::max(result.largestDelayMs, static_cast<double>(t - lastWrite) / 1e6);
    result.largestFromEditMs =
        std::max(result.largestFromEditMs, static_cast<double>(t - lastEdit) / 1e6);
  }
  result.editsMs = static_cast<double>(lastEdit - start) / 1e6;
  return result;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

bool ReadOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (i + 1 >= argc) return false;
    const std::string value = argv[++i];
    if (word == "--db") {
      options.db = value;
    } else if (word == "--players") {
      options.players = std::stoi(value);
    } else if (word == "--edits") {
      options.edits = std::stoll(value);
    } else if (word == "--runs") {
      options.runs = std::stoi(value);
    } else if (word == "--batch") {
      options.batch = static_cast<std::size_t>(std::stoll(value));
    } else if (word == "--linger") {
      options.lingerMs = std::stoi(value);
    } else if (word == "--timeout") {
      options.timeoutS = std::stoi(value);
    } else if (word == "--player") {
      options.player = std::stoi(value);
    } else if (word == "--tag") {
      options.tag = std::stoull(value);
    } else {
      return false;
    }
  }
  return !options.db.empty() && options.players >= 1 && options.edits >= 1 && options.runs >= 1;
}

}  // namespace
}  // namespace veldmap::bench

int main(int argc, char** argv) {
  using namespace veldmap::bench;
  Options options;
  try {
    if (!ReadOptions(argc, argv, options)) {
      std::fprintf(stderr,
                   "usage: clan_players --db DB [--players N] [--edits M] [--runs R] [--batch B] "
                   "[--linger MS] [--timeout S]\n");
      return 2;
    }
  } catch (const std::exception&) {
    std::fprintf(stderr, "clan_players: a number was expected\n");
    return 2;
  }
  if (options.player != 0) return RunPlayer(options);

  // The clan map is made once, before the players start (on PostgreSQL an admin has made it,
  // and a player's role may not make it).
  veldmap::Message error;
  const std::string first = Address(options.db, PlayerName(1));
  if (!veldmap::clan::OpenStore(first, veldmap::clan::OpenMode::kExisting, error) &&
      !veldmap::clan::OpenStore(first, veldmap::clan::OpenMode::kInit, error)) {
    std::fprintf(stderr, "%s\n", error->c_str());
    return 1;
  }
  std::vector<double> rates;
  std::vector<double> delays;
  std::vector<double> fromEdit;
  for (int run = 1; run <= options.runs; ++run) {
    const RunResult result = Run(options, argv[0]);
    if (!result.ok) {
      std::fprintf(stderr, "run %d failed\n", run);
      return 1;
    }
    std::printf(
        "run %d: %.0f sightings/s stored; largest delay to a whole view %.0f ms after the last "
        "commit, %.0f ms after the last edit (edits made in %.0f ms); %d of %d views equal to "
        "the store's at the end; %" PRIu64 " failures\n",
        run, result.perSecond, result.largestDelayMs, result.largestFromEditMs, result.editsMs,
        result.equal, options.players, result.failures);
    std::fflush(stdout);
    rates.push_back(result.perSecond);
    delays.push_back(result.largestDelayMs);
    fromEdit.push_back(result.largestFromEditMs);
  }
  std::printf(
      "median of %d: %.0f sightings/s; largest delay %.0f ms after the last commit, "
      "%.0f ms after the last edit (%d players, %" PRId64 " edits each)\n",
      options.runs, Median(rates), Median(delays), Median(fromEdit), options.players,
      options.edits);
  return 0;
}
