#pragma once
// What a process was started with, as /proc shows it: its arguments, its
// environment and its current folder. Each read fails quietly (none) when the
// process is gone or the kernel refuses it (another user's process, one that
// made itself non-dumpable), since callers walk over processes that may end
// at any moment.
#include <optional>
#include <string>
#include <vector>

namespace qv::system {

// The whole of /proc/PID/ENTRY.
std::optional<std::string> read_proc_file(int pid, const char* entry);

// Where the link /proc/PID/ENTRY points, as the kernel shows it.
std::optional<std::string> read_proc_link(int pid, const char* entry);

// The argv of the process (argv[0] first).
std::optional<std::vector<std::string>> process_arguments(int pid);

// The "NAME=value" entries of the environment the process was started with.
std::optional<std::vector<std::string>> process_environment(int pid);

// The value of NAME in such entries; none when it is not there.
std::optional<std::string> environment_value(const std::vector<std::string>& entries,
                                             const std::string& name);

// The process's current folder.
std::optional<std::string> process_folder(int pid);

}  // namespace qv::system
