// The operating system's calls on Windows (Win32): the only place outside the POSIX source that
// includes the system's own headers. Paths come in as UTF-8 and go to the wide calls.
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0A00  // GetSystemTimePreciseAsFileTime
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <utility>

#include "io/system.h"

namespace veldmap::sys {

namespace {

// Has to run straight after the failed call, before another Win32 call can replace the thread's
// last error.
Failure LastError() {
  return fileio::FromWindowsError(static_cast<std::uint32_t>(::GetLastError()));
}
SystemError Error(DWORD code) {
  return fileio::FromWindowsError(static_cast<std::uint32_t>(code));
}

HANDLE AsHandle(void* handle) {
  return static_cast<HANDLE>(handle);
}

std::wstring Widen(const std::string& utf8) {
  // The conversion call rejects a length of 0, so empty text is answered here. Otherwise the first
  // call measures and the second fills; with an explicit length, no terminator is counted.
  if (utf8.empty()) return {};
  const int n =
      ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
  return wide;
}

std::string Narrow(const wchar_t* wide, std::size_t length) {
  if (length == 0) return {};
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), nullptr, 0,
                                      nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), utf8.data(), n, nullptr,
                        nullptr);
  return utf8;
}

// 100-nanosecond steps since 1601 to nanoseconds since 1970.
std::int64_t EpochNs(const FILETIME& time) {
  // The steps between the two epochs. A time 10,000,000 steps past this value gives 1,000,000,000
  // ns, one second into 1970.
  constexpr std::int64_t kFrom1601 = 116444736000000000LL;
  const auto ticks =
      static_cast<std::int64_t>((std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime);
  return (ticks - kFrom1601) * 100;
}

// Never gives kLink: a symbolic link comes out as a folder or a regular file by its other
// attributes. The folder bit is tested first and wins.
FileType TypeOf(DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return FileType::kFolder;
  if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return FileType::kOther;
  return FileType::kRegular;
}

// The access refused to an open of a folder is told as a folder where a file should be.
Failure OpenFailure(const std::wstring& wide) {
  // Fetched first, because the attribute query below may replace it. If that query fails, the
  // refusal is reported as it came.
  const DWORD code = ::GetLastError();
  if (code == ERROR_ACCESS_DENIED) {
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return SystemError{ErrorKind::kIsFolder, static_cast<int>(code)};
    }
  }
  return Error(code);
}

// A few characters no other call is likely to pick at the same moment.
std::string RandomName(std::size_t length) {
  static std::atomic<std::uint64_t> counter{0};
  LARGE_INTEGER now{};
  ::QueryPerformanceCounter(&now);
  // The counter tells apart calls within one clock tick, and the process id, in the upper half,
  // tells apart processes. The multiplier is odd, so different counts give different products.
  std::uint64_t x = static_cast<std::uint64_t>(now.QuadPart) ^
                    (std::uint64_t{::GetCurrentProcessId()} << 32) ^
                    (counter.fetch_add(1) * 0x9E3779B97F4A7C15ULL);
  constexpr std::string_view kChars =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string name;
  for (std::size_t i = 0; i < length; ++i) {
    // Shifts and XORs stir all the bits between characters, so that neighbouring seeds do not give
    // similar names. Names can still repeat; CREATE_NEW in CreateUnique settles that.
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    name.push_back(kChars[x % kChars.size()]);
  }
  return name;
}

// Lets others read, write, rename or delete a file while it is open here. Without the delete
// share, a Rename or Remove of an open file would be refused.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

}  // namespace

