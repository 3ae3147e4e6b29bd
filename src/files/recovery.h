#pragma once

// The recovery journal: what a running program has changed in its map since it was last loaded
// or saved, kept on disk so that a program killed at any moment (SIGKILL, power loss) loses at
// most the last second of work.
//
// One journal per running program and map file, append-only: a file magic, then records, each
//   u32 payload length | u8 kind | payload | u32 CRC-32 of kind and payload   (little-endian)
// The first record is the header (the map file's path and what that file was when the map was
// read from it or saved to it). Then a base record (the whole map) and location records (the
// content of one location after a change); a later base record (a merge) starts the map anew.
// Reading stops at the first record that is cut short or fails its checksum, so a torn last
// write costs that write and nothing before it. The journal holds the map whole, so it can be
// given back even when the map file has changed since.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "io/system.h"
#include "model/tmap.h"
#include "text/message.h"

namespace veldmap::recovery {

// CRC-32 (the polynomial of zip and PNG), continued from `crc`.
std::uint32_t Crc32(const void* data, std::size_t size, std::uint32_t crc = 0);

// A map file as the program last read it or wrote it.
struct FileIdentity {
  bool exists = false;
  std::uint64_t size = 0;
  std::int64_t modifiedNs = 0;  // last modification, nanoseconds since the epoch
  bool crcKnown = false;
  std::uint32_t crc = 0;  // of the whole file, when known
  bool operator==(const FileIdentity&) const = default;
};

// The file's existence, size and time: one stat, no read.
FileIdentity StatFile(const std::string& path);
// The CRC-32 of the whole file; nothing when it cannot be read whole. `seen`, when given, gets
// the file's existence, size and time as the read found them (a regular file only).
std::optional<std::uint32_t> ChecksumOf(const std::string& path, FileIdentity* seen);
// Adds the checksum of the file's bytes, when the file is still the one `identity` saw (same
// size and time); otherwise the checksum stays unknown.
void ChecksumFile(const std::string& path, FileIdentity& identity);
// True when the file at `path` holds now what `identity` says it held: both missing, or the same
// size and checksum.
bool FileStillMatches(const std::string& path, const FileIdentity& identity);

struct JournalHeader {
  std::string mapPath;  // the map file's absolute path
  FileIdentity file;    // the map file when the map was read from it or saved to it
  std::uint32_t pid = 0;
};

enum class RecordKind : std::uint8_t {
  kHeader = 1,
  kBase = 2,
  kLocation = 3,
  // A base whose description lines follow in kLines records, so that no single record costs
  // the window's thread more than a slice of the map.
  kBaseInParts = 4,
  kLines = 5,
};

// The first bytes of every journal.
inline constexpr std::string_view kJournalMagic{"VELDJRN1", 8};
// Journal files end so; those kept aside after the player declined them do not.
inline constexpr std::string_view kJournalSuffix = ".journal";

// Record encoders: each appends one whole record to `out`, its checksum computed unless `seal` is
// false (then SealRecords, or the journal's writer, computes it).
void AppendHeader(const JournalHeader& header, std::string& out, bool seal = true);
// The whole map: every layer a map file keeps (each either a 0 byte, when it holds nothing, or a
// 1 byte and the layer in storage order), then the number of locations with lines and for each
// its storage index and its lines' buffer.
void AppendBase(const TMap& map, std::string& out, bool seal = true);
// A base of the layers alone (kBaseInParts); the map is whole once kLines records have covered
// every location.
void AppendBaseInParts(const TMap& map, std::string& out, bool seal = true);
// The lines of the locations from storage index `from` on (u32 from, u32 to, u32 count, then
// for each described location its index and lines' buffer), until about `budget` bytes are
// encoded. Returns where the next part begins: kLocations after the last.
int AppendLines(const TMap& map, int from, std::size_t budget, std::string& out, bool seal = true);
// One location of the stored grid (InGrid) as it is now: its storage index, the six layers'
// bytes and its lines' buffer (u32 length, every line followed by a 0 byte).
void AppendLocation(const TMap& map, std::int32_t x, std::int32_t y, std::string& out,
                    bool seal = true);
// Computes the checksums of whole records, one after another from the start of `records`.
void SealRecords(std::string& records);

// What a journal gives back.
struct JournalContents {
  std::optional<JournalHeader> header;  // none: no whole header, the bytes are no journal
  // The map as the last whole record left it, its portal links built, not modified; null when
  // no whole base record was read.
  std::unique_ptr<TMap> map;
  int records = 0;    // whole records read after the header
  bool torn = false;  // reading stopped at a record cut short or failing its checksum
};

// Reads journal bytes (magic and records).
JournalContents ReadJournal(std::string_view bytes);

// The journal file name of a program `pid` working on the map file `mapPath` (absolute): a
// checksum of the path, so every journal of one map file shares its beginning.
std::string JournalPrefix(const std::string& mapPath);
std::string JournalName(const std::string& mapPath, std::uint32_t pid);

class StaleJournal;

// Appends records to a journal file from a thread of its own: callers hand bytes over (cheap,
// from any thread), the thread writes and syncs them at most once per interval. The file is
// locked while it is open, so a second program can tell it from the journal of a
// program that has ended; the lock goes with the process, however it ends.
class JournalWriter {
 public:
  explicit JournalWriter(std::chrono::milliseconds interval = std::chrono::seconds(1));
  // Writes what is pending, stops the thread and closes the file, which stays.
  ~JournalWriter();
  JournalWriter(const JournalWriter&) = delete;
  JournalWriter& operator=(const JournalWriter&) = delete;

