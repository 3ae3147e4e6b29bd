/*
 * Runs the clan subcommands. RunClan takes the first word as the command name and hands the rest
 * to a handler: init, push, pull and log are handled here, the others by functions defined
 * elsewhere. Each handler here checks its words before it opens the store, so a usage error
 * touches no data. Push turns maps into numbered sightings, pull lays the store's view over a map
 * and saves it, and log prints the sightings as they are read. Skipped rows do not stop a command,
 * but they make its result unclean.
 */
#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "clan/deviceid.h"
#include "clan/localqueue.h"
#include "clan/mapsightings.h"
#include "clan/sighting.h"
#include "clan/store.h"
#include "cli/cmd_clanpacket.h"
#include "cli/common.h"
#include "files/filestamp.h"
#include "model/locationkey.h"
#include "text/cp1251.h"

namespace veldmap::cli {

namespace {

using clan::Layer;
using clan::Sighting;

// The program's per-user data folder, as the window's: $XDG_DATA_HOME/veldmap, else
// ~/.local/share/veldmap. It keeps this installation's device id.
std::string UserDataFolder() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // Only an absolute path counts: "/data" gives "/data/veldmap", while a relative or empty value
  // falls through to HOME, so the folder does not move with the current directory.
  if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/veldmap";
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr ? home : ".") + "/.local/share/veldmap";
}

// The store, or nothing with its message printed.
std::unique_ptr<clan::Store> Open(const std::string& db, clan::OpenMode mode) {
  Message error;
  std::unique_ptr<clan::Store> store = clan::OpenStore(db, mode, error);
  // Relies on OpenStore filling in the error whenever it returns null.
  if (!store) PrintMessage(*error);
  return store;
}

// Prints how many rows a read skipped, if any; true when none.
bool ReportSkipped(const std::string& db, const clan::SkipCount& skipped) {
  if (skipped.total == 0) return true;
  PrintMessage(clan::ShownStoreName(db) + ": " + std::to_string(skipped.total) +
               " rows skipped: out of range or of a wrong type");
  return false;
}

// The command decides the option: "log" reads --since, anything else --seen-at. False means the
// option was given but did not parse, with the usage error already printed, so the caller just
// returns kUsage. An absent option returns true and leaves `out` alone, so callers must look at
// `given`.
bool ReadTimeOption(const Args& args, const std::string& command, std::int64_t& out, bool& given) {
  given = args.Has("--" + std::string(command == "log" ? "since" : "seen-at"));
  if (!given) return true;
  const std::string& text = args.Value(command == "log" ? "--since" : "--seen-at");
  const std::optional<std::int64_t> time = clan::ParseTime(text);
  if (!time) {
    UsageError("clan " + command + ": not a time: " + text +
               " (write it as 2026-12-01T10:00:00.000Z)");
    return false;
  }
  out = *time;
  return true;
}

constexpr const char* kNameRule =
    "a player name is 1..40 bytes of letters, digits, \"_\" and \"-\"";

// clan init DB
int RunInit(const std::vector<std::string>& words) {
  const std::optional<Args> args = ReadCommandLine("clan init", words, {}, MapWords::kNone);
  if (!args) return kUsage;
  if (args->positional.size() != 1) return UsageError("clan init: needs one DB");
  // Opening in init mode is the whole job; the store is a temporary and closes at the end of this
  // statement.
  return Finish(Open(args->positional[0], clan::OpenMode::kInit) != nullptr);
}