Failure Stat(const std::string& path, FileInfo& info) {
  info = FileInfo{};
  WIN32_FILE_ATTRIBUTE_DATA data{};
  // Needs no open handle. `permissions`, `owner` and `group` keep their defaults, as nothing here
  // fills them.
  if (!::GetFileAttributesExW(Widen(path).c_str(), GetFileExInfoStandard, &data)) {
    return LastError();
  }
  info.type = TypeOf(data.dwFileAttributes);
  info.size = (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
  info.modifiedNs = EpochNs(data.ftLastWriteTime);
  return std::nullopt;
}

// Symbolic links are not followed on Windows: a save replaces what the name stands for.
Failure LinkStat(const std::string& path, FileInfo& info) {
  return Stat(path, info);
}

Failure ReadLink(const std::string& path, std::string& target) {
  // Gives the path back unchanged, in step with LinkStat, which does not report links: a caller
  // that resolves first goes on with the same name.
  target = path;
  return std::nullopt;
}

Failure CheckWritable(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(Widen(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return LastError();
  // Looks at the read-only attribute alone. A refusal by the folder's or file's access rules shows
  // up when the file is opened.
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) return Error(ERROR_ACCESS_DENIED);
  return std::nullopt;
}

bool Exists(const std::string& path) {
  return ::GetFileAttributesW(Widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

Failure Remove(const std::string& path) {
  if (!::DeleteFileW(Widen(path).c_str())) return LastError();
  return std::nullopt;
}

Failure Rename(const std::string& from, const std::string& to) {
  // Without the replace flag an existing `to` would be an error, unlike on POSIX. Copying is not
  // allowed by the flags, so a move to another volume fails.
  if (!::MoveFileExW(Widen(from).c_str(), Widen(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return LastError();
  }
  return std::nullopt;
}

// Copies the file `from` to the new file `to` and puts it on disk.
Failure CopyDurably(const std::string& from, const std::string& to) {
  // TRUE makes the copy fail if `to` exists, so that nothing is overwritten.
  if (!::CopyFileW(Widen(from).c_str(), Widen(to).c_str(), TRUE)) return LastError();
  // Opened again because FlushFileBuffers needs a handle with write access, and CopyFileW leaves
  // none behind.
  const HANDLE out = ::CreateFileW(Widen(to).c_str(), GENERIC_WRITE, kShareAll, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out == INVALID_HANDLE_VALUE) return LastError();
  Failure failure;
  if (!::FlushFileBuffers(out)) failure = LastError();
  ::CloseHandle(out);
  return failure;
}

Failure LinkOrCopy(const std::string& from, const std::string& to) {
  if (::CreateHardLinkW(Widen(to).c_str(), Widen(from).c_str(), nullptr)) return std::nullopt;
  const DWORD code = ::GetLastError();
  // These codes lead to a copy. Others, such as a name already taken, are returned, since a copy
  // would meet the same obstacle.
  if (code == ERROR_NOT_SAME_DEVICE || code == ERROR_INVALID_FUNCTION ||
      code == ERROR_NOT_SUPPORTED || code == ERROR_TOO_MANY_LINKS || code == ERROR_ACCESS_DENIED) {
    // No hard link here (or none to this file): a copy that is on disk before anything is renamed.
    return CopyDurably(from, to);
  }
  return Error(code);
}

void SyncFolder(const std::string& /*folder*/) {
  // Renames are written through (MOVEFILE_WRITE_THROUGH); a folder cannot be flushed.
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos) {
    // "C:name" lies in the current folder of drive C.
    if (path.size() >= 2 && path[1] == ':') return path.substr(0, 2);
    return ".";
  }
  if (slash == 0) return path.substr(0, 1);
  // "C:\a" has its last slash at 2 and gives "C:\". Cut before the slash it would be "C:", the
  // current folder of that drive. "C:\a\b" takes the general case and gives "C:\a".
  if (slash == 2 && path[1] == ':') return path.substr(0, 3);  // the root of a drive
  return path.substr(0, slash);
}

Failure ListFolder(const std::string& folder, std::vector<std::string>& names) {
  names.clear();
  WIN32_FIND_DATAW entry{};
  const HANDLE find = ::FindFirstFileW((Widen(folder) + L"\\*").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) {
    const DWORD code = ::GetLastError();
    if (code == ERROR_FILE_NOT_FOUND) return std::nullopt;  // nothing in it
    return Error(code);
  }
  do {
    const std::wstring_view name = entry.cFileName;
    // `continue` in a do loop still evaluates the condition, so the search moves on to the next
    // entry.
    if (name == L"." || name == L"..") continue;
    names.push_back(Narrow(name.data(), name.size()));
  } while (::FindNextFileW(find, &entry));
  // FindNextFileW returns false both at the end and on an error; the code tells which. It is read
  // before FindClose can change it. On an error, `names` keeps the entries found so far.
  const DWORD code = ::GetLastError();
  ::FindClose(find);
  if (code != ERROR_NO_MORE_FILES) return Error(code);
  return std::nullopt;
}

// ---- File ----

File::~File() {
  (void)Close();
}

// Both fields are cleared in `other`, so that its destructor does not close the handle now owned
// here.
File::File(File&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), valid_(std::exchange(other.valid_, false)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    (void)Close();
    handle_ = std::exchange(other.handle_, nullptr);
    valid_ = std::exchange(other.valid_, false);
  }
  return *this;
}

Failure File::Open(const std::string& path, Access access) {
  (void)Close();
  const std::wstring wide = Widen(path);
  // An empty path, and one that converts to nothing, is refused here before any call to the
  // system.
  if (wide.empty()) return Error(ERROR_PATH_NOT_FOUND);
  HANDLE handle = INVALID_HANDLE_VALUE;
  switch (access) {
    case Access::kRead:
    case Access::kReadSequential:
      handle =
          ::CreateFileW(wide.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL |
                            (access == Access::kReadSequential ? FILE_FLAG_SEQUENTIAL_SCAN : 0),
                        nullptr);
      break;
    case Access::kCreateNew:
      handle = ::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                             CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
      break;
  }
  if (handle == INVALID_HANDLE_VALUE) return OpenFailure(wide);
  // Stored only after success, so a failed Open leaves the object closed and INVALID_HANDLE_VALUE
  // never gets into `handle_`.
  handle_ = handle;
  valid_ = true;
  return std::nullopt;
}

Failure File::CreateUnique(const std::string& folder, const std::string& prefix,
                           std::string& path) {
  (void)Close();
  // CREATE_NEW both tests and takes the name in one step, so two processes cannot get the same
  // file. Only a taken name is worth another try; other errors end the loop at once.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = folder + "\\" + prefix + RandomName(6);
    const HANDLE handle =
        ::CreateFileW(Widen(name).c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      handle_ = handle;
      valid_ = true;
      path = std::move(name);
      return std::nullopt;
    }
    const DWORD code = ::GetLastError();
    if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) return Error(code);
  }
  return Error(ERROR_FILE_EXISTS);
}

bool File::IsOpen() const {
  return valid_;
}

Failure File::Close() {
  if (!valid_) return std::nullopt;
  // The fields are cleared before the call, so that a failed close is not tried again by the
  // destructor.
  const HANDLE handle = AsHandle(std::exchange(handle_, nullptr));
  valid_ = false;
  if (!::CloseHandle(handle)) return LastError();
  return std::nullopt;
}

Failure File::Info(FileInfo& info) const {
  info = FileInfo{};
  const HANDLE handle = AsHandle(handle_);
  // Pipes and consoles have no size or file times to ask for. They count as a success with type
  // kOther and a size left at its default.
  if (::GetFileType(handle) != FILE_TYPE_DISK) {
    info.type = FileType::kOther;
    return std::nullopt;
  }
  BY_HANDLE_FILE_INFORMATION data{};
  if (!::GetFileInformationByHandle(handle, &data)) return LastError();
  info.type = TypeOf(data.dwFileAttributes);
  info.size = (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
  info.modifiedNs = EpochNs(data.ftLastWriteTime);
  return std::nullopt;
}

Failure File::Read(void* data, std::size_t size, std::size_t& got) {
  got = 0;
  DWORD n = 0;
  // ReadFile takes a 32-bit count, so one call asks for at most 1 GiB. A larger request comes back
  // short, and the caller has to read on.
  const auto ask = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
  if (!::ReadFile(AsHandle(handle_), data, ask, &n, nullptr)) {
    const DWORD code = ::GetLastError();
    // A pipe whose writer has closed is the end of the input, not a failure: `got` stays 0, as at
    // the end of a file.
    if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) return std::nullopt;
    return Error(code);
  }
  got = n;
  return std::nullopt;
}

Failure File::ReadAt(std::uint64_t offset, void* data, std::size_t size, std::size_t& got) const {
  got = 0;
  OVERLAPPED at{};
  // The offset travels in two halves: 0x100000010 becomes Offset 0x10 and OffsetHigh 1.
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD n = 0;
  const auto ask = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
  if (!::ReadFile(AsHandle(handle_), data, ask, &n, &at)) {
    const DWORD code = ::GetLastError();
    // With an explicit offset, a read at or past the end reports this code. It is turned into
    // `got` 0 without a failure, the same answer `pread` gives.
    if (code == ERROR_HANDLE_EOF) return std::nullopt;
    return Error(code);
  }
  got = n;
  return std::nullopt;
}

Failure File::WriteAll(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    DWORD written = 0;
    // Sent in pieces of at most 1 GiB: 2.5 GiB takes calls of 1, 1 and 0.5 GiB when each is
    // written in full. A failure may leave earlier pieces in the file.
    const auto ask = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    if (!::WriteFile(AsHandle(handle_), bytes, ask, &written, nullptr)) return LastError();
    bytes += written;
    size -= written;
  }
  return std::nullopt;
}

Failure File::SyncData() {
  return Sync();
}

Failure File::Sync() {
  if (!::FlushFileBuffers(AsHandle(handle_))) return LastError();
  return std::nullopt;
}

Failure File::TryLock() {
  OVERLAPPED whole{};
  // The range starts at offset 0 and has the largest length the two halves can express, so it also
  // covers bytes added later. A lock held elsewhere fails at once instead of waiting.
  if (!::LockFileEx(AsHandle(handle_), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                    MAXDWORD, MAXDWORD, &whole)) {
    return LastError();
  }
  return std::nullopt;
}

Failure File::TakeAccessOf(const FileInfo* /*like*/) {
  // A new file takes its folder's access rules; there are no permission bits to copy.
  return std::nullopt;
}

// ---- Temporary files ----

std::string TemporaryFolder() {
  wchar_t buffer[MAX_PATH + 2] = {};
  // The count leaves out the terminator, and 0 means failure, answered with the current folder.
  const DWORD n = ::GetTempPathW(MAX_PATH + 1, buffer);
  std::string folder = n == 0 ? std::string(".") : Narrow(buffer, n);
  while (folder.size() > 3 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
  return folder;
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
  // From here the destructor owns the removal, even if Close fails. A non-empty `path_` is the
  // sign that there is a file to remove.
  path_ = std::move(path);
  return file.Close();
}

// ---- Memory ----

std::size_t PageSize() {
  static const std::size_t page = [] {
    SYSTEM_INFO info{};
    ::GetSystemInfo(&info);
    return static_cast<std::size_t>(info.dwPageSize);
  }();
  return page;
}

void MakePresent(void* memory, std::size_t size) {
  // Windows has no call that makes private memory present without locking it: each page is
  // touched once. An atomic "or 0" writes back what is there, so memory in use stays as it is.
  // Only committed, writable pages: a heap's range may hold pages it reserved but never
  // committed, or decommitted when a block was freed, and touching those faults.
  const auto page = static_cast<std::uintptr_t>(PageSize());
  const auto at = reinterpret_cast<std::uintptr_t>(memory);
  const std::uintptr_t from = (at + page - 1) & ~(page - 1);
  const std::uintptr_t to = (at + size) & ~(page - 1);
  // Goes region by region, since one VirtualQuery covers all following pages of equal state and
  // protection. The inner loop moves `p` to `end` even where nothing may be touched, which is what
  // keeps the outer loop advancing.
  for (std::uintptr_t p = from; p < to;) {
    MEMORY_BASIC_INFORMATION region{};
    if (::VirtualQuery(reinterpret_cast<void*>(p), &region, sizeof region) == 0) return;
    const std::uintptr_t end =
        std::min(to, reinterpret_cast<std::uintptr_t>(region.BaseAddress) + region.RegionSize);
    const bool writable = region.State == MEM_COMMIT && (region.Protect & PAGE_GUARD) == 0 &&
                          (region.Protect & (PAGE_READWRITE | PAGE_EXECUTE_READWRITE)) != 0;
    for (; p < end; p += page) {
      if (writable) {
        // Atomic, so that a store by another thread between the read and the write back is not
        // lost.
        __atomic_fetch_or(reinterpret_cast<std::uint64_t*>(p), std::uint64_t{0}, __ATOMIC_RELAXED);
      }
    }
  }
}

void* AllocatePresent(std::size_t size) {
  void* memory = ::VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  if (memory == nullptr) return nullptr;
  const std::size_t page = PageSize();
  auto* bytes = static_cast<volatile char*>(memory);
  // One write in each page is enough to make it present. `volatile` keeps the compiler from
  // dropping the writes; fresh pages are zero already, so the contents do not change.
  for (std::size_t i = 0; i < size; i += page) bytes[i] = 0;
  return memory;
}

void FreePresent(void* memory, std::size_t /*size*/) {
  // MEM_RELEASE demands size 0 and the exact address AllocatePresent returned; the whole
  // reservation goes at once.
  if (memory != nullptr) ::VirtualFree(memory, 0, MEM_RELEASE);
}

// ---- Clocks ----

std::int64_t MonotonicNs() {
  static const std::int64_t frequency = [] {
    LARGE_INTEGER f{};
    ::QueryPerformanceFrequency(&f);
    return static_cast<std::int64_t>(f.QuadPart);
  }();
  LARGE_INTEGER now{};
  ::QueryPerformanceCounter(&now);
  const auto ticks = static_cast<std::int64_t>(now.QuadPart);
  // Whole seconds and the rest are scaled apart, because `ticks * 1'000'000'000` would overflow
  // after about 9.2 billion ticks. With frequency 10,000,000 and 25,000,003 ticks: 2,000,000,000 +
  // 500,000,300 ns.
  return ticks / frequency * 1'000'000'000 + ticks % frequency * 1'000'000'000 / frequency;
}

std::int64_t WallClockNs() {
  FILETIME now{};
  ::GetSystemTimePreciseAsFileTime(&now);
  return EpochNs(now);
}

double ProcessCpuMs() {
  FILETIME created{};
  FILETIME exited{};
  FILETIME kernel{};
  FILETIME user{};
  if (!::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0.0;
  const auto ticks = [](const FILETIME& t) {
    return static_cast<double>((std::uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime);
  };
  // The times count 100-nanosecond steps, 10,000 to a millisecond. Here they are durations, so
  // EpochNs with its shift to 1970 does not apply.
  return (ticks(kernel) + ticks(user)) / 10'000.0;
}

}  // namespace veldmap::sys
