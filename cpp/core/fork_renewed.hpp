#pragma once
// A lock that a child forked without exec (a script's multiprocessing
// worker) gets anew, unlocked: a thread of the parent's that held it at the
// fork does not exist in the child, and would never let it go. For locks
// that live as long as the process (make them with new, never delete them).
#include <new>

namespace qv::core {

namespace detail {
// Calls `renew(object)` in every child forked from now on, before anything
// else runs there.
void renew_in_forked_child(void* object, void (*renew)(void*));
}  // namespace detail

template <class Lock>
class ForkRenewed {
 public:
  ForkRenewed() {
    new (room_) Lock();
    detail::renew_in_forked_child(this, [](void* self) {
      // The parent's copy is left as it was: nothing of it is undone.
      new (static_cast<ForkRenewed*>(self)->room_) Lock();
    });
  }
  ForkRenewed(const ForkRenewed&) = delete;
  ForkRenewed& operator=(const ForkRenewed&) = delete;

  Lock& get() { return *std::launder(reinterpret_cast<Lock*>(room_)); }

 private:
  alignas(Lock) unsigned char room_[sizeof(Lock)];
};

}  // namespace qv::core
