#pragma once
// What typing calls left held for an application that had not read their
// keys (keycodes lent to it, an input method's switch), each under a lender
// that the process keeps until the application has read them; the process's
// end lets every lender go, and the next typing call of any process gives
// back what they held. Guarded by spare_keys_mutex() (keyboard_map.hpp).
#include <unistd.h>

#include <memory>
#include <vector>

#include "input/keys/key_reader.hpp"
#include "input/records/lender.hpp"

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

// Takes out of the process's keeping the items whose application has read
// its keys by now, or never will (KeyReader::read_by_now); `Item` has the
// desktop::WindowId `reader` that its keys went to.
template <class Item>
std::vector<Item> take_read() {
  std::vector<Item> read;
  auto& kept = process_kept<Item>();
  for (auto it = kept.begin(); it != kept.end();) {
    if (KeyReader::read_by_now(it->reader)) {
      read.push_back(std::move(*it));
      it = kept.erase(it);
    } else {
      ++it;
    }
  }
  return read;
}

}  // namespace qv::input