// clan push DB MAP... --as NAME [--seen-at TIME]
int RunPush(const std::vector<std::string>& words) {
  const std::optional<Args> args =
      ReadCommandLine("clan push", words, {{"--as", 1}, {"--seen-at", 1}}, MapWords::kNone);
  if (!args) return kUsage;
  if (args->positional.size() < 2) return UsageError("clan push: needs DB and at least one MAP");
  if (!args->Has("--as")) return UsageError("clan push: needs --as NAME");
  const std::string& player = args->Value("--as");
  if (!clan::ValidPlayerName(player)) return UsageError(std::string("clan push: ") + kNameRule);
  std::int64_t seenAt = 0;
  bool timeGiven = false;
  if (!ReadTimeOption(*args, "push", seenAt, timeGiven)) return kUsage;

  const std::string& db = args->positional[0];
  std::unique_ptr<clan::Store> store = Open(db, clan::OpenMode::kExisting);
  if (!store) return Finish(false);
  const std::string folder = UserDataFolder();
  // The empty device and the 1 are placeholders: DeviceId fills in the first, and the real next
  // number is set below once the highest one used is known.
  clan::Recorder recorder{player, {}, 1};
  if (Message m = clan::DeviceId(folder, recorder.device)) {
    PrintMessage(*m);
    return Finish(false);
  }
  std::int64_t highest = 0;
  if (Message m = store->HighestSequence(player, recorder.device, highest)) {
    PrintMessage(*m);
    return Finish(false);
  }
  std::map<std::string, std::int64_t> sequences = clan::ReadSequences(folder);
  // Numbers start above both the store's highest and the one kept in the local folder, since
  // either can be behind the other. With 12 in the store and 15 kept locally the floor is 15 and
  // the next number 16. A player with no local entry counts as 0.
  const std::int64_t floor = std::max(highest, sequences[player]);
  recorder.nextSequence = floor + 1;
  clan::ClanView own;
  clan::SkipCount skipped;
  // The player's own view is what each map is compared with; it is read once and passed to every
  // map in turn.
  if (Message m = store->ReadOwn(player, own, skipped)) {
    PrintMessage(*m);
    return Finish(false);
  }
  bool clean = ReportSkipped(db, skipped);

  // Every map is read whole before anything is sent: a map that cannot be read sends nothing.
  std::vector<Sighting> all;
  std::string report;
  // Starts at 1 because word 0 is the DB.
  for (std::size_t i = 1; i < args->positional.size(); ++i) {
    const std::string& file = args->positional[i];
    // A fresh map for each file, so that one file's contents do not mix into the sightings of the
    // next.
    auto map = std::make_unique<TMap>();
    std::string mapFileName;
    if (!LoadMaps(*map, {file}, {}, mapFileName)) return Finish(false);
    std::int64_t time = seenAt;
    if (!timeGiven) {
      const FileStamp stamp = StampFile(file);
      // Nanoseconds to milliseconds, the fraction dropped: 1500999999 becomes 1500.
      time = stamp.modifiedNs / 1000000;
      if (!stamp.exists || time < 0 || time > clan::kMaxSeenAt) {
        PrintMessage(file + ": the file's modification time is no time a sighting can have");
        return Finish(false);
      }
    }
    clan::MapReport mapReport;
    std::vector<Sighting> made = clan::SightingsOfMap(*map, own, recorder, time, mapReport);
    report += file + ": " + std::to_string(made.size()) + " sightings, " +
              std::to_string(mapReport.unchanged) + " unchanged\n";
    // Overlong lines are only mentioned in the report; they do not make the push unclean.
    for (const auto& [x, y] : mapReport.longLines) {
      report += file + ": " + LocationKey(x, y) +
                ": a line longer than 1000 bytes stays in the map and is not shared\n";
    }
    // The strings are moved, not copied; `made` must not be used after this, which is why its size
    // went into the report first.
    all.insert(all.end(), std::make_move_iterator(made.begin()),
               std::make_move_iterator(made.end()));
  }
  // With nothing to send no numbers are reserved, but the insert and the report below still run.
  if (!all.empty()) {
    // The numbers are taken, and kept, before the store sees them: through the device's queue,
    // where the window takes its own, so that the two never give one number twice. They follow
    // the ones the maps were made with, in the same order.
    std::int64_t first = 0;
    if (Message m = clan::ReserveSequences(folder, player, static_cast<std::int64_t>(all.size()),
                                           floor, first)) {
      PrintMessage(*m);
      return Finish(false);
    }
    // Replaces the provisional numbers with the reserved block. Three sightings made as 16, 17 and
    // 18 become 18, 19 and 20 if the reservation starts at 18 because others were taken meanwhile.
    for (Sighting& s : all) s.sequence = first++;
  }
  clan::InsertCounts counts;
  // If this fails, the reserved numbers stay used: a later push leaves a gap and does not give
  // them out again.
  if (Message m = store->Insert(all, counts)) {
    PrintMessage(*m);
    return Finish(false);
  }
  report += clan::ShownStoreName(db) + ": " + std::to_string(counts.added) + " sightings added\n";
  // Any sighting left out makes the result unclean, yet the report of those added is still
  // written.
  if (counts.known + counts.conflicting + counts.refused != 0) {
    PrintMessage(clan::ShownStoreName(db) + ": " +
                 std::to_string(counts.known + counts.conflicting + counts.refused) +
                 " sightings not added: held already under their numbers, or refused");
    clean = false;
  }
  WriteOut(report);
  return Finish(clean);
}

