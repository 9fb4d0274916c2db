#include "input/key_reader.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <chrono>
#include <mutex>
#include <unordered_map>

#include "desktop/x11/display.hpp"

namespace qv::input {

namespace {

using desktop::WindowId;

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

// What the process has learnt of each window it pinged. A toolkit can list
// the protocol and never answer (some Qt programs): typing into such a window
// must not wait for an answer again, every call, before each batch of lent
// keys and at the end.
enum class Answers { Yes, No };

class PingRecord {
 public:
  std::optional<Answers> of(WindowId w) {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(w);
    if (it == windows_.end()) return std::nullopt;
    return it->second;
  }
  void note(WindowId w, Answers a) {
    std::lock_guard lock(mutex_);
    windows_[w] = a;
  }

 private:
  std::mutex mutex_;
  std::unordered_map<WindowId, Answers> windows_;
};

PingRecord& ping_record() {
  static PingRecord record;
  return record;
}

// A window not heard from yet gets this long for its first answer: a toolkit
// that answers does so in milliseconds when idle, and one that never does
// should cost a call little. Once it has answered, it may take the whole
// time the caller allows (an application busy reading a long line of keys).
constexpr double kFirstAnswerSeconds = 0.4;

}  // namespace

// A connection of our own: the answer comes as an event on the root window,
// and the engine's shared connection reads no events.
struct KeyReader::Connection {
  desktop::x11::PrivateDisplay own;
  Display* dpy = own.get();
};

KeyReader::KeyReader(WindowId w) : window_(w) {}
KeyReader::KeyReader(KeyReader&&) noexcept = default;
KeyReader& KeyReader::operator=(KeyReader&&) noexcept = default;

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
  return true;
}

bool KeyReader::send_ping() {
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
  return !trap.failed();
}

bool KeyReader::answered(long since, double timeout_s) {
  Display* dpy = conn_->dpy;
  const Window root = DefaultRootWindow(dpy);
  const Atom protocols = XInternAtom(dpy, "WM_PROTOCOLS", False);
  const Atom ping = XInternAtom(dpy, "_NET_WM_PING", False);
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
  for (;;) {
    while (XPending(dpy)) {
      XEvent in;
      XNextEvent(dpy, &in);
      if (in.type == ClientMessage && in.xclient.window == root &&
          in.xclient.message_type == protocols &&
          static_cast<Atom>(in.xclient.data.l[0]) == ping && in.xclient.data.l[1] >= since &&
          in.xclient.data.l[1] <= stamp_ &&
          static_cast<WindowId>(in.xclient.data.l[2]) == window_) {
        return true;
      }
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{ConnectionNumber(dpy), POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 50)));
  }
}

bool KeyReader::caught_up(double timeout_s) {
  if (window_ == 0 || !open()) return false;
  const std::optional<Answers> known = ping_record().of(window_);
  if (known == Answers::No) {
    // Not waited for; one ping a call all the same, whose answer, read when
    // the call ends, shows a window that was only busy when first asked.
    if (!probed_) probed_ = send_ping();
    return false;
  }
  if (!send_ping()) return false;
  const bool ok = answered(stamp_, known ? timeout_s : std::min(timeout_s, kFirstAnswerSeconds));
  ping_record().note(window_, ok ? Answers::Yes : Answers::No);
  return ok;
}

KeyReader::~KeyReader() {
  if (!conn_ || !conn_->dpy || ping_record().of(window_) != Answers::No) return;
  // A late answer to any ping of this call.
  XSync(conn_->dpy, False);
  if (answered(1, 0)) ping_record().note(window_, Answers::Yes);
}

}  // namespace qv::input
