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

// Takes out of the process's keeping the items that `taken` picks.
template <class Item, class Pick>
std::vector<Item> take_kept(Pick taken) {
  std::vector<Item> out;
  auto& kept = process_kept<Item>();
  for (auto it = kept.begin(); it != kept.end();) {
    if (taken(*it)) {
      out.push_back(std::move(*it));
      it = kept.erase(it);
    } else {
      ++it;
    }
  }
  return out;
}

// The items whose application has read its keys by now, or never will
// (KeyReader::read_by_now); `Item` has the desktop::WindowId `reader` that
// its keys went to.
template <class Item>
std::vector<Item> take_read() {
  return take_kept<Item>([](const Item& item) { return KeyReader::read_by_now(item.reader); });
}

// The items whose keys went to `reader`, for a call that has just seen that
// window read keys of its own: the window answered after every key sent to
// it before, theirs among them.
template <class Item>
std::vector<Item> take_of_reader(desktop::WindowId reader) {
  return take_kept<Item>([reader](const Item& item) { return reader != 0 && item.reader == reader; });
}

}  // namespace qv::input
