#include "input/keys/key_reader.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <random>
#include <thread>
#include <unordered_map>

#include "core/errors.hpp"
#include "core/fork_renewed.hpp"
#include "core/number_text.hpp"
#include "desktop/x11/display.hpp"
#include "desktop/x11/window_pid.hpp"
#include "input/keys/xtest_device.hpp"

namespace qv::input {

namespace {

using desktop::WindowId;
using Clock = std::chrono::steady_clock;

bool takes_pings(Display* dpy, Window w, Atom ping) {
  Atom* protocols = nullptr;
  int n = 0;
  bool found = false;
  if (XGetWMProtocols(dpy, w, &protocols, &n)) {
    for (int i = 0; i < n; ++i) found = found || protocols[i] == ping;
    XFree(protocols);
  }
  return found;
}

// `w` or its nearest ancestor below the root that takes pings; 0 for none.
WindowId pinged_window(WindowId start) {
  if (start == 0) return 0;
  desktop::x11::DisplayLock lock;
  Display* dpy = lock.display();
  desktop::x11::ErrorTrap trap(dpy);
  const Atom ping = desktop::x11::atom(dpy, "_NET_WM_PING");
  Window w = static_cast<Window>(start);
  while (w != 0 && w != lock.root()) {
    if (takes_pings(dpy, w, ping)) return trap.failed() ? 0 : w;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(dpy, w, &root, &parent, &children, &n)) return 0;
    if (children) XFree(children);
    w = parent;
  }
  return 0;
}

// What the process has learnt of each window it typed into: whether it
// answers pings (a toolkit can list the protocol and never answer, and
// typing into such a window must not wait for an answer every call), and
// the keys sent to it by calls that ended before it was known to have read
// them.
enum class Answers { Unknown, Yes, No };

struct WindowFacts {
  Answers answers = Answers::Unknown;
  double unread = 0;
  Clock::time_point noted{};
};

// A window is known by its id and its process: the id of a window that has
// gone comes again for another program's.
using WindowKey = std::uint64_t;

class PingRecord {
 public:
  WindowFacts of(WindowKey w) {
    std::lock_guard lock(mutex_.get());
    auto it = windows_.find(w);
    return it == windows_.end() ? WindowFacts{} : it->second;
  }
  void note(WindowKey w, Answers a) {
    std::lock_guard lock(mutex_.get());
    // One answer shows that a window answers; a window judged silent may
    // still answer later, and then it does.
    WindowFacts& f = windows_[w];
    if (a == Answers::Yes || f.answers != Answers::Yes) f.answers = a;
  }
  void note_unread(WindowKey w, double keys) {
    std::lock_guard lock(mutex_.get());
    WindowFacts& f = windows_[w];
    f.unread = f.answers == Answers::No ? 0 : keys;
    f.noted = Clock::now();
  }

 private:
  core::ForkRenewed<std::mutex> mutex_;
  std::unordered_map<WindowKey, WindowFacts> windows_;
};

PingRecord& ping_record() {
  // Never destroyed: a thread may still type while the process exits.
  static auto* record = new PingRecord();
  return *record;
}

// A window that answers reads keys at least this fast: keys of an ended call
// are taken as read once this long has passed for each.
double still_unread(const WindowFacts& f) {
  if (f.answers == Answers::No || f.unread <= 0) return 0;
  const double passed = std::chrono::duration<double>(Clock::now() - f.noted).count();
  return std::max(0.0, f.unread - passed / KeyReader::kPerKeySeconds);
}

// How long a probe may take to be answered: a window that answers pings does
// so in milliseconds when it is idle, and one that never does should cost a
// call little; the keys of earlier calls ahead of the probe add their time,
// up to a bound.
constexpr double kProbeSeconds = 1.0;
constexpr double kProbeMostSeconds = 5.0;
// How often a long wait looks whether the window is still there.
constexpr auto kGoneCheck = std::chrono::milliseconds(500);

Clock::duration seconds(double s) {
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
}

// Pings of different readers, of this process or another, must not be taken
// for each other's: all answers go to the root window, which every reader
// listens to.
long first_stamp() {
  std::random_device random;
  return 1 + static_cast<long>(random() & 0x3FFFFFFF);
}

}  // namespace

// A connection of our own: the answer comes as an event on the root window,
// and the engine's shared connection reads no events.
struct KeyReader::Connection {
  desktop::x11::PrivateDisplay own;
  Display* dpy = own.get();
};

KeyReader::KeyReader(WindowId w) : window_(w), presses_at_start_(xtest::key_presses()) {
  if (window_ == 0) return;
  {
    desktop::x11::DisplayLock lock;
    const int pid = desktop::x11::window_pid(lock.display(), static_cast<Window>(window_));
    key_ = (window_ << 32) | static_cast<std::uint32_t>(pid);
  }
  const WindowFacts facts = ping_record().of(key_);
  carried_ = still_unread(facts);
  if (facts.answers == Answers::Yes || !open()) return;
  // Before any key of the call: its answer does not wait for them.
  probe_ = send_ping();
  probe_at_ = Clock::now();
}

