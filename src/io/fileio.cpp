#include "io/fileio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

namespace veldmap::fileio {

namespace {

// Bytes the writers may still write before an injected "disk full"; negative: no fault.
std::atomic<std::int64_t> g_writeBudget{-1};
// Called before each step of putting a saved file in place; an error number fails the step.
std::function<int(fileio_testing::CommitStep, const std::string&)>& CommitHook() {
  static auto* hook = new std::function<int(fileio_testing::CommitStep, const std::string&)>;
  return *hook;
}
// 0 when the step may go on, else the error number injected for it.
int InjectedFailure(fileio_testing::CommitStep step, const std::string& target) {
  const auto& hook = CommitHook();
  return hook ? hook(step, target) : 0;
}

// Longest chain of symbolic links followed, as the system itself allows.
constexpr int kMaxLinks = 40;

// Writes all `size` bytes; false with `err` set on failure.
bool WriteAll(int fd, const std::uint8_t* data, std::size_t size, int& err) {
  while (size > 0) {
    std::size_t chunk = size;
    const std::int64_t budget = g_writeBudget.load();
    if (budget >= 0) {
      if (budget == 0) {
        err = ENOSPC;
        return false;
      }
      chunk =
          static_cast<std::size_t>(std::min<std::int64_t>(budget, static_cast<std::int64_t>(size)));
    }
    const ssize_t written = ::write(fd, data, chunk);
    if (written < 0) {
      if (errno == EINTR) continue;
      err = errno;
      return false;
    }
    if (budget >= 0) g_writeBudget.fetch_sub(written);
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

// The folder part of `path` ("." when it has none).
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The target of the symbolic link `path`, as a path usable from here; false with `err` set.
bool ReadLink(const std::string& path, std::string& out, int& err) {
  std::vector<char> buf(256);
  for (;;) {
    const ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
    if (n < 0) {
      err = errno;
      return false;
    }
    if (static_cast<std::size_t>(n) < buf.size()) {
      std::string link(buf.data(), static_cast<std::size_t>(n));
      if (!link.empty() && link[0] != '/') {
        const std::size_t slash = path.rfind('/');
        if (slash != std::string::npos) link = path.substr(0, slash + 1) + link;
      }
      out = std::move(link);
      return true;
    }
    buf.resize(buf.size() * 2);
  }
}

// Opens `path` for reading into `fd` when it is a regular file; otherwise returns the message,
// with `error` the system's error number (0 for a file that is not regular).
Message OpenRegular(const std::string& path, int& fd, int& error) {
  // Non-blocking, so that a pipe without a writer cannot stall the open; only regular files
  // get further.
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    error = errno;
    return FailureText(FileAction::kRead, path, error);
  }
  struct stat st {};
  error = ::fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
  if (error == 0 && S_ISREG(st.st_mode)) return std::nullopt;
  ::close(fd);
  fd = -1;
  return error != 0 ? FailureText(FileAction::kRead, path, error) : NotRegularFileText(path);
}

// Copies the file `from` to the new file `to` with the same permission bits and syncs it; 0 or
// the error number.
int CopyDurably(const std::string& from, const std::string& to) {
  int in = -1;
  do {
    in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  } while (in < 0 && errno == EINTR);
  if (in < 0) return errno;
  struct stat st {};
  if (::fstat(in, &st) != 0) {
    const int err = errno;
    ::close(in);
    return err;
  }
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777);
  if (out < 0) {
    const int err = errno;
    ::close(in);
    return err;
  }
  int err = 0;
  std::vector<std::uint8_t> buffer(kBufferSize);
  for (;;) {
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      break;
    }
    if (n == 0) break;
    if (!WriteAll(out, buffer.data(), static_cast<std::size_t>(n), err)) break;
  }
  if (err == 0 && ::fchmod(out, st.st_mode & 07777) != 0) err = errno;
  if (err == 0 && ::fsync(out) != 0) err = errno;
  if (::close(out) != 0 && err == 0) err = errno;
  ::close(in);
  return err;
}

mode_t CurrentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

}  // namespace

std::string NotRegularFileText(const std::string& path) {
  return "Файл " + path + " не является обычным файлом";
}

// ---- ByteReader ----

ByteReader::ByteReader() : buffer_(std::make_unique_for_overwrite<std::uint8_t[]>(kBufferSize)) {}

ByteReader::~ByteReader() {
  Close();
}

