#pragma once
// What typing calls left held for an application that had not read their
// keys (keycodes lent to it, an input method's switch), each under a lender
// that the process keeps until the application has read them; the process's
// end lets every lender go, and the next typing call of any process gives
// back what they held. Guarded by spare_keys_mutex() (keyboard_map.hpp).
#include <unistd.h>

#include <memory>
#include <vector>

#include "input/lender.hpp"

namespace qv::input {

// `Item` has a std::unique_ptr<Lender> `lender`.
template <class Item>
std::vector<Item>& process_kept() {
  struct Kept {
    pid_t process = 0;
    std::vector<Item> items;
  };
  // Never destroyed: the lenders' windows end with the connection.
  static auto* kept = new Kept();
  if (kept->process != ::getpid()) {
    // A forked child's copy names its parent's lenders, which it must not
    // destroy: they are left to the parent.
    for (Item& item : kept->items) (void)item.lender.release();
    kept->items.clear();
    kept->process = ::getpid();
  }
  return kept->items;
}

}  // namespace qv::input
