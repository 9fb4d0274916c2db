#include "core/process_id.hpp"

#include <pthread.h>
#include <unistd.h>

#include <atomic>

namespace qv::core {

namespace {

// 0 until asked; lock-free, as the child's handler runs right after a fork.
std::atomic<pid_t> known{0};

void after_fork_in_child() { known.store(0); }

[[maybe_unused]] const int fork_handler = ::pthread_atfork(nullptr, nullptr, after_fork_in_child);

}  // namespace

pid_t process_id() {
  pid_t pid = known.load(std::memory_order_relaxed);
  if (pid == 0) {
    pid = ::getpid();
    known.store(pid, std::memory_order_relaxed);
  }
  return pid;
}

}  // namespace qv::core
