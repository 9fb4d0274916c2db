#include "input/held_input.hpp"

#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>
#include <unistd.h>

#include <optional>
#include <vector>

#include "desktop/x11/display.hpp"
#include "desktop/x11/properties.hpp"
#include "desktop/x11/cross_process_lock.hpp"
#include "input/device_activity.hpp"
#include "input/lender.hpp"

namespace qv::input {

namespace {

// Far more processes than ever hold input on one display at once: each is a
// round trip.
constexpr size_t kMostHolders = 256;
// Each held button is recorded as this plus its number, a key as its keycode.
constexpr unsigned long kButtonItem = 0x100;

Atom list_atom(Display* dpy) { return desktop::x11::atom(dpy, "QV_INPUT_HOLDERS"); }
Atom held_atom(Display* dpy) { return desktop::x11::atom(dpy, "QV_HELD_INPUT"); }

// The process's own holder and what it last recorded there. Guarded by the
// display lock; a forked child, on a connection of its own, gets its own
// holder (the parent's stays the parent's).
struct Own {
  Display* dpy = nullptr;
  pid_t process = 0;
  std::optional<Holder> holder;
  std::bitset<256> keys, buttons;
};

Own& own(Display* dpy) {
  // Never destroyed: the last releases come as the process exits.
  static auto* o = new Own();
  if (o->dpy != dpy || o->process != ::getpid()) *o = Own{dpy, ::getpid(), std::nullopt, {}, {}};
  return *o;
}

std::vector<Holder> read_holders(Display* dpy, bool* strays) {
  constexpr long kMostItems = static_cast<long>(kHolderItems * (kMostHolders + 1));
  const auto items =
      desktop::x11::long_property(dpy, DefaultRootWindow(dpy), list_atom(dpy), XA_CARDINAL, kMostItems);
  std::vector<Holder> holders;
  *strays = items.size() % kHolderItems != 0;
  for (size_t at = 0; at + kHolderItems <= items.size(); at += kHolderItems) {
    const Holder h = holder_at(items, at);
    if (holder_shaped(dpy, h) && holders.size() < kMostHolders) {
      holders.push_back(h);
    } else {
      *strays = true;
    }
  }
  return holders;
}

void write_holders(Display* dpy, const std::vector<Holder>& holders) {
  if (holders.empty()) {
    XDeleteProperty(dpy, DefaultRootWindow(dpy), list_atom(dpy));
    return;
  }
  std::vector<long> items;
  for (const Holder& h : holders) put_holder(items, h);
  XChangeProperty(dpy, DefaultRootWindow(dpy), list_atom(dpy), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(items.data()), static_cast<int>(items.size()));
}

// What a live holder records; only keys and buttons that a device has.
void read_held(Display* dpy, const Holder& h, XTestHeld& into) {
  const auto items = desktop::x11::long_property(dpy, h.window, held_atom(dpy), XA_CARDINAL, 512);
  for (unsigned long item : items) {
    if (item < kButtonItem) {
      into.keys.set(item);
    } else if (item < 2 * kButtonItem) {
      into.buttons.set(item - kButtonItem);
    }
  }
}

void write_held(Display* dpy, const Own& o) {
  std::vector<long> items;
  for (unsigned code = 0; code < o.keys.size(); ++code) {
    if (o.keys[code]) items.push_back(static_cast<long>(code));
  }
  for (unsigned b = 0; b < o.buttons.size(); ++b) {
    if (o.buttons[b]) items.push_back(static_cast<long>(kButtonItem + b));
  }
  XChangeProperty(dpy, o.holder->window, held_atom(dpy), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(items.data()), static_cast<int>(items.size()));
}

// The process's holder, made and listed on first need. Appending is one
// request that no other client's change can tear, so it needs no grab (the
// caller may be inside one of its own: a keystroke's).
const Holder& holder_of(Display* dpy, Own& o) {
  if (!o.holder) {
    o.holder = Lender::lasting(dpy);
    std::vector<long> items;
    put_holder(items, *o.holder);
    XChangeProperty(dpy, DefaultRootWindow(dpy), list_atom(dpy), XA_CARDINAL, 32, PropModeAppend,
                    reinterpret_cast<const unsigned char*>(items.data()), static_cast<int>(items.size()));
  }
  return *o.holder;
}

// The live holders listed, and the list written anew without the others
// when it named any; the caller holds the cross-process lock.
std::vector<Holder> live_holders(Display* dpy) {
  bool strays = false;
  const std::vector<Holder> listed = read_holders(dpy, &strays);
  std::vector<Holder> live;
  for (const Holder& h : listed) {
    if (Lender::alive(dpy, h)) live.push_back(h);
  }
  if (strays || live.size() != listed.size()) write_holders(dpy, live);
  return live;
}

XTestHeld minus(XTestHeld a, const XTestHeld& b) {
  a.keys &= ~b.keys;
  a.buttons &= ~b.buttons;
  return a;
}

}  // namespace

void record_held(Display* dpy, const std::bitset<256>& keys, const std::bitset<256>& buttons) {
  Own& o = own(dpy);
  if (keys == o.keys && buttons == o.buttons) return;
  if (!o.holder && keys.none() && buttons.none()) return;
  holder_of(dpy, o);
  o.keys = keys;
  o.buttons = buttons;
  write_held(dpy, o);
}

void let_go_of_strays() {
  desktop::x11::DisplayLock lock;
  Display* dpy = lock.display();
  Own& o = own(dpy);
  if (!o.holder) {
    // Listed once per process, outside any keystroke's grab: the list is
    // kept to the holders that live.
    desktop::x11::CrossProcessLock turn(dpy);
    live_holders(dpy);
    holder_of(dpy, o);
    // Asked for here: the first record of a press is made inside a
    // keystroke's grab, which must not wait for the server's answer.
    held_atom(dpy);
  }
  const XTestHeld mine{o.keys, o.buttons};
  const std::optional<XTestHeld> seen = xtest_held(dpy);
  if (!seen || !minus(*seen, mine).any()) return;
  // Something is down that this process did not press: what the devices
  // hold is read before whose it is, so a key down then was recorded by
  // then, and no other process of the package reads or releases meanwhile.
  desktop::x11::CrossProcessLock turn(dpy);
  const std::optional<XTestHeld> held = xtest_held(dpy);
  if (!held) return;
  XTestHeld theirs = mine;
  for (const Holder& h : live_holders(dpy)) {
    if (h != *o.holder) read_held(dpy, h, theirs);
  }
  const XTestHeld left = minus(*held, theirs);
  for (unsigned code = 0; code < left.keys.size(); ++code) {
    if (left.keys[code]) XTestFakeKeyEvent(dpy, code, False, CurrentTime);
  }
  for (unsigned b = 0; b < left.buttons.size(); ++b) {
    if (left.buttons[b]) XTestFakeButtonEvent(dpy, b, False, CurrentTime);
  }
  XSync(dpy, False);
}

}  // namespace qv::input