  // Creates the journal file `path` (a new file) and locks it; the thread writes the header
  // first, with the map file's checksum taken there. The error's text on failure.
  Message Create(const std::string& path, JournalHeader header);
  const std::string& path() const { return path_; }
  // Queues whole records, sealed or not: the thread seals them before writing.
  void Append(std::string_view records);
  // Once everything appended so far is on disk, the journal `taken` (still locked by this
  // program until then) is removed: a journal taken over by this one.
  void RemoveAfterWrite(StaleJournal taken);
  // Stops without writing what is pending and removes the file, without waiting for a write
  // under way (the destructor does).
  void Remove();
  // Waits until everything appended so far is on disk; false on a time-out or a failed write.
  bool WaitWritten(std::chrono::milliseconds timeout);
  // True once the thread has ended (after Remove, or never started).
  bool Finished() const;
  // True when at least one write went through to the disk.
  bool WroteAnything() const;
  // The first write failure, if any.
  Message error() const;

 private:
  void Run();

  std::chrono::milliseconds interval_;
  std::string path_;
  sys::File file_;
  bool removed_ = false;
  JournalHeader header_;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable written_;
  std::string pending_;
  std::uint64_t appended_ = 0;  // bytes handed over so far
  std::uint64_t onDisk_ = 0;    // of them, written and synced
  bool headerWritten_ = false;
  bool busy_ = false;  // a write is under way
  bool stop_ = false;
  bool finished_ = false;
  std::vector<std::pair<std::string, sys::File>> takenOver_;  // each file still locked
  Message error_;
};

// A journal of a map file whose program has ended, locked by this program while it is held (so
// two programs starting together do not both offer it).
class StaleJournal {
 public:
  // `file` is the journal's, open and locked by this program.
  StaleJournal(std::string path, sys::File file, std::int64_t modifiedNs);
  ~StaleJournal() = default;  // unlocks, keeps the file
  StaleJournal(StaleJournal&& other) noexcept = default;
  StaleJournal& operator=(StaleJournal&& other) noexcept = default;
  StaleJournal(const StaleJournal&) = delete;

  // The journals in `folder` named for the map file `mapPath` that no running program holds,
  // newest first (their headers name the map file: a name is only a checksum of the path). A
  // missing folder costs one failed directory open.
  static std::vector<StaleJournal> Find(const std::string& folder, const std::string& mapPath);
  // Every journal in `folder` that no running program holds, of any map, newest first.
  static std::vector<StaleJournal> FindAll(const std::string& folder);

  const std::string& path() const { return path_; }
  std::int64_t modifiedNs() const { return modifiedNs_; }  // its last write
  JournalContents Read() const;
  // The header alone, without reading the rest; none when the file begins with no whole
  // header. `more`, when given, tells whether anything follows the header.
  std::optional<JournalHeader> Header(bool* more = nullptr) const;
  // Removes the file.
  void Remove();
  // Renames the file; the error's text on failure.
  Message MoveTo(const std::string& newPath);

 private:
  friend class JournalWriter;  // takes the file and its lock over

  std::string path_;
  sys::File file_;
  std::int64_t modifiedNs_ = 0;
};

}  // namespace veldmap::recovery
