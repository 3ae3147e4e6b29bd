// veldmap started as a whole process, from exec to its first painted frame: the process, the
// dynamic loader, the platform plugin, fonts, the pictures, the map file and the window system,
// everything a player waits for. Each start runs with VELDMAP_REPORT_FIRST_FRAME=1, so the
// program prints the monotonic clock at its first frame and quits; the time is that clock minus
// the moment just before exec. A bare Qt widget that paints once (startup_bare) is started the
// same way beside it, so the figures can be read on any machine.
//
// Two window systems: Qt's offscreen platform, and an X server without a window manager
// (Xvfb, started once on a free display; the benchmarks on it are skipped when it is missing).
// The folders: one with the fully populated 18.8 MiB "map.qdm", one empty.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "files/mapfile.h"
#include "model/tmap.h"
#include "support/populate.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

long long MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// Reads `fd` to its end.
std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      text.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      return text;
    }
  }
}

// A fresh folder under the temporary directory, removed with everything in it at exit.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "veldmap-startup-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~TempFolder() {
    std::error_code error;
    fs::remove_all(path_, error);
  }
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

const TempFolder& EmptyFolder() {
  static const TempFolder folder;
  return folder;
}

const TempFolder& FullMapFolder() {
  static const TempFolder folder = [] {
    TempFolder made;
    auto map = std::make_unique<veldmap::TMap>();
    veldmap::bench::FillFullyPopulated(*map);
    std::string fileName;
    if (veldmap::SaveToFile(*map, (made.Path() / "map.qdm").string(), fileName)) std::abort();
    return made;
  }();
  return folder;
}

// Xvfb on a display it picks itself (-displayfd), with no window manager; stopped at exit.
class VirtualScreen {
 public:
  VirtualScreen() {
    int fds[2];
    if (pipe(fds) != 0) return;
    const std::string fd = std::to_string(fds[1]);
    const char* argv[] = {"Xvfb",         "-displayfd", fd.c_str(), "-screen", "0",
                          "1920x1080x24", "-nolisten",  "tcp",      nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int failed =
        posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (failed == 0) {
      // Xvfb writes the display number once it accepts connections.
      const std::string number = ReadAll(fds[0]);
      if (!number.empty() && number[0] >= '0' && number[0] <= '9') {
        display_ = ":" + number.substr(0, number.find('\n'));
      }
    } else {
      pid_ = 0;
    }
    close(fds[0]);
  }
  ~VirtualScreen() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  // ":N", or empty when Xvfb could not be started.
  const std::string& Display() const { return display_; }

 private:
  pid_t pid_ = 0;
  std::string display_;
};

const VirtualScreen& Screen() {
  static const VirtualScreen screen;
  return screen;
}

// One run of a program: what it wrote to stderr, how it ended and when.
struct Run {
  long long startedNs = 0;  // just before exec
  long long endedNs = 0;    // just after the process was reaped
  int status = 0;
  std::string output;
  std::string failure;  // set when it could not be started
};

// Runs `program` in `folder` on `platform` ("offscreen", or "xcb" on `display`) with `ask`
// ("NAME=1") in its environment, to its end.
Run RunOnce(const char* program, const fs::path& folder, const std::string& platform,
            const std::string& display, const std::string& ask) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (entry.rfind("QT_QPA_PLATFORM=", 0) == 0 || entry.rfind("DISPLAY=", 0) == 0 ||
        entry.rfind("VELDMAP_REPORT_FIRST_FRAME=", 0) == 0 ||
        entry.rfind("VELDMAP_CLOSE_AFTER_FIRST_FRAME=", 0) == 0) {
      continue;
    }
    env.push_back(entry);
  }
  env.push_back("QT_QPA_PLATFORM=" + platform);
  if (!display.empty()) env.push_back("DISPLAY=" + display);
  env.push_back(ask);
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);

  Run result;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    result.failure = "no pipe";
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  char* argv[] = {const_cast<char*>(program), nullptr};
  pid_t pid = 0;
  result.startedNs = MonotonicNs();
  const int failed = posix_spawn(&pid, program, &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (failed != 0) {
    close(fds[0]);
    result.failure = std::string("cannot start ") + program + ": " + std::strerror(failed);
    return result;
  }
  result.output = ReadAll(fds[0]);
  close(fds[0]);
  waitpid(pid, &result.status, 0);
  result.endedNs = MonotonicNs();
  return result;
}

struct StartResult {
  double seconds = 0;   // exec to the first frame
  double cpuMs = 0;     // the program's CPU time up to its first frame
  std::string failure;  // set when no frame was reported
};

// Starts `program` in `folder` on `platform` ("offscreen", or "xcb" on `display`) and waits for
// its first frame and its exit.
StartResult StartOnce(const char* program, const fs::path& folder, const std::string& platform,
                      const std::string& display) {
  const Run run = RunOnce(program, folder, platform, display, "VELDMAP_REPORT_FIRST_FRAME=1");
  StartResult result;
  if (!run.failure.empty()) {
    result.failure = run.failure;
    return result;
  }
  const std::string& output = run.output;
  const int status = run.status;
  const long long started = run.startedNs;
  long long frameNs = 0;
  double sinceMain = 0;
  const std::size_t at = output.find("first frame at ");
  if (at == std::string::npos ||
      std::sscanf(output.c_str() + at, "first frame at %lld ns monotonic, %lf ms after main, %lf",
                  &frameNs, &sinceMain, &result.cpuMs) != 3) {
    result.failure = "no first frame reported (status " + std::to_string(status) + "): " + output;
    return result;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    result.failure = "exit status " + std::to_string(status) + ": " + output;
    return result;
  }
  result.seconds = static_cast<double>(frameNs - started) / 1e9;
  return result;
}

