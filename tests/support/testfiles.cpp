/*
 * Helpers for tests that work on real files and on the built command-line program. Paths travel as
 * UTF-8 strings and go through Utf8Path where a file is opened as a stream. RunCli keeps the
 * child's output in files of its own TempDir and reads them back once the child has ended.
 */
#include "support/testfiles.h"

#ifdef _WIN32
#include <process.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "io/fileio.h"
#include "text/cp1251.h"

namespace veldmap::test {

TempDir::TempDir() {
  static std::atomic<int> counter{0};
  std::random_device rd;
  for (;;) {
    auto candidate = std::filesystem::temp_directory_path() /
                     ("veldmap-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++) +
                      "-" + std::to_string(rd() % 100000));
    // False means the name is already taken, so the loop draws another; other failures throw.
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  // Tests may leave read-only folders behind; open them up so everything goes.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // Comes before the increment, because that is what opens the folder and steps into it.
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  }
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::File(const std::string& name) const {
  const std::u8string full = (path_ / Utf8Path(name)).u8string();
  return std::string(full.begin(), full.end());
}

std::filesystem::path Utf8Path(const std::string& path) {
  return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(Utf8Path(path), std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened gives an empty string, while WriteBytes throws.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(Utf8Path(path), std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string ErrorLine(fileio::FileAction action, const std::string& path, int err) {
  return fileio::FailureText(action, path, err);
}

// Only where veldmap-cli is built (not in the core-only build).
#ifdef VELDMAP_CLI_PATH
namespace {
std::string Slurp(const std::string& path) {
  std::string s = ReadBytes(path);
  std::remove(path.c_str());
  return s;
}
}  // namespace

CliResult RunCli(const std::vector<std::string>& args, const std::string& stdoutPath) {
  TempDir dir;
  const std::string outPath = stdoutPath.empty() ? dir.File("out") : stdoutPath;
  const std::string errPath = dir.File("err");
  CliResult r;
  pid_t pid = fork();
  if (pid == 0) {
    FILE* in = std::freopen("/dev/null", "r", stdin);
    FILE* o = std::freopen(outPath.c_str(), "w", stdout);
    FILE* e = std::freopen(errPath.c_str(), "w", stderr);
    // From here the child leaves only by execv or _exit, so it never runs the destructor of `dir`,
    // which would delete the folder the parent still reads. A failed redirection and a failed
    // execv both give 127.
    if (!in || !o || !e) _exit(127);
    std::vector<char*> argv;
    std::string cli = VELDMAP_CLI_PATH;
    argv.push_back(cli.data());
    std::vector<std::string> copy = args;
    // execv takes pointers to non-const characters, so they point into this copy, which must not
    // change afterwards.
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(cli.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // An end by a signal is told as 128 plus its number, as shells do: signal 9 gives 137.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (stdoutPath.empty()) r.out = Slurp(outPath);
  r.err = Slurp(errPath);
  return r;
}
#endif

}  // namespace veldmap::test
