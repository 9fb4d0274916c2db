#include "input/keys/xtest_device.hpp"

#include <X11/Xproto.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/xtestproto.h>

#include <atomic>
#include <bitset>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>

#include "core/errors.hpp"
#include "core/process_id.hpp"
#include "core/termination_hold.hpp"
#include "desktop/x11/display.hpp"
#include "desktop/x11/focus_look.hpp"
#include "desktop/x11/queued_pointer_query.hpp"
#include "desktop/x11/server_grab.hpp"
#include "input/keys/accessx.hpp"
#include "input/records/device_activity.hpp"
#include "input/records/held_input.hpp"
#include "input/keys/modifier_keys.hpp"
#include "input/keys/others_modifiers.hpp"

namespace qv::input::xtest {

namespace {

// How long the release before the end waits for the shared connection
// before it sends on a connection of its own.
constexpr double kReleasePatienceSeconds = 1.0;

// What the process has pressed and not released, by keycode and by physical
// button (both fit a byte on the wire). Guarded by the display lock.
struct Pressed {
  pid_t process = 0;  // whose presses these are: a forked child's copy is the parent's
  std::bitset<256> keys, buttons;
  // Keys held for the process by another client, which held them down
  // first (hold()): never pressed nor released here.
  std::bitset<256> borrowed;
  bool ending = false;  // released before the end: nothing more goes down
  std::optional<core::UndoBeforeEnd> undo;
  // Where the process last sent the pointer, and when it was last found
  // elsewhere.
  std::optional<std::pair<int, int>> sent;
  std::optional<std::chrono::steady_clock::time_point> moved_by_others;
};

Pressed& pressed_record() {
  // Never destroyed: it is needed until the very end of the process.
  static Pressed* pressed = new Pressed();
  return *pressed;
}

void release_everything();

// The caller holds the display lock.
Pressed& pressed() {
  Pressed& p = pressed_record();
  if (p.process != core::process_id()) {
    // Left to the parent, which releases them itself.
    p.keys.reset();
    p.buttons.reset();
    p.borrowed.reset();
    p.ending = false;
    p.undo.reset();
    p.sent.reset();
    p.moved_by_others.reset();
    p.process = core::process_id();
  }
  return p;
}

// Whatever is down is released before the process ends.
void keep_undo(Pressed& p) {
  if (p.keys.any() || p.buttons.any()) {
    if (!p.undo) p.undo.emplace(release_everything);
  } else {
    p.undo.reset();
  }
}

// Noted before a press goes out and after its release: a signal in between
// finds it noted, and releasing one that is up does nothing. Recorded on the
// server in the same order, so that a process killed in between leaves a
// record of no less than it holds (held_input.hpp). A stroke, which goes out
// whole, its releases with its presses, is noted and recorded as it leaves
// things (`record` false inside it, and StrokeNoted at its end): a signal
// that ends the process while it is queued ends it with nothing sent.
void note(Display* dpy, std::bitset<256>& which, unsigned code, bool down, bool record = true) {
  if (code >= which.size()) return;
  Pressed& p = pressed();
  if (down && p.ending) throw core::Interrupted();
  which[code] = down;
  if (!record) return;
  keep_undo(p);
  record_held(dpy, p.keys, p.buttons);
}

// The end of a stroke's queue, whichever way it ends.
struct StrokeNoted {
  StrokeNoted() = default;
  StrokeNoted(const StrokeNoted&) = delete;
  StrokeNoted& operator=(const StrokeNoted&) = delete;
  ~StrokeNoted() {
    try {
      keep_undo(pressed());
    } catch (...) {
      // Left noted: the next note holds the signals back for them.
    }
  }
};

void send_releases(Display* dpy, const Pressed& p) {
  for (unsigned code = 0; code < p.keys.size(); ++code) {
    if (p.keys[code]) XTestFakeKeyEvent(dpy, code, False, CurrentTime);
  }
  for (unsigned b = 0; b < p.buttons.size(); ++b) {
    if (p.buttons[b]) XTestFakeButtonEvent(dpy, b, False, CurrentTime);
  }
  XSync(dpy, False);
}

// Runs once the process is ending, on whatever thread ends it.
void release_everything() {
  try {
    desktop::x11::DisplayLock lock(kReleasePatienceSeconds);
    Pressed& p = pressed();
    p.ending = true;
    send_releases(lock.display(), p);
    p.keys.reset();
    p.buttons.reset();
    record_held(lock.display(), p.keys, p.buttons, true);
    return;
  } catch (...) {
  }
  // The shared connection is lost, or a thread that stopped at exit holds
  // it: the server takes XTest events from any client.
  try {
    desktop::x11::PrivateDisplay own;
    if (own.get() != nullptr) send_releases(own.get(), pressed_record());
  } catch (...) {
  }
}

// Checked once per connection; the answer cannot change while it lives.
Display* checked_display(const desktop::x11::DisplayLock& lock) {
  static Display* checked = nullptr;  // guarded by the display lock
  Display* dpy = lock.display();
  if (checked != dpy) {
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(dpy, &event_base, &error_base, &major, &minor)) {
      throw core::Unsupported("the X display has no XTest extension: no real input can be made");
    }
    checked = dpy;
  }
  return dpy;
}

using Clock = std::chrono::steady_clock;

// How long the server may hold a key press back past the slow-keys delay
// before it counts as dropped.
constexpr double kTakenSeconds = 5.0;
// Added to the bounce-keys delay: the server's timer and ours are not one.
constexpr auto kBounceMargin = std::chrono::milliseconds(30);

Clock::duration seconds(double s) {
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
}

// When this process last let each keycode go, while bounce keys are on.
// Guarded by the display lock, which a forked child gets anew; never
// destroyed, as a thread may still type while the process exits.
std::unordered_map<unsigned, Clock::time_point>& releases() {
  static auto* at = new std::unordered_map<unsigned, Clock::time_point>();
  return *at;
}

std::atomic<std::uint64_t> presses_sent{0};

// One key event with its note, in the order that keeps the record ahead of
// what the server holds; the caller holds the display lock and flushes.
void queue_key(Display* dpy, unsigned keycode, bool down, bool record = true) {
  if (down) {
    note(dpy, pressed().keys, keycode, true, record);
    presses_sent.fetch_add(1);
  }
  XTestFakeKeyEvent(dpy, keycode, down ? True : False, CurrentTime);
  if (!down) note(dpy, pressed().keys, keycode, false, record);
}

void send(unsigned keycode, bool down, const AccessX& ax) {
  desktop::x11::DisplayLock lock;
  Display* dpy = checked_display(lock);
  queue_key(dpy, keycode, down);
  if (down || ax.bounce_ms == 0) {
    XFlush(dpy);
    return;
  }
  // The bounce delay runs from the moment the server has the release.
  XSync(dpy, False);
  releases()[keycode] = Clock::now();
}

void wait_out_bounce(unsigned keycode, const AccessX& ax) {
  Clock::time_point ready;
  {
    desktop::x11::DisplayLock lock;
    auto it = releases().find(keycode);
    if (it == releases().end()) return;
    ready = it->second + std::chrono::milliseconds(ax.bounce_ms) + kBounceMargin;
  }
  const auto now = Clock::now();
  if (ready > now) std::this_thread::sleep_for(ready - now);
}

// The server handles the input that XTest made before the request that
// follows it, so the keymap it answers shows the press.
bool shows_down(unsigned keycode) {
  desktop::x11::DisplayLock lock;
  return keycode < 256 && keys_down(lock.display())[keycode];
}

// Waits up to `within_s` for the server to show the key down; slow keys
// take a press only once it has been held for their delay, which comes first.
bool taken(unsigned keycode, const AccessX& ax, double within_s) {
  if (ax.slow_keys_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ax.slow_keys_ms));
  const auto deadline = Clock::now() + seconds(within_s);
  for (;;) {
    if (shows_down(keycode)) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void paced_press(unsigned keycode, const AccessX& ax) {
  // Bounce keys also drop a press that follows a release of the key by
  // another program or the user: such a press is known at once, and made
  // once more after their delay.
  const bool retry = ax.bounce_ms > 0;
  for (int attempt = 0;; ++attempt) {
    if (retry) wait_out_bounce(keycode, ax);
    send(keycode, true, ax);
    const bool last = !retry || attempt > 0;
    if (taken(keycode, ax, last ? kTakenSeconds : 0.0)) return;
    // Let go, or slow keys would take the press later and leave the key
    // down for the whole desktop.
    send(keycode, false, ax);
    if (!last) continue;
    throw core::Error("the X server did not take the press of keycode " + std::to_string(keycode) +
                      " within " + std::to_string(static_cast<int>(kTakenSeconds)) +
                      " s past the slow-keys delay, under the keyboard's AccessX " +
                      dropping_settings(ax) + ": nothing more is typed");
  }
}

// What the process holds itself, pressed or borrowed.
std::bitset<256> ours() { return pressed().keys | pressed().borrowed; }

// Where the last stroke's keys went, asked for inside its grab. Guarded by
// the display lock; never destroyed, as the look is registered with the
// connection while its answer is due.
desktop::x11::FocusLook& focus_look() {
  struct Look {
    pid_t process = 0;
    desktop::x11::FocusLook look;
  };
  static auto* l = new Look();
  if (l->process != core::process_id()) {
    // A forked child's copy: the look is its parent's, on a connection the
    // child never reads.
    l->look.forget();
    l->process = core::process_id();
  }
  return l->look;
}

// The stroke's key events, queued on `dpy` inside a grab of the server and
// written out with its release; with `look_at_focus` the last request inside
// it asks where the keys went (focus_look()). The modifier keys other
// clients hold are set aside for it (others_modifiers.hpp).
void queue_stroke(Display* dpy, const std::vector<unsigned>& modifiers, unsigned keycode, bool latch,
                  const ModifierKeys& mods, bool read_ahead, bool keep, bool look_at_focus,
                  bool into_element) {
  if (pressed().ending) throw core::Interrupted();
  // Never waited for inside the grab: one left by a call that stopped.
  if (look_at_focus) (void)focus_look().take(dpy);
  SetAside aside(dpy, mods, ours(), modifiers, latch, read_ahead, keep, into_element);
  const std::vector<unsigned>& own = aside.own();
  const StrokeNoted noted;
  // Key events alone go out inside the grab, with the looks at the keys and
  // at the focus: the record follows it.
  const size_t most = aside.bytes() + (3 * own.size() + 2) * sz_xXTestFakeInputReq +
                      (look_at_focus ? desktop::x11::FocusLook::kBytes : 0);
  desktop::x11::ServerGrab grab(dpy, most);
  aside.before(dpy);
  for (unsigned m : own) {
    // The XTest keyboard may hold it for a client whose hold the core
    // keyboard no longer shows (another keyboard let the same key go): the
    // server would drop the press. Up on the core keyboard, the release
    // reaches no program.
    XTestFakeKeyEvent(dpy, m, False, CurrentTime);
    queue_key(dpy, m, true, false);
    if (latch) queue_key(dpy, m, false, false);
  }
  aside.at_key(dpy);
  queue_key(dpy, keycode, true, false);
  queue_key(dpy, keycode, false, false);
  if (!latch) {
    for (auto m = own.rbegin(); m != own.rend(); ++m) queue_key(dpy, *m, false, false);
  }
  aside.after(dpy);
  // Inside the grab, where no other client's request comes between the keys
  // and the look: the focus that they went to.
  if (look_at_focus) focus_look().queue(dpy);
}

}  // namespace

void hold(unsigned keycode, bool down, const AccessX& ax) {
  {
    desktop::x11::DisplayLock lock;
    Display* dpy = checked_display(lock);
    Pressed& p = pressed();
    if (keycode < p.borrowed.size()) {
      if (!down && p.borrowed[keycode]) {
        p.borrowed.reset(keycode);
        return;
      }
      // Held by another client, or by nobody.
      if (!down && !p.keys[keycode]) return;
      if (down && !p.keys[keycode] && keys_down(dpy)[keycode]) {
        if (p.ending) throw core::Interrupted();
        p.borrowed.set(keycode);
        return;
      }
    }
  }
  key(keycode, down, ax);
}

void refuse_others_modifiers(const ModifierKeys& mods, unsigned own_mask, const AccessX& ax,
                             bool into_element) {
  desktop::x11::DisplayLock lock;
  qv::input::refuse_others_modifiers(checked_display(lock), mods, ours(), own_mask, dropping_settings(ax), into_element);
}

void read_keys_ahead() {
  desktop::x11::DisplayLock lock;
  qv::input::read_keys_ahead(checked_display(lock));
}

void settle() {
  desktop::x11::DisplayLock lock;
  settle_set_aside(lock.display());
}

void give_back() {
  desktop::x11::DisplayLock lock;
  give_back_set_aside(lock.display());
}

void key(unsigned keycode, bool down, const AccessX& ax) {
  if (down && ax.paced()) {
    paced_press(keycode, ax);
  } else {
    send(keycode, down, ax);
  }
}

void stroke(const std::vector<unsigned>& modifiers, unsigned keycode, bool latch, const ModifierKeys& mods,
            bool read_ahead, bool keep, bool into_element) {
  desktop::x11::DisplayLock lock;
  Display* dpy = checked_display(lock);
  // The grab's end flushes: the whole stroke leaves in one write.
  queue_stroke(dpy, modifiers, keycode, latch, mods, read_ahead, keep, false, into_element);
  // A modifier held down before it, which it let go.
  record_held(dpy, pressed().keys, pressed().buttons);
}

void stroke_at_focus(const std::vector<unsigned>& modifiers, unsigned keycode, bool latch,
                     const ModifierKeys& mods, bool read_ahead, bool keep, bool into_element) {
  desktop::x11::DisplayLock lock;
  Display* dpy = checked_display(lock);
  queue_stroke(dpy, modifiers, keycode, latch, mods, read_ahead, keep, true, into_element);
  record_held(dpy, pressed().keys, pressed().buttons);
}

std::optional<unsigned long> stroke_focus() {
  desktop::x11::DisplayLock lock;
  return focus_look().take(lock.display());
}

bool stroke_focus_in() {
  desktop::x11::DisplayLock lock;
  return focus_look().in(lock.display());
}

bool button(int button, bool down) {
  desktop::x11::DisplayLock lock;
  Display* dpy = checked_display(lock);
  const auto code = static_cast<unsigned>(button);
  if (down) note(dpy, pressed().buttons, code, true);
  desktop::x11::ErrorTrap trap(dpy);
  XTestFakeButtonEvent(dpy, code, down ? True : False, CurrentTime);
  const bool failed = trap.failed();
  // A press the server refused left nothing down.
  if (!down || failed) note(dpy, pressed().buttons, code, false);
  if (!failed) return true;
  // A lost connection fails the trap too: that raises here, as its own error.
  desktop::x11::DisplayLock still_there;
  return false;
}

std::uint64_t key_presses() { return presses_sent.load(); }

PointerBurst pointer_burst(const std::vector<PointerInput>& inputs, bool grabbed) {
  desktop::x11::DisplayLock lock;
  Display* dpy = checked_display(lock);
  using Kind = PointerInput::Kind;
  // Once for the burst: each look asks the process's id.
  Pressed& p = pressed();
  std::bitset<256> after = p.buttons, pressing;
  for (const PointerInput& in : inputs) {
    if ((in.kind != Kind::down && in.kind != Kind::up) || in.button >= after.size()) continue;
    if (in.kind == Kind::down && p.ending) throw core::Interrupted();
    after[in.button] = in.kind == Kind::down;
    pressing[in.button] = pressing[in.button] || in.kind == Kind::down;
  }
  for (unsigned b = 0; b < after.size(); ++b) {
    if (after[b] && !p.buttons[b]) note(dpy, p.buttons, b, true);
  }
  XDevice* const device = xtest_pointer_device(dpy);
  desktop::x11::ErrorTrap trap(dpy);
  PointerBurst burst;
  bool window_unread = false;
  {
    size_t bytes = sz_xReq;  // the round trip's request
    for (const PointerInput& in : inputs) {
      if (in.kind == Kind::read) {
        bytes += desktop::x11::QueuedPointerQuery::kBytes;
      } else if (in.kind == Kind::warp) {
        bytes += sz_xWarpPointerReq;
      } else {
        // A placed button's event and its axes' go as two requests.
        bytes += (in.placed && device != nullptr ? 2 : 1) * sz_xXTestFakeInputReq;
      }
    }
    std::vector<std::unique_ptr<desktop::x11::QueuedPointerQuery>> reads;
    {
      std::optional<desktop::x11::ServerGrab> grab;
      if (grabbed) {
        grab.emplace(dpy, bytes, true);
      } else {
        XFlush(dpy);  // the buffer holds the burst from its start
      }
      for (const PointerInput& in : inputs) {
        if (in.kind == Kind::read) {
          reads.push_back(std::make_unique<desktop::x11::QueuedPointerQuery>(
              dpy, in.window != 0 ? static_cast<Window>(in.window) : lock.root()));
        } else if (in.kind == Kind::move) {
          XTestFakeMotionEvent(dpy, -1, in.x, in.y, CurrentTime);
          pressed().sent = {in.x, in.y};
        } else if (in.kind == Kind::warp) {
          XWarpPointer(dpy, None, RootWindow(dpy, in.screen), 0, 0, 0, 0, in.x, in.y);
          pressed().sent = {in.x, in.y};
        } else if (in.placed && device != nullptr) {
          int axes[2] = {in.x, in.y};
          XTestFakeDeviceButtonEvent(dpy, device, in.button, in.kind == Kind::down ? True : False,
                                     axes, 2, CurrentTime);
          pressed().sent = {in.x, in.y};
        } else {
          // Without XTest's device (no X Input extension) the move goes
          // first, as its own event.
          if (in.placed) XTestFakeMotionEvent(dpy, -1, in.x, in.y, CurrentTime);
          XTestFakeButtonEvent(dpy, in.button, in.kind == Kind::down ? True : False, CurrentTime);
        }
      }
    }
    // Its round trip writes the burst out with it, and brings the answers.
    XSync(dpy, False);
    for (size_t i = 0; i < reads.size(); ++i) {
      PointerSeen seen;
      if (const auto a = reads[i]->answer()) {
        seen = {a->root, a->x, a->y, a->mask, a->child, a->same_screen, a->window_x, a->window_y};
      } else {
        window_unread = true;
      }
      burst.reads.push_back(seen);
    }
  }
  // A window read in that went meanwhile fails its read, not a button.
  burst.refused = trap.failed_before_reply() && !window_unread;
  for (unsigned b = 0; b < after.size(); ++b) {
    // A press the server refused left nothing down.
    const bool up = !after[b] || (burst.refused && pressing[b]);
    if (p.buttons[b] && up) note(dpy, p.buttons, b, false);
  }
  if (burst.refused) {
    // A lost connection fails the trap too: that raises here, as its own error.
    desktop::x11::DisplayLock still_there;
  }
  return burst;
}

std::bitset<256> held_buttons() {
  desktop::x11::DisplayLock lock;
  return pressed().buttons;
}

void motion(int x, int y) {
  desktop::x11::DisplayLock lock;
  Display* dpy = checked_display(lock);
  XTestFakeMotionEvent(dpy, -1, x, y, CurrentTime);
  XFlush(dpy);
  pressed().sent = {x, y};
}

void warp(int screen, int x, int y) {
  desktop::x11::DisplayLock lock;
  Display* dpy = lock.display();
  XWarpPointer(dpy, None, RootWindow(dpy, screen), 0, 0, 0, 0, x, y);
  XFlush(dpy);
  pressed().sent = {x, y};
}

bool others_move_pointer(std::pair<int, int> now) {
  // A person's hand is on the mouse for a while, and moves it again.
  constexpr auto kLately = std::chrono::seconds(2);
  desktop::x11::DisplayLock lock;
  Pressed& p = pressed();
  // Before its first move the process cannot tell, and takes it that they do.
  if (!p.sent) return true;
  const auto at = std::chrono::steady_clock::now();
  if (*p.sent != now) p.moved_by_others = at;
  return p.moved_by_others && at - *p.moved_by_others < kLately;
}

void sync() {
  desktop::x11::DisplayLock lock;
  XSync(lock.display(), False);
}

HeldKeys::~HeldKeys() {
  try {
    release_all();
  } catch (...) {
    // The display went away: the keys stay noted, and go up before the
    // process ends.
  }
}

void HeldKeys::press(unsigned keycode) {
  hold(keycode, true, ax_);
  held_.push_back(keycode);
}

void HeldKeys::release_all() {
  while (!held_.empty()) {
    const unsigned code = held_.back();
    held_.pop_back();
    hold(code, false, ax_);
  }
}

}  // namespace qv::input::xtest
