#include "core/fork_renewed.hpp"

#include <pthread.h>

#include <array>
#include <atomic>
#include <cstdlib>

namespace qv::core::detail {

namespace {

struct Renewal {
  std::atomic<void*> object{nullptr};
  std::atomic<void (*)(void*)> renew{nullptr};
};

// Lock-free: the child's handler may run while nothing else can be waited for.
std::array<Renewal, 16> renewals;

void after_fork_in_child() {
  for (Renewal& r : renewals) {
    void* object = r.object.load();
    auto* renew = r.renew.load();
    if (object != nullptr && renew != nullptr) renew(object);
  }
}

[[maybe_unused]] const int fork_handler = ::pthread_atfork(nullptr, nullptr, after_fork_in_child);

}  // namespace

void renew_in_forked_child(void* object, void (*renew)(void*)) {
  for (Renewal& r : renewals) {
    void* none = nullptr;
    if (r.object.compare_exchange_strong(none, object)) {
      r.renew.store(renew);
      return;
    }
  }
  // A fixed number of locks use this; more is a mistake of ours.
  std::abort();
}

}  // namespace qv::core::detail
