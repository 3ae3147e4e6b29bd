// clan export, import and sync: sightings carried between clan maps, in a packet or directly.
#include "cli/cmd_clanpacket.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "clan/packet.h"
#include "clan/sighting.h"
#include "clan/store.h"
#include "cli/common.h"

namespace veldmap::cli {

namespace {

using clan::Sighting;

std::unique_ptr<clan::Store> OpenExisting(const std::string& db) {
  Message error;
  std::unique_ptr<clan::Store> store = clan::OpenStore(db, clan::OpenMode::kExisting, error);
  if (!store) PrintMessage(*error);
  return store;
}

// "N sightings skipped as damaged" of what was read from `source`, printed; true when none.
bool ReportDamaged(const std::string& source, const clan::SkipCount& skipped) {
  if (skipped.total == 0) return true;
  PrintMessage(source + ": " + std::to_string(skipped.total) +
               " sightings skipped as damaged: out of range or of a wrong type");
  return false;
}

// Inserts `sightings` into `store` and writes what came of it to `report`:
// "DB: N sightings added, N already held, N refused". False when any was refused (not valid, or
// held under its numbers with other content), with a line about it on stderr.
bool InsertAndReport(clan::Store& store, const std::string& db,
                     const std::vector<Sighting>& sightings, std::size_t damaged,
                     std::string& report) {
  clan::InsertCounts counts;
  if (Message m = store.Insert(sightings, counts)) {
    PrintMessage(*m);
    return false;
  }
  const std::size_t refused = counts.refused + counts.conflicting;
  report += db + ": " + std::to_string(counts.added) + " sightings added, " +
            std::to_string(counts.known) + " already held, " + std::to_string(refused) +
            " refused, " + std::to_string(damaged) + " skipped as damaged\n";
  if (refused == 0) return true;
  PrintMessage(db + ": " + std::to_string(refused) +
               " sightings refused: not valid, or other content under numbers held already");
  return false;
}

}  // namespace

int RunClanExport(const std::vector<std::string>& words) {
  const std::optional<Args> args = ReadCommandLine(
      "clan export", words, {{"-o", 1}, {"--since", 1}, {"--player", 1}}, MapWords::kNone);
  if (!args) return kUsage;
  if (args->positional.size() != 1) return UsageError("clan export: needs one DB");
  if (!args->Has("-o")) return UsageError("clan export: needs -o PACKET");
  const std::string& target = args->Value("-o");
  if (target.empty()) return UsageError("clan export: -o needs a file name");
  clan::LogFilter filter;
  if (args->Has("--player")) {
    filter.player = args->Value("--player");
    if (!clan::ValidPlayerName(*filter.player)) {
      return UsageError(
          "clan export: a player name is 1..40 bytes of letters, digits, \"_\" and \"-\"");
    }
  }
  if (args->Has("--since")) {
    const std::string& text = args->Value("--since");
    filter.since = clan::ParseTime(text);
    if (!filter.since) {
      return UsageError("clan export: not a time: " + text +
                        " (write it as 2026-12-01T10:00:00.000Z)");
    }
  }

  const std::string& db = args->positional[0];
  // The packet replaces what its name holds: never the clan map it is read from.
  std::error_code same;
  if (!clan::IsPostgresAddress(db) && std::filesystem::equivalent(target, db, same)) {
    return UsageError("clan export: -o names the clan map itself: " + target);
  }
  std::unique_ptr<clan::Store> store = OpenExisting(db);
  if (!store) return Finish(false);
  clan::SkipCount skipped;
  std::size_t written = 0;
  const Message m = clan::WritePacket(
      target, [&](const clan::SightingSink& sink) { return store->ReadLog(filter, sink, skipped); },
      written);
  if (m) {
    PrintMessage(*m);
    return Finish(false);
  }
  WriteOut(target + ": " + std::to_string(written) + " sightings\n");
  return Finish(ReportDamaged(db, skipped));
}

int RunClanImport(const std::vector<std::string>& words) {
  const std::optional<Args> args = ReadCommandLine("clan import", words, {}, MapWords::kNone);
  if (!args) return kUsage;
  if (args->positional.size() != 2) return UsageError("clan import: needs PACKET and DB");
  const std::string& packet = args->positional[0];
  const std::string& db = args->positional[1];

  // The whole packet is read before the store is touched: a packet that fails part way brings
  // nothing.
  std::vector<Sighting> sightings;
  clan::SkipCount skipped;
  if (Message m = clan::ReadPacket(
          packet, [&](const Sighting& s) { sightings.push_back(s); }, skipped)) {
    PrintMessage(*m);
    return Finish(false);
  }
  std::unique_ptr<clan::Store> store = OpenExisting(db);
  if (!store) return Finish(false);
  std::string report;
  bool clean = InsertAndReport(*store, db, sightings, skipped.total, report);
  clean = ReportDamaged(packet, skipped) && clean;
  WriteOut(report);
  return Finish(clean);
}

int RunClanSync(const std::vector<std::string>& words) {
  const std::optional<Args> args = ReadCommandLine("clan sync", words, {}, MapWords::kNone);
  if (!args) return kUsage;
  if (args->positional.size() != 2) return UsageError("clan sync: needs DB1 and DB2");
  const std::string names[2] = {args->positional[0], args->positional[1]};
  std::unique_ptr<clan::Store> stores[2];
  for (int i = 0; i < 2; ++i) {
    stores[i] = OpenExisting(names[i]);
    if (!stores[i]) return Finish(false);
  }
  // What each lacks is read from the other before either is written, so nothing read from one
  // goes back to it.
  std::vector<Sighting> lacking[2];
  clan::SkipCount skipped[2];
  for (int to = 0; to < 2; ++to) {
    const int from = 1 - to;
    std::vector<clan::DeviceProgress> have;
    if (Message m = stores[to]->Progress(have)) {
      PrintMessage(*m);
      return Finish(false);
    }
    if (Message m = stores[from]->ReadMissing(
            have, [&](const Sighting& s) { lacking[to].push_back(s); }, skipped[from])) {
      PrintMessage(*m);
      return Finish(false);
    }
  }
  std::string report;
  bool clean = true;
  for (int to = 0; to < 2; ++to) {
    clean = InsertAndReport(*stores[to], names[to], lacking[to], skipped[1 - to].total, report) &&
            clean;
    clean = ReportDamaged(names[1 - to], skipped[1 - to]) && clean;
  }
  WriteOut(report);
  return Finish(clean);
}

}  // namespace veldmap::cli