Message ByteReader::Open(const std::string& path, int* error) {
  Close();
  int failure = 0;
  const Message message = OpenRegular(path, fd_, failure);
  if (error != nullptr) *error = failure;
  if (message) return message;
  path_ = path;
  ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
  pos_ = end_ = buffer_.get();
  return std::nullopt;
}

void ByteReader::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  pos_ = end_ = buffer_.get();
  before_ = 0;
}

bool ByteReader::Refill(bool required) {
  if (fd_ >= 0) {
    for (;;) {
      const ssize_t n = ::read(fd_, buffer_.get(), kBufferSize);
      if (n < 0) {
        if (errno == EINTR) continue;
        throw ReadError(FailureText(FileAction::kRead, path_, errno));
      }
      if (n == 0) break;
      before_ += static_cast<std::uint64_t>(end_ - buffer_.get());
      pos_ = buffer_.get();
      end_ = pos_ + n;
      return true;
    }
  }
  if (required) throw ReadError(kReadBeyondEnd);
  return false;
}

std::string_view ByteReader::ReadZeroTerminated(std::string& scratch) {
  if (pos_ == end_) Refill(true);
  const void* zero = std::memchr(pos_, 0, static_cast<std::size_t>(end_ - pos_));
  if (zero) {
    const auto* stop = static_cast<const std::uint8_t*>(zero);
    std::string_view text(reinterpret_cast<const char*>(pos_),
                          static_cast<std::size_t>(stop - pos_));
    pos_ = stop + 1;
    return text;
  }
  scratch.assign(reinterpret_cast<const char*>(pos_), static_cast<std::size_t>(end_ - pos_));
  pos_ = end_;
  for (;;) {
    Refill(true);
    zero = std::memchr(pos_, 0, static_cast<std::size_t>(end_ - pos_));
    const auto* stop = zero ? static_cast<const std::uint8_t*>(zero) : end_;
    scratch.append(reinterpret_cast<const char*>(pos_), static_cast<std::size_t>(stop - pos_));
    if (zero) {
      pos_ = stop + 1;
      return scratch;
    }
    pos_ = end_;
  }
}

// ---- SafeWriter ----

SafeWriter::SafeWriter() : buffer_(std::make_unique_for_overwrite<std::uint8_t[]>(kBufferSize)) {}

SafeWriter::~SafeWriter() {
  Abandon();
}

Message SafeWriter::Open(const std::string& path, Backup backup) {
  Abandon();
  error_.reset();
  used_ = 0;
  const auto refused = [&path](int err) { return FailureText(FileAction::kSave, path, err); };
  if (path.empty()) return refused(ENOENT);

  // Follow the link chain to the file that is really replaced.
  std::string target = path;
  struct stat st {};
  bool exists = false;
  for (int links = 0;; ++links) {
    if (::lstat(target.c_str(), &st) != 0) {
      if (errno != ENOENT) return refused(errno);
      break;  // a new file (maybe the missing target of a link)
    }
    if (!S_ISLNK(st.st_mode)) {
      exists = true;
      break;
    }
    if (links == kMaxLinks) return refused(ELOOP);
    int err = 0;
    if (!ReadLink(target, target, err)) return refused(err);
  }
  if (exists) {
    if (S_ISDIR(st.st_mode)) return refused(EISDIR);
    if (!S_ISREG(st.st_mode)) return NotRegularFileText(path);
    // A file the player may not write is not replaced behind his back.
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return refused(errno);
    // A folder where the backup goes could not be replaced after the file already was.
    struct stat previous {};
    if (backup == Backup::kKeep && ::lstat(BackupName(target).c_str(), &previous) == 0 &&
        S_ISDIR(previous.st_mode)) {
      return FailureText(FileAction::kSaveBackup, BackupName(target), EISDIR);
    }
  }

  std::string temp = FolderOf(target) + "/.veldmap-save-XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return refused(errno);
  const mode_t mode = exists ? (st.st_mode & 07777) : (0666 & ~CurrentUmask());
  if (::fchmod(fd, mode) != 0) {
    const int err = errno;
    ::close(fd);
    ::unlink(temp.c_str());
    return refused(err);
  }
  if (exists && (st.st_uid != ::geteuid() || st.st_gid != ::getegid())) {
    // Keep the owner where the system lets us; a file of our own is fine otherwise.
    if (::fchown(fd, st.st_uid, st.st_gid) != 0) {
      // not permitted: the new file is ours
    }
  }
  fd_ = fd;
  path_ = path;
  target_ = std::move(target);
  tempPath_ = std::move(temp);
  replaces_ = exists && backup == Backup::kKeep;
  return std::nullopt;
}

