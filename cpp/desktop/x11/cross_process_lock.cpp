#include "desktop/x11/cross_process_lock.hpp"

#include <X11/Xatom.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/errors.hpp"
#include "core/number_text.hpp"
#include "core/process_id.hpp"
#include "desktop/x11/display.hpp"
#include "desktop/x11/listed_windows.hpp"
#include "desktop/x11/properties.hpp"

namespace qv::desktop::x11 {

namespace {

// A button that no pointer has, with every modifier: a grab that no press
// ever activates, and that no other program has a use for.
constexpr unsigned kButton = 255;
constexpr unsigned kEveryModifier = ShiftMask | LockMask | ControlMask | Mod1Mask | Mod2Mask | Mod3Mask |
                                    Mod4Mask | Mod5Mask;
// The holder marks itself right after its grab: a grab that shows no mark
// for this long, while no script of the package is on the display, is
// another program's. A script stopped (or held up) between its grab and its
// mark shows none either: while scripts are there, the grab is waited for
// as a script's.
constexpr double kUnmarkedSeconds = 1.0;

Atom lock_atom(Display* dpy) { return atom(dpy, "QV_RECORDS_LOCK"); }

// How deep the process is inside the lock, and the window that marks it as
// the holder. Guarded by the display lock; a forked child, on a connection
// of its own, holds nothing of its parent's.
struct Depth {
  pid_t process = 0;
  Display* dpy = nullptr;
  int depth = 0;
  Window mark = None;
  // SelectionClear events due to the mark from letting go of the selection.
  int clears = 0;
};

Depth& depth_of(Display* dpy) {
  static auto* d = new Depth();
  // Asked at every take and release: the id kept for the process.
  const pid_t process = core::process_id();
  if (d->process != process || d->dpy != dpy) *d = Depth{process, dpy, 0, None, 0};
  return *d;
}

// Letting go of the selection sends the mark a SelectionClear, which nothing
// reads: taken off the connection's queue at the next take, whose round trip
// has brought it in, so that a script's clicks do not pile them up there.
void drain_clears(Display* dpy, Depth& d) {
  XEvent ev;
  while (d.clears > 0) {
    if (!XCheckTypedWindowEvent(dpy, d.mark, SelectionClear, &ev)) {
      // Read by another reader of the connection.
      d.clears = 0;
      return;
    }
    --d.clears;
  }
}

// A window of the connection that names the process, made once: the server
// destroys it with the connection, and the selection's ownership with it.
Window mark_of(Display* dpy, Depth& d) {
  if (d.mark == None) {
    XSetWindowAttributes attrs{};
    attrs.override_redirect = True;
    d.mark = XCreateWindow(dpy, records_root(dpy), -1, -1, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent,
                           CWOverrideRedirect, &attrs);
    const long process = ::getpid();
    XChangeProperty(dpy, d.mark, lock_atom(dpy), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&process), 1);
  }
  return d.mark;
}

bool take(Display* dpy, Depth& d) {
  const Window mark = mark_of(dpy, d);
  ErrorTrap trap(dpy);
  XGrabButton(dpy, kButton, kEveryModifier, records_root(dpy), False, 0, GrabModeAsync, GrabModeAsync, None,
              None);
  if (!trap.failed()) {
    drain_clears(dpy, d);
    XSetSelectionOwner(dpy, lock_atom(dpy), mark, CurrentTime);
    XFlush(dpy);
    return true;
  }
  // A lost connection fails the trap too: that raises here, as its own error.
  DisplayLock still_there;
  return false;
}

// The process of the script that holds the lock, as its mark names it; none
// when no window of a script owns the selection.
std::optional<long> script_holding(Display* dpy) {
  const Window owner = XGetSelectionOwner(dpy, lock_atom(dpy));
  if (owner == None) return std::nullopt;
  const auto process = long_property(dpy, owner, lock_atom(dpy), XA_CARDINAL, 2);
  if (process.size() != 1) return std::nullopt;
  return static_cast<long>(process[0] & 0xFFFFFFFFu);
}

// The processes of the package's other scripts on the display, as their
// connections' marking windows name them: each script makes its own before
// its first grab, and the server destroys it with its connection, so a
// script that holds the grab without its mark yet is among them.
std::vector<long> scripts_on_display(Display* dpy, Window own_mark) {
  Window root = 0, parent = 0, *listed = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(dpy, records_root(dpy), &root, &parent, &listed, &count)) return {};
  const XPtr<Window> owned(listed);
  std::vector<Window> children;
  for (unsigned int i = 0; i < count; ++i) {
    if (listed[i] != own_mark) children.push_back(listed[i]);
  }
  std::vector<long> out;
  for (const auto& process : long_properties(dpy, children, lock_atom(dpy), XA_CARDINAL, 2)) {
    if (process.size() == 1) out.push_back(static_cast<long>(process[0] & 0xFFFFFFFFu));
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::string processes_text(const std::vector<long>& processes) {
  std::string text = processes.size() == 1 ? "process " : "one of processes ";
  for (size_t i = 0; i < processes.size(); ++i) text += (i > 0 ? ", " : "") + std::to_string(processes[i]);
  return text;
}

}  // namespace

Window records_root(Display* dpy) { return RootWindow(dpy, 0); }

namespace {

// What another program's hold of the grab blocks, in the words of the
// refusal.
std::string blocked_by_another_program(LockUse use) {
  constexpr const char* kHolder =
      "another program (no script of this package) holds the passive grab of pointer button 255 with every "
      "modifier on the root window";
  if (use == LockUse::pointer) {
    return std::string("the pointer cannot be moved or pressed: ") + kHolder +
           ", which scripts take in turn at the pointer and to change their typing records, so it blocks every "
           "script's moves, clicks and presses on this display (and their typing into a field whose characters "
           "the keyboard lacks) until it lets go of it";
  }
  return std::string("the typing records that scripts share on this display cannot be changed: ") + kHolder +
         ", which scripts take in turn to change them";
}

// What another script held, in the words of the refusal.
const char* held_by_another_script(LockUse use) {
  return use == LockUse::pointer ? "the scripts' turn at the pointer" : "the typing records that scripts share";
}

// Takes the lock for a process that holds it nowhere, waiting while another
// holds it.
void take_waiting(Display* dpy, Depth& d, const core::InterruptCheck& check, double patience_s, LockUse use) {
  const core::Deadline deadline(patience_s);
  std::optional<core::Deadline> unmarked;
  bool looked_for_scripts = false;  // while the grab shows no mark
  const auto unmarked_holder = [&] {
    const std::vector<long> scripts = scripts_on_display(dpy, d.mark);
    if (scripts.empty()) throw core::Error(blocked_by_another_program(use));
    return scripts;
  };
  auto pause = std::chrono::milliseconds(1);
  while (!take(dpy, d)) {
    // Asked only by a call that waits: one that cannot wait (a keystroke's)
    // costs no more for the question.
    const std::optional<long> script = patience_s > 0 ? script_holding(dpy) : std::nullopt;
    if (script) {
      unmarked.reset();
      looked_for_scripts = false;
    } else if (!unmarked) {
      unmarked.emplace(kUnmarkedSeconds);
    } else if (unmarked->expired() && !looked_for_scripts) {
      unmarked_holder();
      looked_for_scripts = true;
    }
    if (deadline.expired() && looked_for_scripts) {
      throw core::Error("another script on this display (" + processes_text(unmarked_holder()) +
                        ", stopped right as it took them) has held " + held_by_another_script(use) + " for " +
                        core::short_number_text(patience_s) +
                        " s (a script stopped in the middle of a typing or pointer call holds them until it "
                        "goes on or ends)");
    }
    if (deadline.expired()) {
      throw core::Error("another script on this display" +
                        (script ? " (process " + std::to_string(*script) + ")" : std::string()) +
                        " has held " + held_by_another_script(use) + " for " +
                        core::short_number_text(patience_s) +
                        " s (a script stopped in the middle of a typing or pointer call holds them until it "
                        "goes on or ends)");
    }
    if (check) check();
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(10));
  }
  d.depth = 1;
}

void let_go(Display* dpy, Depth& d) {
  // The mark goes first: a waiter that finds the grab and no mark meanwhile
  // takes it for a moment's.
  XSetSelectionOwner(dpy, lock_atom(dpy), None, CurrentTime);
  ++d.clears;
  XUngrabButton(dpy, kButton, kEveryModifier, records_root(dpy));
  XFlush(dpy);
}

}  // namespace

