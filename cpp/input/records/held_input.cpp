#include "input/records/held_input.hpp"

#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "core/errors.hpp"
#include "core/process_id.hpp"
#include "desktop/x11/cross_process_lock.hpp"
#include "desktop/x11/display.hpp"
#include "desktop/x11/properties.hpp"
#include "input/records/device_activity.hpp"
#include "input/records/lender.hpp"
#include "input/records/record_seal.hpp"

namespace qv::input {

namespace {

constexpr const char* kList = "QV_INPUT_HOLDERS";
// An entry's content: the holder, the keys and the buttons it holds as bits
// (by keycode, by physical button). Each entry is a segment of its own
// (record_seal.hpp), of the generation 0: a holder's last entry tells what
// it holds, and a copy of an older one that another client appends can only
// have the keys that it names let go, which any client can do itself.
constexpr size_t kBitItems = 256 / 32;
constexpr size_t kContentItems = kHolderItems + 2 * kBitItems;
constexpr size_t kEntryItems = kSegmentItems + kContentItems;
// Far more than the live holders' entries and those appended between two
// rewrites; a longer list is not one the package wrote.
constexpr size_t kMostEntries = 1024;
// Entries after which the list is written anew: a typing call under AccessX
// slow keys appends two a key.
constexpr size_t kRewriteAfter = 64;
// Other keys' entries kept when the list is written anew: far more than
// their processes leave between their own rewrites.
constexpr size_t kMostOtherEntries = 256;

struct Entry {
  Holder holder;
  XTestHeld held;
};

struct List {
  std::vector<Entry> last;    // each holder's last entry of this key
  std::vector<Entry> others;  // other keys' entries that have the shape of one
  std::vector<long> others_whole;  // other keys' entries as read, to write back unchanged
  size_t entries = 0;         // of this key
  bool exact = true;  // in the shape written: each entry of this key sealed, of a holder of the package's shape
  bool taken = false;  // read whole and deleted from the root
};

// The process's own holder, what it last recorded there, and how many
// entries it has appended since it last wrote the list anew. Guarded by the
// display lock; a forked child, on a connection of its own, gets its own
// holder (the parent's stays the parent's).
struct Own {
  Display* dpy = nullptr;
  pid_t process = 0;
  std::optional<Holder> holder;
  XTestHeld recorded;
  size_t appended = 0;
};

Own& own(Display* dpy) {
  // Never destroyed: the last releases come as the process exits.
  static auto* o = new Own();
  if (o->dpy != dpy || o->process != core::process_id()) *o = Own{dpy, core::process_id(), std::nullopt, {}, 0};
  return *o;
}

const Holder& holder_of(Display* dpy, Own& o) {
  if (!o.holder) {
    o.holder = Lender::lasting(dpy);
    desktop::x11::atom(dpy, kList);
  }
  return *o.holder;
}

void put_bits(std::vector<long>& items, const std::bitset<256>& bits) {
  for (size_t i = 0; i < kBitItems; ++i) {
    unsigned long word = 0;
    for (size_t b = 0; b < 32; ++b) {
      if (bits[32 * i + b]) word |= 1UL << b;
    }
    items.push_back(static_cast<long>(word));
  }
}

std::bitset<256> bits_at(const std::vector<unsigned long>& items, size_t at) {
  std::bitset<256> bits;
  for (size_t i = 0; i < kBitItems; ++i) {
    for (size_t b = 0; b < 32; ++b) {
      if ((items[at + i] >> b) & 1) bits.set(32 * i + b);
    }
  }
  return bits;
}

std::vector<long> items_of(const std::vector<Entry>& entries) {
  std::vector<long> items;
  for (const Entry& e : entries) {
    std::vector<long> content;
    put_holder(content, e.holder);
    put_bits(content, e.held.keys);
    put_bits(content, e.held.buttons);
    const std::vector<long> entry = sealed_segment(kList, 0, content);
    items.insert(items.end(), entry.begin(), entry.end());
  }
  return items;
}

// The entry a segment's content is, where it has the shape of one.
std::optional<Entry> entry_of(Display* dpy, const std::vector<unsigned long>& content) {
  if (content.size() != kContentItems) return std::nullopt;
  const Holder h = holder_at(content, 0);
  if (!holder_shaped(dpy, h)) return std::nullopt;
  return Entry{h, {bits_at(content, kHolderItems), bits_at(content, kHolderItems + kBitItems)}};
}

// With `take`, the list read whole is deleted by the same request.
List read_list(Display* dpy, bool take = false) {
  List list;
  const auto read = desktop::x11::record_items(dpy, desktop::x11::records_root(dpy), desktop::x11::atom(dpy, kList),
                                               XA_CARDINAL, static_cast<long>(kMostEntries * kEntryItems), take);
  if (!read) return list;
  list.taken = take && read->exact;
  Segments segments = split_segments(kList, read->items, kContentItems);
  list.exact = read->exact && !segments.strays;
  for (Segment& s : segments.list) {
    const std::optional<Entry> e = entry_of(dpy, s.content);
    if (!s.own) {
      // Another key's: its processes let go of what it names.
      if (e) list.others.push_back(*e);
      list.others_whole.insert(list.others_whole.end(), s.whole.begin(), s.whole.end());
      continue;
    }
    ++list.entries;
    if (!e) {
      list.exact = false;
      continue;
    }
    auto known = std::find_if(list.last.begin(), list.last.end(), [&](const Entry& l) { return l.holder == e->holder; });
    if (known == list.last.end()) {
      list.last.push_back(*e);
    } else {
      known->held = e->held;
    }
  }
  // The newest of them, where another key's processes have left more than
  // they ever leave.
  const size_t most = kMostOtherEntries * kEntryItems;
  if (list.others_whole.size() > most) {
    list.others_whole.erase(list.others_whole.begin(), list.others_whole.end() - static_cast<long>(most));
  }
  return list;
}

// In place of whatever is there, or (`mode` PropModePrepend) before it.
void write_list(Display* dpy, const std::vector<Entry>& entries, const std::vector<long>& others,
                int mode = PropModeReplace) {
  const Atom name = desktop::x11::atom(dpy, kList);
  std::vector<long> items = items_of(entries);
  items.insert(items.end(), others.begin(), others.end());
  if (items.empty()) {
    if (mode == PropModeReplace) XDeleteProperty(dpy, desktop::x11::records_root(dpy), name);
    return;
  }
  XChangeProperty(dpy, desktop::x11::records_root(dpy), name, XA_CARDINAL, 32, mode,
                  reinterpret_cast<const unsigned char*>(items.data()), static_cast<int>(items.size()));
}

void append(Display* dpy, Own& o) {
  const std::vector<long> items = items_of({{*o.holder, o.recorded}});
  XChangeProperty(dpy, desktop::x11::records_root(dpy), desktop::x11::atom(dpy, kList), XA_CARDINAL, 32,
                  PropModeAppend, reinterpret_cast<const unsigned char*>(items.data()),
                  static_cast<int>(items.size()));
  ++o.appended;
}

XTestHeld held_in(const List& list, const Holder& h) {
  for (const Entry& e : list.last) {
    if (e.holder == h) return e.held;
  }
  return {};
}

void add(XTestHeld& to, const XTestHeld& more) {
  to.keys |= more.keys;
  to.buttons |= more.buttons;
}

// The list written anew, under the cross-process lock, which the caller
// holds, so that no other process of the package writes it anew meanwhile:
// what this key's holders that have gone recorded is let go, as far as the
// XTest devices hold it and no live holder records it too (another key's
// included), and the live holders' last entries are kept where they hold
// something; other keys' entries are kept as they are. The list is taken off
// the root by the request that reads it, and those entries are put back
// before what other processes, which take no lock to append, appended
// meanwhile: no entry is lost, and a holder's last entry stays its last.
// Where the list is not in the shape written, it is replaced.
void rewrite(Display* dpy, Own& o) {
  const List list = read_list(dpy, true);
  XTestHeld kept = o.recorded, gone;
  std::vector<Entry> live;
  for (const Entry& e : list.last) {
    if (e.holder == *o.holder || !e.held.any()) continue;
    if (Lender::alive(dpy, e.holder)) {
      live.push_back(e);
      add(kept, e.held);
    } else {
      add(gone, e.held);
    }
  }
  if (gone.any()) {
    for (const Entry& e : list.others) {
      if (e.held.any() && Lender::alive(dpy, e.holder)) add(kept, e.held);
    }
    // Where the server cannot tell what they hold, the record says it.
    if (const std::optional<XTestHeld> held = xtest_held(dpy)) {
      gone.keys &= held->keys;
      gone.buttons &= held->buttons;
    }
    gone.keys &= ~kept.keys;
    gone.buttons &= ~kept.buttons;
    for (unsigned code = 0; code < gone.keys.size(); ++code) {
      if (gone.keys[code]) XTestFakeKeyEvent(dpy, code, False, CurrentTime);
    }
    for (unsigned b = 0; b < gone.buttons.size(); ++b) {
      if (gone.buttons[b]) XTestFakeButtonEvent(dpy, b, False, CurrentTime);
    }
  }
  if (o.recorded.any()) live.push_back({*o.holder, o.recorded});
  write_list(dpy, live, list.others_whole, list.taken ? PropModePrepend : PropModeReplace);
  o.appended = 0;
  XSync(dpy, False);
}

}  // namespace

void record_held(Display* dpy, const std::bitset<256>& keys, const std::bitset<256>& buttons, bool ending) {
  Own& o = own(dpy);
  const XTestHeld now{keys, buttons};
  if (now == o.recorded) return;
  holder_of(dpy, o);
  o.recorded = now;
  if (!ending && o.appended >= kRewriteAfter) {
    std::optional<desktop::x11::CrossProcessLock> turn;
    try {
      turn.emplace(dpy, core::InterruptCheck{}, 0.0);
    } catch (const core::Error&) {
      // Another process holds the lock (it may be stopped): a keystroke
      // does not wait for it, and the list is written anew next time.
    }
    if (turn) {
      rewrite(dpy, o);
      return;
    }
  }
  append(dpy, o);
}

void let_go_of_strays(const core::InterruptCheck& check, desktop::x11::LockUse use) {
  desktop::x11::DisplayLock lock;
  Display* dpy = lock.display();
  Own& o = own(dpy);
  const Holder& mine = holder_of(dpy, o);
  const List list = read_list(dpy);
  // Written over by another client (which refuses the process's appends
  // too), or missing the process's own last entry: the list is mended.
  bool rewriting = !list.exact || list.entries >= kRewriteAfter || held_in(list, mine) != o.recorded;
  for (const Entry& e : list.last) {
    if (rewriting) break;
    rewriting = e.holder != mine && e.held.any() && !Lender::alive(dpy, e.holder);
  }
  if (!rewriting) return;
  const desktop::x11::CrossProcessLock turn(dpy, check, desktop::x11::CrossProcessLock::kPatienceSeconds, use);
  rewrite(dpy, o);
}

}  // namespace qv::input
