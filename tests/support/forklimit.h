#pragma once

#include <functional>
#include <string>

namespace veldmap::test {

// What a child process reported.
struct ChildReport {
  bool finished = false;  // the child ran `work` to its end (no alarm, no crash)
  std::string report;     // what `work` returned
};

// Runs `work` in a child process under an alarm of `seconds`, so that work that blocks (a pipe
// without a reader) or changes process limits cannot touch the test itself. What `work` returns
// comes back as the report.
ChildReport RunInChild(const std::function<std::string()>& work, unsigned seconds = 30);

}  // namespace veldmap::test