CrossProcessLock::CrossProcessLock(Display* dpy, const core::InterruptCheck& check, double patience_s,
                                   LockUse use)
    : dpy_(dpy) {
  Depth& d = depth_of(dpy);
  if (d.depth > 0) {
    ++d.depth;
    return;
  }
  take_waiting(dpy, d, check, patience_s, use);
}

CrossProcessLock::CrossProcessLock(Display* dpy, const RoundTrip& asked, const core::InterruptCheck& check,
                                   double patience_s, LockUse use)
    : dpy_(dpy) {
  const std::function<void()>& round_trip = asked.run;
  Depth& d = depth_of(dpy);
  if (d.depth > 0) {
    round_trip();
    ++d.depth;
    return;
  }
  const Window mark = mark_of(dpy, d);
  {
    ErrorTrap trap(dpy);
    XGrabButton(dpy, kButton, kEveryModifier, records_root(dpy), False, 0, GrabModeAsync, GrabModeAsync, None,
                None);
    try {
      round_trip();
    } catch (...) {
      // Not held: the grab, where it was taken, goes with the error.
      XUngrabButton(dpy, kButton, kEveryModifier, records_root(dpy));
      throw;
    }
    // The reply came after the grab's error, where it had one.
    if (!trap.failed_before_reply()) {
      drain_clears(dpy, d);
      // Goes out with the caller's next write.
      XSetSelectionOwner(dpy, lock_atom(dpy), mark, CurrentTime);
      d.depth = 1;
      return;
    }
  }
  // A lost connection fails the trap too: that raises here, as its own error.
  { DisplayLock still_there; }
  take_waiting(dpy, d, check, patience_s, use);
  // What the round trip asked may have changed while another held the lock.
  try {
    round_trip();
  } catch (...) {
    d.depth = 0;
    let_go(dpy, d);
    throw;
  }
}

CrossProcessLock::~CrossProcessLock() {
  Depth& d = depth_of(dpy_);
  if (d.depth == 0 || --d.depth > 0) return;
  let_go(dpy_, d);
}

}  // namespace qv::desktop::x11
