/*
 * Counts raw key presses and releases on chosen keyboards over a private X connection. start()
 * selects the events, reads the keys down and drops what was queued before, which fixes the moment
 * counting begins. refresh() then drains the connection into per-key totals and an ordered list.
 */
#include "input/keys/raw_key_watch.hpp"

#include <X11/extensions/XInput2.h>

#include <memory>

namespace qv::input {

std::optional<RawKeyWatch> RawKeyWatch::start(const std::vector<int>& device_ids) {
  RawKeyWatch w;
  w.display_ = std::make_unique<desktop::x11::PrivateDisplay>();
  Display* dpy = w.display_->get();
  if (dpy == nullptr || device_ids.empty()) return std::nullopt;
  int event = 0, error = 0;
  if (!XQueryExtension(dpy, "XInputExtension", &w.opcode_, &event, &error)) return std::nullopt;
  int major = 2, minor = 0;
  if (XIQueryVersion(dpy, &major, &minor) != Success) return std::nullopt;
  desktop::x11::ErrorTrap trap(dpy);
  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(bits, XI_RawKeyPress);
  XISetMask(bits, XI_RawKeyRelease);
  std::vector<XIEventMask> masks;
  for (int id : device_ids) masks.push_back(XIEventMask{id, static_cast<int>(sizeof bits), bits});
  XISelectEvents(dpy, DefaultRootWindow(dpy), masks.data(), static_cast<int>(masks.size()));
  // The sync puts the selection in force before anything the caller sends.
  if (trap.failed()) return std::nullopt;
  // The keys down, and the events read in before the answer came: those
  // came before it, and are not counted.
  XQueryKeymap(dpy, w.down_);
  // QueuedAlready counts what Xlib holds without reading the connection, so later events stay
  // there for refresh().
  for (int queued = XEventsQueued(dpy, QueuedAlready); queued > 0; --queued) {
    XEvent ev;
    XNextEvent(dpy, &ev);
  }
  return w;
}

void RawKeyWatch::refresh() {
  Display* dpy = display_->get();
  // The round trip brings in the events made before it; XPending alone could miss some still on
  // their way.
  XSync(dpy, False);
  while (XPending(dpy) > 0) {
    XEvent ev;
    XNextEvent(dpy, &ev);
    XGenericEventCookie* cookie = &ev.xcookie;
    // XGetEventData comes last in the test, so that only a cookie it filled goes on to be freed
    // below.
    if (cookie->type != GenericEvent || cookie->extension != opcode_ || !XGetEventData(dpy, cookie)) continue;
    if (cookie->evtype == XI_RawKeyPress || cookie->evtype == XI_RawKeyRelease) {
      const auto* raw = static_cast<const XIRawEvent*>(cookie->data);
      const bool down = cookie->evtype == XI_RawKeyPress;
      const auto keycode = static_cast<unsigned>(raw->detail);
      Counts& c = seen_[{raw->sourceid, keycode}];
      ++(down ? c.presses : c.releases);
      // Repeats raise the totals but not the list: a key held through three flagged repeats counts
      // four presses and one release, yet adds two events.
      if ((raw->flags & XIKeyRepeat) == 0) events_.push_back({raw->sourceid, keycode, down});
    }
    XFreeEventData(dpy, cookie);
  }
}

RawKeyWatch::Counts RawKeyWatch::counts(int device_id, unsigned keycode) const {
  const auto it = seen_.find({device_id, keycode});
  return it == seen_.end() ? Counts{} : it->second;
}

}  // namespace qv::input
