#pragma once
// Files and links of a process under /proc. Each read fails quietly (none)
// when the process is gone or the kernel refuses it (another user's process,
// one that made itself non-dumpable), since callers walk over processes that
// may end at any moment.
#include <optional>
#include <string>

namespace qv::system {

// The whole of /proc/PID/ENTRY.
std::optional<std::string> read_proc_file(int pid, const char* entry);

// Where the link /proc/PID/ENTRY points, as the kernel shows it.
std::optional<std::string> read_proc_link(int pid, const char* entry);

}  // namespace qv::system
