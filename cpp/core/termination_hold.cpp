#include "core/termination_hold.hpp"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace qv::core {

namespace {

constexpr int kEnding[] = {SIGTERM, SIGINT, SIGHUP};

// What the handler touches is lock-free; the rest is guarded by hold_mutex.
std::atomic<int> held_signal{0};

extern "C" void note_signal(int sig) {
  int none = 0;
  held_signal.compare_exchange_strong(none, sig);
}

std::mutex& hold_mutex() {
  static std::mutex m;
  return m;
}
int holds = 0;
std::vector<int> replaced;  // the signals whose default action we took over

bool is_ours(const struct sigaction& action) {
  return !(action.sa_flags & SA_SIGINFO) && action.sa_handler == note_signal;
}

}  // namespace

TerminationHold::TerminationHold() {
  std::lock_guard lock(hold_mutex());
  if (holds++ > 0) return;
  held_signal.store(0);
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

TerminationHold::~TerminationHold() {
  std::lock_guard lock(hold_mutex());
  if (--holds > 0) return;
  for (int sig : replaced) {
    struct sigaction standard{}, current{};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    if (::sigaction(sig, &standard, &current) != 0) continue;
    // A handler set meanwhile (the script's own) stays.
    if (!is_ours(current)) ::sigaction(sig, &current, nullptr);
  }
  replaced.clear();
  if (const int sig = held_signal.exchange(0); sig != 0) ::kill(::getpid(), sig);
}

bool TerminationHold::ending() const { return held_signal.load() != 0; }

}  // namespace qv::core
