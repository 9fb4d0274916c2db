#pragma once
// The processes that no command ends: init (process 1), whose end takes
// every process with it, and the caller's own line, the calling process and
// each process it runs under, whose end ends the script or whatever runs it.
// Process ids are those of the caller's own PID namespace: the init of a
// sandbox, as seen from outside it, is an ordinary process here and may be
// ended (that ends the sandbox, which is what a script asks for).
#include <vector>

#include "system/processes.hpp"

namespace qv::system {

// The calling process followed by its parent, its parent's parent and so on,
// through the parent links, up to the first that has none here.
std::vector<int> own_line();

// Whether a command may end process `pid`, given the caller's own line.
bool may_end(int pid, const std::vector<int>& line);

// Throws core::InvalidArgument, naming the first process of `set` that no
// command ends (and why), when there is one; nothing is signalled then.
void refuse_protected(const std::vector<ProcessInfo>& set);

}  // namespace qv::system
