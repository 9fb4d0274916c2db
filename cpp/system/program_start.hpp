#pragma once
// Starting a program for a script: posix_spawn, never a shell, and every
// child reaped, whether the caller waits for it or not.
#include <string>
#include <vector>

#include "core/interrupt.hpp"

namespace qv::system {

enum class StartWait {
  None,   // return as soon as the program runs
  Ready,  // until it shows a window, or has slept for a second, or ended
  Exit,   // until it ends
};

struct StartedProgram {
  int pid = 0;
  int exit_code = 0;  // StartWait::Exit only: the exit status, or -N for signal N
};

// Runs argv[0] (searched in PATH when it holds no "/") with `argv`, in
// `folder`, in a session of its own, its input from /dev/null, its output
// and errors where ours go, and every signal at its default. A program that
// the caller does not wait for to the end is reaped by a thread of its own
// when it ends, so no zombie is left. Raises core::InvalidArgument for an
// empty argv and core::SystemError when the program cannot be started; a
// wait that `check` interrupts leaves the program running.
//
// `show` is the state asked for the program's first window, in the numbers
// of the Windows show commands: 0 hidden, 3 maximized, 2, 6 and 7
// minimized; any other leaves the window as the program makes it. A thread
// of its own applies it when the window appears (within 30 s, while the
// program runs).
//
// `extra_env` holds "NAME=value" entries the program gets besides our own
// environment, each replacing a variable of the same name.
StartedProgram start_program(const std::vector<std::string>& argv, const std::string& folder,
                             StartWait wait, const core::InterruptCheck& check, int show = 1,
                             const std::vector<std::string>& extra_env = {});

}  // namespace qv::system
