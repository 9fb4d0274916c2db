#pragma once
// The process's id, asked of the kernel once per process: the records that
// a forked child must not take for its parent's compare it on every
// keystroke, each time a system call. A child forked without exec asks
// anew.
#include <sys/types.h>

namespace qv::core {

pid_t process_id();

}  // namespace qv::core