// clan pull DB -o OUT [--base MAP]
int RunPull(const std::vector<std::string>& words) {
  const std::optional<Args> args =
      ReadCommandLine("clan pull", words, {{"-o", 1}, {"--base", 1}}, MapWords::kNone);
  if (!args) return kUsage;
  if (args->positional.size() != 1) return UsageError("clan pull: needs one DB");
  if (!args->Has("-o")) return UsageError("clan pull: needs -o OUT");
  const std::string& target = args->Value("-o");
  if (target.empty()) return UsageError("clan pull: -o needs a file name");
  const std::string& db = args->positional[0];

  std::unique_ptr<clan::Store> store = Open(db, clan::OpenMode::kExisting);
  if (!store) return Finish(false);
  clan::ClanView view;
  clan::SkipCount skipped;
  if (Message m = store->ReadView(view, skipped)) {
    PrintMessage(*m);
    return Finish(false);
  }
  // The map is still written from the rows that could be read.
  bool clean = ReportSkipped(db, skipped);
  auto map = std::make_unique<TMap>();
  std::string mapFileName;
  // A base that cannot be read whole is not written over with part of it.
  if (args->Has("--base") && !LoadMaps(*map, {args->Value("--base")}, {}, mapFileName)) {
    return Finish(false);
  }
  // Comes after the base is loaded, so that the clan's view goes on top of it. Without --base it
  // is laid over a new map.
  clan::LayOver(view, *map);
  // Let go before the map is written, so that the writer's buffers take their place.
  view = clan::ClanView();
  store.reset();
  if (Message m = SaveToFile(*map, target, mapFileName)) {
    PrintMessage(*m);
    clean = false;
  }
  return Finish(clean);
}

