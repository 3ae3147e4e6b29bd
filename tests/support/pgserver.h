#pragma once

// The tests' own PostgreSQL servers, driven from outside as an administrator would: stopped,
// killed, started again.
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace veldmap::test {

inline constexpr const char* kPgBin = "/usr/lib/postgresql/15/bin";

// Runs a shell command: its output and error output together, and its wait status.
inline std::string RunCommand(const std::string& command, int& status) {
  std::string out;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) {
    status = -1;
    return out;
  }
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  status = pclose(pipe);
  return out;
}

// `text` as one word of a shell command.
inline std::string Quote(const std::string& text) {
  std::string out = "'";
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The value of `key` in a libpq key=value string (unquoted values only, as the fixture writes).
inline std::string ConninfoValue(const std::string& conninfo, const std::string& key) {
  std::istringstream words(conninfo);
  std::string word;
  while (words >> word) {
    if (word.rfind(key + "=", 0) == 0) return word.substr(key.size() + 1);
  }
  return {};
}

// A test server (the ctest fixture "pgserver"'s or one of a test's own): its data folder holds
// postmaster.pid, found from the socket folder the conninfo names.
struct PgServer {
  std::string admin;    // the superuser's conninfo
  std::string dataDir;  // where postmaster.pid lies
  std::string socketDir;

  static std::string FindDataDir(const std::string& socketDir) {
    std::error_code ec;
    if (std::filesystem::exists(socketDir + "/postmaster.pid", ec)) return socketDir;
    for (std::filesystem::recursive_directory_iterator it(socketDir, ec), end; !ec && it != end;
         it.increment(ec)) {
      if (it.depth() > 2) {
        it.disable_recursion_pending();
        continue;
      }
      if (it->path().filename() == "postmaster.pid") return it->path().parent_path().string();
    }
    return {};
  }
  // Runs a server program as the owner of the data folder (the server refuses root).
  std::string AsOwner(const std::string& program) const {
    struct stat st {};
    std::string prefix;
    if (geteuid() == 0 && stat(dataDir.c_str(), &st) == 0 && st.st_uid != 0) {
      if (const passwd* owner = getpwuid(st.st_uid)) {
        prefix = "runuser -u " + Quote(owner->pw_name) + " -- ";
      }
    }
    return prefix + std::string(kPgBin) + "/" + program;
  }
  std::string Psql(const std::string& sql, int& status) const {
    return RunCommand(std::string(kPgBin) + "/psql " + Quote(admin) +
                          " -X -q -v ON_ERROR_STOP=1 -c " + Quote(sql),
                      status);
  }
  // True when the process has ended: gone, or a zombie waiting to be reaped (which the
  // machine's first process may do late).
  static bool Ended(pid_t pid) {
    if (kill(pid, 0) != 0) return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const std::size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
  }
  // Kills the server and every process of it at once, as a crash would, and removes the lock
  // files it leaves (its processes may linger as zombies, which a new server would take for a
  // server still running).
  bool Kill() const {
    std::ifstream pidFile(dataDir + "/postmaster.pid");
    pid_t pid = 0;
    if (!(pidFile >> pid) || pid <= 0) return false;
    std::vector<pid_t> all{pid};
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      std::ifstream stat(entry.path() / "stat");
      std::string line;
      if (!std::getline(stat, line)) continue;
      // pid (comm) state ppid ...
      const std::size_t close = line.rfind(')');
      if (close == std::string::npos) continue;
      std::istringstream rest(line.substr(close + 2));
      char state = 0;
      pid_t parent = 0;
      if (rest >> state >> parent && parent == pid) {
        all.push_back(static_cast<pid_t>(std::stol(entry.path().filename().string())));
      }
    }
    for (const pid_t p : all) kill(p, SIGKILL);
    bool ended = false;
    for (int i = 0; i < 200 && !ended; ++i) {
      ended = true;
      for (const pid_t p : all) ended = ended && Ended(p);
      if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!ended) return false;
    std::error_code ec;
    std::filesystem::remove(dataDir + "/postmaster.pid", ec);
    for (const auto& entry : std::filesystem::directory_iterator(socketDir, ec)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind(".s.PGSQL.", 0) == 0) std::filesystem::remove(entry.path(), ec);
    }
    return true;
  }
  // Stops it as an administrator would, the connections closed first.
  bool Stop() const {
    int status = 0;
    RunCommand(AsOwner("pg_ctl") + " stop -w -m fast -D " + Quote(dataDir), status);
    return status == 0;
  }
  // Starts it again with the options it last started with (pg_ctl keeps them beside the data,
  // and a restart of a server that is not running starts it with them).
  bool Restart() const {
    for (int attempt = 0; attempt < 20; ++attempt) {
      int status = 0;
      const std::string out =
          RunCommand(AsOwner("pg_ctl") + " restart -w -t 60 -m immediate -D " + Quote(dataDir) +
                         " -l " + Quote(dataDir + "/restart.log"),
                     status);
      if (status == 0) return true;
      // Processes of the killed server may hold its shared memory for a moment.
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    return false;
  }
};

// A server of one test's own (tools/pgserver.sh in a folder of the test's), for the tests that
// stop or kill it: doing that to the run's shared one would fail the tests beside them. Stopped
// and removed with its owner.
class PgOwnServer {
 public:
  explicit PgOwnServer(const std::string& folder) : script_(VELDMAP_SOURCE_DIR), folder_(folder) {
    script_.append("/tools/pgserver.sh");
    int status = 0;
    message_ = RunCommand("bash " + Quote(script_) + " start " + Quote(folder_), status);
    if (status != 0) return;
    std::ifstream file(folder_ + "/admin.conninfo");
    if (!std::getline(file, server_.admin)) return;
    server_.socketDir = ConninfoValue(server_.admin, "host");
    server_.dataDir = PgServer::FindDataDir(server_.socketDir);
    if (server_.dataDir.empty()) {
      message_ = "no postmaster.pid under the socket folder " + server_.socketDir;
      return;
    }
    ok_ = true;
  }
  ~PgOwnServer() {
    int status = 0;
    RunCommand("bash " + Quote(script_) + " stop " + Quote(folder_), status);
  }
  PgOwnServer(const PgOwnServer&) = delete;
  PgOwnServer& operator=(const PgOwnServer&) = delete;

  bool ok() const { return ok_; }
  // What the start said, for a failed test.
  const std::string& message() const { return message_; }
  const PgServer& server() const { return server_; }

 private:
  std::string script_;
  std::string folder_;
  std::string message_;
  PgServer server_;
  bool ok_ = false;
};

}  // namespace veldmap::test