KeyReader KeyReader::focused() {
  Window focus = 0;
  {
    desktop::x11::DisplayLock lock;
    int revert = 0;
    XGetInputFocus(lock.display(), &focus, &revert);
    if (focus == PointerRoot) focus = 0;
  }
  return KeyReader(pinged_window(focus));
}

KeyReader KeyReader::of_window(WindowId w) { return KeyReader(pinged_window(w)); }

bool KeyReader::open() {
  if (conn_) return conn_->dpy != nullptr;
  conn_ = std::make_unique<Connection>();
  if (!conn_->dpy) return false;
  XSelectInput(conn_->dpy, DefaultRootWindow(conn_->dpy), SubstructureNotifyMask);
  XSync(conn_->dpy, False);
  if (stamp_ == 0) stamp_ = first_stamp();
  return true;
}

long KeyReader::send_ping() {
  const long stamp = ++stamp_;
  // Sent on the engine's connection, whose errors (a window gone meanwhile)
  // are trapped; our own only reads the answer.
  desktop::x11::DisplayLock lock;
  desktop::x11::ErrorTrap trap(lock.display());
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = static_cast<Window>(window_);
  ev.xclient.message_type = desktop::x11::atom(lock.display(), "WM_PROTOCOLS");
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(desktop::x11::atom(lock.display(), "_NET_WM_PING"));
  ev.xclient.data.l[1] = stamp;
  ev.xclient.data.l[2] = static_cast<long>(window_);
  XSendEvent(lock.display(), static_cast<Window>(window_), False, NoEventMask, &ev);
  XFlush(lock.display());
  if (trap.failed()) return 0;
  pings_.push_back({stamp, keys_sent(), Clock::now()});
  return stamp;
}

bool KeyReader::window_exists() const {
  desktop::x11::DisplayLock lock;
  desktop::x11::ErrorTrap trap(lock.display());
  XWindowAttributes attrs{};
  return XGetWindowAttributes(lock.display(), static_cast<Window>(window_), &attrs) != 0 &&
         !trap.failed();
}

bool KeyReader::answered(long since, Clock::time_point until, const core::InterruptCheck& check,
                         bool while_heard) {
  Display* dpy = conn_->dpy;
  const Window root = DefaultRootWindow(dpy);
  const Atom protocols = XInternAtom(dpy, "WM_PROTOCOLS", False);
  const Atom ping = XInternAtom(dpy, "_NET_WM_PING", False);
  auto gone_check = Clock::now() + kGoneCheck;
  bool came = false;
  for (;;) {
    while (XPending(dpy)) {
      XEvent in;
      XNextEvent(dpy, &in);
      const long stamp = in.xclient.data.l[1];
      if (in.type != ClientMessage || in.xclient.window != root || in.xclient.message_type != protocols ||
          static_cast<Atom>(in.xclient.data.l[0]) != ping ||
          static_cast<WindowId>(in.xclient.data.l[2]) != window_ || stamp > stamp_ ||
          pings_.empty() || stamp < pings_.front().stamp) {
        continue;
      }
      ping_record().note(key_, Answers::Yes);
      for (const Ping& p : pings_) {
        if (p.stamp <= stamp) read_ = std::max(read_, p.keys);
      }
      if (stamp > answered_) {
        answered_ = stamp;
        heard_ = Clock::now();
      }
      came = came || stamp >= since;
    }
    if (came) return true;
    const auto now = Clock::now();
    const auto end = while_heard ? std::max(until, silent_until()) : until;
    if (now >= end) return false;
    if (check) check();
    if (now >= gone_check) {
      // A window closed meanwhile answers nothing, and its keys went with it.
      if (!window_exists()) return false;
      gone_check = now + kGoneCheck;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - now);
    pollfd p{ConnectionNumber(dpy), POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(std::clamp<long long>(left.count(), 1, 50)));
  }
}

KeyReader::Clock::time_point KeyReader::silent_until() const {
  // Quiet since the later of its last answer and the first ping after it.
  Clock::time_point quiet = heard_;
  for (const Ping& p : pings_) {
    if (p.stamp > answered_) {
      quiet = std::max(quiet, p.at);
      break;
    }
  }
  return quiet + seconds(kSilenceSeconds);
}

void KeyReader::watch() {
  if (window_ == 0 || watched_) return;
  watched_ = open();
}

void KeyReader::keys_went_out() {
  if (!watched_ || ping_record().of(key_).answers == Answers::No) return;
  const double last = pings_.empty() ? carried_ : pings_.back().keys;
  if (keys_sent() - last >= kKeysPerPing) send_ping();
}

double KeyReader::keys_sent() const {
  return carried_ + static_cast<double>(xtest::key_presses() - presses_at_start_) +
         static_cast<double>(sent_);
}

