#pragma once
// The attributes and file actions of one posix_spawn, owned for its length.
// Every child starts with no signal blocked and every signal at its default:
// the interpreter ignores SIGPIPE, and ignored signals survive exec.
#include <spawn.h>

#include <string>

namespace qv::core {

class SpawnSetup {
 public:
  explicit SpawnSetup(bool new_session = false);
  ~SpawnSetup();
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  // The child's descriptor `target` becomes a copy of our `fd`.
  void redirect(int fd, int target);
  // The child reads /dev/null.
  void input_from_null();
  // The child's output and error output go to /dev/null.
  void output_to_null();
  // The child starts in `folder` (nothing changes for "").
  void start_in(const std::string& folder);

  const posix_spawnattr_t* attr() const { return &attr_; }
  const posix_spawn_file_actions_t* actions() const { return &actions_; }

 private:
  posix_spawnattr_t attr_;
  posix_spawn_file_actions_t actions_;
};

// A wait status as one number: the exit status, or -N for signal N.
int exit_code_of(int wait_status);

}  // namespace qv::core
