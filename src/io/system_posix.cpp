// The operating system's calls on POSIX systems (Linux first): the only place outside the Windows
// source that includes the system's own headers.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <utility>

#include "io/system.h"

namespace veldmap::sys {

namespace {

SystemError Error(int err) {
  return fileio::FromSystemError(err);
}
// Reads `errno` as it stands, so it must run straight after the failed call; another call in
// between may overwrite the code.
Failure LastError() {
  return Error(errno);
}

FileType TypeOf(mode_t mode) {
  if (S_ISREG(mode)) return FileType::kRegular;
  if (S_ISDIR(mode)) return FileType::kFolder;
  if (S_ISLNK(mode)) return FileType::kLink;
  return FileType::kOther;
}

void Fill(const struct stat& st, FileInfo& info) {
  info.type = TypeOf(st.st_mode);
  info.size = static_cast<std::uint64_t>(st.st_size);
  info.modifiedNs =
      static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  // Keeps the read, write and execute bits plus setuid, setgid and sticky. The file type bits are
  // cut off, as `type` carries them.
  info.permissions = static_cast<std::uint32_t>(st.st_mode & 07777);
  info.owner = static_cast<std::uint32_t>(st.st_uid);
  info.group = static_cast<std::uint32_t>(st.st_gid);
}

// Opens `path`, trying again when a signal cut the call short.
int OpenRetrying(const char* path, int flags, mode_t mode = 0) {
  int fd = -1;
  do {
    fd = ::open(path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

mode_t CurrentUmask() {
  // POSIX has no call that just reads the mask, so it is set to 0 and put back at once.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

}  // namespace

Failure Stat(const std::string& path, FileInfo& info) {
  struct stat st {};
  // Reset before the call, so that a failure leaves default values and nothing from an earlier use
  // of `info`.
  info = FileInfo{};
  if (::stat(path.c_str(), &st) != 0) return LastError();
  Fill(st, info);
  return std::nullopt;
}

Failure LinkStat(const std::string& path, FileInfo& info) {
  struct stat st {};
  info = FileInfo{};
  if (::lstat(path.c_str(), &st) != 0) return LastError();
  Fill(st, info);
  return std::nullopt;
}

Failure ReadLink(const std::string& path, std::string& target) {
  std::vector<char> buf(256);
  for (;;) {
    const ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
    if (n < 0) return LastError();
    // `readlink` cuts a long target short without an error. A count below the buffer size proves
    // it whole: a target of 255 bytes is accepted at once, one of 256 fills the buffer and is read
    // again with 512.
    if (static_cast<std::size_t>(n) < buf.size()) {
      std::string link(buf.data(), static_cast<std::size_t>(n));
      if (!link.empty() && link[0] != '/') {
        const std::size_t slash = path.rfind('/');
        // A relative target counts from the link's folder, not the current one: path "/a/b/l" with
        // target "../c" gives "/a/b/../c". This is one step; the result may be a link again.
        if (slash != std::string::npos) link = path.substr(0, slash + 1) + link;
      }
      target = std::move(link);
      return std::nullopt;
    }
    buf.resize(buf.size() * 2);
  }
}

Failure CheckWritable(const std::string& path) {
  // AT_EACCESS asks with the effective ids, which a later open is judged by; plain `access` would
  // use the real ones.
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return LastError();
  return std::nullopt;
}

bool Exists(const std::string& path) {
  return ::access(path.c_str(), F_OK) == 0;
}

Failure Remove(const std::string& path) {
  if (::unlink(path.c_str()) != 0) return LastError();
  return std::nullopt;
}

Failure Rename(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return LastError();
  return std::nullopt;
}

// Copies the file `from` to the new file `to` with the same permission bits and syncs it.
Failure CopyDurably(const std::string& from, const std::string& to) {
  File in;
  if (Failure f = in.Open(from, File::Access::kRead)) return f;
  FileInfo info;
  if (Failure f = in.Info(info)) return f;
  File out;
  if (Failure f = out.Open(to, File::Access::kCreateNew)) return f;
  Failure written;
  // The callback returns nothing, so it cannot end the reading itself: the first write failure is
  // kept and later blocks are dropped.
  Failure failure = in.ReadWhole([&](std::string_view block) {
    if (!written) written = out.WriteAll(block);
  });
  if (!failure) failure = written;
  // Access is set before the sync, so that the sync covers it too. Close runs in any case, but its
  // failure is told only when nothing failed earlier.
  if (!failure) failure = out.TakeAccessOf(&info);
  if (!failure) failure = out.Sync();
  if (Failure closed = out.Close(); closed && !failure) failure = closed;
  return failure;
}

Failure LinkOrCopy(const std::string& from, const std::string& to) {
  if (::link(from.c_str(), to.c_str()) == 0) return std::nullopt;
  // Saved before anything can change it. Codes outside the list, such as EEXIST for a taken `to`,
  // are returned without trying a copy.
  const int err = errno;
  if (err == EXDEV || err == EPERM || err == ENOTSUP || err == EOPNOTSUPP || err == EMLINK ||
      err == ENOSYS) {
    // No hard link here (or none to this file): a copy that is on disk before anything is renamed.
    return CopyDurably(from, to);
  }
  return Error(err);
}

// A rename changes the folder's own data, so the folder is flushed for the new name to outlast a
// power cut. Failures are not told to the caller.
void SyncFolder(const std::string& folder) {
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  // "/name" lies in "/"; the general case below would give an empty string. "/a/b" gives "/a".
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

Failure ListFolder(const std::string& folder, std::vector<std::string>& names) {
  names.clear();
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return LastError();
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    names.emplace_back(name);
  }
  ::closedir(dir);
  return std::nullopt;
}

// ---- File ----

File::~File() {
  (void)Close();
}

File::File(File&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    (void)Close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

Failure File::Open(const std::string& path, Access access) {
  (void)Close();
  switch (access) {
    case Access::kRead:
    case Access::kReadSequential:
      // Non-blocking, so that a pipe without a writer cannot stall the open.
      fd_ = OpenRetrying(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
      break;
    case Access::kCreateNew:
      // O_EXCL fails the open if the name is taken, even by a dangling link. Mode 0600 keeps the
      // file to its owner until TakeAccessOf sets the final bits.
      fd_ = OpenRetrying(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600);
      break;
  }
  if (fd_ < 0) return LastError();
  if (access == Access::kReadSequential) ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
  return std::nullopt;
}

Failure File::CreateUnique(const std::string& folder, const std::string& prefix,
                           std::string& path) {
  (void)Close();
  std::string name = folder + "/" + prefix + "XXXXXX";
  // `mkostemp` writes the chosen characters over the six X in place. The caller's `path` is set
  // only once the file exists.
  fd_ = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd_ < 0) return LastError();
  path = std::move(name);
  return std::nullopt;
}

bool File::IsOpen() const {
  return fd_ >= 0;
}

Failure File::Close() {
  if (fd_ < 0) return std::nullopt;
  // The descriptor is given up even if `close` fails: Linux frees the number anyway, and a second
  // close could hit a file opened since.
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0) return LastError();
  return std::nullopt;
}

Failure File::Info(FileInfo& info) const {
  struct stat st {};
  info = FileInfo{};
  if (::fstat(fd_, &st) != 0) return LastError();
  Fill(st, info);
  return std::nullopt;
}

Failure File::Read(void* data, std::size_t size, std::size_t& got) {
  got = 0;
  for (;;) {
    const ssize_t n = ::read(fd_, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return LastError();
    }
    // May be less than asked for. With a `size` above 0, `got` of 0 without a failure means the
    // end of the file.
    got = static_cast<std::size_t>(n);
    return std::nullopt;
  }
}

Failure File::ReadAt(std::uint64_t offset, void* data, std::size_t size, std::size_t& got) const {
  got = 0;
  for (;;) {
    // `pread` leaves the file position alone, so calls to Read carry on where they were.
    const ssize_t n = ::pread(fd_, data, size, static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      return LastError();
    }
    got = static_cast<std::size_t>(n);
    return std::nullopt;
  }
}

Failure File::WriteAll(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t written = ::write(fd_, bytes, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return LastError();
    }
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return std::nullopt;
}

Failure File::SyncData() {
  if (::fdatasync(fd_) != 0) return LastError();
  return std::nullopt;
}

Failure File::Sync() {
  if (::fsync(fd_) != 0) return LastError();
  return std::nullopt;
}

Failure File::TryLock() {
  // The lock belongs to the open file, not the process: a second open of the same file in this
  // process is refused too.
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    // Held by another open file: the file is in use, whatever the number says.
    if (errno == EWOULDBLOCK) return SystemError{ErrorKind::kInUse, errno};
    return LastError();
  }
  return std::nullopt;
}

Failure File::TakeAccessOf(const FileInfo* like) {
  // Without a model the file gets what a plain create would give: umask 022 turns 0666 into 0644.
  // `fchmod` ignores the mask, so a model's bits arrive unchanged.
  const mode_t mode =
      like != nullptr ? static_cast<mode_t>(like->permissions) : (0666 & ~CurrentUmask());
  if (::fchmod(fd_, mode) != 0) return LastError();
  if (like != nullptr && (like->owner != ::geteuid() || like->group != ::getegid())) {
    // Keep the owner where the system lets us; a file of our own is fine otherwise.
    if (::fchown(fd_, like->owner, like->group) != 0) {
      // not permitted: the new file is ours
    }
  }
  return std::nullopt;
}

// ---- Temporary files ----

std::string TemporaryFolder() {
  // The variables the C++ library asks, in its order.
  for (const char* name : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"}) {
    const char* dir = std::getenv(name);
    if (dir != nullptr && *dir != '\0') return dir;
  }
  return "/tmp";
}

TemporaryFile::~TemporaryFile() {
  if (!path_.empty()) (void)Remove(path_);
}

Failure TemporaryFile::Create(const std::string& prefix) {
  if (!path_.empty()) (void)Remove(path_);
  path_.clear();
  File file;
  std::string path;
  if (Failure f = file.CreateUnique(TemporaryFolder(), prefix, path)) return f;
  // Set before Close, so that the file is still removed by the destructor when closing fails.
  path_ = std::move(path);
  return file.Close();
}

// ---- Memory ----

std::size_t PageSize() {
  static const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return page;
}

void MakePresent(void* memory, std::size_t size) {
#ifdef MADV_POPULATE_WRITE
  const auto page = static_cast<std::uintptr_t>(PageSize());
  const auto at = reinterpret_cast<std::uintptr_t>(memory);
  // Rounds inwards, so that only pages wholly inside the range are touched. With 4096-byte pages,
  // address 5000 and size 10000, `from` is 8192 and `to` is 12288: one page. A small range may
  // hold none.
  const std::uintptr_t from = (at + page - 1) & ~(page - 1);
  const std::uintptr_t to = (at + size) & ~(page - 1);
  if (to > from) (void)::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#else
  (void)memory;
  (void)size;
#endif
}

void* AllocatePresent(std::size_t size) {
#ifdef MAP_POPULATE
  void* memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  // `mmap` reports failure as MAP_FAILED, not null. Callers see null for that and for systems
  // without MAP_POPULATE, so they need another way to get memory.
  return memory == MAP_FAILED ? nullptr : memory;
#else
  (void)size;
  return nullptr;
#endif
}

void FreePresent(void* memory, std::size_t size) {
  if (memory != nullptr) (void)::munmap(memory, size);
}

// ---- Clocks ----

std::int64_t MonotonicNs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

std::int64_t WallClockNs() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

double ProcessCpuMs() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  // User and system time of all threads together: 1 s 200000 µs plus 0 s 50000 µs gives 1250 ms.
  return (static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)) * 1000.0 +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

}  // namespace veldmap::sys