void SafeWriter::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    if (used_ == kBufferSize) Flush();
    const std::size_t n = std::min(bytes.size(), kBufferSize - used_);
    std::memcpy(buffer_.get() + used_, bytes.data(), n);
    used_ += n;
    bytes.remove_prefix(n);
  }
}

void SafeWriter::Flush() {
  if (fd_ >= 0 && !error_ && used_ > 0) {
    int err = 0;
    if (!WriteAll(fd_, buffer_.get(), used_, err))
      error_ = FailureText(FileAction::kSave, path_, err);
  }
  if (fd_ < 0 && !error_) error_ = FailureText(FileAction::kSave, path_, EBADF);
  used_ = 0;
}

Message SafeWriter::Commit() {
  Flush();
  if (!error_ && ::fsync(fd_) != 0) error_ = FailureText(FileAction::kSave, path_, errno);
  if (!error_) {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) error_ = FailureText(FileAction::kSave, path_, errno);
  }
  if (!error_ && replaces_) error_ = LinkPrevious();
  if (!error_) {
    int err = InjectedFailure(fileio_testing::CommitStep::kReplace, target_);
    if (err == 0 && ::rename(tempPath_.c_str(), target_.c_str()) != 0) err = errno;
    if (err != 0) error_ = FailureText(FileAction::kSave, path_, err);
  }
  if (error_) {
    Message failure = error_;
    Abandon();
    return failure;
  }
  tempPath_.clear();
  if (!previousPath_.empty()) {
    // The new file is in place. Should the backup's rename fail, the save still stands and the
    // older backup stays; the second name of the previous contents is dropped with it.
    const std::string backup = BackupName(target_);
    if (InjectedFailure(fileio_testing::CommitStep::kPlaceBackup, target_) == 0) {
      (void)::rename(previousPath_.c_str(), backup.c_str());
    }
    // Gone after the rename, unless the backup and the file were one file already (then the
    // rename does nothing) or the rename failed.
    ::unlink(previousPath_.c_str());
    previousPath_.clear();
  }
  // Make the renames themselves durable; the new file is complete either way.
  const int dir = ::open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return std::nullopt;
}

Message SafeWriter::LinkPrevious() {
  // The temporary file's name is ours alone, so a name made from it is too; one left by a save
  // that was cut off is stale.
  std::string previous = tempPath_ + ".bak";
  ::unlink(previous.c_str());
  int err = InjectedFailure(fileio_testing::CommitStep::kLinkPrevious, target_);
  if (err == 0 && ::link(target_.c_str(), previous.c_str()) != 0) err = errno;
  if (err == ENOENT && ::access(target_.c_str(), F_OK) != 0) return std::nullopt;  // gone meanwhile
  if (err == EXDEV || err == EPERM || err == ENOTSUP || err == EOPNOTSUPP || err == EMLINK ||
      err == ENOSYS) {
    // No hard link here (or none to this file): a copy that is on disk before anything is renamed.
    err = CopyDurably(target_, previous);
  }
  if (err != 0) {
    ::unlink(previous.c_str());
    return FailureText(FileAction::kSaveBackup, BackupName(target_), err);
  }
  previousPath_ = std::move(previous);
  return std::nullopt;
}

void SafeWriter::Abandon() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!tempPath_.empty()) ::unlink(tempPath_.c_str());
  tempPath_.clear();
  if (!previousPath_.empty()) ::unlink(previousPath_.c_str());
  previousPath_.clear();
  replaces_ = false;
  used_ = 0;
}

}  // namespace veldmap::fileio

namespace veldmap::fileio_testing {

void FailWritesAfter(std::int64_t bytes) {
  fileio::g_writeBudget.store(bytes < 0 ? 0 : bytes);
}

void SetCommitHook(std::function<int(CommitStep, const std::string& target)> hook) {
  fileio::CommitHook() = std::move(hook);
}

void Reset() {
  fileio::g_writeBudget.store(-1);
  fileio::CommitHook() = nullptr;
}

}  // namespace veldmap::fileio_testing