KeyReader::Probe KeyReader::probe(const core::InterruptCheck& check, Clock::time_point cap) {
  const Answers known = ping_record().of(key_).answers;
  if (known == Answers::Yes) return Probe::Answers;
  if (probe_ == 0) {
    // Made for a window known to answer that has since been judged silent,
    // or whose probe could not be sent: this ping is the probe.
    probe_ = send_ping();
    probe_at_ = Clock::now();
    if (probe_ == 0) return Probe::Silent;
  }
  // A window judged silent by an earlier probe is not waited for again: an
  // answer to this one that has come by now shows that it answers after all.
  const double ahead = std::min(kProbeMostSeconds, kPerKeySeconds * carried_);
  const auto until = known == Answers::No ? probe_at_ : probe_at_ + seconds(kProbeSeconds + ahead);
  if (answered(probe_, std::min(until, cap), check)) return Probe::Answers;
  // Cut short: whether it answers at all is for a later look to judge.
  if (cap < until) return Probe::Undecided;
  ping_record().note(key_, Answers::No);
  return Probe::Silent;
}

std::optional<KeyReader::Reading> KeyReader::late_again(const core::InterruptCheck& check) {
  // One call can ask twice for the same keys (its lent keycodes, then its
  // input method's switch): the second would double the wait of a program
  // that has not read them.
  if (late_ping_ == 0 || late_at_ != keys_sent()) return std::nullopt;
  if (answered(late_ping_, Clock::now(), check)) return Reading::Read;
  return window_exists() ? Reading::Late : Reading::NoAnswers;
}

KeyReader::Reading KeyReader::read_all(const core::InterruptCheck& check) {
  if (const auto again = late_again(check)) return *again;
  return ping_and_wait(Clock::now(), check, true, Clock::time_point::max());
}

KeyReader::Reading KeyReader::read_within(double timeout_s, const core::InterruptCheck& check) {
  const auto until = Clock::now() + seconds(timeout_s);
  return ping_and_wait(until, check, false, until);
}

KeyReader::Reading KeyReader::ping_and_wait(Clock::time_point until, const core::InterruptCheck& check,
                                            bool while_heard, Clock::time_point probe_until) {
  if (window_ == 0 || !open()) return Reading::NoAnswers;
  switch (probe(check, probe_until)) {
    case Probe::Answers:
      break;
    case Probe::Silent:
      return Reading::NoAnswers;
    case Probe::Undecided:
      return window_exists() ? Reading::Late : Reading::NoAnswers;
  }
  const long stamp = send_ping();
  if (stamp == 0) return Reading::NoAnswers;
  if (answered(stamp, until, check, while_heard)) return Reading::Read;
  if (!window_exists()) return Reading::NoAnswers;
  late_ping_ = stamp;
  late_at_ = keys_sent();
  return Reading::Late;
}

namespace {

// A window that answers no pings has read its keys once `settled` has come.
bool read_or_slept(KeyReader::Reading reading, Clock::time_point settled) {
  if (reading != KeyReader::Reading::NoAnswers) return reading == KeyReader::Reading::Read;
  const auto now = Clock::now();
  if (settled > now) std::this_thread::sleep_for(settled - now);
  return true;
}

}  // namespace

bool KeyReader::read_or_settled(Clock::time_point settled, const core::InterruptCheck& check) {
  return read_or_slept(read_all(check), settled);
}

bool KeyReader::read_by_now_or_settled(Clock::time_point settled) {
  if (const std::optional<Reading> again = late_again({})) return read_or_slept(*again, settled);
  // A probe sent as the call began is given the rest of its time, up to
  // kProbeSeconds from now: a window that answers no pings (Qt's) is told
  // apart from one that has not read its keys.
  const auto now = Clock::now();
  return read_or_slept(
      ping_and_wait(now + seconds(kGlanceSeconds), {}, false, now + seconds(kProbeSeconds)), settled);
}

void KeyReader::not_read(const std::string& kept) const {
  char id[32];
  std::snprintf(id, sizeof id, "0x%llx", static_cast<unsigned long long>(window_));
  throw core::Timeout("the program did not read the typed keys: its window " + std::string(id) +
                      " answered no ping for " + core::short_number_text(kSilenceSeconds) + " s, so " +
                      kept);
}

bool KeyReader::read_by_now(WindowId w) {
  // It only looks whether the program has caught up by now: the call that
  // asks has keys of its own to type.
  constexpr double kLookSeconds = 0.05;
  return of_window(w).read_within(kLookSeconds) != Reading::Late;
}

KeyReader::~KeyReader() {
  if (window_ == 0) return;
  try {
    if (conn_ && conn_->dpy) {
      // Answers that came meanwhile, a late one to the probe included.
      XSync(conn_->dpy, False);
      if (!pings_.empty()) answered(stamp_ + 1, Clock::now(), {});
    }
    ping_record().note_unread(key_, keys_sent() - read_);
  } catch (...) {
  }
}

}  // namespace qv::input
