#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "io/ioerror.h"

namespace veldmap::test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  // Full path of `name` inside the folder, as a string; both in UTF-8.
  std::string File(const std::string& name) const;

 private:
  std::filesystem::path path_;
};

// A path in UTF-8, as the program's paths are (on Windows, a path made from a plain string would
// be read in the system's code page).
std::filesystem::path Utf8Path(const std::string& path);

void WriteBytes(const std::string& path, const std::string& bytes);
std::string ReadBytes(const std::string& path);

// The message of a failed `action` on the file `path` with the system error `err`, as veldmap-cli
// prints it on stderr: UTF-8.
std::string ErrorLine(fileio::FileAction action, const std::string& path, int err);

// Runs the built veldmap-cli with `args`; stdin is empty. Its standard output goes to `out`, or
// to the file given as `stdoutPath` (then `out` stays empty).
struct CliResult {
  int status = -1;
  std::string out;
  std::string err;
};
CliResult RunCli(const std::vector<std::string>& args, const std::string& stdoutPath = "");

}  // namespace veldmap::test
