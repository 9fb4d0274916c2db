#pragma once
// The program file a process runs, as /proc shows it.
#include <string>

namespace qv::system {

// The absolute path of the executable of process `pid`. A file removed since
// the process started keeps the path it had. "" for a process without one (a
// kernel thread, a process that is ending). Throws core::SystemError: ESRCH
// when there is no such process, EACCES when its link may not be read.
std::string executable_path(int pid);

}  // namespace qv::system