// From the moment the window has closed to the end of the process: the program started with
// VELDMAP_CLOSE_AFTER_FIRST_FRAME=1 closes its window once it is shown and says when; the time is
// the reaping of the process minus that moment.
struct CloseResult {
  double seconds = 0;
  std::string failure;
};

CloseResult CloseOnce(const char* program, const fs::path& folder, const std::string& platform,
                      const std::string& display) {
  const Run run = RunOnce(program, folder, platform, display, "VELDMAP_CLOSE_AFTER_FIRST_FRAME=1");
  CloseResult result;
  if (!run.failure.empty()) {
    result.failure = run.failure;
    return result;
  }
  long long closedNs = 0;
  const std::size_t at = run.output.find("window closed at ");
  if (at == std::string::npos ||
      std::sscanf(run.output.c_str() + at, "window closed at %lld ns", &closedNs) != 1) {
    result.failure = "no close reported (status " + std::to_string(run.status) + "): " + run.output;
    return result;
  }
  if (!WIFEXITED(run.status) || WEXITSTATUS(run.status) != 0) {
    result.failure = "exit status " + std::to_string(run.status) + ": " + run.output;
    return result;
  }
  result.seconds = static_cast<double>(run.endedNs - closedNs) / 1e9;
  return result;
}

enum class Program { kBareWidget, kVeldmapNoMap, kVeldmapFullMap };

void BM_StartProcess(benchmark::State& st, bool xvfb, Program which) {
  std::string display;
  if (xvfb) {
    display = Screen().Display();
    if (display.empty()) {
      st.SkipWithError("Xvfb is missing or did not start (Debian: apt-get install xvfb)");
      return;
    }
  }
  // STARTUP_BENCH_PROGRAM times another build of veldmap (an older one, side by side).
  const char* other = std::getenv("STARTUP_BENCH_PROGRAM");
  const char* program = which == Program::kBareWidget          ? VELDMAP_BARE_PROGRAM
                        : other != nullptr && other[0] != '\0' ? other
                                                               : VELDMAP_PROGRAM;
  const fs::path& folder =
      which == Program::kVeldmapFullMap ? FullMapFolder().Path() : EmptyFolder().Path();
  double cpuMs = 0;
  for (auto _ : st) {
    const StartResult run = StartOnce(program, folder, xvfb ? "xcb" : "offscreen", display);
    if (!run.failure.empty()) {
      st.SkipWithError(run.failure.c_str());
      return;
    }
    st.SetIterationTime(run.seconds);
    cpuMs += run.cpuMs;
  }
  st.counters["program_cpu_ms"] = benchmark::Counter(cpuMs, benchmark::Counter::kAvgIterations);
}

void BM_CloseToExit(benchmark::State& st, bool xvfb, Program which) {
  std::string display;
  if (xvfb) {
    display = Screen().Display();
    if (display.empty()) {
      st.SkipWithError("Xvfb is missing or did not start (Debian: apt-get install xvfb)");
      return;
    }
  }
  const char* other = std::getenv("STARTUP_BENCH_PROGRAM");
  const char* program = which == Program::kBareWidget          ? VELDMAP_BARE_PROGRAM
                        : other != nullptr && other[0] != '\0' ? other
                                                               : VELDMAP_PROGRAM;
  const fs::path& folder =
      which == Program::kVeldmapFullMap ? FullMapFolder().Path() : EmptyFolder().Path();
  for (auto _ : st) {
    const CloseResult run = CloseOnce(program, folder, xvfb ? "xcb" : "offscreen", display);
    if (!run.failure.empty()) {
      st.SkipWithError(run.failure.c_str());
      return;
    }
    st.SetIterationTime(run.seconds);
  }
}

void Register() {
  const struct {
    const char* name;
    Program program;
  } programs[] = {{"bare_widget", Program::kBareWidget},
                  {"veldmap_no_map", Program::kVeldmapNoMap},
                  {"veldmap_full_map", Program::kVeldmapFullMap}};
  for (const bool xvfb : {false, true}) {
    for (const auto& p : programs) {
      const std::string name =
          std::string("BM_StartProcess/") + (xvfb ? "xvfb/" : "offscreen/") + p.name;
      benchmark::RegisterBenchmark(name.c_str(), BM_StartProcess, xvfb, p.program)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond)
          ->MinTime(1.0);
    }
  }
  // The goal: the process gone within 200 ms of its window.
  for (const bool xvfb : {false, true}) {
    for (const auto& p : programs) {
      const std::string name =
          std::string("BM_CloseToExit/") + (xvfb ? "xvfb/" : "offscreen/") + p.name;
      benchmark::RegisterBenchmark(name.c_str(), BM_CloseToExit, xvfb, p.program)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond)
          ->MinTime(1.0);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  Register();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
