/*
 * Prepares what posix_spawn needs to start a child, and turns its wait status into one number. The
 * constructor settles signals and session; the other calls append file actions. The child performs
 * those in the order added, so a later one sees descriptors as earlier ones left them.
 */
#include "core/spawn_setup.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>

namespace qv::core {

SpawnSetup::SpawnSetup(bool new_session) {
  ::posix_spawnattr_init(&attr_);
  ::posix_spawn_file_actions_init(&actions_);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  ::posix_spawnattr_setsigmask(&attr_, &none);
  ::posix_spawnattr_setsigdefault(&attr_, &all);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (new_session) flags |= POSIX_SPAWN_SETSID;
  ::posix_spawnattr_setflags(&attr_, flags);
}

SpawnSetup::~SpawnSetup() {
  ::posix_spawn_file_actions_destroy(&actions_);
  ::posix_spawnattr_destroy(&attr_);
}

void SpawnSetup::redirect(int fd, int target) {
  ::posix_spawn_file_actions_adddup2(&actions_, fd, target);
}

void SpawnSetup::input_from_null() {
  ::posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0);
}

void SpawnSetup::output_to_null() {
  ::posix_spawn_file_actions_addopen(&actions_, 1, "/dev/null", O_WRONLY, 0);
  ::posix_spawn_file_actions_addopen(&actions_, 2, "/dev/null", O_WRONLY, 0);
}

void SpawnSetup::start_in(const std::string& folder) {
  if (!folder.empty()) ::posix_spawn_file_actions_addchdir_np(&actions_, folder.c_str());
}

int exit_code_of(int wait_status) {
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  // Negative, to stay apart from exit statuses (0 to 255): death by SIGKILL gives -9, exit(9)
  // gives 9.
  if (WIFSIGNALED(wait_status)) return -WTERMSIG(wait_status);
  return -1;
}

}  // namespace qv::core
