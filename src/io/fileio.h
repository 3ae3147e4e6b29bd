#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "io/ioerror.h"
#include "io/system.h"
#include "text/message.h"

// The program's own thin layer over the operating system's files: a fast buffered reader and a
// writer that replaces a file only once its new contents are safely on disk.
namespace veldmap::fileio {

inline constexpr std::size_t kBufferSize = 64 * 1024;

// Text of a read past the end of a file.
inline constexpr const char* kReadBeyondEnd = "Read beyond end of file";

// A failed read: the end of the file came too soon, or the system refused the read. what() is
// the text the player is shown.
class ReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Message for a path that names something other than a regular file (a device, a pipe, ...).
std::string NotRegularFileText(const std::string& path);

// Reads a file front to back through a large buffer. Only regular files are opened: a pipe or a
// device could block forever or never end.
class ByteReader {
 public:
  ByteReader();
  ~ByteReader();
  ByteReader(const ByteReader&) = delete;
  ByteReader& operator=(const ByteReader&) = delete;

  // Opens `path`; on failure returns the message (FailureText of a read) and the reader stays
  // closed. `error`, when given, gets the system's error of the failure (kIsFolder for a folder,
  // kOther with number 0 for anything else that is not a regular file), so that a caller can take
  // a missing file as no file.
  Message Open(const std::string& path, SystemError* error = nullptr);
  void Close();

  // Next byte; throws ReadError at the end of the file or when the read fails (then with the
  // FailureText of a read of the file).
  std::uint8_t ReadByte() {
    if (pos_ == end_) Refill(true);
    return *pos_++;
  }
  // Next byte into `out`; false at the end of the file. Throws ReadError when the read fails.
  bool TryReadByte(std::uint8_t& out) {
    if (pos_ == end_ && !Refill(false)) return false;
    out = *pos_++;
    return true;
  }
  // The next byte into `out` without consuming it; false at the end of the file. Throws ReadError
  // when the read fails.
  bool PeekByte(std::uint8_t& out) {
    if (pos_ == end_ && !Refill(false)) return false;
    out = *pos_;
    return true;
  }
  // How many bytes were consumed since the file was opened.
  std::uint64_t Consumed() const {
    return before_ + static_cast<std::uint64_t>(pos_ - buffer_.get());
  }
  // Two bytes, high byte first.
  std::uint16_t ReadBigEndian16() {
    const std::uint16_t hi = ReadByte();
    return static_cast<std::uint16_t>((hi << 8) | ReadByte());
  }
  // The bytes up to the next 0 byte, which is consumed and not returned. The view stays valid
  // until the next read; it points into the buffer or, for a text that crosses a buffer
  // boundary, into `scratch`. Throws ReadError when the file ends first.
  std::string_view ReadZeroTerminated(std::string& scratch);

 private:
  // Loads the next block; false (or ReadError when `required`) at the end of the file.
  bool Refill(bool required);

  sys::File file_;
  std::string path_;  // the file open, for the messages of failed reads
  std::unique_ptr<std::uint8_t[]> buffer_;
  const std::uint8_t* pos_ = nullptr;
  const std::uint8_t* end_ = nullptr;
  std::uint64_t before_ = 0;  // bytes of the blocks before the one in the buffer
};

// Whether a save keeps the file it replaces as its backup.
enum class Backup { kNone, kKeep };

// Writes a file so that a failure never costs the old one: the bytes go to a temporary file
// beside the target, which is flushed, synced and then renamed over it. A symbolic link is
// followed to its final target and stays a link; a target that is not a regular file is refused.
// An existing file keeps its permission bits. With Backup::kKeep its previous contents stay
// beside it (beside the final target of a link) as name + ".bak", one generation: the next save
// replaces that backup. The previous contents get a second name before the new file is renamed
// over the old one and are renamed to the backup's name after it, so at every moment the file
// exists and so do its previous contents, under one of those names.
class SafeWriter {
 public:
  SafeWriter();
  ~SafeWriter();  // drops the temporary file unless Commit succeeded
  SafeWriter(const SafeWriter&) = delete;
  SafeWriter& operator=(const SafeWriter&) = delete;

  // Prepares to replace `path`; on failure returns the message (FailureText of a save of `path`,
  // or of its backup when that is where it failed) and nothing is touched.
  Message Open(const std::string& path, Backup backup = Backup::kNone);

  void WriteByte(std::uint8_t b) {
    if (used_ == kBufferSize) Flush();
    buffer_[used_++] = b;
  }
  void Write(std::string_view bytes);

  // Finishes the file, keeps the target's previous contents as its backup and puts the new file
  // in place of the target. On failure (also of an earlier write) the temporary files are
  // removed, the target and its backup are left as they were and the message returned.
  Message Commit();

  // The backup's name of a file that is replaced.
  static std::string BackupName(const std::string& path) { return path + ".bak"; }

 private:
  void Flush();
  void Abandon();
  // Gives the target's contents a second, temporary name beside it (a hard link, or a durable
  // copy where the file system cannot link); the error's text on failure.
  Message LinkPrevious();

  sys::File file_;
  std::string path_;    // the file as the caller named it, for the messages
  std::string target_;  // the real file replaced, all links resolved
  std::string tempPath_;
  bool replaces_ = false;     // a backup is kept, and there is a file to keep
  std::string previousPath_;  // the target's contents under a temporary name, until placed
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::size_t used_ = 0;
  Message error_;  // the first failure; later writes are dropped
};

}  // namespace veldmap::fileio

// Test-only fault injection into the file layer.
namespace veldmap::fileio_testing {

// From now on, writers fail as if the disk were full once `bytes` more bytes have been written
// (counted over all writers).
void FailWritesAfter(std::int64_t bytes);
// The steps of putting a saved file in place, in their order.
enum class CommitStep {
  kLinkPrevious,  // giving the old contents a temporary name beside the file
  kReplace,       // renaming the new file over the old one
  kPlaceBackup,   // renaming the old contents to the backup's name
};
// From now on `hook` is called before each step with the step and the file replaced; a step whose
// hook returns an error number fails as if the system had returned it. An empty hook ends this.
void SetCommitHook(std::function<int(CommitStep, const std::string& target)> hook);
// Ends any injected fault.
void Reset();

}  // namespace veldmap::fileio_testing
