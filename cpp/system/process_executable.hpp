#pragma once
// The program file a process runs, as /proc shows it.
#include <optional>
#include <string>

namespace qv::system {

// The absolute path of the executable of process `pid`. A file removed since
// the process started keeps the path it had. "" for a process without one (a
// kernel thread, a process that is ending). Throws core::SystemError: ESRCH
// when there is no such process, EACCES when its link may not be read.
std::string executable_path(int pid);

// The same path without the questions asked: nullopt, with errno set, when the
// link cannot be read. For walks over every process, where most failures are
// expected and an exception each would cost too much.
std::optional<std::string> read_executable_link(int pid);

}  // namespace qv::system
