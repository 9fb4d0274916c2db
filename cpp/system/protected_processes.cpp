/*
 * Climbs from the calling process through its parents to collect a line of pids, and throws when a
 * given set holds one of those, init or a pid that is not positive. The line is read once for each
 * check, so all of a set is judged against the same picture.
 */
#include "system/protected_processes.hpp"

#include <unistd.h>

#include <algorithm>
#include <string>

#include "core/errors.hpp"

namespace qv::system {

std::vector<int> own_line() {
  std::vector<int> line{static_cast<int>(::getpid())};
  // Bounded, in case parent links that change while they are read ever
  // made a loop.
  for (int pid = static_cast<int>(::getppid()); pid > 0 && line.size() < 4096;) {
    // A pid met twice means the links loop, so the climb stops with what it has.
    if (std::find(line.begin(), line.end(), pid) != line.end()) break;
    line.push_back(pid);
    const auto found = find_processes(ProcessTarget{pid, {}}, ProcessStatus::Any);
    // A parent that ended meanwhile is not found, which ends the climb like a parent of 0.
    pid = found.empty() ? 0 : found.front().ppid;
  }
  return line;
}

bool may_end(int pid, const std::vector<int>& line) {
  return pid > 1 && std::find(line.begin(), line.end(), pid) == line.end();
}

void refuse_protected(const std::vector<ProcessInfo>& set) {
  const auto line = own_line();
  for (const auto& process : set) {
    if (may_end(process.pid, line)) continue;
    std::string why;
    if (process.pid <= 0) {
      why = "names no single process";
    } else if (process.pid == 1) {
      why = "is init, which every process runs under: ending it would end them all";
    } else if (process.pid == line.front()) {
      why = "is this script's own process";
    } else {
      // Only ancestors are left here: may_end refused the pid, and the branches above took the
      // others.
      why = "runs this script (the script is one of the processes below it): ending it would end the script";
    }
    throw core::InvalidArgument("process " + std::to_string(process.pid) + " (" + process.name + ") " + why +
                                "; nothing was ended");
  }
}

}  // namespace qv::system
