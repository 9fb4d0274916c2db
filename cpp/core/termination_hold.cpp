#include "core/termination_hold.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace qv::core {

namespace {

constexpr int kEnding[] = {SIGTERM, SIGINT, SIGHUP};

// What the handler touches is lock-free; the rest is guarded by hold_mutex,
// which is never held while anything else is waited for (a fork takes it).
std::atomic<int> held_signal{0};
std::atomic<bool> dying{false};  // an undo has begun: the process ends next
std::atomic<int> wake_fd{-1};    // the write end of the watcher's pipe

extern "C" void note_signal(int sig) {
  const int saved = errno;
  int none = 0;
  held_signal.compare_exchange_strong(none, sig);
  if (const int fd = wake_fd.load(); fd >= 0) {
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(fd, &byte, 1);
  }
  errno = saved;
}

std::mutex& hold_mutex() {
  static std::mutex m;
  return m;
}
int work_holds = 0;
int undo_holds = 0;
void (*undo_fn)() = nullptr;
std::vector<int> replaced;  // the signals whose default action we took over
int watch_fd = -1;          // the read end of the watcher's pipe
bool exit_hook = false;

bool is_ours(const struct sigaction& action) {
  return !(action.sa_flags & SA_SIGINFO) && action.sa_handler == note_signal;
}

void take_signals() {
  if (!replaced.empty()) return;
  for (int sig : kEnding) {
    // Someone else's handler (or an ignored signal) is never swapped out,
    // not even for a moment: a signal in that moment would be lost to it.
    struct sigaction current{};
    if (::sigaction(sig, nullptr, &current) != 0) continue;
    if ((current.sa_flags & SA_SIGINFO) || current.sa_handler != SIG_DFL) continue;
    struct sigaction ours{};
    ours.sa_handler = note_signal;
    sigemptyset(&ours.sa_mask);
    ours.sa_flags = SA_RESTART;
    if (::sigaction(sig, &ours, nullptr) == 0) replaced.push_back(sig);
  }
}

void give_back_signals() {
  for (int sig : replaced) {
    struct sigaction standard{}, current{};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    if (::sigaction(sig, &standard, &current) != 0) continue;
    // A handler set meanwhile (the script's own) stays.
    if (!is_ours(current)) ::sigaction(sig, &current, nullptr);
  }
  replaced.clear();
}

void deliver(int sig) {
  if (sig != 0) ::kill(::getpid(), sig);
}

// Undoes, puts the default actions back and delivers: the process ends.
void undo_and_deliver(void (*undo)(), int sig) {
  if (undo) undo();
  {
    std::lock_guard lock(hold_mutex());
    give_back_signals();
  }
  deliver(sig);
}

// The signal may come while the process waits in anything (a sleep, a
// read, another library): only a thread of our own can act on it then.
void watch(int fd) {
  for (;;) {
    char byte = 0;
    const ssize_t n = ::read(fd, &byte, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    int sig = 0;
    void (*undo)() = nullptr;
    {
      std::lock_guard lock(hold_mutex());
      // Work that holds unwinds itself, and its last hold undoes this too.
      if (work_holds > 0 || undo_holds == 0) continue;
      sig = held_signal.exchange(0);
      if (sig == 0) continue;
      dying.store(true);
      undo = undo_fn;
    }
    undo_and_deliver(undo, sig);
  }
}

void start_watcher() {
  if (watch_fd >= 0) return;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return;
  // The handler must never block on a full pipe.
  ::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK);
  try {
    std::thread(watch, fds[0]).detach();
  } catch (...) {
    ::close(fds[0]);
    ::close(fds[1]);
    return;
  }
  watch_fd = fds[0];
  wake_fd.store(fds[1]);
}

extern "C" void undo_at_exit() {
  void (*undo)() = nullptr;
  {
    std::lock_guard lock(hold_mutex());
    if (undo_holds == 0) return;
    dying.store(true);
    undo = undo_fn;
  }
  if (undo) undo();
}

// A child forked without exec (a worker of the script's) copies every hold
// and the handlers, but none of the threads that would end them: it starts
// with none, the default actions back, and no watcher of the parent's. The
// signals stay blocked in the forking thread until then: one sent to the
// child the moment it exists (its parent ending it at once) waits for the
// default action instead of being noted and lost.
sigset_t mask_before_fork;  // guarded by hold_mutex

void before_fork() {
  sigset_t ending;
  sigemptyset(&ending);
  for (int sig : kEnding) sigaddset(&ending, sig);
  sigset_t previous;
  ::pthread_sigmask(SIG_BLOCK, &ending, &previous);
  hold_mutex().lock();
  mask_before_fork = previous;
}

void after_fork_in_parent() {
  hold_mutex().unlock();
  ::pthread_sigmask(SIG_SETMASK, &mask_before_fork, nullptr);
}

void after_fork_in_child() {
  for (int sig : replaced) {
    struct sigaction current{};
    if (::sigaction(sig, nullptr, &current) != 0 || !is_ours(current)) continue;
    struct sigaction standard{};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    ::sigaction(sig, &standard, nullptr);
  }
  replaced.clear();
  work_holds = 0;
  undo_holds = 0;
  undo_fn = nullptr;
  held_signal.store(0);
  dying.store(false);
  if (const int fd = wake_fd.exchange(-1); fd >= 0) ::close(fd);
  if (watch_fd >= 0) ::close(watch_fd);
  watch_fd = -1;
  hold_mutex().unlock();
  ::pthread_sigmask(SIG_SETMASK, &mask_before_fork, nullptr);
}

[[maybe_unused]] const int fork_handlers =
    ::pthread_atfork(before_fork, after_fork_in_parent, after_fork_in_child);

}  // namespace

TerminationHold::TerminationHold() : pid_(::getpid()) {
  std::lock_guard lock(hold_mutex());
  if (work_holds++ > 0 || undo_holds > 0) return;
  held_signal.store(0);
  take_signals();
}

TerminationHold::~TerminationHold() {
  // A copy made by a fork: the child holds nothing.
  if (pid_ != ::getpid()) return;
  int sig = 0;
  void (*undo)() = nullptr;
  {
    std::lock_guard lock(hold_mutex());
    if (--work_holds > 0) return;
    sig = held_signal.exchange(0);
    if (undo_holds == 0) {
      give_back_signals();
    } else {
      if (sig == 0) return;
      dying.store(true);
      undo = undo_fn;
    }
  }
  if (undo) {
    undo_and_deliver(undo, sig);
  } else {
    deliver(sig);
  }
}

bool TerminationHold::ending() const { return held_signal.load() != 0 || dying.load(); }

UndoBeforeEnd::UndoBeforeEnd(void (*undo)()) : pid_(::getpid()) {
  std::lock_guard lock(hold_mutex());
  if (undo_holds++ > 0) return;
  undo_fn = undo;
  if (work_holds == 0) {
    held_signal.store(0);
    take_signals();
  }
  start_watcher();
  if (!exit_hook) exit_hook = std::atexit(undo_at_exit) == 0;
}

UndoBeforeEnd::~UndoBeforeEnd() {
  if (pid_ != ::getpid()) return;
  int sig = 0;
  {
    std::lock_guard lock(hold_mutex());
    if (--undo_holds > 0) return;
    undo_fn = nullptr;
    if (work_holds > 0) return;
    give_back_signals();
    // Nothing is left to undo for a signal the watcher has not got to yet.
    sig = held_signal.exchange(0);
  }
  deliver(sig);
}

}  // namespace qv::core
