#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace veldmap::test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  // Full path of `name` inside the folder, as a string.
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

void WriteBytes(const std::string& path, const std::string& bytes);
std::string ReadBytes(const std::string& path);

// Runs the built veldmap-cli with `args`; stdin is empty. With `stdoutPath` (e.g. "/dev/full")
// its stdout goes there and `out` stays empty.
struct CliResult {
  int status = -1;
  std::string out;
  std::string err;
};
CliResult RunCli(const std::vector<std::string>& args, const std::string& stdoutPath = {});

}  // namespace veldmap::test
