#include "files/size_limit_signal.hpp"

#include <pthread.h>

#include <ctime>

namespace qv::files {
namespace {

sigset_t only_sigxfsz() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGXFSZ);
  return set;
}

bool pending_sigxfsz() {
  sigset_t pending;
  return ::sigpending(&pending) == 0 && sigismember(&pending, SIGXFSZ) == 1;
}

}  // namespace

FileSizeSignalHeld::FileSizeSignalHeld() {
  const sigset_t set = only_sigxfsz();
  if (::pthread_sigmask(SIG_BLOCK, &set, &old_mask_) != 0) return;
  // A caller that blocks the signal itself, or one already waiting, is the
  // caller's business: leave both as they are.
  held_ = sigismember(&old_mask_, SIGXFSZ) == 0 && !pending_sigxfsz();
  if (!held_) ::pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
}

FileSizeSignalHeld::~FileSizeSignalHeld() {
  if (!held_) return;
  if (pending_sigxfsz()) {
    const sigset_t set = only_sigxfsz();
    const timespec now{0, 0};
    while (::sigtimedwait(&set, nullptr, &now) == SIGXFSZ) {
    }
  }
  ::pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
}

}  // namespace qv::files
