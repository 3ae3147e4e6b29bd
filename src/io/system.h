#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/ioerror.h"

// The program's one way to the operating system: files, their locks and their syncs, folders,
// temporary files, memory made present and the clocks. Everything else of the program reaches the
// system through this header; it has one source for POSIX systems and one for Windows.
//
// Paths are UTF-8 bytes on every system. A failure comes back as the kind of the system's error
// (the system's own number kept beside it), never as a raw number: errno and GetLastError are read
// only behind this header.
namespace veldmap::sys {

using fileio::ErrorKind;
using fileio::SystemError;

// Nothing when the call succeeded; otherwise what the system said.
using Failure = std::optional<SystemError>;

enum class FileType { kMissing, kRegular, kFolder, kLink, kOther };

// What the system knows of a file.
struct FileInfo {
  FileType type = FileType::kMissing;
  std::uint64_t size = 0;
  std::int64_t modifiedNs = 0;    // last modification, wall clock, nanoseconds since the epoch
  std::uint32_t permissions = 0;  // the permission bits (POSIX; 0 where the system has none)
  std::uint32_t owner = 0;        // the owning user and group (POSIX; 0 elsewhere)
  std::uint32_t group = 0;
};

// The file `path` names, symbolic links followed. A missing file is a failure of kind kNotFound.
Failure Stat(const std::string& path, FileInfo& info);
// The same without following a final symbolic link (which is then of type kLink).
Failure LinkStat(const std::string& path, FileInfo& info);
// Where the symbolic link `path` points, as a path usable from here (a relative target is taken
// from the link's folder).
Failure ReadLink(const std::string& path, std::string& target);
// Whether the player may write the existing file `path`.
Failure CheckWritable(const std::string& path);
// Whether anything is at `path`.
bool Exists(const std::string& path);
// Removes the file `path`.
Failure Remove(const std::string& path);
// Renames `from` to `to`, replacing a file there in one step; the rename itself is on disk when
// the system can promise that at once (Windows), otherwise after SyncFolder of its folder.
Failure Rename(const std::string& from, const std::string& to);
// Gives the file `from` the second name `to` (a new file) beside it: a hard link, or where the
// file system has none for it, a copy with the same permissions that is on disk before this
// returns.
Failure LinkOrCopy(const std::string& from, const std::string& to);
// Copies the file `from` to the new file `to` with the same permissions and puts the copy on disk
// before it returns.
Failure CopyDurably(const std::string& from, const std::string& to);
// Makes the renames and removals in `folder` durable (nothing to do where renames are written
// through).
void SyncFolder(const std::string& folder);
// The folder part of `path` ("." when it has none).
std::string FolderOf(const std::string& path);

// The names in `folder` ("." and ".." left out), in the system's order.
Failure ListFolder(const std::string& folder, std::vector<std::string>& names);

// An open file, closed when it goes.
class File {
 public:
  enum class Access {
    kRead,            // an existing file, to read; a pipe without a writer does not block the open
    kReadSequential,  // the same, read once front to back (the system may read ahead)
    kCreateNew,       // a new file only the player may read, written at its end; fails if present
  };

  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  Failure Open(const std::string& path, Access access);
  // Creates a new file with a name of its own in `folder`, its name `prefix` and a few random
  // characters; `path` gets the name.
  Failure CreateUnique(const std::string& folder, const std::string& prefix, std::string& path);
  bool IsOpen() const;
  // Closes the file; the failure of the close (a write the system had not done yet).
  Failure Close();

  // What the system knows of the open file.
  Failure Info(FileInfo& info) const;
  // Up to `size` bytes from where the last read ended; `got` is 0 at the end of the file.
  Failure Read(void* data, std::size_t size, std::size_t& got);
  // Up to `size` bytes from `offset`; where Read goes on afterwards is the system's affair, so a
  // file is read either one way or the other.
  Failure ReadAt(std::uint64_t offset, void* data, std::size_t size, std::size_t& got) const;
  // Every byte from the start to the end, handed over block by block.
  Failure ReadWhole(const std::function<void(std::string_view)>& take) const;
  // All `size` bytes, however many calls that takes.
  Failure WriteAll(const void* data, std::size_t size);
  Failure WriteAll(std::string_view bytes) { return WriteAll(bytes.data(), bytes.size()); }
  // Puts the file's data and its size on disk (fdatasync / FlushFileBuffers).
  Failure SyncData();
  // Puts the file wholly on disk, its times too (fsync / FlushFileBuffers).
  Failure Sync();
  // Takes the whole file's exclusive lock without waiting; a failure of kind kInUse when another
  // open file holds it. The lock goes with the file (and with the process, however it ends).
  Failure TryLock();
  // Gives a new file the permissions of the file `like` it replaces, or those of a new file
  // (what the player's file creation mask allows) when `like` is null, and where the system lets
  // it the same owner. Nothing to do where files carry no permission bits.
  Failure TakeAccessOf(const FileInfo* like);

 private:
#ifdef _WIN32
  void* handle_ = nullptr;  // INVALID_HANDLE_VALUE when closed
  bool valid_ = false;
#else
  int fd_ = -1;
#endif
};

// The system's folder of temporary files.
std::string TemporaryFolder();

// A new file in the system's temporary folder, removed when this goes.
class TemporaryFile {
 public:
  TemporaryFile() = default;
  ~TemporaryFile();
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  // Creates the file, its name beginning with `prefix`; it is empty and closed.
  Failure Create(const std::string& prefix);
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The size of a page of memory.
std::size_t PageSize();
// Makes the pages wholly inside the `size` bytes at `memory` present in one call rather than a
// fault a page. Pages already present are left as they are, so memory in use may be given; where
// the system has no such call the faults stay.
void MakePresent(void* memory, std::size_t size);
// `size` bytes of fresh zeroed memory of their own, made present at once; null when the system
// cannot give them so (then take memory the usual way). Given back with FreePresent.
void* AllocatePresent(std::size_t size);
void FreePresent(void* memory, std::size_t size);

// The monotonic clock in nanoseconds: comparable between processes of one machine (CLOCK_MONOTONIC,
// QueryPerformanceCounter).
std::int64_t MonotonicNs();
// The wall clock in nanoseconds since the epoch (the time files are stamped with).
std::int64_t WallClockNs();
// The CPU time of the whole process so far (every thread, user and system), in milliseconds.
double ProcessCpuMs();

}  // namespace veldmap::sys
