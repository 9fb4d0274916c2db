#pragma once
// Runs a helper program to its end without a shell: what it reads comes
// from the caller, what it writes comes back as lines.
#include <string>
#include <vector>

#include "core/interrupt.hpp"

namespace qv::files {

struct PipedRun {
  int exit_code = 0;  // the exit status, or -N for signal N
  std::vector<std::string> out;  // standard output lines
  std::vector<std::string> err;  // error stream lines
};

// Starts argv[0] (a path) with `argv`; `input` is its whole standard input.
// Both output streams are read to their end side by side, each line decoded
// as UTF-8 (broken bytes become U+FFFD), trimmed of white space, and kept
// when something is left. Raises core::SystemError when the program cannot
// be started. When `check` throws, the program is ended and reaped first.
PipedRun run_piped(const std::vector<std::string>& argv, const std::string& input,
                   const core::InterruptCheck& check = {});

}  // namespace qv::files
