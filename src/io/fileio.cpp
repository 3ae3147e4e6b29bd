#include "io/fileio.h"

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

// Writes all `size` bytes, the injected "disk full" counted in.
sys::Failure WriteAll(sys::File& file, const std::uint8_t* data, std::size_t size) {
  const std::int64_t budget = g_writeBudget.load();
  if (budget < 0) return file.WriteAll(data, size);
  const auto chunk =
      static_cast<std::size_t>(std::min<std::int64_t>(budget, static_cast<std::int64_t>(size)));
  if (sys::Failure f = file.WriteAll(data, chunk)) return f;
  g_writeBudget.fetch_sub(static_cast<std::int64_t>(chunk));
  if (chunk < size) return FromSystemError(ENOSPC);
  return std::nullopt;
}

// Opens `path` for reading into `file` when it is a regular file; otherwise returns the message,
// with `error` the system's error (kOther with number 0 for a file that is not regular).
Message OpenRegular(const std::string& path, sys::File& file, sys::File::Access access,
                    SystemError& error) {
  error = SystemError{};
  if (sys::Failure f = file.Open(path, access)) {
    error = *f;
    return FailureText(FileAction::kRead, path, error);
  }
  sys::FileInfo info;
  if (sys::Failure f = file.Info(info)) {
    error = *f;
  } else if (info.type == sys::FileType::kFolder) {
    error = FromSystemError(EISDIR);
  } else if (info.type == sys::FileType::kRegular) {
    return std::nullopt;
  }
  (void)file.Close();
  return error.code != 0 || error.kind != ErrorKind::kOther
             ? FailureText(FileAction::kRead, path, error)
             : NotRegularFileText(path);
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

Message ByteReader::Open(const std::string& path, SystemError* error) {
  Close();
  SystemError failure;
  const Message message = OpenRegular(path, file_, sys::File::Access::kReadSequential, failure);
  if (error != nullptr) *error = failure;
  if (message) return message;
  path_ = path;
  pos_ = end_ = buffer_.get();
  return std::nullopt;
}

void ByteReader::Close() {
  (void)file_.Close();
  pos_ = end_ = buffer_.get();
  before_ = 0;
}

bool ByteReader::Refill(bool required) {
  if (file_.IsOpen()) {
    std::size_t n = 0;
    if (sys::Failure f = file_.Read(buffer_.get(), kBufferSize, n)) {
      throw ReadError(FailureText(FileAction::kRead, path_, *f));
    }
    if (n > 0) {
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
  const auto refused = [&path](const SystemError& err) {
    return FailureText(FileAction::kSave, path, err);
  };
  if (path.empty()) return refused(FromSystemError(ENOENT));

  // Follow the link chain to the file that is really replaced.
  std::string target = path;
  sys::FileInfo st;
  bool exists = false;
  for (int links = 0;; ++links) {
    if (sys::Failure f = sys::LinkStat(target, st)) {
      if (f->kind != ErrorKind::kNotFound) return refused(*f);
      break;  // a new file (maybe the missing target of a link)
    }
    if (st.type != sys::FileType::kLink) {
      exists = true;
      break;
    }
    if (links == kMaxLinks) return refused(FromSystemError(ELOOP));
    if (sys::Failure f = sys::ReadLink(target, target)) return refused(*f);
  }
  if (exists) {
    if (st.type == sys::FileType::kFolder) return refused(FromSystemError(EISDIR));
    if (st.type != sys::FileType::kRegular) return NotRegularFileText(path);
    // A file the player may not write is not replaced behind his back.
    if (sys::Failure f = sys::CheckWritable(target)) return refused(*f);
    // A folder where the backup goes could not be replaced after the file already was.
    sys::FileInfo previous;
    if (backup == Backup::kKeep && !sys::LinkStat(BackupName(target), previous) &&
        previous.type == sys::FileType::kFolder) {
      return FailureText(FileAction::kSaveBackup, BackupName(target), FromSystemError(EISDIR));
    }
  }

  std::string temp;
  sys::File file;
  if (sys::Failure f = file.CreateUnique(sys::FolderOf(target), ".veldmap-save-", temp)) {
    return refused(*f);
  }
  if (sys::Failure f = file.TakeAccessOf(exists ? &st : nullptr)) {
    (void)file.Close();
    (void)sys::Remove(temp);
    return refused(*f);
  }
  file_ = std::move(file);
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
  if (file_.IsOpen() && !error_ && used_ > 0) {
    if (sys::Failure f = WriteAll(file_, buffer_.get(), used_)) {
      error_ = FailureText(FileAction::kSave, path_, *f);
    }
  }
  if (!file_.IsOpen() && !error_) error_ = FailureText(FileAction::kSave, path_, EBADF);
  used_ = 0;
}

Message SafeWriter::Commit() {
  Flush();
  if (!error_) {
    if (sys::Failure f = file_.Sync()) error_ = FailureText(FileAction::kSave, path_, *f);
  }
  if (!error_) {
    if (sys::Failure f = file_.Close()) error_ = FailureText(FileAction::kSave, path_, *f);
  }
  if (!error_ && replaces_) error_ = LinkPrevious();
  if (!error_) {
    sys::Failure failed;
    if (const int err = InjectedFailure(fileio_testing::CommitStep::kReplace, target_)) {
      failed = FromSystemError(err);
    } else {
      failed = sys::Rename(tempPath_, target_);
    }
    if (failed) error_ = FailureText(FileAction::kSave, path_, *failed);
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
      (void)sys::Rename(previousPath_, backup);
    }
    // Gone after the rename, unless the backup and the file were one file already (then the
    // rename does nothing) or the rename failed.
    (void)sys::Remove(previousPath_);
    previousPath_.clear();
  }
  // Make the renames themselves durable; the new file is complete either way.
  sys::SyncFolder(sys::FolderOf(target_));
  return std::nullopt;
}

Message SafeWriter::LinkPrevious() {
  // The temporary file's name is ours alone, so a name made from it is too; one left by a save
  // that was cut off is stale.
  std::string previous = tempPath_ + ".bak";
  (void)sys::Remove(previous);
  sys::Failure failed;
  if (const int err = InjectedFailure(fileio_testing::CommitStep::kLinkPrevious, target_)) {
    // As the system's own refusal to link: where it means "no hard link here", a copy.
    const bool noLink = err == EXDEV || err == EPERM || err == ENOTSUP || err == EOPNOTSUPP ||
                        err == EMLINK || err == ENOSYS;
    failed = noLink ? sys::CopyDurably(target_, previous) : FromSystemError(err);
  } else {
    failed = sys::LinkOrCopy(target_, previous);
  }
  if (failed && failed->kind == ErrorKind::kNotFound && !sys::Exists(target_)) {
    return std::nullopt;  // gone meanwhile
  }
  if (failed) {
    (void)sys::Remove(previous);
    return FailureText(FileAction::kSaveBackup, BackupName(target_), *failed);
  }
  previousPath_ = std::move(previous);
  return std::nullopt;
}

void SafeWriter::Abandon() {
  (void)file_.Close();
  if (!tempPath_.empty()) (void)sys::Remove(tempPath_);
  tempPath_.clear();
  if (!previousPath_.empty()) (void)sys::Remove(previousPath_);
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