// clan log DB [--at X Y] [--player NAME] [--since TIME] [--json]
int RunLog(const std::vector<std::string>& words) {
  const std::optional<Args> args = ReadCommandLine(
      "clan log", words, {{"--at", 2}, {"--player", 1}, {"--since", 1}, {"--json", 0}},
      MapWords::kNone);
  if (!args) return kUsage;
  if (args->positional.size() != 1) return UsageError("clan log: needs one DB");
  clan::LogFilter filter;
  if (args->Has("--at")) {
    int x = 0;
    int y = 0;
    // The second argument of Value picks the word after the option: "--at 10 20" gives x = 10 and
    // y = 20.
    if (!ParseInt(args->Value("--at", 0), x) || !ParseInt(args->Value("--at", 1), y)) {
      return UsageError("clan log: --at needs two whole numbers");
    }
    filter.at = std::pair{x, y};
  }
  if (args->Has("--player")) {
    filter.player = args->Value("--player");
    if (!clan::ValidPlayerName(*filter.player)) {
      return UsageError(std::string("clan log: ") + kNameRule);
    }
  }
  std::int64_t since = 0;
  bool sinceGiven = false;
  if (!ReadTimeOption(*args, "log", since, sinceGiven)) return kUsage;
  // Left unset when the option is absent, so that "no limit" stays distinct from a limit of time
  // 0.
  if (sinceGiven) filter.since = since;
  const bool json = args->Has("--json");

  const std::string& db = args->positional[0];
  std::unique_ptr<clan::Store> store = Open(db, clan::OpenMode::kExisting);
  if (!store) return Finish(false);
  std::string out;
  clan::SkipCount skipped;
  // Called by ReadLog for each sighting; it appends to `out` in the chosen format and captures by
  // reference, so `out` must outlive the read.
  const auto print = [&](const Sighting& s) {
    const bool line = s.layer == Layer::kLine;
    if (json) {
      out += "{\"seen_at\":\"" + clan::FormatTime(s.seenAt) +
             "\",\"player\":" + JsonUtf8String(s.player) + ",\"device\":\"" + s.device +
             "\",\"sequence\":" + std::to_string(s.sequence) + ",\"x\":" + std::to_string(s.x) +
             ",\"y\":" + std::to_string(s.y) + ",\"layer\":\"" + clan::LayerName(s.layer) +
             "\",\"value\":" + std::to_string(s.value);
      if (line) out += ",\"text\":" + JsonString(s.text);
      out += "}\n";
    } else {
      out += clan::FormatTime(s.seenAt) + ' ' + s.player + ' ' + LocationKey(s.x, s.y) + ' ' +
             clan::LayerName(s.layer) + ' ';
      // For a line the value says whether it is there: 1 prints "present ", any other "absent ",
      // then the text as UTF-8. Other layers print the bare number. JSON keeps the number in both
      // cases.
      out += line ? (s.value == 1 ? "present " : "absent ") + Cp1251ToUtf8(s.text)
                  : std::to_string(s.value);
      out += '\n';
    }
    // Flushing at 65536 bytes keeps a long log from piling up in memory.
    if (out.size() >= 1 << 16) {
      WriteOut(out);
      out.clear();
    }
  };
  const Message m = store->ReadLog(filter, print, skipped);
  // Written before the error is looked at, so rows read ahead of a failure are still shown.
  WriteOut(out);
  if (m) {
    PrintMessage(*m);
    return Finish(false);
  }
  return Finish(ReportSkipped(db, skipped));
}

}  // namespace

// The clan's admin on a server (cmd_clanadmin.cpp).
void InstallClanPasswordPrompt();
// These stand outside the unnamed namespace because they are defined in another source file;
// inside it they would name different functions.
int RunClanAddPlayer(const std::vector<std::string>& words);
int RunClanRemovePlayer(const std::vector<std::string>& words);

// clan COMMAND ...: the clan map.
int RunClan(const std::vector<std::string>& words) {
  if (words.empty()) {
    return UsageError(
        "clan: needs init, push, pull, log, export, import, sync, add-player or remove-player "
        "(see --help)");
  }
  const std::vector<std::string> rest(words.begin() + 1, words.end());
  const std::string& name = words[0];
  // Must come before the dispatch, since a command may open a server store that needs a password.
  // It only registers the prompt and asks nothing yet.
  InstallClanPasswordPrompt();
  if (name == "add-player") return RunClanAddPlayer(rest);
  if (name == "remove-player") return RunClanRemovePlayer(rest);
  if (name == "init") return RunInit(rest);
  if (name == "push") return RunPush(rest);
  if (name == "pull") return RunPull(rest);
  if (name == "log") return RunLog(rest);
  if (name == "export") return RunClanExport(rest);
  if (name == "import") return RunClanImport(rest);
  if (name == "sync") return RunClanSync(rest);
  return UsageError("clan: unknown command " + name + " (see --help)");
}

}  // namespace veldmap::cli
