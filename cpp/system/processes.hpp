#pragma once
// Processes from /proc: image names the way scripts know them, and ending
// processes by image name. Never a shell.
#include <optional>
#include <string>
#include <vector>

namespace qv::system {

struct ProcessInfo {
  int pid = 0;
  unsigned uid = 0;  // real user id
  std::string name;  // image name, see image_name()
};

// The image name of a process: its comm; when comm is cut at the kernel's 15
// characters, the base name of argv[0] (or of its executable) that comm
// begins. None when the process does not exist.
std::optional<std::string> image_name(int pid);
std::vector<ProcessInfo> processes();
bool is_running(int pid, const std::string& name);  // exact name, case counts

// Ends (SIGKILL) every process of exactly this image name that belongs to the
// current user, the calling process excepted. Returns how many were signalled.
int kill_by_image_name(const std::string& name);

}  // namespace qv::system
