/*
 * Runs a function in a forked child and carries its string back through a pipe, judging success by
 * the exit status.
 */
#include "support/forklimit.h"

#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace veldmap::test {

ChildReport RunInChild(const std::function<std::string()>& work, unsigned seconds) {
  int fds[2];
  if (::pipe(fds) != 0) throw std::runtime_error("pipe");
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    ::close(fds[0]);
    ::alarm(seconds);
    const std::string report = work();
    const char* data = report.data();
    std::size_t left = report.size();
    while (left > 0) {
      const ssize_t n = ::write(fds[1], data, left);
      if (n <= 0) ::_exit(2);
      data += n;
      left -= static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  ChildReport out;
  char buf[4096];
  // Reads to end of file before waiting: a child with a report larger than the pipe's buffer would
  // otherwise block in write while the parent waits for it.
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) {
    out.report.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  out.finished = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return out;
}

}  // namespace veldmap::test
